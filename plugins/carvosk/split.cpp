/*
 * Splits a file into numbered part files and writes a script that joins them back. SplitFile
 * checks the source and reads all of it into a string stream. It cuts the data at the sizes
 * PartSizes gives, writes each slice with WriteWhole, then writes the batch or shell script from
 * BatchScript or ShellScript. A failure returns an Error outcome that names the path and the cause
 * and carries the paths already written. Small helpers turn the dialog's picked texts into a part
 * count and a join type.
 */
#include "plugins/carvosk/split.h"

#include <sys/stat.h>

#include <cerrno>
#include <cstring>
#include <limits>

#include "common/stream.h"
#include "common/winapi.h"

namespace korvane::carvosk {
namespace {

const char kCrLf[] = "\r\n";

// Adds a slash only when the folder lacks one. An empty folder leaves the bare file name, relative
// to the current folder.
std::string Joined(const std::string& folder, const std::string& file) {
  if (folder.empty() || folder.back() == '/') return folder + file;
  return folder + "/" + file;
}

// A name inside single quotes, with its own single quotes closed, escaped and reopened.
std::string ShellQuoted(const std::string& text) {
  std::string out = "'";
  for (char c : text) {
    if (c == '\'')
      out += "'\\''";
    else
      out += c;
  }
  return out + "'";
}

SplitOutcome Error(std::string text) {
  SplitOutcome o;
  o.kind = SplitOutcome::Kind::Error;
  o.text = std::move(text);
  o.caption = "Error";
  return o;
}

// Writes the whole text; an empty string on success, else the reason.
std::string WriteWhole(const std::string& path, const char* data, std::size_t size) {
  TFileStream file(path, TFileStream::kCreate);
  // A negative handle means the open failed, and OpenError gives the code that strerror turns into
  // text.
  if (file.Handle() < 0) return std::strerror(file.OpenError());
  std::size_t done = 0;
  while (done < size) {
    // Write takes a 32-bit count, so the text goes out in slices of at most the int32 maximum.
    const auto n = static_cast<std::int32_t>(std::min<std::size_t>(
        size - done, static_cast<std::size_t>(std::numeric_limits<std::int32_t>::max())));
    // errno is reset so that a short write which sets no error can be told apart from a failing
    // one.
    errno = 0;
    const std::int32_t wrote = file.Write(data + done, n);
    if (wrote != n) return errno != 0 ? std::strerror(errno) : "the disk took only part of it";
    done += static_cast<std::size_t>(n);
  }
  return {};
}

}  // namespace

int PartCountFromText(std::string_view text) {
  // Only the first three characters count: 1234 gives 123, and an empty text gives 0.
  return TextToInt(text.substr(0, 3));
}

JoinType JoinTypeFromText(std::string_view text) {
  if (text.empty()) return JoinType::None;
  if (text[0] == 'B') return JoinType::Batch;
  if (text[0] == 'S') return JoinType::Shell;
  return JoinType::None;
}

std::vector<std::int64_t> PartSizes(std::int64_t fileSize, int parts) {
  std::vector<std::int64_t> sizes;
  if (parts <= 0 || fileSize < 0) return sizes;
  const std::int64_t q = fileSize / parts;
  const std::int64_t r = fileSize % parts;
  // The first r parts get one extra byte. 10 bytes in 3 parts gives q 3, r 1 and sizes 4, 3, 3; 3
  // bytes in 5 parts gives 1, 1, 1, 0, 0.
  for (int k = 0; k < parts; ++k) sizes.push_back(q + (k < r ? 1 : 0));
  return sizes;
}

std::string PartFileName(const std::string& name, int part) {
  return name + "_" + IntToText(part) + ".spf";
}

std::string BatchScriptName(const std::string& name) {
  return "Merge " + name + ".bat";
}

std::string ShellScriptName(const std::string& name) {
  return "Merge " + name + ".sh";
}

std::string BatchScript(const std::string& name, int parts) {
  const std::string q = "\"";
  std::string s;
  s += std::string("@ECHO OFF") + kCrLf;
  s += std::string("ECHO File Splitter And Joiner") + kCrLf;
  s += std::string("ECHO Made by Orvin") + kCrLf;
  s += std::string("ECHO         ________________") + kCrLf;
  s += std::string("ECHO -------/                \\---------") + kCrLf;
  s += std::string("ECHO Merging files...") + kCrLf;
  // The first copy recreates the file from part 1, so the binary copy that follows appends parts 2
  // to N onto it.
  s += "copy " + q + PartFileName(name, 1) + q + " " + q + name + q + kCrLf;
  s += "copy /b " + q + name + q;
  // With one part this loop adds nothing, and the line ends after the quoted name.
  for (int k = 2; k <= parts; ++k) s += "+" + q + PartFileName(name, k) + q;
  s += std::string(kCrLf) + "ECHO Done!" + kCrLf;
  s += "ECHO " + std::string(34, '-') + kCrLf;
  s += std::string("ECHO -------\\________________/---------") + kCrLf;
  s += std::string("Pause") + kCrLf;
  // No line break follows cls, as the byte-exact test expects.
  s += "cls";
  return s;
}

std::string ShellScript(const std::string& name, int parts) {
  std::string s = "#!/bin/sh\n";
  s += "# File Splitter And Joiner: joins the parts back into the file they came from.\n";
  // Moving into the script's own folder lets the relative part names resolve wherever the script
  // is run from.
  s += "cd \"$(dirname \"$0\")\" || exit 1\n";
  s += "echo 'Merging files...'\n";
  s += "cat";
  for (int k = 1; k <= parts; ++k) s += " " + ShellQuoted(PartFileName(name, k));
  // The output name is quoted too, and a failing cat makes the script exit with 1 before Done! is
  // printed.
  s += " > " + ShellQuoted(name) + " || exit 1\n";
  s += "echo 'Done!'\n";
  return s;
}

SplitOutcome SplitFile(const std::string& source, const std::string& folder, int parts,
                       JoinType join) {
  // No part count returns the default outcome, Kind::Nothing, before the source is even looked at.
  if (parts <= 0) return {};
  if (!PathExists(source)) return Error(source + ",\r\nThe File Could not be found!.");
  const std::string name = NameOfPath(source);

  // The whole file is held in memory before it is cut.
  TFileStream input(source, 0);
  if (input.Handle() < 0)
    return Error("Cannot open \"" + source + "\": " + std::strerror(input.OpenError()));
  struct stat st {};
  // Only regular files are split, and fstat on the open handle gives the size compared below.
  if (::fstat(input.Handle(), &st) != 0 || !S_ISREG(st.st_mode))
    return Error("Cannot read \"" + source + "\": not a regular file");
  if (st.st_size > std::numeric_limits<std::int32_t>::max())
    return Error("Cannot read \"" + source + "\": files of 2 GiB or more cannot be split");
  TStringStream content;
  // After the copy, the returned count, the buffer length and the input position must all equal
  // the fstat size, or the read is reported as incomplete.
  const std::int64_t size = content.CopyFromStream(input, 0);
  const std::string& data = content.DataString();
  if (size != st.st_size || static_cast<std::int64_t>(data.size()) != size ||
      input.GetPosition() != size)
    return Error("Cannot read \"" + source + "\": the file could not be read in full");

  SplitOutcome outcome;
  std::int64_t at = 0;
  int k = 0;
  // k is raised before each name, so the parts are numbered from 1.
  for (std::int64_t partSize : PartSizes(size, parts)) {
    const std::string path = Joined(folder, PartFileName(name, ++k));
    const std::string why = WriteWhole(path, data.data() + at, static_cast<std::size_t>(partSize));
    if (!why.empty()) {
      SplitOutcome e = Error("Cannot write \"" + path + "\": " + why);
      // The paths already written move into the error, so the caller knows what stays on disk.
      e.written = std::move(outcome.written);
      return e;
    }
    outcome.written.push_back(path);
    at += partSize;
  }
  // The script is written only after every part succeeded.
  if (join != JoinType::None) {
    const bool batch = join == JoinType::Batch;
    const std::string path = Joined(folder, batch ? BatchScriptName(name) : ShellScriptName(name));
    const std::string script = batch ? BatchScript(name, parts) : ShellScript(name, parts);
    const std::string why = WriteWhole(path, script.data(), script.size());
    if (!why.empty()) {
      SplitOutcome e = Error("Cannot write \"" + path + "\": " + why);
      e.written = std::move(outcome.written);
      return e;
    }
    // Only the shell script is made executable, and the chmod result is not checked.
    if (!batch) ::chmod(path.c_str(), 0755);
    outcome.written.push_back(path);
  }
  outcome.kind = SplitOutcome::Kind::Finished;
  outcome.text = "File Spliting Finished!,\r\nPlease Check The Output Folder.";
  outcome.caption = "Message";
  return outcome;
}

}  // namespace korvane::carvosk
