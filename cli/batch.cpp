/*
 * Turns command-line inputs into a list of files and picks a thread count. Folders are walked
 * recursively, and their regular files are appended in sorted order; every other input is passed
 * through unchanged.
 */
#include "cli/batch.h"

#include <algorithm>
#include <filesystem>

namespace korvane::cli {

std::vector<std::string> ExpandInputs(const std::vector<std::string>& inputs) {
  namespace fs = std::filesystem;
  std::vector<std::string> out;
  for (const std::string& input : inputs) {
    std::error_code ec;
    if (!fs::is_directory(input, ec)) {
      out.push_back(input);
      continue;
    }
    std::vector<std::string> found;
    for (auto it = fs::recursive_directory_iterator(
             input, fs::directory_options::skip_permission_denied, ec);
         !ec && it != fs::recursive_directory_iterator(); it.increment(ec)) {
      if (it->is_regular_file(ec)) found.push_back(it->path().string());
    }
    std::sort(found.begin(), found.end());
    out.insert(out.end(), found.begin(), found.end());
  }
  return out;
}

unsigned JobCount(std::optional<std::int64_t> requested) {
  // Example: -j 1000 gives 256. Zero, a negative number or no value falls back to
  // hardware_concurrency, and at least 1 when that reports 0.
  if (requested && *requested > 0) return static_cast<unsigned>(std::min<std::int64_t>(*requested, 256));
  return std::max(1u, std::thread::hardware_concurrency());
}

}  // namespace korvane::cli
