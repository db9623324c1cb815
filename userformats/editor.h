// The format editor's logic: its boxes with their input rules, the three choices, the
// validation, the WAV example, and filling and saving the record.
#pragma once

#include <array>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

#include "userformats/user_format.h"

namespace korvane {

// The editor's text boxes, by control name.
enum class EditorBox {
  FormatED, Signature, StartOffsetED, LengthOffsetED, EndSigED, ExtraBytesED,
  Edit2, Edit3, Edit4, Edit1, Edit5, Edit7, Edit8, Min, Max, ExType, Extension,
};
inline constexpr std::size_t kEditorBoxCount = 17;

struct EditorBoxInfo {
  EditorBox box;
  const char* name;      // control name
  const char* label;     // English label
  const char* initial;   // form default
  bool digitsOnly;       // digits only and normalised
  std::size_t cutTo;     // 0: no cut
};
const std::array<EditorBoxInfo, kEditorBoxCount>& EditorBoxes();
const EditorBoxInfo& InfoOf(EditorBox box);
std::optional<EditorBox> EditorBoxByName(std::string_view name);

// The choices' items, in list order.
inline constexpr const char* kSizeOfLengthItems[3] = {"Byte", "Word", "Integer"};
inline constexpr const char* kByteOrderingItems[3] = {"Big Endian", "Little Endian", "Motorola"};
inline constexpr const char* kLengthDetectionItems[2] = {"By Offset", "By Ending"};

// A message box the editor shows: text, caption, error icon.
struct EditorMessage {
  std::string text;
  std::string caption;
};

class FormatEditor {
 public:
  FormatEditor();

  const std::string& Text(EditorBox box) const { return texts_[static_cast<std::size_t>(box)]; }
  // The program sets the text; the box's change rule runs.
  void SetText(EditorBox box, std::string_view text);
  // One key typed at the end of the text (replacing the whole text when replaceAll, as after
  // selecting it). A digits-only box discards every character but 0-9, backspace included.
  void Type(EditorBox box, char key, bool replaceAll = false);

  int sizeOfLength = 2;     // SizeOfLengthRG: Byte, Word, Integer
  int byteOrdering = 1;     // ByteOrderingRG: Big Endian, Little Endian, Motorola
  int lengthDetection() const { return lengthDetection_; }
  // "By Ending" disables the group "File Length Offset (*)" and enables "Ending Offset (*)".
  void SetLengthDetection(int item);
  bool lengthGroupEnabled() const { return lengthGroupEnabled_; }
  bool endingGroupEnabled() const { return !lengthGroupEnabled_; }

  // The example button "WAV".
  void LoadWavExample();

  // The first of "Format:", "Signature (Hex)", "Extension:", "Type:" that is empty, or nothing.
  std::optional<EditorBox> MissingField() const;
  // The record from the boxes. Throws ConvertError when a number box holds a non-number.
  TUserFormat FillRecord() const;

  // Save: with a field missing, returns the message (language strings 70 and 37 of the
  // language file) and writes nothing. Otherwise writes formatsFolder + name + ".kvf";
  // a name that cannot be a file name or a failed write throws std::runtime_error with a
  // clear text. Returns nothing on success (no message follows a save).
  std::optional<EditorMessage> Save(const std::string& formatsFolder,
                                    const std::string& languageFile,
                                    std::string* writtenPath = nullptr) const;

 private:
  std::array<std::string, kEditorBoxCount> texts_;
  int lengthDetection_ = 0;
  bool lengthGroupEnabled_ = true;
};

// The change rules: cut to n; normalised (5 characters become "00000000", a ninth character
// is deleted, empty becomes "00000000").
std::string CutTo(std::string_view text, std::size_t n);
std::string Normalised(std::string_view text);

}  // namespace korvane
