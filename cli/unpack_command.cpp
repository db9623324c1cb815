// korvane-cli unpack: the "zLib UnPacker" and "aPlib UnPacker" tools.
#include <iostream>

#include "cli/cli.h"
#include "output/unpack.h"

namespace korvane::cli {
namespace {

// Usage text, printed alone for --help and appended to most usage errors.
const char kUnpackUsage[] =
    "usage: korvane-cli unpack zlib|aplib FILE [-o DIR]\n"
    "  writes FILE's name + \"_UnPacked\" + the identified extension into DIR (default .)";

}  // namespace

// Options may come before, between or after the two positional words: the first word that is not
// an option is the kind and the second is the file. A third word, or any unknown word starting
// with a dash, throws UsageError. A lone "-" is not treated as an option, so it can be the kind or
// the file.
int UnpackCommand(Args& args) {
  std::string kindText, file, folder = ".";
  std::string value;
  while (!args.empty()) {
    if (TakeOption(args, "-o", &value) || TakeOption(args, "--output", &value)) {
      folder = value;
    } else if (TakeOption(args, "--help") || TakeOption(args, "-h")) {
      std::cout << kUnpackUsage << '\n';
      return 0;
    } else if (args.peek().starts_with("-") && args.peek() != "-") {
      throw UsageError("unknown option '" + args.peek() + "'\n" + kUnpackUsage);
    } else if (kindText.empty()) {
      kindText = args.next();
    } else if (file.empty()) {
      file = args.next();
    } else {
      throw UsageError("unpack takes one file, not also '" + args.peek() + "'");
    }
  }
  if (kindText != "zlib" && kindText != "aplib")
    throw UsageError(std::string("the first argument is zlib or aplib\n") + kUnpackUsage);
  if (file.empty()) throw UsageError(std::string("no file to unpack\n") + kUnpackUsage);
  // Only "zlib" and "aplib" pass the check above, so any kind that is not "zlib" is aPLib here.
  const PackKind kind = kindText == "zlib" ? PackKind::Zlib : PackKind::Aplib;

  UnpackToolResult r;
  try {
    r = RunUnpackTool(kind, file, OutputFolder(folder));
  } catch (const FileError& e) {
    throw Failure(e.what());
  }
  // The source was identified as some other type. The message names what it was taken for, or
  // "nothing" when the description is empty.
  if (r.wrongType) {
    const std::string& d = r.sourceIdentity.description;
    throw Failure("'" + file + "' is not " +
                  (kind == PackKind::Zlib ? "a zlib trailer file" : "an aPLib file") +
                  " (identified as " + (d.empty() ? "nothing" : d) + "); nothing written");
  }
  // In this case the output file was created but holds no data, and the message names its path.
  if (!r.outcome.unpacked)
    throw Failure("'" + file + "': the aPLib header, a CRC or the packed data are wrong; '" +
                  r.outcome.path.string() + "' is left empty");
  const std::string& d = r.outcome.identity.description;
  std::cout << "unpacked " << r.outcome.data.size() << " bytes to " << r.outcome.path.string()
            << " (" << (d.empty() ? "not identified" : d) << ")\n";
  return 0;
}

}  // namespace korvane::cli
