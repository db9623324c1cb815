// Runs a whole scan with every built-in format and the false-detection list over arbitrary
// bytes: no input may crash, hang or read outside the data.
#include <cstddef>
#include <cstdint>
#include <vector>

#include "engine/scan.h"
#include "recognisers/recognisers.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  korvane::ScanHost host;
  korvane::ScanOptions options;
  options.ticked.fill(true);
  options.enumerateFalseDetections = true;
  options.overrideLengthOverflow = false;
  options.bufferSize = "1024";
  korvane::ScanEngine engine(host, options, korvane::BuiltInRecognisers());
  engine.SetMessageInterval(std::chrono::milliseconds(0));
  engine.SetBuffer(korvane::ScanBuffer::FromBytes(std::vector<std::uint8_t>(data, data + size)));
  engine.RunScan();
  return 0;
}
