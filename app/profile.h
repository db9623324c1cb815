// INI profile files with the reading rules of the Windows profile functions: section and key
// names compared without regard to case, blanks around names and values trimmed, a value in
// matching quotes unquoted, values cut to 2047 characters; the first matching section and key
// win.
#pragma once

#include <map>
#include <string>
#include <string_view>
#include <vector>

namespace korvane {

inline constexpr std::size_t kProfileValueMax = 2047;

// The keys of one section of the text, with their values as a profile read returns them.
// Keys are stored upper-cased (ASCII).
std::map<std::string, std::string> ParseProfileSection(std::string_view text,
                                                       std::string_view section);

// The value, or an empty text when the file, the section or the key is missing. Reads the
// file again whenever its modification time or size changed since the last read.
std::string ReadProfileString(const std::string& path, std::string_view section,
                              std::string_view key);

// A profile file rewritten as a whole: keys are set and sections erased in memory, then
// written in one piece (temporary file and rename).
class ProfileWriter {
 public:
  explicit ProfileWriter(std::string path);
  // Sets the key in the first section of that name, appending section or key when missing.
  void Set(std::string_view section, std::string_view key, std::string_view value);
  // Removes every line of the first section of that name, its header included.
  void EraseSection(std::string_view section);
  // Empty on success, else what went wrong, naming the file.
  std::string Save() const;

 private:
  std::string path_;
  std::vector<std::string> lines_;
};

}  // namespace korvane
