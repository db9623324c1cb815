// korvane-cli scan: the scan of the desktop program's "Scan" button, printed as a table or as
// JSON Lines.
#include <unistd.h>

#include <cstdio>
#include <iostream>
#include <optional>
#include <variant>

#include "cli/cli.h"
#include "engine/scan.h"
#include "engine/text.h"
#include "recognisers/recognisers.h"
#include "output/files.h"
#include "sources/load.h"

namespace korvane::cli {
namespace {

const char kScanUsage[] =
    "usage: korvane-cli scan FILE|--pid PID [--mb B | --mapped] [--formats default|all|LIST]\n"
    "                        [--start-offset N]\n"
    "                        [--buffer-size N] [--[no-]false-detections] [--[no-]cap-overlaps]\n"
    "                        [--user-formats DIR] [--jsonl]\n"
    "  LIST: comma-separated format indexes or extensions, for example png,bmp,13\n"
    "  Unset options take their values from the settings file of the base folder; user\n"
    "  formats come from its Formats folder unless --user-formats names another.";

// Records the scan's rows in the order they occurred and draws a progress bar.
class CliHost final : public ScanHost {
 public:
  explicit CliHost(bool progressBar) : progressBar_(progressBar) {}

  void SetProgress(int position) override {
    if (!progressBar_) return;
    const int filled = position * 30 / 100;
    std::fprintf(stderr, "\r[%.*s%*s] %3d%%", filled, "##############################",
                 30 - filled, "", position);
    std::fflush(stderr);
  }
  void RowAdded(const Find&) override { events_.push_back(Event{true, findCount_++}); }
  void FalseDetectionAdded(const Find&) override {
    events_.push_back(Event{false, falseCount_++});
  }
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

std::array<bool, kFormatCount> ParseFormats(const std::string& text) {
  if (text == "default") return DefaultFormatTicks();
  std::array<bool, kFormatCount> ticks{};
  if (text == "all") {
    ticks.fill(true);
    return ticks;
  }
  std::size_t start = 0;
  while (start <= text.size()) {
    const std::size_t comma = std::min(text.find(',', start), text.size());
    std::string item = text.substr(start, comma - start);
    start = comma + 1;
    if (item.empty()) continue;
    bool known = false;
    if (item.find_first_not_of("0123456789") == std::string::npos) {
      const auto k = ParseInteger(item, "format index");
      if (k >= 0 && k < kFormatCount) {
        ticks[static_cast<std::size_t>(k)] = true;
        known = true;
      }
    } else {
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

std::size_t DisplayWidth(const std::string& utf8) {
  std::size_t n = 0;
  for (char c : utf8)
    if ((static_cast<unsigned char>(c) & 0xC0) != 0x80) ++n;
  return n;
}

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

bool TakeScanOption(Args& args, ScanFlags& flags) {
  std::string value;
  if (TakeOption(args, "--formats", &value)) {
    flags.ticked = ParseFormats(value);
  } else if (TakeOption(args, "--start-offset", &value)) {
    const auto n = ParseInteger(value, "--start-offset");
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

ScanSetup PrepareCliScan(const ScanFlags& flags, const char* command) {
  ScanSetup setup = PrepareScan(flags.userFormats.value_or(""));
  for (const auto& w : setup.warnings)
    std::cerr << "korvane-cli " << command << ": warning: " << w << '\n';
  ScanOptions& o = setup.scanOptions;
  if (flags.ticked) o.ticked = *flags.ticked;
  if (flags.startOffset) o.startOffset = *flags.startOffset;
  if (flags.bufferSize) o.bufferSize = *flags.bufferSize;
  if (flags.falseDetections) o.enumerateFalseDetections = *flags.falseDetections;
  if (flags.capOverlaps) o.overrideLengthOverflow = !*flags.capOverlaps;
  return setup;
}

std::vector<std::uint8_t> LoadForScanOrFail(const std::string& file) {
  try {
    return LoadFileForScan(file);
  } catch (const FileError& e) {
    throw Failure(e.what());
  }
}

int ScanCommand(Args& args) {
  std::string file;
  ScanFlags flags;
  bool jsonl = false;
  std::string value;
  std::optional<std::int64_t> pid;
  std::optional<std::int64_t> mb;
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
    } else if (TakeOption(args, "--help") || TakeOption(args, "-h")) {
      std::cout << kScanUsage << '\n';
      return 0;
    } else if (args.peek().starts_with("-") && args.peek() != "-") {
      throw UsageError("unknown option '" + args.peek() + "'\n" + kScanUsage);
    } else if (file.empty()) {
      file = args.next();
    } else {
      throw UsageError("scan takes one file, not also '" + args.peek() + "'");
    }
  }
  if (pid && !file.empty()) throw UsageError("scan takes a file or --pid, not both");
  if ((mb || mapped) && !pid) throw UsageError("--mb and --mapped need --pid");
  if (mb && mapped) throw UsageError("--mb and --mapped exclude each other");
  if (!pid && file.empty()) throw UsageError(std::string("no file to scan\n") + kScanUsage);
  std::optional<MappedMemory> source;
  if (pid) source = ReadProcessForScan(*pid, mb.value_or(4), mapped);

  ScanSetup setup = PrepareCliScan(flags, "scan");
  ScanOptions& options = setup.scanOptions;
  CliHost host(isatty(STDERR_FILENO) != 0);
  ScanEngine engine(host, options, BuiltInRecognisers());
  engine.SetExtraStage(setup.stage.get());
  engine.SetMessageInterval(std::chrono::milliseconds(50));
  engine.SetBuffer(source ? source->buffer : ScanBuffer::FromBytes(LoadForScanOrFail(file)));
  // With --mapped, the buffer is many runs of memory: each find also says where it lies.
  auto address = [&](const Find& f) -> std::optional<std::string> {
    if (!mapped) return std::nullopt;
    const auto a = source->AddressOf(f.offset);
    return a ? std::optional(AddressText(*a)) : std::nullopt;
  };
  engine.ResetScan();
  engine.RunScan();
  host.EndProgress();

  const auto& rows = engine.rows();
  const auto& rejected = engine.falseDetections();
  if (jsonl) {
    for (const auto& ev : host.events()) {
      const Find& f = ev.find ? rows[ev.index] : rejected[ev.index];
      std::string line = "{\"offset\":" + std::to_string(f.offset) +
                         (address(f) ? ",\"address\":\"" + *address(f) + "\"" : "") +
                         ",\"type\":" + JsonString(Cp1252ToUtf8(f.typeText)) +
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
    return 0;
  }

  std::vector<std::vector<std::string>> table = {
      {"Offset", "Type", "Extension", "Size", "Title", "Version", "Width", "Height"}};
  if (mapped) table[0].insert(table[0].begin() + 1, "Address");
  for (const Find& f : rows) {
    table.push_back({OffsetText(f.offset), Cp1252ToUtf8(f.typeText),
                     Cp1252ToUtf8(ShownExtension(f.extension)), SizeText(f.size),
                     Cp1252ToUtf8(f.title), NumberOrDash(f.version), NumberOrDash(f.width),
                     NumberOrDash(f.height)});
    if (mapped) table.back().insert(table.back().begin() + 1, address(f).value_or("-"));
  }
  PrintTable(table);
  std::cout << rows.size() << (rows.size() == 1 ? " find" : " finds") << '\n';
  if (options.enumerateFalseDetections) {
    std::cout << "\nFalse detections: " << rejected.size() << '\n';
    if (!rejected.empty()) {
      std::vector<std::vector<std::string>> ft = {{"Offset", "Type", "Extension", "Size", "Title"}};
      for (const Find& f : rejected)
        ft.push_back({OffsetText(f.offset), Cp1252ToUtf8(f.typeText),
                      Cp1252ToUtf8(ShownExtension(f.extension)), SizeText(f.size),
                      Cp1252ToUtf8(f.title)});
      PrintTable(ft);
    }
  }
  return 0;
}

}  // namespace korvane::cli
