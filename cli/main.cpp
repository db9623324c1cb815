// korvane-cli: the scan engine of the desktop program, driven from the command line.
#include <algorithm>
#include <cstring>
#include <iostream>
#include <string>

#include "cli/cli.h"

namespace {

// name is matched exactly against the first argument, summary is printed by PrintUsage, and run
// receives the remaining arguments.
struct Command {
  const char* name;
  const char* summary;
  int (*run)(korvane::cli::Args&);
};

// This order is the order of the usage listing, and a lookup takes the first entry whose name
// matches.
const Command kCommands[] = {
    {"scan", "scan files and folders for embedded files and list the finds", korvane::cli::ScanCommand},
    {"identify", "name the type of whole files", korvane::cli::IdentifyCommand},
    {"rip", "scan files and folders and write their finds into a folder", korvane::cli::RipCommand},
    {"unpack", "unpack a zlib trailer file or aPLib file", korvane::cli::UnpackCommand},
    {"export", "write part of a file as a source-code array", korvane::cli::ExportCommand},
    {"zip-list", "list the local headers of a ZIP file", korvane::cli::ZipListCommand},
    {"play", "play a file or a find, or render it to a WAV file", korvane::cli::PlayCommand},
    {"settings", "print the settings, or change one with 'settings set NAME VALUE'",
     korvane::cli::SettingsCommand},
    {"userformat", "create (new, example-wav) or print (show) a user format file",
     korvane::cli::UserFormatCommand},
    {"ps", "list the running processes", korvane::cli::ProcessListCommand},
    {"dump", "write a process's memory to a file", korvane::cli::DumpCommand},
    {"capture", "start a program, capture its memory at the entry point and scan it",
     korvane::cli::CaptureCommand},
    {"plugins", "list the plug-ins and format extensions that the host loads",
     korvane::cli::PluginsCommand},
    {"tool", "run a plug-in tool: split, swf-extract, icons, replace-icon, skin-quorl, skin-ombrix, convert", korvane::cli::ToolCommand},
};

void PrintUsage(std::ostream& out) {
  out << "usage: korvane-cli COMMAND [options]\n\ncommands:\n";
  for (const Command& c : kCommands) {
    const std::string name = c.name;
    // Pads to 12 - min(length, 11) spaces, so "scan" gets 8 and "userformat" gets 2. A name of 11
    // or more characters still gets one space before its summary.
    out << "  " << name << std::string(12 - std::min<std::size_t>(name.size(), 11), ' ')
        << c.summary << '\n';
  }
  out << "\n'korvane-cli COMMAND --help' describes a command's options.\n";
}

}  // namespace

int main(int argc, char** argv) {
  // With no command, usage goes to stderr with status 2; an explicit --help or -h prints it to
  // stdout with status 0.
  if (argc < 2 || std::strcmp(argv[1], "--help") == 0 || std::strcmp(argv[1], "-h") == 0) {
    PrintUsage(argc < 2 ? std::cerr : std::cout);
    return argc < 2 ? 2 : 0;
  }
  const std::string name = argv[1];
  // Args holds only what follows the command name.
  korvane::cli::Args args(std::vector<std::string>(argv + 2, argv + argc));
  try {
    for (const Command& c : kCommands)
      if (name == c.name) return c.run(args);
    std::cerr << "korvane-cli: unknown command '" << name << "'\n";
    PrintUsage(std::cerr);
    return 2;
  } catch (const korvane::cli::UsageError& e) {
    std::cerr << "korvane-cli " << name << ": " << e.what() << '\n';
    return 2;
  } catch (const std::exception& e) {
    std::cerr << "korvane-cli " << name << ": " << e.what() << '\n';
    return 1;
  }
}
