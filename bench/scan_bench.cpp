// Scan throughput against a memchr pass over the same buffer, measured in one run.
//   korvane-bench [--mib N] [--repeat N] [--sample FILE]     generated buffers
//   korvane-bench --file PATH [--repeat N]                    a file, mapped as the tool maps it
//   korvane-bench --generate random|text PATH [--mib N]       writes a test file
// Buffers: pseudo-random bytes with real files embedded every MiB; text-like bytes; and two
// adversarial buffers that must stay linear (PNG signatures without IEND, JPEG headers
// without FF D9). Each is scanned with the default formats, with all thirty, and with all
// thirty searching the data for every candidate instead of using the signature index.
#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstring>
#include <fstream>
#include <iterator>
#include <random>
#include <string>
#include <vector>

#include "engine/hex.h"
#include "engine/scan.h"
#include "output/files.h"
#include "recognisers/recognisers.h"

namespace {

using Clock = std::chrono::steady_clock;
using korvane::ScanBuffer;

// RandomWithFiles turns every random byte of this value into 0. In the random part, the memchr
// pass therefore reads to the end without a hit; only embedded files or other buffers can contain
// the value.
constexpr std::uint8_t kAbsent = 0xA7;  // left out of the random bytes for the memchr pass

// A missing file gives an empty vector, and RandomWithFiles then embeds nothing.
std::vector<std::uint8_t> ReadFile(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

std::vector<std::uint8_t> RandomWithFiles(std::size_t size, const std::vector<std::uint8_t>& files) {
  std::vector<std::uint8_t> data(size);
  // The fixed seed makes every run scan the same bytes, so results can be compared across runs.
  std::mt19937_64 rng(42);
  // Each 64-bit draw fills eight bytes, low byte first; the last draw is only partly used when
  // size is not a multiple of 8.
  for (std::size_t i = 0; i < size; i += 8) {
    std::uint64_t v = rng();
    for (std::size_t j = 0; j < 8 && i + j < size; ++j, v >>= 8) {
      auto b = static_cast<std::uint8_t>(v);
      data[i + j] = b == kAbsent ? 0 : b;
    }
  }
  // Copies start at 4093 and step by 1 MiB + 7, so they fall at unaligned offsets. No copy is
  // placed if it would reach the end. With 256 MiB and a sample under about 1 MiB, the copies sit
  // at offsets 4093 + k * 1048583 for k = 0..255.
  for (std::size_t at = 4093; !files.empty() && at + files.size() < size; at += (1 << 20) + 7)
    std::copy(files.begin(), files.end(), data.begin() + static_cast<std::ptrdiff_t>(at));
  return data;
}

// The words include four-letter tags such as FORM, MThd and RIFF, so the text also holds bytes
// that can start a signature; the seed is fixed at 7.
std::vector<std::uint8_t> TextLike(std::size_t size) {
  static const char* kWords[] = {"if",    "the",  "of",   "and",   "FORM", "module", "return",
                                 "while", "data", "int",  "file",  "MThd", "size",   "for",
                                 "else",  "RIFF", "void", "print", "then", "value"};
  std::vector<std::uint8_t> data;
  data.reserve(size);
  std::mt19937 rng(7);
  while (data.size() < size) {
    const char* w = kWords[rng() % std::size(kWords)];
    data.insert(data.end(), w, w + std::strlen(w));
    data.push_back(rng() % 9 == 0 ? '\n' : ' ');
  }
  // Cuts the last word, or the separator after it, to give exactly size bytes.
  data.resize(size);
  return data;
}

// Holds as many whole copies of unit as fit; the remaining bytes are zero.
std::vector<std::uint8_t> Repeated(std::size_t size, const std::vector<std::uint8_t>& unit) {
  std::vector<std::uint8_t> data;
  data.reserve(size);
  while (data.size() + unit.size() <= size) data.insert(data.end(), unit.begin(), unit.end());
  data.resize(size, 0);
  return data;
}

// Gives the baseline time for one read of the buffer. memchr looks for kAbsent and restarts after
// each hit, so buffers that contain the value cost many calls.
double MemchrPass(korvane::Bytes data) {
  const auto t0 = Clock::now();
  const std::uint8_t* p = data.data();
  const std::uint8_t* end = p + data.size();
  while (p < end) {
    const void* hit = std::memchr(p, kAbsent, static_cast<std::size_t>(end - p));
    asm volatile("" : : "r"(hit) : "memory");  // keep the search from being optimised away
    if (!hit) break;
    p = static_cast<const std::uint8_t*>(hit) + 1;
  }
  return std::chrono::duration<double>(Clock::now() - t0).count();
}

// A fresh engine is built on every call, and only RunScan is inside the timer, so setup is not
// counted. The number of finds is the number of rows.
double Scan(const ScanBuffer& buffer, bool all, bool prefilter, std::size_t* finds) {
  korvane::ScanHost host;
  korvane::ScanOptions options;
  // With all, every format is ticked; otherwise the default ScanOptions choice is kept.
  if (all) options.ticked.fill(true);
  korvane::ScanEngine engine(host, options, korvane::BuiltInRecognisers());
  engine.SetPrefilter(prefilter);
  engine.SetBuffer(buffer);
  const auto t0 = Clock::now();
  engine.RunScan();
  const double s = std::chrono::duration<double>(Clock::now() - t0).count();
  *finds = engine.rows().size();
  return s;
}

}  // namespace

// Keeps the fastest of repeat runs, for memchr and for each variant. The ratio is scan speed over
// memchr speed, so 1.0 would mean scanning as fast as a plain read.
void Measure(const char* name, const ScanBuffer& buffer, std::size_t mib, int repeat) {
  double best_memchr = 1e9;
  for (int r = 0; r < repeat; ++r) best_memchr = std::min(best_memchr, MemchrPass(buffer.data()));
  struct Variant {
    const char* formats;
    bool all, prefilter;
  };
  for (const Variant v : {Variant{"default", false, true}, Variant{"all", true, true},
                          Variant{"all-plain", true, false}}) {
    double best = 1e9;
    std::size_t finds = 0;
    for (int r = 0; r < repeat; ++r) best = std::min(best, Scan(buffer, v.all, v.prefilter, &finds));
    // Example: 256 MiB scanned in 0.5 s is 512 MiB/s; if memchr took 0.05 s it ran at 5120 MiB/s,
    // and the ratio is 0.100.
    const double mibs = static_cast<double>(mib) / best;
    const double memchr_mibs = static_cast<double>(mib) / best_memchr;
    std::printf("%-14s %-10s %10zu %12.0f %12.0f %8.3f\n", name, v.formats, finds, mibs,
                memchr_mibs, mibs / memchr_mibs);
    std::fflush(stdout);
  }
}

void PrintHeader() {
  std::printf("%-14s %-10s %10s %12s %12s %8s\n", "buffer", "formats", "finds", "scan MiB/s",
              "memchr MiB/s", "ratio");
}

int main(int argc, char** argv) {
  std::size_t mib = 256;
  int repeat = 3;
  std::string sample = KORVANE_SOURCE_DIR "/examples/sample.bin";
  std::string file, generate, target;
  // Options are read as name/value pairs. A last option with no value, and any unknown name
  // together with its value, are skipped.
  for (int i = 1; i + 1 < argc; i += 2) {
    const std::string a = argv[i];
    if (a == "--mib") mib = std::stoul(argv[i + 1]);
    else if (a == "--repeat") repeat = std::stoi(argv[i + 1]);
    else if (a == "--sample") sample = argv[i + 1];
    else if (a == "--file") file = argv[i + 1];
    else if (a == "--generate" && i + 2 < argc) {
      generate = argv[i + 1];
      // --generate takes two values, so i moves one extra: target is the argument after the kind,
      // and the loop's += 2 steps past both.
      target = argv[++i + 1];
    }
  }
  // Converts MiB to bytes; 256 gives 268435456.
  const std::size_t size = mib << 20;
  const auto files = ReadFile(sample);

  if (!generate.empty()) {
    // Any --generate kind other than "text" writes the random buffer with embedded files.
    const auto data = generate == "text" ? TextLike(size) : RandomWithFiles(size, files);
    std::ofstream out(target, std::ios::binary);
    out.write(reinterpret_cast<const char*>(data.data()), static_cast<std::streamsize>(data.size()));
    // Exit status is 1 when the file could not be written.
    return out ? 0 : 1;
  }
  if (!file.empty()) {
    const ScanBuffer buffer(korvane::MapFileBytes(file));
    PrintHeader();
    // The MiB figure is the file size rounded down to whole MiB.
    Measure("file", buffer, static_cast<std::size_t>(buffer.size()) >> 20, repeat);
    return 0;
  }

  struct Workload {
    const char* name;
    std::vector<std::uint8_t> data;
  };
  std::vector<Workload> workloads;
  workloads.push_back({"random+files", RandomWithFiles(size, files)});
  workloads.push_back({"text-like", TextLike(size)});
  auto png = korvane::HexToBytes("89504E470D0A1A0A0000000D49484452");
  // Each repeated unit is 21 bytes: 16 from the hex plus five zeros.
  png.resize(png.size() + 5, 0);
  workloads.push_back({"png-no-iend", Repeated(size, png)});
  workloads.push_back({"jpeg-no-ffd9", Repeated(size, korvane::HexToBytes(
                                                          "FFD8FFE000104A46494600010100"))});

  PrintHeader();
  // Each workload's vector stays alive in workloads while FromBytes wraps it for its measurement.
  for (const Workload& w : workloads) Measure(w.name, ScanBuffer::FromBytes(w.data), mib, repeat);
  return 0;
}
