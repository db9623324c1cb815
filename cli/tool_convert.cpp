// korvane-cli tool convert: the picture converter, its log printed line by line.
#include <algorithm>
#include <iostream>

#include "cli/cli.h"
#include "plugins/brimvale/converter.h"

namespace korvane::cli {
namespace {

const char kConvertUsage[] =
    "usage: korvane-cli tool convert PICTURE --to bmp|jpg|png|tif|gif|ico [--quality N]\n"
    "  writes NAME_Converted.EXT beside the picture (NAME: the path without its last four\n"
    "  characters); --quality 1-100 (default 90) applies to JPEG";

}  // namespace

// --to and --quality may come before or after PICTURE; exactly one positional word is allowed.
int ConvertToolCommand(Args& args) {
  std::string picture, to, quality;
  while (!args.empty()) {
    if (TakeOption(args, "--help") || TakeOption(args, "-h")) {
      std::cout << kConvertUsage << '\n';
      return 0;
    }
    if (TakeOption(args, "--to", &to) || TakeOption(args, "--quality", &quality)) continue;
    if (args.peek().starts_with("-") || !picture.empty())
      throw UsageError("unknown argument '" + args.peek() + "'\n" + kConvertUsage);
    picture = args.next();
  }
  if (picture.empty() || to.empty())
    throw UsageError(std::string("convert needs PICTURE and --to\n") + kConvertUsage);
  // Maps each lowercase name to its target, with "ico" giving Target::Icon. The match is
  // case-sensitive, so "PNG" is rejected.
  const std::pair<const char*, brimvale::Target> kNames[] = {
      {"bmp", brimvale::Target::Bmp}, {"jpg", brimvale::Target::Jpg},
      {"png", brimvale::Target::Png}, {"tif", brimvale::Target::Tif},
      {"gif", brimvale::Target::Gif}, {"ico", brimvale::Target::Icon}};
  const auto* chosen = std::find_if(std::begin(kNames), std::end(kNames),
                                    [&](const auto& n) { return to == n.first; });
  if (chosen == std::end(kNames))
    throw UsageError("--to takes bmp, jpg, png, tif, gif or ico, not '" + to + "'");
  // --quality is parsed and range-checked whatever the target, although the usage says it applies
  // to JPEG.
  int q = brimvale::kDefaultQuality;
  if (!quality.empty()) {
    const std::int64_t n = ParseInteger(quality, "--quality");
    if (n < 1 || n > 100) throw UsageError("--quality takes 1 to 100");
    q = static_cast<int>(n);
  }
  brimvale::Log log;
  // The log is printed whether or not the conversion succeeded, so a failure's reason appears
  // before exit code 1.
  const bool ok = brimvale::Convert(picture, chosen->second, q, log);
  // The log's line breaks, for a terminal.
  std::string text;
  // Only '\r' is dropped here. Unlike the one-line message helpers, the '\n' breaks are kept.
  for (char c : log.Text())
    if (c != '\r') text += c;
  std::cout << text;
  // Returns 1 instead of throwing Failure, because the printed log already explains the failure.
  if (!ok) return 1;
  std::cout << "wrote " << brimvale::OutputPath(picture, chosen->second) << '\n';
  return 0;
}

}  // namespace korvane::cli
