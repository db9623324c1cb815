// korvane-cli scan: the scan of the desktop program's "Scan" button, printed as a table or as
// JSON Lines.
#include <unistd.h>

#include <cstdio>
#include <iostream>
#include <optional>
#include <variant>

#include "cli/batch.h"
#include "cli/cli.h"
#include "engine/scan.h"
#include "engine/text.h"
#include "recognisers/recognisers.h"
#include "output/files.h"
#include "sources/load.h"

namespace korvane::cli {
namespace {

// Implements scan: the inputs are files, folders expanded to files, or a process's memory read
// through ReadProcessForScan. TakeScanOption and PrepareCliScan, which rip also uses, lay the
// shared flags over the settings' defaults. ScanBufferNow scans each buffer with a CliHost, which
// records the order in which finds and false detections arrived, so JSON Lines can interleave them
// as they occurred; tables print finds first and false detections apart. Several files run through
// RunInOrder with -j jobs and print in input order, with a files bar instead of the per-scan bar.
const char kScanUsage[] =
    "usage: korvane-cli scan FILE...|--pid PID [--mb B | --mapped] [-j N]\n"
    "                        [--formats default|all|LIST] [--start-offset N]\n"
    "                        [--buffer-size N] [--[no-]false-detections] [--[no-]cap-overlaps]\n"
    "                        [--user-formats DIR] [--jsonl]\n"
    "  LIST: comma-separated format indexes or extensions, for example png,bmp,13\n"
    "  Folders are scanned with every file below them; -j N scans N files at once (default:\n"
    "  one per processor); the output keeps the order of the inputs.\n"
    "  Unset options take their values from the settings file of the base folder; user\n"
    "  formats come from its Formats folder unless --user-formats names another.";

// Records the scan's rows in the order they occurred and draws a progress bar.
class CliHost final : public ScanHost {
 public:
  explicit CliHost(bool progressBar) : progressBar_(progressBar) {}

  // Same bar as the process commands: position is a percentage over 30 cells.
  void SetProgress(int position) override {
    if (!progressBar_) return;
    const int filled = position * 30 / 100;
    std::fprintf(stderr, "\r[%.*s%*s] %3d%%", filled, "##############################",
                 30 - filled, "", position);
    std::fflush(stderr);
  }
  // Each event records which list it belongs to and its index there; the counters grow with the
  // engine's two lists.
  void RowAdded(const Find&) override { events_.push_back(Event{true, findCount_++}); }
  void FalseDetectionAdded(const Find&) override {
    events_.push_back(Event{false, falseCount_++});
  }
  // When the engine clears a list, its events go and its counter restarts, so the stored indexes
  // keep matching the engine's lists.
  void RowsCleared() override { ForgetRows(true); }
  void FalseDetectionsCleared() override { ForgetRows(false); }
  void EndProgress() {
    if (progressBar_) std::fprintf(stderr, "\r%*s\r", 40, "");
  }

  struct Event {
    bool find;
    std::size_t index;
  };
  const std::vector<Event>& events() const { return events_; }

 private:
  void ForgetRows(bool finds) {
    std::erase_if(events_, [finds](const Event& e) { return e.find == finds; });
    (finds ? findCount_ : falseCount_) = 0;
  }

  bool progressBar_;
  std::vector<Event> events_;
  std::size_t findCount_ = 0;
  std::size_t falseCount_ = 0;
};

// Accepts "default", "all", or a comma list mixing indexes and extensions; empty items, as in
// "png,,bmp", are skipped. Example: "png,13" ticks every format whose extension is .png and index
// 13.
std::array<bool, kFormatCount> ParseFormats(const std::string& text) {
  if (text == "default") return DefaultFormatTicks();
  std::array<bool, kFormatCount> ticks{};
  if (text == "all") {
    ticks.fill(true);
    return ticks;
  }
  std::size_t start = 0;
  // The <= test lets the text after the last comma be handled; when find returns npos, min makes
  // comma the end, and start then passes size, which ends the loop.
  while (start <= text.size()) {
    const std::size_t comma = std::min(text.find(',', start), text.size());
    std::string item = text.substr(start, comma - start);
    start = comma + 1;
    if (item.empty()) continue;
    bool known = false;
    // All digits means an index; an index outside 0 to kFormatCount - 1 is reported as unknown.
    if (item.find_first_not_of("0123456789") == std::string::npos) {
      const auto k = ParseInteger(item, "format index");
      if (k >= 0 && k < kFormatCount) {
        ticks[static_cast<std::size_t>(k)] = true;
        known = true;
      }
    } else {
      // Extensions are compared with a leading dot, so "png" and ".png" match; the comparison
      // keeps case.
      if (item[0] != '.') item.insert(0, ".");
      for (const FormatInfo& f : FormatTable)
        if (!f.extension.empty() && f.extension == item) {
          ticks[static_cast<std::size_t>(f.index)] = true;
          known = true;
        }
    }
    if (!known) throw UsageError("unknown format '" + item + "' in --formats");
  }
  return ticks;
}

// Counts UTF-8 code points by skipping continuation bytes (10xxxxxx), so each character counts as
// one column.
std::size_t DisplayWidth(const std::string& utf8) {
  std::size_t n = 0;
  for (char c : utf8)
    if ((static_cast<unsigned char>(c) & 0xC0) != 0x80) ++n;
  return n;
}

// Two passes: the first takes each column's widest cell over all rows, the second pads each cell
// to that width plus two spaces. The last cell of a row gets no padding, and rows may differ in
// length.
void PrintTable(const std::vector<std::vector<std::string>>& rows) {
  std::vector<std::size_t> widths;
  for (const auto& row : rows)
    for (std::size_t i = 0; i < row.size(); ++i) {
      if (widths.size() <= i) widths.push_back(0);
      widths[i] = std::max(widths[i], DisplayWidth(row[i]));
    }
  for (const auto& row : rows) {
    std::string line;
    for (std::size_t i = 0; i < row.size(); ++i) {
      line += row[i];
      if (i + 1 < row.size()) line.append(widths[i] - DisplayWidth(row[i]) + 2, ' ');
    }
    std::cout << line << '\n';
  }
}

}  // namespace

// Returns true after consuming one scan option, or false when none of them matched.
bool TakeScanOption(Args& args, ScanFlags& flags) {
  std::string value;
  if (TakeOption(args, "--formats", &value)) {
    flags.ticked = ParseFormats(value);
  } else if (TakeOption(args, "--start-offset", &value)) {
    const auto n = ParseInteger(value, "--start-offset");
    // --start-offset allows 0 and is stored as int32; --buffer-size must be at least 1, and both
    // are bounded by kMaxBufferSize.
    if (n < 0 || n > kMaxBufferSize) throw UsageError("--start-offset is out of range");
    flags.startOffset = static_cast<std::int32_t>(n);
  } else if (TakeOption(args, "--buffer-size", &value)) {
    const auto n = ParseInteger(value, "--buffer-size");
    if (n < 1 || n > kMaxBufferSize) throw UsageError("--buffer-size is out of range");
    flags.bufferSize = std::to_string(n);
  } else if (TakeOption(args, "--false-detections")) {
    flags.falseDetections = true;
  } else if (TakeOption(args, "--no-false-detections")) {
    flags.falseDetections = false;
  } else if (TakeOption(args, "--cap-overlaps")) {
    flags.capOverlaps = true;
  } else if (TakeOption(args, "--no-cap-overlaps")) {
    flags.capOverlaps = false;
  } else if (TakeOption(args, "--user-formats", &value)) {
    flags.userFormats = value;
  } else {
    return false;
  }
  return true;
}

// Builds the settings-based setup, prints its warnings under the command's name, then applies each
// flag only when it was given.
ScanSetup PrepareCliScan(const ScanFlags& flags, const char* command) {
  ScanSetup setup = PrepareScan(flags.userFormats.value_or(""));
  for (const auto& w : setup.warnings)
    std::cerr << "korvane-cli " << command << ": warning: " << w << '\n';
  ScanOptions& o = setup.scanOptions;
  if (flags.ticked) o.ticked = *flags.ticked;
  if (flags.startOffset) o.startOffset = *flags.startOffset;
  if (flags.bufferSize) o.bufferSize = *flags.bufferSize;
  if (flags.falseDetections) o.enumerateFalseDetections = *flags.falseDetections;
  // --cap-overlaps is the inverse of overrideLengthOverflow.
  if (flags.capOverlaps) o.overrideLengthOverflow = !*flags.capOverlaps;
  return setup;
}

// Turns a FileError into a Failure, so callers deal with one error type.
ScanBuffer LoadForScanOrFail(const std::string& file) {
  try {
    return LoadFileForScan(file);
  } catch (const FileError& e) {
    throw Failure(e.what());
  }
}

namespace {

// One scanned input: its rows in the order they occurred, or why it could not be scanned.
struct ScanOutcome {
  std::string error;
  std::vector<Find> rows;
  std::vector<Find> rejected;
  std::vector<CliHost::Event> events;
};

// The options are copied per call, so parallel jobs never share one. The host's events are copied
// into the outcome before the host goes out of scope.
ScanOutcome ScanBufferNow(const ScanBuffer& buffer, ScanSetup& setup, bool progressBar) {
  ScanOptions options = setup.scanOptions;
  CliHost host(progressBar);
  ScanEngine engine(host, options, BuiltInRecognisers());
  engine.SetExtraStage(setup.stage.get());
  engine.SetMessageInterval(std::chrono::milliseconds(50));
  engine.SetBuffer(buffer);
  engine.ResetScan();
  engine.RunScan();
  host.EndProgress();
  return {{}, engine.rows(), engine.falseDetections(), host.events()};
}

using AddressOf = std::function<std::optional<std::string>(const Find&)>;

// The events give the order; each line is one JSON object. Finds add version, width and height,
// while false detections add "rejected":true instead; the file field appears only when a name is
// passed.
void PrintJsonLines(const ScanOutcome& r, const std::string* file, const AddressOf& address) {
  for (const auto& ev : r.events) {
    const Find& f = ev.find ? r.rows[ev.index] : r.rejected[ev.index];
    std::string line = "{";
    if (file != nullptr) line += "\"file\":" + JsonString(*file) + ",";
    line += "\"offset\":" + std::to_string(f.offset);
    // An address appears only when the callback returns one, which happens for --mapped.
    if (const auto a = address(f)) line += ",\"address\":\"" + *a + "\"";
    line += ",\"type\":" + JsonString(Cp1252ToUtf8(f.typeText)) +
            ",\"title\":" + JsonString(Cp1252ToUtf8(f.title)) +
            ",\"extension\":" + JsonString(Cp1252ToUtf8(f.extension)) +
            ",\"size\":" + std::to_string(f.size);
    if (ev.find) {
      line += ",\"version\":" + std::to_string(f.version) +
              ",\"width\":" + std::to_string(f.width) +
              ",\"height\":" + std::to_string(f.height) + "}";
    } else {
      line += ",\"rejected\":true}";
    }
    std::cout << line << '\n';
  }
}

void PrintTables(const ScanOutcome& r, bool withRejections, const AddressOf& address,
                 bool withAddress) {
  std::vector<std::vector<std::string>> table = {
      {"Offset", "Type", "Extension", "Size", "Title", "Version", "Width", "Height"}};
  // The Address column goes second, in the header and in each row.
  if (withAddress) table[0].insert(table[0].begin() + 1, "Address");
  for (const Find& f : r.rows) {
    table.push_back({OffsetText(f.offset), Cp1252ToUtf8(f.typeText),
                     Cp1252ToUtf8(ShownExtension(f.extension)), SizeText(f.size),
                     Cp1252ToUtf8(f.title), NumberOrDash(f.version), NumberOrDash(f.width),
                     NumberOrDash(f.height)});
    if (withAddress) table.back().insert(table.back().begin() + 1, address(f).value_or("-"));
  }
  PrintTable(table);
  std::cout << r.rows.size() << (r.rows.size() == 1 ? " find" : " finds") << '\n';
  // The false-detection count prints even when it is zero; its table only when there are rows.
  if (withRejections) {
    std::cout << "\nFalse detections: " << r.rejected.size() << '\n';
    if (!r.rejected.empty()) {
      std::vector<std::vector<std::string>> ft = {{"Offset", "Type", "Extension", "Size", "Title"}};
      for (const Find& f : r.rejected)
        ft.push_back({OffsetText(f.offset), Cp1252ToUtf8(f.typeText),
                      Cp1252ToUtf8(ShownExtension(f.extension)), SizeText(f.size),
                      Cp1252ToUtf8(f.title)});
      PrintTable(ft);
    }
  }
}

void DrawFilesBar(std::size_t done, std::size_t total) {
  // Bar over files done; once done reaches total it is wiped so the last output starts clean.
  const std::size_t filled = total == 0 ? 30 : done * 30 / total;
  std::fprintf(stderr, "\r[%.*s%*s] %zu/%zu files", static_cast<int>(filled),
               "##############################", static_cast<int>(30 - filled), "", done, total);
  if (done == total) std::fprintf(stderr, "\r%*s\r", 60, "");
  std::fflush(stderr);
}

}  // namespace

int ScanCommand(Args& args) {
  std::vector<std::string> inputs;
  ScanFlags flags;
  bool jsonl = false;
  std::string value;
  std::optional<std::int64_t> pid, mb, jobs;
  bool mapped = false;
  while (!args.empty()) {
    if (TakeScanOption(args, flags)) {
    } else if (TakeOption(args, "--jsonl")) {
      jsonl = true;
    } else if (TakeOption(args, "--pid", &value)) {
      pid = ParseInteger(value, "--pid");
    } else if (TakeOption(args, "--mb", &value)) {
      mb = ParseInteger(value, "--mb");
    } else if (TakeOption(args, "--mapped")) {
      mapped = true;
    } else if (TakeOption(args, "-j", &value) || TakeOption(args, "--jobs", &value)) {
      jobs = ParseInteger(value, "-j");
    } else if (TakeOption(args, "--help") || TakeOption(args, "-h")) {
      std::cout << kScanUsage << '\n';
      return 0;
    } else if (args.peek().starts_with("-") && args.peek() != "-") {
      throw UsageError("unknown option '" + args.peek() + "'\n" + kScanUsage);
    } else {
      inputs.push_back(args.next());
    }
  }
  // Files and --pid exclude each other; --mb and --mapped need --pid and exclude each other.
  if (pid && !inputs.empty()) throw UsageError("scan takes files or --pid, not both");
  if ((mb || mapped) && !pid) throw UsageError("--mb and --mapped need --pid");
  if (mb && mapped) throw UsageError("--mb and --mapped exclude each other");
  if (!pid && inputs.empty()) throw UsageError(std::string("no file to scan\n") + kScanUsage);

  ScanSetup setup = PrepareCliScan(flags, "scan");
  const bool tty = isatty(STDERR_FILENO) != 0;
  const bool rejections = setup.scanOptions.enumerateFalseDetections;

  if (pid) {
    // Without --mb and --mapped, 4 MiB are read.
    const MappedMemory source = ReadProcessForScan(*pid, mb.value_or(4), mapped);
    // With --mapped, the buffer is many runs of memory: each find also says where it lies.
    const AddressOf address = [&](const Find& f) -> std::optional<std::string> {
      if (!mapped) return std::nullopt;
      const auto a = source.AddressOf(f.offset);
      return a ? std::optional(AddressText(*a)) : std::nullopt;
    };
    const ScanOutcome r = ScanBufferNow(source.buffer, setup, tty);
    if (jsonl) PrintJsonLines(r, nullptr, address);
    else PrintTables(r, rejections, address, mapped);
    return 0;
  }

  const std::vector<std::string> files = ExpandInputs(inputs);
  // A single folder that expanded to one file also counts as several, because that file's name
  // differs from the input, so headers and file fields name it. files.empty() is tested before
  // files[0], so an empty list is never indexed.
  const bool several = files.size() > 1 || files.empty() || files[0] != inputs[0];
  const AddressOf noAddress = [](const Find&) { return std::optional<std::string>(); };
  std::size_t failed = 0;
  RunInOrder<ScanOutcome>(
      files.size(), JobCount(jobs),
      [&](std::size_t i) {
        try {
          // The per-scan bar shows only for a single file; an exception becomes the outcome's
          // error, so the other files go on.
          return ScanBufferNow(LoadForScanOrFail(files[i]), setup, tty && !several);
        } catch (const std::exception& e) {
          ScanOutcome failure;
          failure.error = e.what();
          return failure;
        }
      },
      [&](std::size_t i, ScanOutcome& r) {
        // The output callback sees outcomes in input order, so i + 1 files are done when the bar
        // advances.
        if (tty && several) DrawFilesBar(i + 1, files.size());
        if (!r.error.empty()) {
          ++failed;
          std::cout.flush();
          std::cerr << "korvane-cli scan: " << r.error << '\n';
          return;
        }
        if (jsonl) {
          PrintJsonLines(r, several ? &files[i] : nullptr, noAddress);
          return;
        }
        // A blank line separates each file's header from the previous file's tables.
        if (several) std::cout << (i > 0 ? "\n" : "") << "== " << files[i] << " ==\n";
        PrintTables(r, rejections, noAddress, false);
      });
  if (files.empty()) std::cerr << "korvane-cli scan: no files in the folders given\n";
  // Exits 1 when any file failed or the folders held no files.
  return failed > 0 || files.empty() ? 1 : 0;
}

}  // namespace korvane::cli
