// Runs a whole scan with every built-in format and the false-detection list over arbitrary
// bytes, once answered from the signature index and once searching the data: no input may
// crash, hang or read outside the data, and both must report the same rows.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <vector>

#include "engine/scan.h"
#include "recognisers/recognisers.h"

namespace {

std::vector<korvane::Find> Scan(const std::uint8_t* data, std::size_t size, bool prefilter,
                                std::vector<korvane::Find>* rejected) {
  korvane::ScanHost host;
  korvane::ScanOptions options;
  options.ticked.fill(true);
  options.enumerateFalseDetections = true;
  options.overrideLengthOverflow = false;
  options.bufferSize = "1024";
  korvane::ScanEngine engine(host, options, korvane::BuiltInRecognisers());
  engine.SetMessageInterval(std::chrono::milliseconds(0));
  // A small budget also sends frequent signatures down the direct-search path.
  engine.SetPrefilter(prefilter, size % 2 ? 16 : korvane::CandidateIndex::kDefaultBudget);
  engine.SetBuffer(korvane::ScanBuffer::FromBytes(std::vector<std::uint8_t>(data, data + size)));
  engine.RunScan();
  *rejected = engine.falseDetections();
  return engine.rows();
}

bool Same(const std::vector<korvane::Find>& a, const std::vector<korvane::Find>& b) {
  if (a.size() != b.size()) return false;
  for (std::size_t i = 0; i < a.size(); ++i)
    if (a[i].offset != b[i].offset || a[i].size != b[i].size || a[i].title != b[i].title ||
        a[i].typeText != b[i].typeText || a[i].version != b[i].version ||
        a[i].width != b[i].width || a[i].height != b[i].height)
      return false;
  return true;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  std::vector<korvane::Find> rejectedFast, rejectedPlain;
  const auto fast = Scan(data, size, true, &rejectedFast);
  const auto plain = Scan(data, size, false, &rejectedPlain);
  if (!Same(fast, plain) || !Same(rejectedFast, rejectedPlain)) std::abort();
  return 0;
}
