// Scans answered from the one-pass signature index must equal scans that search the data for
// every candidate: the same finds and false detections, in the same order.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <iterator>
#include <random>

#include "recognisers/tests/support.h"

namespace korvane::testing {
namespace {

// Reads a whole file as bytes; a file that cannot be opened yields an empty vector, which the
// caller skips.
std::vector<std::uint8_t> ReadFile(const std::filesystem::path& p) {
  std::ifstream in(p, std::ios::binary);
  return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

// One line per row with every compared field, so a mismatch shows as a readable string difference
// and differences in order count too.
std::string Describe(const std::vector<Find>& rows) {
  std::string out;
  for (const Find& f : rows)
    out += std::to_string(f.offset) + " " + f.typeText + " [" + f.title + "] " + f.extension +
           " " + std::to_string(f.size) + " " + std::to_string(f.version) + " " +
           std::to_string(f.width) + "x" + std::to_string(f.height) + "\n";
  return out;
}

// Ticks every format and lists false detections so both result lists can be compared. The
// prefilter flag and budget go to SetPrefilter, and all other options keep their defaults.
ScanResult Scan(const std::vector<std::uint8_t>& data, std::int32_t start, bool prefilter,
                std::size_t budget) {
  ScanHost host;
  ScanOptions options;
  options.ticked.fill(true);
  options.enumerateFalseDetections = true;
  options.startOffset = start;
  ScanEngine engine(host, options, BuiltInRecognisers());
  engine.SetPrefilter(prefilter, budget);
  engine.SetBuffer(ScanBuffer::FromBytes(data));
  engine.RunScan();
  return {engine.rows(), engine.falseDetections()};
}

// Every signature and end marker of every recogniser, between random bytes: a buffer dense in
// candidates, including ones cut by the end of the data.
std::vector<std::uint8_t> SignatureSoup(std::mt19937& rng, std::size_t pieces) {
  // Null table entries are skipped; the pass signatures and end markers of each remaining
  // recogniser are pooled.
  std::vector<std::vector<std::uint8_t>> sigs;
  for (const Recogniser* r : BuiltInRecognisers()) {
    if (r == nullptr) continue;
    for (const auto& s : r->traits().passes) sigs.push_back(s);
    for (const auto& s : r->traits().markers) sigs.push_back(s);
  }
  std::vector<std::uint8_t> out;
  for (std::size_t i = 0; i < pieces; ++i) {
    // A random pooled piece is followed by 0 to 39 random bytes, so some pieces touch and others
    // sit in noise.
    const auto& s = sigs[rng() % sigs.size()];
    out.insert(out.end(), s.begin(), s.end());
    for (std::size_t n = rng() % 40; n > 0; --n) out.push_back(static_cast<std::uint8_t>(rng()));
  }
  return out;
}

TEST(Prefilter, ScansEqualPlainSearches) {
  // A fixed seed keeps every buffer the same from run to run.
  std::mt19937 rng(2026);
  std::vector<std::pair<std::string, std::vector<std::uint8_t>>> buffers;

  std::vector<std::uint8_t> random(1 << 20);
  for (auto& b : random) b = static_cast<std::uint8_t>(rng());
  buffers.emplace_back("random", random);

  std::string text;
  const char* words[] = {"if", "FORM", "MThd", "RIFF", "the", "BM", "OggS", "PK", "data\n"};
  while (text.size() < (1 << 19)) text += std::string(words[rng() % std::size(words)]) + " ";
  buffers.emplace_back("text", std::vector<std::uint8_t>(text.begin(), text.end()));

  // Test files are copied over a copy of the random buffer starting at 17, each followed by a
  // random gap of 1 to 5000 bytes. The buffer grows with 1000 spare bytes when a file would not
  // fit.
  std::vector<std::uint8_t> files = random;
  std::size_t at = 17;
  const std::filesystem::path dir = std::filesystem::path(KORVANE_SOURCE_DIR) / "tests/data/recognisers";
  for (const auto& entry : std::filesystem::directory_iterator(dir)) {
    const auto bytes = ReadFile(entry.path());
    if (bytes.empty() || entry.path().extension() == ".md") continue;
    if (at + bytes.size() > files.size()) files.resize(at + bytes.size() + 1000);
    std::copy(bytes.begin(), bytes.end(), files.begin() + static_cast<std::ptrdiff_t>(at));
    at += bytes.size() + 1 + rng() % 5000;
  }
  buffers.emplace_back("real files", files);

  for (int i = 0; i < 4; ++i) buffers.emplace_back("soup", SignatureSoup(rng, 3000));

  for (const auto& [name, data] : buffers) {
    const auto size = static_cast<std::int32_t>(data.size());
    // Start offsets include small odd ones, a third of the way in, and two bytes before the end.
    for (std::int32_t start : {0, 1, 7, size / 3, size - 2}) {
      const ScanResult plain = Scan(data, start, false, 0);
      // At start 0 every non-random buffer must give rejections, and every buffer but the text one
      // must give finds, so two empty results cannot pass for agreement.
      if (name != "random" && start == 0) {  // the comparison must have something to compare
        if (name != "text") {
          EXPECT_FALSE(plain.finds.empty()) << name;
        }
        EXPECT_FALSE(plain.rejections.empty()) << name;
      }
      // Each prefiltered scan runs with the default budget and with a budget of 64. The first
      // mismatch stops the test and names the buffer, start and budget.
      for (std::size_t budget : {CandidateIndex::kDefaultBudget, std::size_t{64}}) {
        const ScanResult fast = Scan(data, start, true, budget);
        ASSERT_EQ(Describe(fast.finds), Describe(plain.finds))
            << name << " from " << start << ", budget " << budget;
        ASSERT_EQ(Describe(fast.rejections), Describe(plain.rejections))
            << name << " from " << start << ", budget " << budget;
      }
    }
  }
}

}  // namespace
}  // namespace korvane::testing
