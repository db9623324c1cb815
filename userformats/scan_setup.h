// What a scan or rip outside the desktop program takes from the base folder: the settings
// (ticks, buffer size, false detections, override length overflow, naming, export folder,
// overwrite, size limit) and the user formats that run after the built-in recognisers.
#pragma once

#include <memory>
#include <string>
#include <vector>

#include "app/settings.h"
#include "userformats/manager.h"
#include "userformats/recogniser.h"

namespace korvane {

struct ScanSetup {
  Options options;            // the whole settings, for ripping defaults too
  ScanOptions scanOptions;    // ToScanOptions(options); flags may override it afterwards
  std::unique_ptr<UserFormatManager> userFormats;
  std::unique_ptr<UserFormatStage> stage;  // hand to ScanEngine::SetExtraStage
  // Settings file and format file problems, each naming its file; the values still load.
  std::vector<std::string> warnings;
};

// Loads "Settings.kvs" of the base folder (written with the defaults when missing) and the
// user formats of userFormatsFolder, or of the base folder's "Formats" when it is empty.
ScanSetup PrepareScan(const std::string& userFormatsFolder = {});

// A settings host that keeps the problems as texts, for programs without message boxes.
class CollectingSettingsHost final : public SettingsHost {
 public:
  void HeaderWarning(const std::string& path, const std::string& detail) override {
    messages.push_back("'" + path + "' is not a valid settings file (" + detail +
                       "); its values are used as they are");
  }
  void FileError(const std::string& detail) override { messages.push_back(detail); }
  std::vector<std::string> messages;
};

}  // namespace korvane
