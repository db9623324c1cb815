// korvane-cli plugins: what the plug-in host loads from the base folder's "Plugins" and
// "Extensions", under the settings' "Load Korvane Plugins" and "Load Supported Plugins".
#include <iostream>

#include "app/folders.h"
#include "app/settings.h"
#include "app/text_codec.h"
#include "cli/cli.h"
#include "pluginhost/pluginhost.h"

namespace korvane::cli {
namespace {

const char kPluginsUsage[] =
    "usage: korvane-cli plugins [--verbose]\n"
    "  lists the loaded plug-ins (file, kind, name, author, version, description) and the\n"
    "  format extensions with their seven texts; --verbose also names every library that was\n"
    "  skipped and why. The base folder is $KORVANE_HOME when set.";

// Identity texts are Windows-1252 bytes, like every stored text of the program.
std::string Shown(const std::string& text) {
  return Cp1252ToUtf8(text);
}

}  // namespace

int PluginsCommand(Args& args) {
  bool verbose = false;
  while (!args.empty()) {
    if (TakeOption(args, "--verbose") || TakeOption(args, "-v")) {
      verbose = true;
    } else if (TakeOption(args, "--help") || TakeOption(args, "-h")) {
      std::cout << kPluginsUsage << '\n';
      return 0;
    } else {
      throw UsageError("unknown argument '" + args.peek() + "'\n" + kPluginsUsage);
    }
  }
  Options options;
  options.baseFolder = BaseFolder();
  SettingsHost quiet;  // a damaged settings file still gives the options it holds
  LoadSettings(options, quiet);

  PluginHost host;
  LoadFormatExtensions(host, options.baseFolder);
  LoadPlugins(host, options);

  std::cout << "Plug-ins in " << options.baseFolder << "Plugins/:";
  if (host.plugins.empty()) std::cout << " none";
  std::cout << '\n';
  for (std::size_t i = 0; i < host.plugins.size(); ++i) {
    const TFoundPlugIn& p = host.plugins[i];
    // The outside kinds have no identity text: their menu caption names them.
    std::string name = p.name;
    for (const PluginMenuEntry& e : host.menu)
      if (!e.separator && e.tag == static_cast<int>(i) && p.kind != kKindKorvane) name = e.caption;
    std::cout << "  " << p.fileName << " | " << p.kind << " | " << Shown(name) << " | "
              << Shown(p.author) << " | " << Shown(p.version) << " | " << Shown(p.description)
              << '\n';
  }
  std::cout << "Format extensions in " << options.baseFolder << "Extensions/:";
  if (host.extensionRows.empty()) std::cout << " none";
  std::cout << '\n';
  for (const std::vector<std::string>& row : host.extensionRows) {
    std::cout << " ";
    for (std::size_t i = 0; i < row.size(); ++i)
      std::cout << (i == 0 ? " " : " | ") << Shown(row[i]);
    std::cout << '\n';
  }
  if (verbose) {
    std::cout << "Skipped:";
    if (host.skipped.empty()) std::cout << " none";
    std::cout << '\n';
    for (const SkippedLibrary& s : host.skipped)
      std::cout << "  " << s.path << ": " << s.reason << '\n';
  }
  UnloadPlugins(host);
  return 0;
}

}  // namespace korvane::cli
