/*
 * Renders bytes as array source text in one of four layouts and writes it next to a chosen base
 * name. SourceArrayText writes a kind's declaration header, then AppendValues lays out the values
 * sixteen per line using the texts that LayoutOf picks, and adds any closing text. ExportFind
 * looks up a row's bytes and passes them to WriteSourceArray.
 */
#include "output/source_export.h"

#include <cstdio>

#include "engine/text.h"
#include "output/files.h"
#include "output/rip.h"

namespace korvane {
namespace {

constexpr std::size_t kValuesPerLine = 16;

// A full line is lineStart, sixteen value texts joined by separator, then lineEnd; the final line
// ends with lastValue instead.
struct Layout {
  const char* value;      // one value of a full line, and of the final line but its last
  const char* lastValue;  // the final value, with the array's closing text
  const char* lineStart;
  const char* lineEnd;
  const char* separator;
};

Layout LayoutOf(ExportKind kind) {
  switch (kind) {
    case ExportKind::DelphiUnit:
    case ExportKind::DelphiInclude:
      return {" $%.2X,", " $%.2X );\r\n", "", "\r\n", ""};
    case ExportKind::VcHeader:
      return {" 0x%.2X,", " 0x%.2X };\r\n", "", "\r\n", ""};
    case ExportKind::MasmInclude:
      // %.3X pads to three hex digits, so each value begins with a digit: 0xAB gives 0ABh.
      return {"%.3Xh", "%.3Xh\r\n", "  db ", "\r\n", ","};
  }
  return {};
}

void Append(std::string& out, const char* format, unsigned value) {
  char buf[32];
  // Each format prints one value of at most 255, well under 32 characters, so n is the whole
  // length written.
  const int n = std::snprintf(buf, sizeof buf, format, value);
  out.append(buf, static_cast<std::size_t>(n));
}

void AppendValues(std::string& out, ExportKind kind, Bytes data) {
  const Layout l = LayoutOf(kind);
  std::size_t pos = 0;
  // Full lines while more than a line's worth remains; the rest (1 to 16 values) is the
  // final line.
  while (data.size() - pos > kValuesPerLine) {
    out += l.lineStart;
    for (std::size_t i = 0; i < kValuesPerLine; ++i) {
      if (i > 0) out += l.separator;
      Append(out, l.value, data[pos + i]);
    }
    out += l.lineEnd;
    pos += kValuesPerLine;
  }
  out += l.lineStart;
  // The final line needs at least one byte, which SourceArrayText ensures. All values but the last
  // take value and separator, and the last takes lastValue, so 20 bytes give one full line and a
  // final line of four values.
  for (; pos + 1 < data.size(); ++pos) {
    Append(out, l.value, data[pos]);
    out += l.separator;
  }
  Append(out, l.lastValue, data[pos]);
}

}  // namespace

std::string_view ExportKindName(ExportKind kind) {
  switch (kind) {
    case ExportKind::DelphiUnit:
      return "Delphi Unit (PAS)";
    case ExportKind::DelphiInclude:
      return "Delphi Include (INC)";
    case ExportKind::VcHeader:
      return "VC Header (H)";
    case ExportKind::MasmInclude:
      return "Masm Include (INC)";
  }
  return {};
}

std::string_view ExportKindExtension(ExportKind kind) {
  switch (kind) {
    case ExportKind::DelphiUnit:
      return ".pas";
    case ExportKind::DelphiInclude:
    case ExportKind::MasmInclude:
      return ".inc";
    case ExportKind::VcHeader:
      return ".h";
  }
  return {};
}

std::string SourceArrayText(ExportKind kind, Bytes data) {
  std::string out;
  if (data.empty()) return out;
  // n is the byte count: the upper bound of the Delphi arrays, the C array size and the MASM
  // length.
  const std::string n = std::to_string(data.size());
  switch (kind) {
    case ExportKind::DelphiInclude:
      out = "Const\r\n FileData : Array [1.." + n + "] of Byte=(\r\n";
      AppendValues(out, kind, data);
      break;
    case ExportKind::DelphiUnit:
      out = "Unit FileData;\r\n\r\nInterface\r\n\r\nVar Data: Array [1.." + n + "] of Byte=(\r\n";
      AppendValues(out, kind, data);
      out += "\r\nImplementation\r\n\r\nend.";
      break;
    case ExportKind::MasmInclude:
      out = "Dat_Length EQU " + n + "\r\nDat_Data LABEL BYTE\r\n";
      AppendValues(out, kind, data);
      break;
    case ExportKind::VcHeader:
      // Three bytes 01 02 FF give "unsigned char Data [3] = {\r\n 0x01, 0x02, 0xFF };\r\n".
      out = "unsigned char Data [" + n + "] = {\r\n";
      AppendValues(out, kind, data);
      break;
  }
  return out;
}

std::optional<std::filesystem::path> WriteSourceArray(ExportKind kind, Bytes data,
                                                      const std::filesystem::path& basePath) {
  // A base path ending in a separator has no file name and writes nothing; "/tmp/data" with
  // VcHeader writes "/tmp/data.h", while "data.h" would become "data.h.h".
  if (data.empty() || basePath.filename().empty()) return std::nullopt;
  const OutputFolder folder(basePath.has_parent_path() ? basePath.parent_path()
                                                       : std::filesystem::path("."));
  const std::string name = basePath.filename().string() + std::string(ExportKindExtension(kind));
  const std::string text = SourceArrayText(kind, data);
  try {
    return folder.Write(name,
                        Bytes(reinterpret_cast<const std::uint8_t*>(text.data()), text.size()));
  } catch (const FileError&) {
    return std::nullopt;
  }
}

std::optional<std::filesystem::path> ExportFind(const ScanEngine& engine, std::size_t row,
                                                ExportKind kind, RipHost& host) {
  const auto& rows = engine.rows();
  if (row >= rows.size()) return std::nullopt;
  const std::string wanted = OffsetText(rows[row].offset);
  const std::string filter =
      std::string(ExportKindName(kind)) + "|*" + std::string(ExportKindExtension(kind));
  const auto& e = engine.resultTable().entries();
  for (std::size_t k = 0; k + 2 < e.size(); k += 3) {
    if (e[k] != wanted) continue;
    const auto chosen = host.ChooseSaveFile(filter);
    // A cancelled dialog moves on to the next triple with the same offset text.
    if (!chosen) continue;
    const Bytes data = FindBytes(engine.buffer().data(), std::stoll(e[k]), std::stoll(e[k + 2]));
    return WriteSourceArray(kind, data, *chosen);
  }
  return std::nullopt;
}

}  // namespace korvane
