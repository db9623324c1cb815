// Shared pieces of the command-line tool: argument reading, errors, text output.
#pragma once

#include <cstdint>
#include <stdexcept>
#include <string>
#include <string_view>
#include <vector>

#include "engine/text.h"

namespace korvane::cli {

// A problem the user can fix: printed as one line, exit status 2 (usage) or 1 (anything else).
class UsageError : public std::runtime_error {
 public:
  using std::runtime_error::runtime_error;
};
class Failure : public std::runtime_error {
 public:
  using std::runtime_error::runtime_error;
};

// Arguments after the command name, consumed front to back.
class Args {
 public:
  explicit Args(std::vector<std::string> args) : args_(std::move(args)) {}
  bool empty() const { return pos_ >= args_.size(); }
  const std::string& peek() const { return args_[pos_]; }
  std::string next() { return args_[pos_++]; }

 private:
  std::vector<std::string> args_;
  std::size_t pos_ = 0;
};

// True when the next argument is the option; with value, its value is taken from the next
// argument or from "--option=value".
bool TakeOption(Args& args, std::string_view name, std::string* value = nullptr);

std::int64_t ParseInteger(const std::string& text, const std::string& what);

std::string JsonString(std::string_view utf8);

std::vector<std::uint8_t> ReadWholeFile(const std::string& path);

int ScanCommand(Args& args);

}  // namespace korvane::cli
