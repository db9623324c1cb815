// The format manager's logic: the first list (one row per loaded format, with its tick) and
// the UserFormatTable parallel to it, the second list of format extensions, and the
// "Formats.ini" record of ticks and deletions.
#pragma once

#include <string>
#include <vector>

#include "userformats/user_format.h"

namespace korvane {

struct UserFormatRow {
  bool ticked = true;
  TUserFormat format;
  // Sub-items as the list shows them: signature, length offset, extension, min length, max
  // length, type. The caption is the format name.
  std::string Caption() const { return format.FormatName(); }
  std::vector<std::string> SubItems() const;
};

// A row of the second list, supplied by a format extension library.
struct ExtensionFormatRow {
  bool ticked = true;
  std::string name, signature, type, extension, author, version, description;
};

class UserFormatManager {
 public:
  // iniPath: the base folder's "Formats.ini".
  explicit UserFormatManager(std::string iniPath) : iniPath_(std::move(iniPath)) {}

  // Fills the rows and the table from the user format files of the folder, in enumeration
  // order; every file is loaded, however many there are (the table grows). A file that cannot
  // be read is skipped and its problem returned.
  std::vector<std::string> LoadFormats(const std::string& formatsFolder);
  void AddFormat(const TUserFormat& format);  // a row ticked as the record's Enabled byte says
  void AddExtensionRow(ExtensionFormatRow row) { extensions_.push_back(std::move(row)); }

  const std::vector<UserFormatRow>& rows() const { return rows_; }
  const std::vector<ExtensionFormatRow>& extensionRows() const { return extensions_; }

  // A click in the first list: the row's tick changes (when row is valid) and then the tick of
  // every row is written to "Formats.ini" ("-1" ticked, "0" not). Returns an empty text, or
  // the write error (the ticks stay as they are in the list).
  std::string SetTicked(std::size_t row, bool ticked);
  std::string WriteTicks() const;
  // Erases the row's section from "Formats.ini", then removes the row and its table entry (the
  // later ones move up). When the file cannot be written the row stays and the error is
  // returned.
  std::string Delete(std::size_t row);

 private:
  std::string iniPath_;
  std::vector<UserFormatRow> rows_;
  std::vector<ExtensionFormatRow> extensions_;
};

}  // namespace korvane
