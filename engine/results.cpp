/*
 * Turns finds into the texts of the result table, three per find, and strips the user-format
 * prefix from extensions for display.
 */
#include "engine/results.h"

#include "engine/text.h"

namespace korvane {

std::string ShownExtension(const std::string& extension) {
  if (extension.find("UserFormat") == std::string::npos) return extension;
  // The prefix is found anywhere but the first ten characters are dropped: "UserFormatxyz" gives
  // "xyz", and a text of ten characters or fewer gives an empty text.
  return extension.size() > 10 ? extension.substr(10) : std::string();
}

void ResultTable::Add(const Find& find) {
  entries_.push_back(OffsetText(find.offset));
  entries_.push_back(find.extension);
  entries_.push_back(std::to_string(find.size));
}

void ResultTable::RemoveFind(std::size_t r) {
  // A row past the end is ignored, so the table stays whole triples.
  if (3 * r + 3 > entries_.size()) return;
  entries_.erase(entries_.begin() + static_cast<std::ptrdiff_t>(3 * r),
                 entries_.begin() + static_cast<std::ptrdiff_t>(3 * r + 3));
}

}  // namespace korvane
