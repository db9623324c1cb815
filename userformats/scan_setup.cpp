/*
 * Builds what a scan needs outside the desktop program: the base folder's settings with their
 * problems collected as texts, the scan options derived from them, and a manager and stage for the
 * user formats. The stage refers to the manager, so both live in the same ScanSetup.
 */
#include "userformats/scan_setup.h"

#include "app/folders.h"

namespace korvane {

ScanSetup PrepareScan(const std::string& userFormatsFolder) {
  ScanSetup setup;
  setup.options.baseFolder = BaseFolder();
  CollectingSettingsHost host;
  LoadSettings(setup.options, host);
  setup.warnings = std::move(host.messages);
  setup.scanOptions = ToScanOptions(setup.options);

  std::string folder = userFormatsFolder.empty() ? setup.options.baseFolder + "Formats/" : userFormatsFolder;
  // The empty case is replaced just above, so back() always has a character to read.
  if (folder.back() != '/') folder += '/';
  setup.userFormats = std::make_unique<UserFormatManager>(setup.options.baseFolder + "Formats.ini");
  for (std::string& problem : setup.userFormats->LoadFormats(folder)) setup.warnings.push_back(std::move(problem));
  setup.stage = std::make_unique<UserFormatStage>(*setup.userFormats);
  return setup;
}

}  // namespace korvane
