/*
 * Keeps the loaded user formats as rows, each with a tick, and mirrors those ticks into an ini
 * profile. Loading adds one row per readable file. A tick change rewrites every row's Enabled key.
 * A deletion erases the row's section before it drops the row. Each write opens a ProfileWriter on
 * the stored path and reports failure as a non-empty error text.
 */
#include "userformats/manager.h"

#include <stdexcept>

#include "app/profile.h"

namespace korvane {

std::vector<std::string> UserFormatRow::SubItems() const {
  return {format.SignatureHex(), std::to_string(format.LengthOffset()), format.Extension(),
          std::to_string(format.MinLength()), std::to_string(format.MaxLength()),
          format.TypeName()};
}

std::vector<std::string> UserFormatManager::LoadFormats(const std::string& formatsFolder) {
  std::vector<std::string> problems;
  for (const std::string& path : EnumerateUserFormatFiles(formatsFolder)) {
    try {
      AddFormat(ReadUserFormatFile(path));
    } catch (const std::exception& e) {
      // Any std::exception from reading or adding a file is kept as text and the loop moves on, so
      // one bad file does not stop the rest.
      problems.push_back(e.what());
    }
  }
  return problems;
}

void UserFormatManager::AddFormat(const TUserFormat& format) {
  // Enabled is a byte of the record, and any non-zero value starts the row ticked.
  rows_.push_back({format.Enabled() != 0, format});
}

std::string UserFormatManager::WriteTicks() const {
  // Every row writes its own section; "Type" is a section like any other.
  ProfileWriter ini(iniPath_);
  for (const UserFormatRow& row : rows_) ini.Set(row.Caption(), "Enabled", row.ticked ? "-1" : "0");
  return ini.Save();
}

std::string UserFormatManager::SetTicked(std::size_t row, bool ticked) {
  // An out-of-range row changes no tick, but every tick is still written.
  if (row < rows_.size()) rows_[row].ticked = ticked;
  return WriteTicks();
}

std::string UserFormatManager::Delete(std::size_t row) {
  if (row >= rows_.size()) return {};
  ProfileWriter ini(iniPath_);
  ini.EraseSection(rows_[row].Caption());
  // The row is dropped only after the save succeeds, so a failed write leaves the list and the
  // file in step.
  if (std::string error = ini.Save(); !error.empty()) return error;
  rows_.erase(rows_.begin() + static_cast<std::ptrdiff_t>(row));
  return {};
}

}  // namespace korvane
