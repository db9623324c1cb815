// What a scan produces: finds, the result table the ripper works from, and rejected candidates.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

namespace korvane {

// One row of the result list (or of the false-detection list, where version, width and
// height stay 0). Texts are the bytes the recogniser read, in the Windows-1252 code page.
struct Find {
  std::int32_t offset = 0;
  std::string typeText;
  std::string title;
  std::string extension;  // as reported; user formats carry a "UserFormat" prefix
  std::int32_t size = 0;  // after the DefaultRipSize replacement
  std::int32_t version = 0;
  std::int32_t width = 0;
  std::int32_t height = 0;
};

// Extension as a list shows it: without its first ten characters when it contains "UserFormat"
// (user formats report "UserFormat" followed by their own extension).
std::string ShownExtension(const std::string& extension);

// Three texts per find, in the order of adding: offset text, extension, size in decimal.
// Find r occupies entries 3r .. 3r + 2, parallel to row r of the result list.
class ResultTable {
 public:
  void Add(const Find& find);
  void Clear() { entries_.clear(); }
  bool empty() const { return entries_.empty(); }
  std::size_t findCount() const { return entries_.size() / 3; }
  const std::vector<std::string>& entries() const { return entries_; }
  std::vector<std::string>& entries() { return entries_; }
  // Removes the three entries of find r (the list's "remove row" keeps both parallel).
  void RemoveFind(std::size_t r);

 private:
  std::vector<std::string> entries_;
};

}  // namespace korvane
