// korvane-cli rip: scan a file (unpacking zlib and aPLib files first, as a load does) and write
// every find into a folder, as the desktop program's "Rip" button does.
#include <unistd.h>

#include <cstdio>
#include <filesystem>
#include <iostream>

#include "cli/cli.h"
#include "output/rip.h"
#include "recognisers/recognisers.h"
#include "sources/load.h"

namespace korvane::cli {
namespace {

const char kRipUsage[] =
    "usage: korvane-cli rip FILE [-o DIR] [--pattern P] [--overwrite] [--max-size MB]\n"
    "                       [--formats default|all|LIST] [--start-offset N] [--buffer-size N]\n"
    "                       [--[no-]cap-overlaps] [--user-formats DIR]\n"
    "  Unset options take their values from the settings file of the base folder.\n"
    "  P: file name pattern with %offset%, %size% and %extension% (default\n"
    "     Korv_%offset%_%extension%); --max-size skips finds larger than MB megabytes";

void DrawBar(const char* label, std::size_t position, std::size_t maximum) {
  const std::size_t filled = maximum == 0 ? 30 : position * 30 / maximum;
  std::fprintf(stderr, "\r%-8s[%.*s%*s] %zu/%zu", label, static_cast<int>(filled),
               "##############################", static_cast<int>(30 - filled), "", position,
               maximum);
  std::fflush(stderr);
}

class ScanProgress final : public ScanHost {
 public:
  explicit ScanProgress(bool bar) : bar_(bar) {}
  void SetProgress(int position) override {
    if (bar_) DrawBar("scan", static_cast<std::size_t>(position), 100);
  }

 private:
  bool bar_;
};

class RipProgress final : public RipHost {
 public:
  explicit RipProgress(bool bar) : bar_(bar) {}
  void SetProgressMaximum(std::size_t maximum) override { maximum_ = maximum; }
  void SetProgressPosition(std::size_t position) override {
    if (bar_) DrawBar("rip", position, maximum_);
  }
  void End() {
    if (bar_) std::fprintf(stderr, "\r%*s\r", 60, "");
  }

 private:
  bool bar_;
  std::size_t maximum_ = 0;
};

void PrintSummary(const RipReport& report, const std::filesystem::path& folder) {
  for (const auto& path : report.written) std::cout << path.string() << '\n';
  std::cout << report.written.size() << (report.written.size() == 1 ? " file" : " files")
            << " written to " << folder.string() << "; skipped: " << report.skippedExisting
            << " existing, " << report.skippedSize << " over the size limit\n";
}

}  // namespace

int RipCommand(Args& args) {
  std::string file;
  ScanFlags flags;
  std::optional<std::string> folder, pattern, maxSize;
  bool overwrite = false;
  std::string value;
  while (!args.empty()) {
    if (TakeScanOption(args, flags)) {
    } else if (TakeOption(args, "-o", &value) || TakeOption(args, "--output", &value)) {
      folder = value;
    } else if (TakeOption(args, "--pattern", &value)) {
      pattern = value;
    } else if (TakeOption(args, "--overwrite")) {
      overwrite = true;
    } else if (TakeOption(args, "--max-size", &value)) {
      const auto mb = ParseInteger(value, "--max-size");
      if (mb < 0) throw UsageError("--max-size must not be negative");
      maxSize = std::to_string(mb);
    } else if (TakeOption(args, "--help") || TakeOption(args, "-h")) {
      std::cout << kRipUsage << '\n';
      return 0;
    } else if (args.peek().starts_with("-") && args.peek() != "-") {
      throw UsageError("unknown option '" + args.peek() + "'\n" + kRipUsage);
    } else if (file.empty()) {
      file = args.next();
    } else {
      throw UsageError("rip takes one file, not also '" + args.peek() + "'");
    }
  }
  if (file.empty()) throw UsageError(std::string("no file to rip\n") + kRipUsage);

  ScanSetup setup = PrepareCliScan(flags, "rip");
  // The settings give the defaults, as the options window does; the flags override them.
  RipOptions ripOptions;
  ripOptions.openFolderAfterRip = false;
  ripOptions.programFolder = setup.options.baseFolder;
  ripOptions.exportFolder = folder ? *folder : Cp1252ToUtf8(setup.options.exportFolder);
  ripOptions.namingPattern = pattern ? *pattern : Cp1252ToUtf8(setup.options.namingPattern);
  ripOptions.overwrite = overwrite || setup.options.record.overwriteFiles;
  ripOptions.limitSize = maxSize.has_value() || setup.options.record.sizeLimit;
  ripOptions.limitMegabytes = maxSize.value_or(setup.options.sizeLimitText);

  std::vector<std::uint8_t> data = LoadForScanOrFail(file);
  std::error_code ec;
  std::filesystem::create_directories(ripOptions.exportFolder, ec);
  if (ec)
    throw Failure("cannot create '" + ripOptions.exportFolder.string() + "': " + ec.message());

  const bool bar = isatty(STDERR_FILENO) != 0;
  ScanProgress scanHost(bar);
  ScanEngine engine(scanHost, setup.scanOptions, BuiltInRecognisers());
  engine.SetExtraStage(setup.stage.get());
  engine.SetMessageInterval(std::chrono::milliseconds(50));
  engine.SetBuffer(ScanBuffer::FromBytes(std::move(data)));
  engine.ResetScan();
  engine.RunScan();

  RipProgress ripHost(bar);
  RipReport report;
  try {
    RipAll(engine, ripOptions, ripHost, report);
  } catch (const FileError& e) {
    ripHost.End();
    PrintSummary(report, ripOptions.exportFolder);
    throw Failure(e.what());
  }
  ripHost.End();
  PrintSummary(report, ripOptions.exportFolder);
  return 0;
}

}  // namespace korvane::cli
