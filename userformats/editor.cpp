/*
 * Keeps the format editor's box texts and choices apart from any window. Every change goes through
 * one box's cut and digit rules, and the result is turned into a TUserFormat record. SetText
 * applies the rules, and Type builds on it. FillRecord converts the number boxes with Number. Save
 * first checks MissingField, then fills the record and writes it. kBoxes is indexed by EditorBox
 * value, so its rows must stay in the enum's order.
 */
#include "userformats/editor.h"

#include "app/language.h"
#include "engine/errors.h"

namespace korvane {
namespace {

// Each row holds the box, its control name, label, initial text, digits-only flag and cut length.
// No digits-only row also has a cut length.
constexpr std::array<EditorBoxInfo, kEditorBoxCount> kBoxes = {{
    {EditorBox::FormatED, "FormatED", "Format:", "", false, 6},
    {EditorBox::Signature, "Signature", "Signature (Hex)", "", false, 32},
    {EditorBox::StartOffsetED, "StartOffsetED", "Start Offset =", "00000000", true, 0},
    {EditorBox::LengthOffsetED, "LengthOffsetED", "Length Offset (Dec):", "00000000", true, 0},
    {EditorBox::EndSigED, "EndSigED", "Ending Signature (Hex):", "", false, 32},
    {EditorBox::ExtraBytesED, "ExtraBytesED", "Add Extra Bytes:", "0", true, 0},
    {EditorBox::Edit2, "Edit2", "At Offset:", "00000000", true, 0},
    {EditorBox::Edit3, "Edit3", "Find String (Hex):", "", false, 0},
    {EditorBox::Edit4, "Edit4", "At Offset:", "00000000", true, 0},
    {EditorBox::Edit1, "Edit1", "Find String (Hex):", "", false, 0},
    {EditorBox::Edit5, "Edit5", "At Offset:", "00000000", true, 0},
    {EditorBox::Edit7, "Edit7", "Must < Than", "0", true, 0},
    {EditorBox::Edit8, "Edit8", "Must > Than", "0", true, 0},
    {EditorBox::Min, "Min", "Min File Length (Byte)", "0", true, 0},
    {EditorBox::Max, "Max", "Max File Length (Byte):", "0", true, 0},
    {EditorBox::ExType, "ExType", "Type:", "", false, 32},
    {EditorBox::Extension, "Extension", "Extension:", "", false, 6},
}};

// The decimal value of a number box; the platform's conversion error for anything else.
std::int32_t Number(const std::string& text) {
  // The limit of nine digits keeps v at most 999,999,999, within int32. An empty text, a sign or a
  // space throws.
  if (text.empty() || text.size() > 9) throw ConvertError(text);
  std::int32_t v = 0;
  for (char c : text) {
    if (c < '0' || c > '9') throw ConvertError(text);
    // For "104857600", v grows digit by digit to 104857600.
    v = v * 10 + (c - '0');
  }
  return v;
}

}  // namespace

const std::array<EditorBoxInfo, kEditorBoxCount>& EditorBoxes() { return kBoxes; }
// The value is not range-checked, so only the 17 enum values are valid.
const EditorBoxInfo& InfoOf(EditorBox box) { return kBoxes[static_cast<std::size_t>(box)]; }

// Linear search with an exact, case-sensitive match on the control name.
std::optional<EditorBox> EditorBoxByName(std::string_view name) {
  for (const EditorBoxInfo& b : kBoxes)
    if (name == b.name) return b.box;
  return std::nullopt;
}

std::string CutTo(std::string_view text, std::size_t n) {
  return std::string(text.size() > n ? text.substr(0, n) : text);
}

// "12345" becomes "00000000", "123456789" loses its ninth character to give "12345678", and ""
// becomes "00000000". Any other length is kept as it is.
std::string Normalised(std::string_view text) {
  std::string t(text);
  if (t.size() == 5) t = "00000000";
  else if (t.size() == 9) t.erase(8, 1);
  if (t.empty()) t = "00000000";
  return t;
}

// Each text is placed by b.box, so this loop itself does not depend on the row order.
FormatEditor::FormatEditor() {
  for (const EditorBoxInfo& b : kBoxes) texts_[static_cast<std::size_t>(b.box)] = b.initial;
}

void FormatEditor::SetText(EditorBox box, std::string_view text) {
  const EditorBoxInfo& info = InfoOf(box);
  std::string t(text);
  // The text is cut before it is normalised; a box with cutTo 0 keeps its whole text.
  if (info.cutTo > 0) t = CutTo(t, info.cutTo);
  if (info.digitsOnly) t = Normalised(t);
  texts_[static_cast<std::size_t>(box)] = t;
}

void FormatEditor::Type(EditorBox box, char key, bool replaceAll) {
  // Typing '1' into "00000000" gives nine characters, and Normalised drops the ninth, so a full
  // number box ignores further keys. With replaceAll the text becomes "1".
  if (InfoOf(box).digitsOnly && (key < '0' || key > '9')) return;
  std::string t = replaceAll ? std::string() : Text(box);
  // Backspace on an empty text changes nothing. The text is still passed through SetText.
  if (key == '\b') {
    if (!t.empty()) t.pop_back();
  } else {
    t += key;
  }
  SetText(box, t);
}

// Only item 1 ("By Ending") disables the length group; every other value enables it.
void FormatEditor::SetLengthDetection(int item) {
  lengthDetection_ = item;
  lengthGroupEnabled_ = item != 1;
}

void FormatEditor::LoadWavExample() {
  SetText(EditorBox::FormatED, "WAV");
  SetText(EditorBox::Signature, "52494646");
  SetText(EditorBox::StartOffsetED, "0");
  SetText(EditorBox::LengthOffsetED, "4");
  sizeOfLength = 2;  // Integer
  byteOrdering = 0;  // Big Endian, which stores 1: the RIFF size is read low byte first
  SetLengthDetection(0);
  SetText(EditorBox::EndSigED, "");
  SetText(EditorBox::ExtraBytesED, "8");
  SetText(EditorBox::Edit2, "8");
  SetText(EditorBox::Edit3, "57415645666D7420");
  SetText(EditorBox::Edit4, "36");
  SetText(EditorBox::Edit1, "64617461");
  SetText(EditorBox::Edit5, "16");
  SetText(EditorBox::Edit7, "17");
  SetText(EditorBox::Edit8, "15");
  SetText(EditorBox::Extension, ".wav");
  SetText(EditorBox::ExType, "Windows Wave (WAV)");
  SetText(EditorBox::Min, "1024");
  SetText(EditorBox::Max, "104857600");
}

// The boxes are checked in this order, and the first empty one is returned.
std::optional<EditorBox> FormatEditor::MissingField() const {
  for (EditorBox b : {EditorBox::FormatED, EditorBox::Signature, EditorBox::Extension, EditorBox::ExType})
    if (Text(b).empty()) return b;
  return std::nullopt;
}

TUserFormat FormatEditor::FillRecord() const {
  TUserFormat r;
  std::copy(kUserFormatMagic.begin(), kUserFormatMagic.end(), r.bytes.begin());
  r.SetByte(uf::kReserved20, 1);
  r.SetByte(uf::kEnabled, 1);
  r.SetText(TUserFormat::kFormatName, Text(EditorBox::FormatED));
  r.SetText(TUserFormat::kSignatureHex, Text(EditorBox::Signature));
  r.SetText(TUserFormat::kTypeName, Text(EditorBox::ExType));
  r.SetText(TUserFormat::kExtension, Text(EditorBox::Extension));
  // SetText does not filter non-digits, so a number box set to "4x" makes Number throw
  // ConvertError here.
  r.SetInt32(uf::kStartOffset, Number(Text(EditorBox::StartOffsetED)));
  r.SetByte(uf::kLengthByOffset, lengthGroupEnabled_ ? 1 : 0);
  r.SetByte(uf::kLengthModeFirst, lengthDetection_ == 0 ? 1 : 0);
  r.SetInt32(uf::kLengthOffset, Number(Text(EditorBox::LengthOffsetED)));
  // The choice index picks from these tables: Byte 1, Word 2, Integer 4 for the size, and
  // low-byte-first 1, 0, 1 for the three orderings. Neither index is range-checked, so both must
  // be 0..2.
  static constexpr std::uint8_t kSizes[3] = {1, 2, 4};
  static constexpr std::uint8_t kLowFirst[3] = {1, 0, 1};
  r.SetByte(uf::kLengthSize, kSizes[sizeOfLength]);
  r.SetByte(uf::kLowByteFirst, kLowFirst[byteOrdering]);
  r.SetText(TUserFormat::kEndSignatureHex, Text(EditorBox::EndSigED));
  r.SetInt32(uf::kExtraBytes, Number(Text(EditorBox::ExtraBytesED)));
  r.SetInt32(uf::kVerify1Offset, Number(Text(EditorBox::Edit2)));
  r.SetText(TUserFormat::kVerify1Hex, Text(EditorBox::Edit3));
  r.SetInt32(uf::kVerify2Offset, Number(Text(EditorBox::Edit4)));
  r.SetText(TUserFormat::kVerify2Hex, Text(EditorBox::Edit1));
  // Only the low 8 bits are kept, so 300 is stored as 44.
  r.SetByte(uf::kByteCheckOffset, static_cast<std::uint8_t>(Number(Text(EditorBox::Edit5)) & 0xFF));
  r.SetByte(uf::kByteCheckHigh, static_cast<std::uint8_t>(Number(Text(EditorBox::Edit7)) & 0xFF));
  r.SetByte(uf::kByteCheckLow, static_cast<std::uint8_t>(Number(Text(EditorBox::Edit8)) & 0xFF));
  r.SetInt32(uf::kMinLength, Number(Text(EditorBox::Min)));
  r.SetInt32(uf::kMaxLength, Number(Text(EditorBox::Max)));
  return r;
}

std::optional<EditorMessage> FormatEditor::Save(const std::string& formatsFolder,
                                                const std::string& languageFile,
                                                std::string* writtenPath) const {
  // The check comes before FillRecord, so a missing field writes nothing and cannot raise
  // ConvertError.
  if (MissingField()) return EditorMessage{LanguageString(languageFile, 70), LanguageString(languageFile, 37)};
  const TUserFormat record = FillRecord();
  const std::string path = WriteUserFormatFile(formatsFolder, Text(EditorBox::FormatED), record);
  if (writtenPath != nullptr) *writtenPath = path;
  return std::nullopt;
}

}  // namespace korvane
