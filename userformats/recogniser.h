// ScanUserFormats: the generic recogniser of the user-defined formats, run by RunScan after
// the built-in ones for every ticked row of the format manager's first list.
#pragma once

#include "engine/scan.h"
#include "userformats/manager.h"

namespace korvane {

// The prefix that marks a find's extension as coming from a user format.
inline constexpr std::string_view kUserFormatMarker = "UserFormat";

// Searches the engine's buffer for one format, reporting finds and false detections.
// A hexadecimal text that is not hexadecimal throws ConvertError, which ends the scan.
void ScanUserFormat(ScanEngine& engine, const TUserFormat& format);

class UserFormatStage final : public ExtraFormatStage {
 public:
  explicit UserFormatStage(const UserFormatManager& manager) : manager_(manager) {}
  // RunScan calls the stage when either list of the manager has rows.
  bool HasFormats() const override {
    return !manager_.rows().empty() || !manager_.extensionRows().empty();
  }
  void Run(ScanEngine& engine) override;

 private:
  const UserFormatManager& manager_;
};

}  // namespace korvane
