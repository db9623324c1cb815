// Shared pieces of the command-line tool: argument reading, errors, text output.
#pragma once

#include <cstdint>
#include <stdexcept>
#include <array>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "engine/scan.h"
#include "engine/format_table.h"
#include "engine/text.h"
#include "userformats/scan_setup.h"
#include "sources/process/process.h"

namespace korvane::cli {

// A problem the user can fix: printed as one line, exit status 2 (usage) or 1 (anything else).
class UsageError : public std::runtime_error {
 public:
  using std::runtime_error::runtime_error;
};
class Failure : public std::runtime_error {
 public:
  using std::runtime_error::runtime_error;
};

// Arguments after the command name, consumed front to back.
class Args {
 public:
  explicit Args(std::vector<std::string> args) : args_(std::move(args)) {}
  bool empty() const { return pos_ >= args_.size(); }
  const std::string& peek() const { return args_[pos_]; }
  std::string next() { return args_[pos_++]; }

 private:
  std::vector<std::string> args_;
  std::size_t pos_ = 0;
};

// True when the next argument is the option; with value, its value is taken from the next
// argument or from "--option=value".
bool TakeOption(Args& args, std::string_view name, std::string* value = nullptr);

std::int64_t ParseInteger(const std::string& text, const std::string& what);

std::string JsonString(std::string_view utf8);

std::vector<std::uint8_t> ReadWholeFile(const std::string& path);

int ScanCommand(Args& args);
// The scan options that `scan` and `rip` share. Unset ones keep the settings file's values.
struct ScanFlags {
  std::optional<std::array<bool, kFormatCount>> ticked;
  std::optional<std::int32_t> startOffset;
  std::optional<std::string> bufferSize;
  std::optional<bool> falseDetections;
  std::optional<bool> capOverlaps;
  std::optional<std::string> userFormats;  // folder of user format files
};
// True when the next argument was one of the shared scan options.
bool TakeScanOption(Args& args, ScanFlags& flags);
// The settings and user formats of the base folder with the flags applied; problems with the
// settings or format files are printed as warnings naming the file.
ScanSetup PrepareCliScan(const ScanFlags& flags, const char* command);
// The file as a load for scanning reads it (zlib and aPLib files unpacked first).
ScanBuffer LoadForScanOrFail(const std::string& file);
// Whole files (identify, rip, unpack, export, zip-list).
int IdentifyCommand(Args& args);
int RipCommand(Args& args);
int UnpackCommand(Args& args);
int ExportCommand(Args& args);
int ZipListCommand(Args& args);
int SettingsCommand(Args& args);
int UserFormatCommand(Args& args);
// Playback (play_command.cpp): a file or a find through the back-end its extension chooses.
int PlayCommand(Args& args);
// Plug-in host and the plug-in tools: `plugins` and `tool TOOL ...` (split, swf-extract).
int PluginsCommand(Args& args);
int ToolCommand(Args& args);
// The tools over Windows programs' resources and pictures (tool_icons.cpp, tool_convert.cpp):
// icons, replace-icon, skin-quorl, skin-ombrix and convert.
int IconsToolCommand(Args& args);
int ReplaceIconToolCommand(Args& args);
int SkinQuorlToolCommand(Args& args);
int SkinOmbrixToolCommand(Args& args);
int ConvertToolCommand(Args& args);

// Process sources (process_command.cpp): ps, dump and capture.
int ProcessListCommand(Args& args);
int DumpCommand(Args& args);
int CaptureCommand(Args& args);
// The buffer of `scan --pid PID [--mb B | --mapped]`, with the address of every byte that came
// from the process; throws UsageError or Failure (with the platform's reason).
MappedMemory ReadProcessForScan(std::int64_t pid, std::int64_t mb, bool mapped);
std::string AddressText(std::uint64_t address);  // "0x7f12..."

}  // namespace korvane::cli
