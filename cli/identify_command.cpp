// korvane-cli identify: the type of whole files, as the status bar shows it after a load.
#include <iostream>

#include "cli/cli.h"
#include "sources/detect/identify.h"

namespace korvane::cli {
namespace {

const char kIdentifyUsage[] =
    "usage: korvane-cli identify FILE... [--json]\n"
    "  prints each file's description and extension; --json prints one object per line";

}  // namespace

// All arguments are read before any file is opened, so a bad option fails before any output.
int IdentifyCommand(Args& args) {
  std::vector<std::string> files;
  bool json = false;
  while (!args.empty()) {
    if (TakeOption(args, "--json")) {
      json = true;
    } else if (TakeOption(args, "--help") || TakeOption(args, "-h")) {
      std::cout << kIdentifyUsage << '\n';
      return 0;
    } else if (args.peek().starts_with("-") && args.peek() != "-") {
      throw UsageError("unknown option '" + args.peek() + "'\n" + kIdentifyUsage);
    } else {
      files.push_back(args.next());
    }
  }
  if (files.empty()) throw UsageError(std::string("no file to identify\n") + kIdentifyUsage);

  // Becomes 1 if any file cannot be read, while the readable ones are still printed.
  int status = 0;
  for (const std::string& file : files) {
    TMainResult r;
    try {
      r = IdentifyMainFile(ReadWholeFile(file));
    } catch (const Failure& e) {
      // One unreadable file does not stop the others.
      std::cerr << "korvane-cli identify: " << e.what() << '\n';
      status = 1;
      continue;
    }
    if (json) {
      // One object per line. Every string goes through JsonString, so quotes and control
      // characters are escaped.
      std::cout << "{\"file\":" << JsonString(file)
                << ",\"description\":" << JsonString(r.description)
                << ",\"extension\":" << JsonString(r.extension) << "}\n";
    } else if (r.description.empty()) {
      // An empty description means the type was not recognised; in --json mode it appears as an
      // empty string instead.
      std::cout << file << ": (not identified)\n";
    } else {
      // The extension is shown in brackets only when there is one.
      std::cout << file << ": " << r.description
                << (r.extension.empty() ? "" : "  [" + r.extension + "]") << '\n';
    }
  }
  return status;
}

}  // namespace korvane::cli
