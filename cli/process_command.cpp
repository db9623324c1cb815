// korvane-cli ps, dump and capture: the process sources of the desktop program's "Memory
// Scan:" and "Memory Dump" controls and its "PE File" button; and the buffer of scan --pid.
#include <unistd.h>

#include <cerrno>
#include <cinttypes>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <iostream>
#include <optional>

#include "cli/cli.h"
#include "engine/results.h"
#include "engine/scan.h"
#include "recognisers/recognisers.h"
#include "sources/process/process.h"

namespace korvane::cli {
namespace {

// Implements three commands on other processes: ps lists them, dump writes a chosen address range
// or every readable mapping to a file, and capture starts a program, reads a block at its entry
// point and scans it at once. ReadProcessForScan gives scan --pid the same reading path. Each
// operation reports through a CliProcessHost, which draws a progress bar only when asked and keeps
// the last failure text. Callers test the operation's result and then call Fail, which prefers
// that stored text to their own fallback message.
const char kPsUsage[] =
    "usage: korvane-cli ps [--all]\n"
    "  lists process ids and image names; --all keeps system processes and kernel threads";
const char kDumpUsage[] =
    "usage: korvane-cli dump --pid PID --range 16|32|all|mapped -o FILE [--mb B]\n"
    "  16, 32, all: the readable chunks of that 32-bit address range, B MiB at a time;\n"
    "  mapped: every readable mapping, with FILE.map listing address, length, permissions, file";
const char kCaptureUsage[] =
    "usage: korvane-cli capture PROGRAM [--mb B] [--save FILE]\n"
    "  starts PROGRAM stopped before its own code runs, reads B MiB from its entry point - 15\n"
    "  and scans them; --save also writes the captured bytes to FILE";

// Draws the progress bar on a terminal and remembers why an operation failed.
class CliProcessHost final : public ProcessHost {
 public:
  explicit CliProcessHost(bool progressBar = false) : progressBar_(progressBar) {}
  // position is a percentage over 30 cells, so 50 fills 15. %.*s takes that many '#' from the
  // 30-character string, and %*s pads the rest with spaces.
  void SetProgress(int position) override {
    if (!progressBar_) return;
    const int filled = position * 30 / 100;
    std::fprintf(stderr, "\r[%.*s%*s] %3d%%", filled, "##############################", 30 - filled,
                 "", position);
    std::fflush(stderr);
  }
  void OperationFailed(const std::string& subject, const std::string& text) override {
    // Only the latest failure is kept; a later one replaces an earlier one.
    failure_ = subject + ": " + text;
  }
  void EndProgress() {
    // Spaces overwrite the bar line and the cursor returns to the line start, so later output
    // starts on a clean line.
    if (progressBar_) std::fprintf(stderr, "\r%*s\r", 40, "");
  }
  // Throws the recorded failure, or the fallback when the operation failed without one.
  [[noreturn]] void Fail(const std::string& fallback) {
    EndProgress();
    // The bar is cleared first so the error message does not land on the bar's line.
    throw Failure(failure_.empty() ? fallback : failure_);
  }

 private:
  bool progressBar_;
  std::string failure_;
};

pid_t ParsePid(const std::string& text) {
  const auto pid = ParseInteger(text, "--pid");
  // Accepts 1 up to the largest signed 32-bit value, so the cast to pid_t keeps the number.
  if (pid <= 0 || pid > 0x7FFFFFFF)
    throw UsageError("--pid must be a process id, not '" + text + "'");
  return static_cast<pid_t>(pid);
}

std::int64_t ParseMb(const std::string& text) {
  const auto mb = ParseInteger(text, "--mb");
  // The same limits as ReadProcessForScan applies for scan --mb.
  if (mb < 1 || mb > kMaxBufferMb)
    throw UsageError("--mb must be between 1 and " + std::to_string(kMaxBufferMb));
  return mb;
}

bool StderrIsTerminal() {
  return isatty(STDERR_FILENO) != 0;
}

}  // namespace

// Hex without leading zeros: 4096 gives 0x1000. 24 bytes hold "0x", 16 hex digits and the
// terminator.
std::string AddressText(std::uint64_t address) {
  char text[24];
  std::snprintf(text, sizeof text, "0x%" PRIx64, address);
  return text;
}

// Repeats the range checks of ParsePid and ParseMb, because scan passes integers it has only
// parsed. mapped reads every readable mapping; otherwise ReadChosenProcess runs with bufferMb set
// to mb.
MappedMemory ReadProcessForScan(std::int64_t pid, std::int64_t mb, bool mapped) {
  if (pid <= 0 || pid > 0x7FFFFFFF) throw UsageError("--pid must be a process id");
  if (mb < 1 || mb > kMaxBufferMb)
    throw UsageError("--mb must be between 1 and " + std::to_string(kMaxBufferMb));
  CliProcessHost host(StderrIsTerminal());
  ProcessOptions options;
  options.bufferMb = mb;
  const auto p = static_cast<pid_t>(pid);
  auto memory =
      mapped ? ReadProcessMappings(host, p, options) : ReadChosenProcess(host, p, options);
  host.EndProgress();
  if (!memory) host.Fail("process " + std::to_string(pid) + " has no memory to read");
  // The optional's contents are moved out to the caller.
  return std::move(*memory);
}

int ProcessListCommand(Args& args) {
  ProcessOptions options;
  while (!args.empty()) {
    if (TakeOption(args, "--all")) {
      // --all only switches excludeSystemProcesses off.
      options.excludeSystemProcesses = false;
    } else if (TakeOption(args, "--help") || TakeOption(args, "-h")) {
      std::cout << kPsUsage << '\n';
      return 0;
    } else {
      throw UsageError("unknown argument '" + args.peek() + "'\n" + kPsUsage);
    }
  }
  // No progress bar here; the host only collects a failure text.
  CliProcessHost host;
  std::vector<ProcessEntry> items;
  if (!EnumerateProcesses(host, items, false, options)) host.Fail("cannot list the processes");
  std::printf("%7s  %s\n", "PID", "Name");
  for (const ProcessEntry& e : items)
    std::printf("%7d  %s\n", static_cast<int>(e.pid), e.name.c_str());
  return 0;
}

// --pid, --range and -o are all required. --mb sets bufferMb in the one ProcessOptions passed to
// either dump function.
int DumpCommand(Args& args) {
  std::optional<pid_t> pid;
  std::optional<DumpRange> range;
  std::string output;
  ProcessOptions options;
  std::string value;
  while (!args.empty()) {
    if (TakeOption(args, "--pid", &value)) {
      pid = ParsePid(value);
    } else if (TakeOption(args, "--range", &value)) {
      if (value == "16")
        range = DumpRange::Bits16;
      else if (value == "32")
        range = DumpRange::Bits32;
      else if (value == "all")
        range = DumpRange::All;
      else if (value == "mapped")
        range = DumpRange::Mapped;
      else
        throw UsageError("--range must be 16, 32, all or mapped, not '" + value + "'");
    } else if (TakeOption(args, "-o", &value) || TakeOption(args, "--output", &value)) {
      output = value;
    } else if (TakeOption(args, "--mb", &value)) {
      options.bufferMb = ParseMb(value);
    } else if (TakeOption(args, "--help") || TakeOption(args, "-h")) {
      std::cout << kDumpUsage << '\n';
      return 0;
    } else {
      throw UsageError("unknown argument '" + args.peek() + "'\n" + kDumpUsage);
    }
  }
  if (!pid) throw UsageError(std::string("no --pid to dump\n") + kDumpUsage);
  if (!range) throw UsageError(std::string("no --range to dump\n") + kDumpUsage);
  if (output.empty()) throw UsageError(std::string("no -o FILE to write\n") + kDumpUsage);

  CliProcessHost host(StderrIsTerminal());
  // Bounds are computed for every range but used only by the non-mapped branch.
  const AddressRange bounds = DumpRangeBounds(*range);
  const bool done = *range == DumpRange::Mapped
                        ? DumpProcessMappings(host, *pid, output, options)
                        : DumpProcessMemory(host, *pid, bounds.start, bounds.end, output, options);
  if (!done) host.Fail("the dump failed");
  host.EndProgress();
  std::error_code ec;
  // file_size with an error_code does not throw; when the size cannot be read, 0 is shown.
  const auto size = std::filesystem::file_size(output, ec);
  std::cout << "wrote " << (ec ? 0 : size) << " bytes to " << output << '\n';
  // A mapped dump also writes a map file, whose path MapFilePath derives from the output name.
  if (*range == DumpRange::Mapped) std::cout << "map: " << MapFilePath(output) << '\n';
  return 0;
}

// Takes exactly one program name; --mb sets how much is read at the entry point, and --save is
// optional.
int CaptureCommand(Args& args) {
  std::string program, save;
  ProcessOptions options;
  std::string value;
  while (!args.empty()) {
    if (TakeOption(args, "--mb", &value)) {
      options.bufferMb = ParseMb(value);
    } else if (TakeOption(args, "--save", &value)) {
      save = value;
    } else if (TakeOption(args, "--help") || TakeOption(args, "-h")) {
      std::cout << kCaptureUsage << '\n';
      return 0;
    } else if (args.peek().starts_with("-")) {
      throw UsageError("unknown option '" + args.peek() + "'\n" + kCaptureUsage);
    } else if (program.empty()) {
      program = args.next();
    } else {
      throw UsageError("capture takes one program, not also '" + args.peek() + "'");
    }
  }
  if (program.empty()) throw UsageError(std::string("no program to capture\n") + kCaptureUsage);

  CliProcessHost host;
  std::vector<std::uint8_t> block = CapturePeAtEntry(host, program, options);
  // An empty block is read as the program having ended before its entry point.
  if (block.empty()) host.Fail(program + ": ended before its entry point was reached");
  if (!save.empty()) {
    std::FILE* f = std::fopen(save.c_str(), "wb");
    // errno is saved right after the write, so fclose cannot replace the reason for a failed
    // write.
    const bool written =
        f != nullptr && std::fwrite(block.data(), 1, block.size(), f) == block.size();
    const int error = errno;
    // fclose can fail while flushing even after a full fwrite; only then is fclose's errno
    // reported. A failed write reports the saved error below.
    if (f != nullptr && std::fclose(f) != 0 && written)
      throw Failure("cannot write '" + save + "': " + std::strerror(errno));
    if (!written) throw Failure("cannot write '" + save + "': " + std::strerror(error));
  }

  // The captured block is scanned at once, as the desktop program's "PE File" button does.
  ScanHost scanHost;
  ScanOptions scanOptions;
  ScanEngine engine(scanHost, scanOptions, BuiltInRecognisers());
  // block is moved into the scan buffer, so the size printed later is read from engine.buffer().
  engine.SetBuffer(ScanBuffer::FromBytes(std::move(block)));
  // ResetScan comes before RunScan on the fresh buffer, as in every scan of these commands.
  engine.ResetScan();
  engine.RunScan();
  std::cout << "captured " << engine.buffer().size() << " bytes from the entry point - 15\n";
  for (const Find& f : engine.rows())
    std::cout << OffsetText(f.offset) << "  " << Cp1252ToUtf8(f.typeText) << "  "
              << Cp1252ToUtf8(ShownExtension(f.extension)) << "  " << SizeText(f.size) << '\n';
  std::cout << engine.rows().size() << (engine.rows().size() == 1 ? " find" : " finds") << '\n';
  return 0;
}

}  // namespace korvane::cli
