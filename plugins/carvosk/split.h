// The file splitter: cuts a file into N numbered part files and writes a script that joins
// them back (a Windows batch file with binary copy, or a shell script with cat).
#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

namespace korvane::carvosk {

inline constexpr const char* kIdentity =
    "File Splitter && Joiner|Orvin|0.1|Split a file to several small files or Join them back to "
    "one file.";

// What the dialog's drop-down lists offer.
inline constexpr const char* kPartCountItems[] = {"2", "3", "4", "5", "10", "99"};
inline constexpr const char* kJoinTypeItems[] = {"Batch", "Shell"};

enum class JoinType { None, Batch, Shell };

// The part count from the picked text: its first three characters as a number; 0 or less
// means nothing was picked.
int PartCountFromText(std::string_view text);
// "B..." is the batch script, "S..." the shell script; anything else writes no script.
JoinType JoinTypeFromText(std::string_view text);

// As even as possible: the first size mod n parts are one byte longer. Concatenated in order
// the parts are the file.
std::vector<std::int64_t> PartSizes(std::int64_t fileSize, int parts);

std::string PartFileName(const std::string& name, int part);  // NAME_k.spf
std::string BatchScriptName(const std::string& name);         // Merge NAME.bat
std::string ShellScriptName(const std::string& name);         // Merge NAME.sh
// The join scripts for parts NAME_1.spf .. NAME_N.spf, run inside the folder of the parts.
std::string BatchScript(const std::string& name, int parts);
std::string ShellScript(const std::string& name, int parts);

// What a split reports. Nothing: no part count (the dialog stays silent). Error: the text names
// the file and the cause; what was written before the failure stays on disk. Finished: every
// part and the script were written in full.
struct SplitOutcome {
  enum class Kind { Nothing, Error, Finished } kind = Kind::Nothing;
  std::string text;
  std::string caption;
  std::vector<std::string> written;  // paths, in the order written
};

// Splits source into folder (which needs no trailing "/").
SplitOutcome SplitFile(const std::string& source, const std::string& folder, int parts,
                       JoinType join);

}  // namespace korvane::carvosk
