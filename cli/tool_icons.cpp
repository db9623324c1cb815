// korvane-cli tool icons / replace-icon / skin-quorl / skin-ombrix: the icon extractor and the
// two skin extractors over the resources of Windows programs.
#include <algorithm>
#include <filesystem>
#include <iostream>

#include "cli/cli.h"
#include "plugins/dunmere/skin.h"
#include "plugins/gorlath/skin.h"
#include "plugins/pellico/pellico.h"

namespace korvane::cli {
namespace {

const char kIconsUsage[] =
    "usage: korvane-cli tool icons PROGRAM -o DIR [--sizes 256,48,32,16]\n"
    "  writes the program's icon (the first group icon) as single-image icon files\n"
    "  DIR/256x256-NAME-3-Icon.ico, 48x48-NAME-2-, 32x32-NAME-1-, 16x16-NAME-0-Icon.ico;\n"
    "  --sizes picks some of 256,128,64,48,32,16 (128 and 64 make no file)";
const char kReplaceUsage[] =
    "usage: korvane-cli tool replace-icon PROGRAM ICON.ico\n"
    "  writes the icon file's images into the program as group icon 1 and icons 1..n\n"
    "  (language 1033); the program's other resources stay";
const char kSkinUsage[] =
    "usage: korvane-cli tool skin-quorl|skin-ombrix PROGRAM -o DIR\n"
    "  writes the skin pieces of a Quorl or Ombrix patch program into DIR";

// The message box's line break becomes a blank on one line.
std::string OneLine(const std::string& text) {
  // Turns each "\r\n" into one blank, as the split tool does.
  std::string out;
  for (char c : text)
    if (c != '\r') out += c == '\n' ? ' ' : c;
  return out;
}

// PROGRAM and -o DIR, plus an optional --sizes.
struct ProgramArgs {
  // When help is true, the usage has already been printed and the caller returns 0 without doing
  // anything.
  std::string program, folder, sizes;
  bool help = false;
};
// Shared by the icon and skin tools. With takesSizes false, --sizes counts as an unknown argument.
// The output folder must already exist; a missing folder raises Failure, not a usage error.
ProgramArgs ReadProgramArgs(Args& args, const char* usage, bool takesSizes) {
  ProgramArgs a;
  while (!args.empty()) {
    if (TakeOption(args, "--help") || TakeOption(args, "-h")) {
      std::cout << usage << '\n';
      a.help = true;
      return a;
    }
    if (TakeOption(args, "-o", &a.folder) || TakeOption(args, "--output", &a.folder)) continue;
    if (takesSizes && TakeOption(args, "--sizes", &a.sizes)) continue;
    if (args.peek().starts_with("-") || !a.program.empty())
      throw UsageError("unknown argument '" + args.peek() + "'\n" + usage);
    a.program = args.next();
  }
  if (a.program.empty() || a.folder.empty())
    throw UsageError(std::string("needs PROGRAM and -o DIR\n") + usage);
  if (!std::filesystem::is_directory(a.folder)) throw Failure("no folder '" + a.folder + "'");
  return a;
}

// Empty text selects every size. Otherwise each comma-separated item must spell one of kOrder
// exactly, and its position sets the flag: "48,16" sets flags[3] and flags[5]. A repeated size
// just sets the same flag again.
pellico::SizeFlags ParseSizes(const std::string& text) {
  if (text.empty()) return pellico::kAllSizes;
  static const int kOrder[6] = {256, 128, 64, 48, 32, 16};
  pellico::SizeFlags flags{};
  std::size_t start = 0;
  // The <= lets the last item be read. A trailing comma therefore yields an empty item: "32,"
  // reads "32", then "", which throws.
  while (start <= text.size()) {
    // std::min turns npos into text.size(), ending the last item at the string's end.
    const std::size_t comma = std::min(text.find(',', start), text.size());
    const std::string item = text.substr(start, comma - start);
    const auto at = std::find_if(std::begin(kOrder), std::end(kOrder),
                                 [&](int s) { return std::to_string(s) == item; });
    if (at == std::end(kOrder))
      throw UsageError("--sizes takes 256, 128, 64, 48, 32 and 16, not '" + item + "'");
    flags[at - std::begin(kOrder)] = true;
    start = comma + 1;
  }
  return flags;
}

}  // namespace

// MakeTemporaryIcons writes into the system temp folder, and ExportIcons reads back from that same
// folder, so the two calls must stay in this order. IconError becomes a Failure.
int IconsToolCommand(Args& args) {
  const ProgramArgs a = ReadProgramArgs(args, kIconsUsage, true);
  if (a.help) return 0;
  const pellico::SizeFlags flags = ParseSizes(a.sizes);
  try {
    const std::string temp = std::filesystem::temp_directory_path().string();
    pellico::MakeTemporaryIcons(a.program, temp);
    for (const std::string& path : pellico::ExportIcons(a.program, temp, a.folder, flags))
      std::cout << "wrote " << path << '\n';
  } catch (const pellico::IconError& e) {
    throw Failure(e.what());
  }
  return 0;
}

int ReplaceIconToolCommand(Args& args) {
  std::vector<std::string> files;
  while (!args.empty()) {
    if (TakeOption(args, "--help") || TakeOption(args, "-h")) {
      std::cout << kReplaceUsage << '\n';
      return 0;
    }
    // Exactly two positional words, PROGRAM then ICON; the only option accepted is help.
    if (args.peek().starts_with("-") || files.size() == 2)
      throw UsageError("unknown argument '" + args.peek() + "'\n" + kReplaceUsage);
    files.push_back(args.next());
  }
  if (files.size() != 2)
    throw UsageError(std::string("replace-icon needs PROGRAM and ICON.ico\n") + kReplaceUsage);
  try {
    const int n = pellico::ReplaceIcon(files[0], files[1]);
    // n is the count returned by ReplaceIcon: n = 1 prints "icon 1", and n = 4 prints "icons
    // 1..4".
    std::cout << "replaced the icon of " << files[0] << ": group icon 1 and icon"
              << (n == 1 ? " 1" : "s 1.." + std::to_string(n)) << " (language 1033)\n";
  } catch (const pellico::IconError& e) {
    throw Failure(e.what());
  }
  return 0;
}

namespace {

// Works for any outcome type with written, kind, text and Kind::Finished. Written paths are listed
// before the check. On success, the outcome's text is printed as the closing message.
template <typename Outcome>
int ReportSkin(const Outcome& o) {
  for (const std::string& path : o.written) std::cout << "wrote " << path << '\n';
  if (o.kind != Outcome::Kind::Finished) throw Failure(OneLine(o.text));
  std::cout << OneLine(o.text) << '\n';
  return 0;
}

}  // namespace

int SkinQuorlToolCommand(Args& args) {
  const ProgramArgs a = ReadProgramArgs(args, kSkinUsage, false);
  if (a.help) return 0;
  return ReportSkin(dunmere::ExtractQuorlSkin(a.program, a.folder));
}

int SkinOmbrixToolCommand(Args& args) {
  const ProgramArgs a = ReadProgramArgs(args, kSkinUsage, false);
  if (a.help) return 0;
  return ReportSkin(gorlath::ExtractOmbrixSkin(a.program, a.folder));
}

}  // namespace korvane::cli
