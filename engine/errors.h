// Errors raised by the scan engine's primitives. They mirror the two platform errors the
// rest of the program expects: a stream read past the end, and a text that is not a number.
#pragma once

#include <stdexcept>
#include <string>

namespace korvane {

// An exact read asked for more bytes than remain after the cursor.
class StreamReadError : public std::runtime_error {
 public:
  StreamReadError() : std::runtime_error("Stream read error") {}
};

// A text that should hold an integer (a hexadecimal pair, a buffer size) does not.
class ConvertError : public std::runtime_error {
 public:
  explicit ConvertError(const std::string& text)
      : std::runtime_error("'" + text + "' is not a valid integer value") {}
};

}  // namespace korvane
