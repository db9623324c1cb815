/*
 * Reads and edits INI-style profiles. Reads parse the whole text for one section at each call,
 * matching section and key names regardless of case, while the raw text sits in a process-wide
 * cache keyed by path and refreshed when the file's modification time or size changes.
 * ProfileWriter instead loads the lines once, edits them in memory with Set and EraseSection, and
 * writes them back with CRLF endings through Save.
 */
#include "app/profile.h"

#include <sys/stat.h>

#include <mutex>

#include "app/file_io.h"

namespace korvane {
namespace {

std::string Upper(std::string_view s) {
  std::string out(s);
  for (char& c : out)
    if (c >= 'a' && c <= 'z') c = static_cast<char>(c - 'a' + 'A');
  return out;
}

// Only a trailing "\r" is removed, which lets CRLF lines parse; a leading one stays.
std::string_view Trim(std::string_view s) {
  while (!s.empty() && (s.front() == ' ' || s.front() == '\t')) s.remove_prefix(1);
  while (!s.empty() && (s.back() == ' ' || s.back() == '\t' || s.back() == '\r'))
    s.remove_suffix(1);
  return s;
}

// Splits at "\n" only; a final newline adds no empty line, while "a\n\nb" gives "a", "", "b".
std::vector<std::string_view> Lines(std::string_view text) {
  std::vector<std::string_view> lines;
  std::size_t start = 0;
  while (start < text.size()) {
    std::size_t end = text.find('\n', start);
    if (end == std::string_view::npos) end = text.size();
    lines.push_back(text.substr(start, end - start));
    start = end + 1;
  }
  return lines;
}

// The section name of a header line "[name]", or nothing.
bool SectionHeader(std::string_view line, std::string* name) {
  line = Trim(line);
  if (line.empty() || line.front() != '[') return false;
  // Text after the first "]" is ignored, and the name is trimmed and upper-cased, so "[ main ] x"
  // names "MAIN".
  const std::size_t close = line.find(']');
  if (close == std::string_view::npos) return false;
  *name = Upper(Trim(line.substr(1, close - 1)));
  return true;
}

struct CachedFile {
  std::int64_t mtime = 0;
  // -1 never equals a real size, so the first lookup of a path always reads the file.
  std::int64_t size = -1;
  std::string text;
};

}  // namespace

std::map<std::string, std::string> ParseProfileSection(std::string_view text,
                                                       std::string_view section) {
  std::map<std::string, std::string> values;
  const std::string wanted = Upper(Trim(section));
  bool inside = false;
  bool seen = false;
  for (std::string_view line : Lines(text)) {
    std::string name;
    if (SectionHeader(line, &name)) {
      if (inside) break;  // only the first section of that name counts
      inside = !seen && name == wanted;
      seen = seen || inside;
      continue;
    }
    if (!inside) continue;
    const std::size_t eq = line.find('=');
    if (eq == std::string_view::npos) continue;
    const std::string key = Upper(Trim(line.substr(0, eq)));
    // Lines without "=" or with an empty key are skipped, and the first line with a key wins over
    // later ones.
    if (key.empty() || values.count(key) != 0) continue;
    std::string_view value = Trim(line.substr(eq + 1));
    // One pair of matching outer quotes is removed: 'abc' gives abc, while "abc' stays as written.
    if (value.size() >= 2 && (value.front() == '"' || value.front() == '\'') &&
        value.back() == value.front())
      value = value.substr(1, value.size() - 2);
    if (value.size() > kProfileValueMax) value = value.substr(0, kProfileValueMax);
    values.emplace(key, std::string(value));
  }
  return values;
}

std::string ReadProfileString(const std::string& path, std::string_view section,
                              std::string_view key) {
  // One cache shared by all callers, hence the lock; an entry is removed only when its file fails
  // to read.
  static std::mutex mutex;
  static std::map<std::string, CachedFile> cache;
  struct stat st {};
  if (::stat(path.c_str(), &st) != 0 || !S_ISREG(st.st_mode)) return {};
  const std::int64_t mtime =
      static_cast<std::int64_t>(st.st_mtim.tv_sec) * 1000000000 + st.st_mtim.tv_nsec;
  std::string text;
  {
    std::lock_guard lock(mutex);
    CachedFile& file = cache[path];
    if (file.mtime != mtime || file.size != static_cast<std::int64_t>(st.st_size)) {
      auto bytes = ReadFileBytes(path);
      if (!bytes) {
        // Dropping the entry leaves no stale text and makes the next call try the read again.
        cache.erase(path);
        return {};
      }
      file.text.assign(bytes->begin(), bytes->end());
      file.mtime = mtime;
      file.size = static_cast<std::int64_t>(st.st_size);
    }
    // The text is copied out so parsing runs without holding the lock.
    text = file.text;
  }
  const auto values = ParseProfileSection(text, section);
  const auto it = values.find(Upper(Trim(key)));
  return it == values.end() ? std::string() : it->second;
}

ProfileWriter::ProfileWriter(std::string path) : path_(std::move(path)) {
  if (auto bytes = ReadFileBytes(path_)) {
    const std::string text(bytes->begin(), bytes->end());
    for (std::string_view line : Lines(text)) {
      if (!line.empty() && line.back() == '\r') line.remove_suffix(1);
      lines_.emplace_back(line);
    }
  }
}

void ProfileWriter::Set(std::string_view section, std::string_view key, std::string_view value) {
  const std::string wanted = Upper(Trim(section));
  const std::string wantedKey = Upper(Trim(key));
  std::size_t i = 0;
  std::string name;
  for (; i < lines_.size(); ++i)
    if (SectionHeader(lines_[i], &name) && name == wanted) break;
  const std::string entry = std::string(key) + "=" + std::string(value);
  if (i == lines_.size()) {
    // A missing section is appended at the end, spelled as the caller gave it.
    lines_.push_back("[" + std::string(section) + "]");
    lines_.push_back(entry);
    return;
  }
  std::size_t j = i + 1;
  std::size_t lastEntry = i;
  for (; j < lines_.size() && !SectionHeader(lines_[j], &name); ++j) {
    const std::size_t eq = lines_[j].find('=');
    // Blank lines do not move lastEntry, so a new key goes after the section's last non-blank
    // line, ahead of blank lines before the next header.
    if (Trim(lines_[j]).empty()) continue;
    lastEntry = j;
    if (eq != std::string::npos && Upper(Trim(std::string_view(lines_[j]).substr(0, eq))) == wantedKey) {
      // Only the first line with that key is replaced.
      lines_[j] = entry;
      return;
    }
  }
  lines_.insert(lines_.begin() + static_cast<std::ptrdiff_t>(lastEntry + 1), entry);
}

void ProfileWriter::EraseSection(std::string_view section) {
  const std::string wanted = Upper(Trim(section));
  std::string name;
  for (std::size_t i = 0; i < lines_.size(); ++i) {
    if (!SectionHeader(lines_[i], &name) || name != wanted) continue;
    std::size_t j = i + 1;
    while (j < lines_.size() && !SectionHeader(lines_[j], &name)) ++j;
    // Removes the header and every line up to the next header; only the first section of that name
    // goes.
    lines_.erase(lines_.begin() + static_cast<std::ptrdiff_t>(i),
                 lines_.begin() + static_cast<std::ptrdiff_t>(j));
    return;
  }
}

std::string ProfileWriter::Save() const {
  std::vector<std::uint8_t> bytes;
  for (const std::string& line : lines_) {
    bytes.insert(bytes.end(), line.begin(), line.end());
    bytes.push_back('\r');
    bytes.push_back('\n');
  }
  return WriteFileReplacing(path_, bytes);
}

}  // namespace korvane
