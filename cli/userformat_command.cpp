// korvane-cli userformat: the format editor from the command line (new, example-wav) and a
// printout of one user format file (show).
#include <iostream>

#include "app/folders.h"
#include "app/language.h"
#include "app/settings.h"
#include "app/text_codec.h"
#include "cli/cli.h"
#include "engine/text.h"
#include "userformats/editor.h"
#include "userformats/user_format.h"

namespace korvane::cli {
namespace {

// Usage text for all three actions, printed for --help and appended to the errors for a missing or
// unknown action or option.
const char kUserFormatUsage[] =
    "usage: korvane-cli userformat new [--dir DIR] --FormatED NAME --Signature HEX\n"
    "                                  --ExType TYPE --Extension EXT [field options]\n"
    "       korvane-cli userformat example-wav [--dir DIR]\n"
    "       korvane-cli userformat show FILE\n"
    "  Field options carry the editor's control names (the label in brackets):\n"
    "    --FormatED (Format:)  --Signature (Signature (Hex))  --StartOffsetED (Start Offset =)\n"
    "    --LengthOffsetED (Length Offset (Dec):)  --SizeOfLengthRG Byte|Word|Integer\n"
    "    --ByteOrderingRG 'Big Endian'|'Little Endian'|Motorola\n"
    "    --LengthDetectionRG 'By Offset'|'By Ending'  --EndSigED (Ending Signature (Hex):)\n"
    "    --ExtraBytesED (Add Extra Bytes:)  --Edit2 --Edit3 (first At Offset: and Find String)\n"
    "    --Edit4 --Edit1 (second At Offset: and Find String)  --Edit5 (byte test At Offset:)\n"
    "    --Edit7 (Must < Than)  --Edit8 (Must > Than)  --Min  --Max  --ExType (Type:)\n"
    "    --Extension (Extension:)\n"
    "  Number boxes keep digits only and follow the editor's rules (a fifth digit typed into\n"
    "  a box resets it to 00000000; a ninth is dropped). The file is NAME.kvf in DIR, by\n"
    "  default the base folder's Formats.";

// Returns the index of value in items[0..n), matched exactly and case-sensitively, so the order of
// each item array is the order of the editor's choices. Otherwise it throws a list of every item:
// for items Byte, Word, Integer and value "word" the message is "... is one of 'Byte', 'Word',
// 'Integer', not 'word'".
int Choice(const std::string& option, const std::string& value, const char* const* items, int n) {
  for (int i = 0; i < n; ++i)
    if (value == items[i]) return i;
  std::string list;
  for (int i = 0; i < n; ++i) list += std::string(i ? ", " : "") + "'" + items[i] + "'";
  throw UsageError(option + " is one of " + list + ", not '" + value + "'");
}

// Command-line text arrives as UTF-8 and the editor keeps Windows-1252. A character with no
// Windows-1252 form is a usage error naming the option.
std::string Cp1252Argument(const std::string& option, const std::string& value) {
  auto text = Utf8ToCp1252(value);
  if (!text) throw UsageError(option + ": the text holds characters that Windows-1252 cannot write");
  return *text;
}

// Adds a trailing slash so a file name can be joined on. An empty dir would become "/", but the
// caller only passes a nonempty one.
std::string FolderOf(std::string dir) {
  if (dir.empty() || dir.back() != '/') dir += '/';
  return dir;
}

// editor.Save fills path and returns no message on success. A returned message means a required
// field is empty, and it becomes a UsageError naming that box's label and option. Runtime errors
// from writing become Failure.
void Save(const FormatEditor& editor, const Options& options, const std::string& folder) {
  std::string path;
  std::optional<EditorMessage> message;
  try {
    message = editor.Save(folder, options.languageFile, &path);
  } catch (const std::runtime_error& e) {
    throw Failure(e.what());
  }
  if (message) {
    const EditorBox missing = *editor.MissingField();
    // Built-in English stands in when the editor's message text or caption is empty.
    std::string text = message->text.empty() ? "Please fill in the fields Format, Signature, Type and Extension." : Cp1252ToUtf8(message->text);
    throw UsageError((message->caption.empty() ? std::string("Error") : Cp1252ToUtf8(message->caption)) +
                     ": " + text + " (" + InfoOf(missing).label + " --" + InfoOf(missing).name + " is empty)");
  }
  std::cout << "wrote " << path << '\n';
}

// Prints one "name = value" line per field in a fixed order. Texts go back from Windows-1252 to
// UTF-8 for the terminal, and the two verify lengths come from the length bytes stored for the
// verify hex fields.
void PrintFormat(const TUserFormat& f) {
  auto line = [](const char* name, const std::string& value) { std::cout << name << " = " << value << '\n'; };
  auto text = [](const std::string& s) { return Cp1252ToUtf8(s); };
  line("Magic", text(f.Magic()));
  line("Enabled", std::to_string(f.Enabled()));
  line("FormatName", text(f.FormatName()));
  line("SignatureHex", text(f.SignatureHex()));
  line("TypeName", text(f.TypeName()));
  line("Extension", text(f.Extension()));
  line("StartOffset", std::to_string(f.StartOffset()));
  line("LengthByOffset", std::to_string(f.LengthByOffset()));
  line("LengthModeFirst", std::to_string(f.LengthModeFirst()));
  line("LengthOffset", std::to_string(f.LengthOffset()));
  line("LengthSize", std::to_string(f.LengthSize()));
  line("LowByteFirst", std::to_string(f.LowByteFirst()));
  line("EndSignatureHex", text(f.EndSignatureHex()));
  line("ExtraBytes", std::to_string(f.ExtraBytes()));
  line("Verify1Offset", std::to_string(f.Verify1Offset()));
  line("Verify1Hex", text(f.Verify1Hex()));
  line("Verify1Length", std::to_string(f.LengthByte(TUserFormat::kVerify1Hex)));
  line("Verify2Offset", std::to_string(f.Verify2Offset()));
  line("Verify2Hex", text(f.Verify2Hex()));
  line("Verify2Length", std::to_string(f.LengthByte(TUserFormat::kVerify2Hex)));
  line("ByteCheckOffset", std::to_string(f.ByteCheckOffset()));
  line("ByteCheckHigh", std::to_string(f.ByteCheckHigh()));
  line("ByteCheckLow", std::to_string(f.ByteCheckLow()));
  line("MinLength", std::to_string(f.MinLength()));
  line("MaxLength", std::to_string(f.MaxLength()));
}

// The base folder is set before LoadSettings runs. The SettingsHost is a local that is not used
// after loading.
Options LoadOptions() {
  Options options;
  options.baseFolder = BaseFolder();
  SettingsHost quiet;  // the format commands need only the language file and the folders
  LoadSettings(options, quiet);
  return options;
}

}  // namespace

// Help is looked for before the action word is taken.
int UserFormatCommand(Args& args) {
  if (args.empty()) throw UsageError(std::string("userformat needs new, example-wav or show\n") + kUserFormatUsage);
  if (TakeOption(args, "--help") || TakeOption(args, "-h")) {
    std::cout << kUserFormatUsage << '\n';
    return 0;
  }
  const std::string action = args.next();
  std::string value;

  // show takes exactly one FILE; read errors are rethrown as Failure.
  if (action == "show") {
    if (args.empty()) throw UsageError("userformat show needs a FILE");
    const std::string file = args.next();
    if (!args.empty()) throw UsageError("userformat show takes one FILE, not also '" + args.peek() + "'");
    try {
      PrintFormat(ReadUserFormatFile(file));
    } catch (const std::runtime_error& e) {
      throw Failure(e.what());
    }
    return 0;
  }

  if (action != "new" && action != "example-wav")
    throw UsageError("unknown userformat action '" + action + "'\n" + kUserFormatUsage);
  FormatEditor editor;
  std::string dir;
  // The WAV example is loaded before any options. Because field options are handled only for
  // "new", example-wav accepts nothing but --dir.
  if (action == "example-wav") editor.LoadWavExample();
  while (!args.empty()) {
    if (TakeOption(args, "--dir", &value)) {
      dir = value;
      continue;
    }
    if (action == "new") {
      if (TakeOption(args, "--SizeOfLengthRG", &value)) {
        editor.sizeOfLength = Choice("--SizeOfLengthRG", value, kSizeOfLengthItems, 3);
        continue;
      }
      if (TakeOption(args, "--ByteOrderingRG", &value)) {
        editor.byteOrdering = Choice("--ByteOrderingRG", value, kByteOrderingItems, 3);
        continue;
      }
      if (TakeOption(args, "--LengthDetectionRG", &value)) {
        editor.SetLengthDetection(Choice("--LengthDetectionRG", value, kLengthDetectionItems, 2));
        continue;
      }
      // Each editor box answers to "--" plus its control name. The first box whose option is taken
      // gets the text, and the search stops there.
      bool taken = false;
      for (const EditorBoxInfo& box : EditorBoxes()) {
        const std::string option = std::string("--") + box.name;
        if (!TakeOption(args, option, &value)) continue;
        taken = true;
        std::string text = Cp1252Argument(option, value);
        // Non-digits are dropped, so "12a3" becomes "123" before the editor sees it.
        if (box.digitsOnly) {
          // Typed into the box: only digits arrive.
          std::string digits;
          for (char c : text)
            if (c >= '0' && c <= '9') digits += c;
          text = digits;
        }
        editor.SetText(box.box, text);
        // Any difference between what the editor kept and the converted argument is only a note on
        // stderr, not an error. Causes include dropped non-digits and the editor's own rules for
        // number boxes.
        if (editor.Text(box.box) != Cp1252Argument(option, value))
          std::cerr << "korvane-cli userformat: note: " << option << " ('" << box.label
                    << "') keeps '" << Cp1252ToUtf8(editor.Text(box.box)) << "'\n";
        break;
      }
      if (taken) continue;
    }
    // Reached for any unrecognised option, and for every option of example-wav other than --dir.
    throw UsageError("unknown option '" + args.peek() + "'\n" + kUserFormatUsage);
  }
  const Options options = LoadOptions();
  // With no --dir the file goes to the base folder's Formats folder, which is used as given
  // without FolderOf.
  Save(editor, options, dir.empty() ? options.baseFolder + "Formats/" : FolderOf(dir));
  return 0;
}

}  // namespace korvane::cli
