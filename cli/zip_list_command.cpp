// korvane-cli zip-list: the ZIP viewer's list of local headers, and "Extract" of a stored entry.
#include <iostream>

#include "cli/cli.h"
#include "output/files.h"
#include "tools/zip_listing.h"

namespace korvane::cli {
namespace {

// Usage text, printed for --help and appended to the unknown-option and no-file errors.
const char kZipListUsage[] =
    "usage: korvane-cli zip-list FILE [--extract ROW -o DIR]\n"
    "  ROW: the row number (from 1) of a stored entry to copy into DIR";

}  // namespace

// Without --extract, every entry read is listed tab-separated. With it, one entry is copied and
// nothing is listed. extract stays 0 when no row is asked for.
int ZipListCommand(Args& args) {
  std::string file, folder;
  std::int64_t extract = 0;
  std::string value;
  while (!args.empty()) {
    if (TakeOption(args, "--extract", &value)) {
      // Rows count from 1, so 0 and negative values are rejected.
      extract = ParseInteger(value, "--extract");
      if (extract < 1) throw UsageError("--extract counts rows from 1");
    } else if (TakeOption(args, "-o", &value) || TakeOption(args, "--output", &value)) {
      folder = value;
    } else if (TakeOption(args, "--help") || TakeOption(args, "-h")) {
      std::cout << kZipListUsage << '\n';
      return 0;
    } else if (args.peek().starts_with("-") && args.peek() != "-") {
      throw UsageError("unknown option '" + args.peek() + "'\n" + kZipListUsage);
    } else if (file.empty()) {
      file = args.next();
    } else {
      throw UsageError("zip-list takes one file, not also '" + args.peek() + "'");
    }
  }
  if (file.empty()) throw UsageError(std::string("no file to list\n") + kZipListUsage);
  // -o is required only together with --extract, and is otherwise ignored.
  if (extract > 0 && folder.empty()) throw UsageError("--extract needs -o DIR");

  const std::vector<std::uint8_t> data = ReadWholeFile(file);
  const ZipListing list = ListZipEntries(data);
  if (extract > 0) {
    // With 3 entries, --extract 4 fails here and --extract 3 copies entries[2].
    if (static_cast<std::size_t>(extract) > list.entries.size())
      throw Failure("there is no row " + std::to_string(extract));
    try {
      const auto path =
          ExtractZipEntry(data, list.entries[static_cast<std::size_t>(extract - 1)], folder);
      std::cout << "extracted " << path.string() << '\n';
      return 0;
    } catch (const ZipExtractError& e) {
      throw Failure(e.what());
    } catch (const FileError& e) {
      throw Failure(e.what());
    }
  }
  // Header row; the Data column is the entry's data position.
  std::cout << "Row\tName\tSize\tPacked\tMethod\tData\n";
  std::size_t row = 0;
  for (const ZipEntry& e : list.entries)
    std::cout << ++row << '\t' << Cp1252ToUtf8(e.name) << '\t' << e.uncompressedSize << '\t'
              << e.compressedSize << '\t' << ZipMethodName(e.method) << '\t' << e.dataPosition
              << '\n';
  // A listing error is thrown only after the rows read so far are printed, so a partial list still
  // appears before the failure.
  if (list.error) throw Failure(*list.error);
  return 0;
}

}  // namespace korvane::cli
