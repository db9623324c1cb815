// korvane-cli rip: scan a file (unpacking zlib and aPLib files first, as a load does) and write
// every find into a folder, as the desktop program's "Rip" button does.
#include <unistd.h>

#include <cstdio>
#include <filesystem>
#include <iostream>

#include "cli/batch.h"
#include "cli/cli.h"
#include "output/rip.h"
#include "recognisers/recognisers.h"
#include "sources/load.h"

namespace korvane::cli {
namespace {

// Implements rip. Each input file (folders expanded) is loaded and scanned with the shared setup,
// and when it has finds its folder is created and RipAll writes every find. RipCommand lays the
// command-line flags over the settings file into one RipOptions and gives each file its own
// subfolder when there are several. It then runs RipOne through RunInOrder with -j jobs and prints
// each outcome in input order. Scan and rip progress bars appear only for a single file on a
// terminal.
const char kRipUsage[] =
    "usage: korvane-cli rip FILE... [-o DIR] [--pattern P] [--overwrite] [--max-size MB] [-j N]\n"
    "                       [--formats default|all|LIST] [--start-offset N] [--buffer-size N]\n"
    "                       [--[no-]cap-overlaps] [--user-formats DIR]\n"
    "  Unset options take their values from the settings file of the base folder. With several\n"
    "  inputs (folders count with every file below them) each gets a folder of its own in DIR.\n"
    "  P: file name pattern with %offset%, %size% and %extension% (default\n"
    "     Korv_%offset%_%extension%); --max-size skips finds larger than MB megabytes";

// Draws after a left-aligned 8-character label; a maximum of 0 draws a full bar instead of
// dividing by zero. Example: 25 of 100 fills 7 of 30 cells.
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
    // Scan progress arrives as a percentage, so it is drawn against 100.
    if (bar_) DrawBar("scan", static_cast<std::size_t>(position), 100);
  }

 private:
  bool bar_;
};

class RipProgress final : public RipHost {
 public:
  explicit RipProgress(bool bar) : bar_(bar) {}
  // Until a maximum arrives it is 0, and DrawBar then shows a full bar.
  void SetProgressMaximum(std::size_t maximum) override { maximum_ = maximum; }
  void SetProgressPosition(std::size_t position) override {
    if (bar_) DrawBar("rip", position, maximum_);
  }
  void End() {
    // 60 spaces cover the label, bar and both counts.
    if (bar_) std::fprintf(stderr, "\r%*s\r", 60, "");
  }

 private:
  bool bar_;
  std::size_t maximum_ = 0;
};

// Lists each written path, then one count line with the skipped existing files and the finds over
// the size limit.
void PrintSummary(const RipReport& report, const std::filesystem::path& folder) {
  for (const auto& path : report.written) std::cout << path.string() << '\n';
  std::cout << report.written.size() << (report.written.size() == 1 ? " file" : " files")
            << " written to " << folder.string() << "; skipped: " << report.skippedExisting
            << " existing, " << report.skippedSize << " over the size limit\n";
}

// One ripped input: what was written, or why the input failed.
struct RipOutcome {
  // Empty on success. The report may still hold files written before a failure, because RipAll
  // fills it in place.
  std::string error;
  RipReport report;
  // The folder meant for this input, kept even when nothing was created there.
  std::filesystem::path folder;
};

// With several inputs each gets a folder of its own in the export folder, named after the
// file (with a number added where two inputs share a name), so that equal offsets of
// different files do not collide.
std::vector<std::filesystem::path> FoldersFor(const std::vector<std::string>& files,
                                              const std::filesystem::path& exportFolder) {
  std::vector<std::filesystem::path> out;
  std::vector<std::string> used;
  for (const std::string& f : files) {
    // A single input writes straight into the export folder.
    if (files.size() == 1) {
      out.push_back(exportFolder);
      continue;
    }
    std::string name = std::filesystem::path(f).filename().string();
    // A path such as "dir/" has an empty file name part; such inputs are named "input".
    if (name.empty() || name == "." || name == "..") name = "input";
    std::string unique = name;
    // Later repeats get -2, -3 and so on: three inputs all named a.bin go to a.bin, a.bin-2 and
    // a.bin-3.
    for (int n = 2; std::find(used.begin(), used.end(), unique) != used.end(); ++n)
      unique = name + "-" + std::to_string(n);
    used.push_back(unique);
    out.push_back(exportFolder / unique);
  }
  return out;
}

// options comes by value, so setting exportFolder for this input leaves the caller's copy, which
// every job reads, unchanged. Any exception from loading, scanning, creating the folder or ripping
// becomes the outcome's error and does not leave the job.
RipOutcome RipOne(const std::string& file, const std::filesystem::path& folder,
                  RipOptions options, ScanSetup& setup, bool bar) {
  RipOutcome out;
  out.folder = folder;
  try {
    ScanBuffer data = LoadForScanOrFail(file);
    options.exportFolder = folder;
    // Each input scans with its own copy of the settings' scan options.
    ScanOptions scanOptions = setup.scanOptions;
    ScanProgress scanHost(bar);
    ScanEngine engine(scanHost, scanOptions, BuiltInRecognisers());
    engine.SetExtraStage(setup.stage.get());
    engine.SetMessageInterval(std::chrono::milliseconds(50));
    engine.SetBuffer(std::move(data));
    engine.ResetScan();
    engine.RunScan();
    if (engine.rows().empty()) return out;  // no folder for an input without finds
    std::error_code ec;
    std::filesystem::create_directories(folder, ec);
    if (ec) throw Failure("cannot create '" + folder.string() + "': " + ec.message());
    RipProgress ripHost(bar);
    try {
      RipAll(engine, options, ripHost, out.report);
    } catch (...) {
      ripHost.End();
      throw;
    }
    ripHost.End();
  } catch (const std::exception& e) {
    out.error = e.what();
  }
  return out;
}

}  // namespace

int RipCommand(Args& args) {
  std::vector<std::string> inputs;
  ScanFlags flags;
  std::optional<std::string> folder, pattern, maxSize;
  std::optional<std::int64_t> jobs;
  bool overwrite = false;
  std::string value;
  while (!args.empty()) {
    // Scan options shared with the scan command are taken first; the empty branch is enough
    // because the option has already been consumed.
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
      // Kept as text, because limitMegabytes takes the same text form as the settings'
      // sizeLimitText.
      maxSize = std::to_string(mb);
    } else if (TakeOption(args, "-j", &value) || TakeOption(args, "--jobs", &value)) {
      jobs = ParseInteger(value, "-j");
    } else if (TakeOption(args, "--help") || TakeOption(args, "-h")) {
      std::cout << kRipUsage << '\n';
      return 0;
    } else if (args.peek().starts_with("-") && args.peek() != "-") {
      throw UsageError("unknown option '" + args.peek() + "'\n" + kRipUsage);
    } else {
      inputs.push_back(args.next());
    }
  }
  if (inputs.empty()) throw UsageError(std::string("no file to rip\n") + kRipUsage);

  ScanSetup setup = PrepareCliScan(flags, "rip");
  // The settings give the defaults, as the options window does; the flags override them.
  RipOptions ripOptions;
  ripOptions.openFolderAfterRip = false;
  ripOptions.programFolder = setup.options.baseFolder;
  // A folder given here is relative to the working folder; the stored one to the base folder.
  ripOptions.exportFolder = folder ? std::filesystem::absolute(*folder)
                                   : std::filesystem::path(Cp1252ToUtf8(setup.options.exportFolder));
  ripOptions.namingPattern = pattern ? *pattern : Cp1252ToUtf8(setup.options.namingPattern);
  // Either source switches these on, so a flag cannot switch off what the settings switch on.
  ripOptions.overwrite = overwrite || setup.options.record.overwriteFiles;
  ripOptions.limitSize = maxSize.has_value() || setup.options.record.sizeLimit;
  ripOptions.limitMegabytes = maxSize.value_or(setup.options.sizeLimitText);

  const std::vector<std::string> files = ExpandInputs(inputs);
  // The export folder is resolved against the program folder before the per-input folders are made
  // under it.
  const auto folders = FoldersFor(files, InProgramFolder(ripOptions.programFolder,
                                                         ripOptions.exportFolder));
  // With several files, bars from parallel jobs would overwrite each other, so none is drawn.
  const bool bar = isatty(STDERR_FILENO) != 0 && files.size() == 1;
  std::size_t failed = 0;
  RunInOrder<RipOutcome>(
      files.size(), JobCount(jobs),
      [&](std::size_t i) { return RipOne(files[i], folders[i], ripOptions, setup, bar); },
      [&](std::size_t i, RipOutcome& r) {
        // The summary prints for a success and for a failure that still wrote files. stdout is
        // flushed before stderr so the two streams stay in order on a shared terminal.
        if (!r.report.written.empty() || r.error.empty()) PrintSummary(r.report, r.folder);
        if (!r.error.empty()) {
          ++failed;
          std::cout.flush();
          std::cerr << "korvane-cli rip: " << files[i] << ": " << r.error << '\n';
        }
      });
  if (files.empty()) std::cerr << "korvane-cli rip: no files in the folders given\n";
  // Exits 1 when any input failed or the folders held no files.
  return failed > 0 || files.empty() ? 1 : 0;
}

}  // namespace korvane::cli
