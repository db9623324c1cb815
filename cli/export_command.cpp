// korvane-cli export: part of a file as a source-code array, as the "Save as.." items write it.
#include <iostream>

#include "cli/cli.h"
#include "output/rip.h"
#include "output/source_export.h"

namespace korvane::cli {
namespace {

const char kExportUsage[] =
    "usage: korvane-cli export pas|inc|h|masm FILE --offset N --size N -o BASE\n"
    "  writes BASE + .pas, .inc, .h or .inc (the extension is always appended)";

}  // namespace

int ExportCommand(Args& args) {
  std::string kindText, file, base;
  // -1 marks "not given". Both options reject negative values, so only an unset one stays
  // negative.
  std::int64_t offset = -1, size = -1;
  std::string value;
  // Options and positionals may come in any order: the first positional is the kind and the second
  // is the file.
  while (!args.empty()) {
    if (TakeOption(args, "--offset", &value)) {
      offset = ParseInteger(value, "--offset");
      if (offset < 0) throw UsageError("--offset must not be negative");
    } else if (TakeOption(args, "--size", &value)) {
      size = ParseInteger(value, "--size");
      if (size < 0) throw UsageError("--size must not be negative");
    } else if (TakeOption(args, "-o", &value) || TakeOption(args, "--output", &value)) {
      base = value;
    } else if (TakeOption(args, "--help") || TakeOption(args, "-h")) {
      std::cout << kExportUsage << '\n';
      return 0;
    } else if (args.peek().starts_with("-") && args.peek() != "-") {
      throw UsageError("unknown option '" + args.peek() + "'\n" + kExportUsage);
    } else if (kindText.empty()) {
      kindText = args.next();
    } else if (file.empty()) {
      file = args.next();
    } else {
      throw UsageError("export takes one file, not also '" + args.peek() + "'");
    }
  }
  ExportKind kind;
  if (kindText == "pas")
    kind = ExportKind::DelphiUnit;
  else if (kindText == "inc")
    kind = ExportKind::DelphiInclude;
  else if (kindText == "h")
    kind = ExportKind::VcHeader;
  else if (kindText == "masm")
    kind = ExportKind::MasmInclude;
  else
    throw UsageError(std::string("the first argument is pas, inc, h or masm\n") + kExportUsage);
  if (file.empty()) throw UsageError(std::string("no file to export from\n") + kExportUsage);
  // All three are checked only after every argument has been read, so the order of the options
  // does not matter.
  if (offset < 0 || size < 0 || base.empty())
    throw UsageError(std::string("--offset, --size and -o are required\n") + kExportUsage);

  const std::vector<std::uint8_t> data = ReadWholeFile(file);
  const Bytes part = FindBytes(data, offset, size);
  // A part that FindBytes returns empty ends with status 1 instead of writing an empty array.
  if (part.empty()) throw Failure("nothing to export: no bytes at that offset");
  const auto written = WriteSourceArray(kind, part, base);
  // When nothing is written, the message names base with the kind's extension appended, matching
  // what the usage says is always appended.
  if (!written)
    throw Failure("cannot create '" + base + std::string(ExportKindExtension(kind)) + "'");
  // Reports the path WriteSourceArray returned, not base.
  std::cout << "wrote " << part.size() << " bytes as " << ExportKindName(kind) << " to "
            << written->string() << '\n';
  return 0;
}

}  // namespace korvane::cli
