// korvane-cli tool: the working parts of the plug-in tools, one sub-command each.
#include <iostream>

#include "cli/cli.h"
#include "plugins/carvosk/split.h"
#include "plugins/fennick/projector.h"

namespace korvane::cli {
namespace {

const char kSplitUsage[] =
    "usage: korvane-cli tool split FILE -o DIR -n N [--join batch|shell]\n"
    "  cuts FILE into N part files DIR/NAME_1.spf .. NAME_N.spf (sizes as even as possible);\n"
    "  --join also writes the script that joins them: \"Merge NAME.bat\" or \"Merge NAME.sh\"";

const char kSwfExtractUsage[] =
    "usage: korvane-cli tool swf-extract PROJECTOR [-o OUT.swf] [--details]\n"
    "  copies the Flash movie appended to a projector into OUT.swf; --details prints where\n"
    "  the movie lies, as the extractor's dialog shows it";

// Options may come before or after FILE and in any order. Exactly one word that does not start
// with '-' is allowed.
int SplitTool(Args& args) {
  std::string file, folder, count, join;
  while (!args.empty()) {
    if (TakeOption(args, "--help") || TakeOption(args, "-h")) {
      std::cout << kSplitUsage << '\n';
      return 0;
    }
    if (TakeOption(args, "-o", &folder) || TakeOption(args, "--output", &folder) ||
        TakeOption(args, "-n", &count) || TakeOption(args, "--parts", &count) ||
        TakeOption(args, "--join", &join))
      continue;
    // A second positional word, or an unrecognised word starting with '-', is rejected; so a FILE
    // whose name begins with '-' cannot be given.
    if (args.peek().starts_with("-") || !file.empty())
      throw UsageError("unknown argument '" + args.peek() + "'\n" + kSplitUsage);
    file = args.next();
  }
  // FILE, the folder and the count are required; --join is optional.
  if (file.empty() || folder.empty() || count.empty())
    throw UsageError(std::string("split needs FILE, -o DIR and -n N\n") + kSplitUsage);
  const std::int64_t n = ParseInteger(count, "-n");
  // The dialog takes the count from three characters of text, so 999 parts at most.
  if (n < 1 || n > 999) throw UsageError("-n takes 1 to 999 parts");
  // An empty --join means no join script. The match is case-sensitive, so "Batch" is rejected.
  carvosk::JoinType type = carvosk::JoinType::None;
  if (join == "batch")
    type = carvosk::JoinType::Batch;
  else if (join == "shell")
    type = carvosk::JoinType::Shell;
  else if (!join.empty())
    throw UsageError("--join takes batch or shell, not '" + join + "'");

  // The paths in o.written are printed before the outcome is checked, so part files written before
  // a failure are still reported.
  const carvosk::SplitOutcome o = carvosk::SplitFile(file, folder, static_cast<int>(n), type);
  for (const std::string& path : o.written) std::cout << "wrote " << path << '\n';
  if (o.kind != carvosk::SplitOutcome::Kind::Finished) {
    // The message box's line break becomes a blank on one line.
    std::string text;
    // '\r' is dropped and '\n' becomes a blank: "Cannot write\r\nDIR" becomes "Cannot write DIR".
    for (char c : o.text)
      if (c != '\r') text += c == '\n' ? ' ' : c;
    throw Failure(text);
  }
  return 0;
}

// Needs PROJECTOR plus -o, --details or both. When both are given, the details are printed first,
// then the movie is extracted.
int SwfExtractTool(Args& args) {
  std::string projector, output;
  bool details = false;
  while (!args.empty()) {
    if (TakeOption(args, "--help") || TakeOption(args, "-h")) {
      std::cout << kSwfExtractUsage << '\n';
      return 0;
    }
    if (TakeOption(args, "-o", &output) || TakeOption(args, "--output", &output)) continue;
    if (TakeOption(args, "--details")) {
      details = true;
      continue;
    }
    if (args.peek().starts_with("-") || !projector.empty())
      throw UsageError("unknown argument '" + args.peek() + "'\n" + kSwfExtractUsage);
    projector = args.next();
  }
  if (projector.empty() || (output.empty() && !details))
    throw UsageError(std::string("swf-extract needs PROJECTOR and -o OUT.swf or --details\n") +
                     kSwfExtractUsage);

  if (details) {
    const auto d = fennick::ReadProjectorDetails(projector);
    // An empty result means the file was not recognised as a projector.
    if (!d)
      throw Failure("'" + projector + "' is not a projector (no \"MZ\" start or no movie trailer)");
    // ShowDetails fills the same labels the dialog shows; they are printed one per line.
    fennick::DetailLabels labels;
    fennick::ShowDetails(labels, *d);
    std::cout << labels.signature << '\n'
              << labels.dataSize << '\n'
              << labels.fromOffset << '\n'
              << labels.toOffset << '\n';
  }
  if (!output.empty()) {
    const fennick::ExtractOutcome o = fennick::ExtractMovie(projector, output);
    // Any outcome other than Extracted fails with the outcome's own detail text.
    if (o.kind != fennick::ExtractOutcome::Kind::Extracted) throw Failure(o.detail);
    std::cout << "wrote " << output << '\n';
  }
  return 0;
}

// One row of the tool table; run receives the arguments that follow the tool name.
struct Tool {
  const char* name;
  const char* summary;
  int (*run)(Args&);
};

// Lookup is by exact name. PrintTools lists the tools in this order.
const Tool kTools[] = {
    {"split", "cut a file into numbered parts with a join script", SplitTool},
    {"swf-extract", "copy the Flash movie out of a projector", SwfExtractTool},
    {"icons", "write a program's icon as icon files of 16, 32, 48 and 256 pixels", IconsToolCommand},
    {"replace-icon", "replace a program's icon by the images of an icon file", ReplaceIconToolCommand},
    {"skin-quorl", "write the skin pieces of a Quorl patch program", SkinQuorlToolCommand},
    {"skin-ombrix", "write the skin pieces of an Ombrix patch program", SkinOmbrixToolCommand},
    {"convert", "convert a picture to BMP, JPG, PNG, TIF, GIF or ICO", ConvertToolCommand},
};

// Takes the stream as a parameter so that requested help goes to stdout and error help goes to
// stderr.
void PrintTools(std::ostream& out) {
  out << "usage: korvane-cli tool TOOL [options]\n\ntools:\n";
  for (const Tool& t : kTools) out << "  " << t.name << "  " << t.summary << '\n';
  out << "\n'korvane-cli tool TOOL --help' describes a tool's options.\n";
}

}  // namespace

// Consumes the tool name and hands the remaining arguments to that tool.
int ToolCommand(Args& args) {
  if (args.empty()) {
    PrintTools(std::cerr);
    throw UsageError("no tool named");
  }
  // Help is recognised here only as the first word, so "tool split --help" reaches SplitTool.
  if (args.peek() == "--help" || args.peek() == "-h") {
    PrintTools(std::cout);
    return 0;
  }
  const std::string name = args.next();
  for (const Tool& t : kTools)
    if (name == t.name) return t.run(args);
  PrintTools(std::cerr);
  throw UsageError("unknown tool '" + name + "'");
}

}  // namespace korvane::cli
