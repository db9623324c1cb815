/*
 * Turns the result table's finds into files. The table holds three texts per find (offset,
 * extension and size) at entries 3k, 3k+1 and 3k+2. RipAll walks these triples and builds each
 * name with BuildOutputFileName. It cuts the bytes with FindBytes and hands them to WriteFind,
 * which applies the overwrite and size-limit options before OutputFolder::Write. SaveFindAs does
 * the same for one row under a name the host chooses, and DropFind removes selected rows.
 */
#include "output/rip.h"

#include <algorithm>
#include <charconv>

#include "engine/errors.h"
#include "engine/text.h"

namespace korvane {
namespace {

// Every occurrence in one left-to-right pass. Replacing the first occurrence over and over
// would never end for a value that itself contains the macro (a user format's extension).
std::string ReplaceAll(std::string text, std::string_view macro, const std::string& value) {
  std::string out;
  std::size_t from = 0;
  // Copies the text between matches and the value for each match, then resumes searching after the
  // match in the input, so a value is never searched again: "a%e%b" with value "%e%" gives
  // "a%e%b".
  for (std::size_t at; (at = text.find(macro, from)) != std::string::npos; from = at + macro.size())
    out.append(text, from, at - from).append(value);
  return out.append(text, from, std::string::npos);
}

std::int64_t Decimal(const std::string& text) {
  std::int64_t v = 0;
  const char* first = text.data();
  const char* last = first + text.size();
  auto [end, ec] = std::from_chars(first, last, v);
  // from_chars takes no spaces or '+', and the check on end refuses trailing text, so "12a", " 12"
  // and "" all throw ConvertError.
  if (ec != std::errc() || end != last || first == last) throw ConvertError(text);
  return v;
}

std::int64_t SizeLimitBytes(const RipOptions& options) {
  const std::int64_t mb = Decimal(options.limitMegabytes);
  // Megabyte counts beyond what a 64-bit product holds limit nothing.
  if (mb > (std::int64_t{1} << 42)) return INT64_MAX;
  return mb * (std::int64_t{1} << 20);
}

}  // namespace

std::string RipHost::LanguageString(int number) {
  switch (number) {
    case 12:
      return "Status:";
    case 25:
      return "Ripping finished.";
    case 34:
      return "Ripping...";
    default:
      return {};
  }
}

std::string BuildOutputFileName(const std::string& pattern, const std::string& offsetText,
                                const std::string& sizeText, const std::string& extText) {
  const std::string offset = NeutralisedNamePart(offsetText);
  const std::string size = NeutralisedNamePart(sizeText);
  const std::string ext = NeutralisedNamePart(Cp1252ToUtf8(extText));
  // With an empty pattern the size text is not used.
  if (pattern.empty()) return "Korv_" + offset + ext;
  std::string p = ReplaceAll(pattern, "%offset%", offset);
  p = ReplaceAll(std::move(p), "%size%", size);
  return ReplaceAll(std::move(p), "%extension%", ext);
}

std::filesystem::path BuildOutputName(const RipOptions& options, const std::string& offsetText,
                                      const std::string& sizeText, const std::string& extText) {
  return ExportFolderOf(options).folder() /
         BuildOutputFileName(options.namingPattern, offsetText, sizeText, extText);
}

OutputFolder ExportFolderOf(const RipOptions& options) {
  return OutputFolder(InProgramFolder(options.programFolder, options.exportFolder));
}

WriteOutcome WriteFind(const OutputFolder& folder, const std::string& name, Bytes data,
                       std::int64_t size, const RipOptions& options) {
  // The overwrite check comes first, so an existing file counts as skipped-existing even when it
  // is also over the limit. The limit is compared with the find's stated size, not with the
  // clipped data.
  if (!options.overwrite && folder.Exists(name)) return WriteOutcome::SkippedExisting;
  if (options.limitSize && size > SizeLimitBytes(options)) return WriteOutcome::SkippedSize;
  folder.Write(name, data);
  return WriteOutcome::Written;
}

Bytes FindBytes(Bytes buffer, std::int64_t offset, std::int64_t size) {
  const auto total = static_cast<std::int64_t>(buffer.size());
  // A buffer of 100 bytes with offset 90 and size 20 gives the 10 bytes from 90; an offset of 150
  // gives none, and a negative one starts at 0.
  const std::int64_t from = std::clamp<std::int64_t>(offset, 0, total);
  const std::int64_t n = std::clamp<std::int64_t>(size, 0, total - from);
  return buffer.subspan(static_cast<std::size_t>(from), static_cast<std::size_t>(n));
}

void RipAll(ScanEngine& engine, const RipOptions& options, RipHost& host, RipReport& report) {
  const ResultTable& table = engine.resultTable();
  if (table.empty()) return;
  host.SetStatusText(host.LanguageString(12) + " " + host.LanguageString(34));
  const std::size_t count = table.findCount();
  host.SetProgressMaximum(count);
  const OutputFolder folder = ExportFolderOf(options);
  // The buffer is held for the whole loop, whatever the host loads while it handles messages.
  const ScanBuffer buffer = engine.buffer();
  for (std::size_t k = 0; k < count; ++k) {
    host.SetProgressPosition(k + 1);
    host.HandlePendingMessages();
    // The entries are fetched anew at each step because HandlePendingMessages may let the host
    // change the table; count is only the total at the start.
    const auto& e = engine.resultTable().entries();
    if (3 * k + 2 >= e.size()) break;  // the host dropped or reset finds meanwhile
    const std::string offsetText = e[3 * k];
    const std::string sizeText = e[3 * k + 2];
    // A user format's find is named with the format's own extension.
    const std::string ext = ShownExtension(e[3 * k + 1]);
    const std::string name = BuildOutputFileName(options.namingPattern, offsetText, sizeText, ext);
    // A text that is not a decimal number throws ConvertError here, which also ends the loop.
    const std::int64_t offset = Decimal(offsetText);
    const std::int64_t size = Decimal(sizeText);
    switch (WriteFind(folder, name, FindBytes(buffer.data(), offset, size), size, options)) {
      case WriteOutcome::Written:
        report.written.push_back(*folder.PathFor(name));
        break;
      case WriteOutcome::SkippedExisting:
        ++report.skippedExisting;
        break;
      case WriteOutcome::SkippedSize:
        ++report.skippedSize;
        break;
    }
  }
  // Reached only when no exception left the loop.
  engine.ResetScan();
  host.SetStatusText(host.LanguageString(12) + " " + host.LanguageString(25));
  if (options.openFolderAfterRip) host.OpenFolder(folder.folder());
  host.PlaySoundResource("Perfect");
}

std::optional<std::filesystem::path> SaveFindAs(const ScanEngine& engine, std::size_t row,
                                                const RipOptions& options, RipHost& host) {
  const auto& rows = engine.rows();
  if (row >= rows.size()) return std::nullopt;
  // The row is matched to the table by its offset text; a cancelled dialog moves on to the next
  // triple with the same offset text.
  const std::string wanted = OffsetText(rows[row].offset);
  const std::string filter = rows[row].typeText + "|*" + ShownExtension(rows[row].extension);
  const auto& e = engine.resultTable().entries();
  for (std::size_t k = 0; k + 2 < e.size(); k += 3) {
    if (e[k] != wanted) continue;
    const auto chosen = host.ChooseSaveFile(filter);
    if (!chosen) continue;
    // The chosen name is the user's; only the texts from the data are neutralised.
    const OutputFolder folder(chosen->has_parent_path() ? chosen->parent_path()
                                                        : std::filesystem::path("."));
    const std::string name =
        chosen->filename().string() + "_Korv_" + e[k] + NeutralisedNamePart(Cp1252ToUtf8(e[k + 1]));
    const std::int64_t size = Decimal(e[k + 2]);
    const Bytes data = FindBytes(engine.buffer().data(), Decimal(e[k]), size);
    if (WriteFind(folder, name, data, size, options) != WriteOutcome::Written) return std::nullopt;
    return folder.PathFor(name);
  }
  return std::nullopt;
}

void DropFind(std::vector<bool> selected, const std::function<void(std::size_t)>& removeRow,
              const std::function<void()>& stopPlayback) {
  std::size_t i = 0;
  // selected is a copy that shrinks in step with the rows, so after a removal i stays put to
  // examine the row that moved up: {1,1,0,1} calls removeRow with 0, then 0, then 1.
  while (i < selected.size()) {
    if (!selected[i]) {
      ++i;
      continue;
    }
    if (stopPlayback) stopPlayback();
    removeRow(i);
    selected.erase(selected.begin() + static_cast<std::ptrdiff_t>(i));
  }
}

void DropFind(const std::vector<bool>& selected, ResultTable& table, std::vector<Find>& rows,
              const std::function<void()>& stopPlayback) {
  DropFind(
      selected,
      [&](std::size_t r) {
        table.RemoveFind(r);
        // rows may be shorter than the table, so only an existing row is erased.
        if (r < rows.size()) rows.erase(rows.begin() + static_cast<std::ptrdiff_t>(r));
      },
      stopPlayback);
}

}  // namespace korvane
