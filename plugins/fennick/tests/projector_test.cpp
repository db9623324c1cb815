/*
 * Tests the projector reader and extractor on files built in a private folder made by mkdtemp and
 * removed after each test. The helpers lay out a projector as "MZ", padding, the movie and its
 * 8-byte trailer, with a movie that starts with a chosen signature. The tests check the label
 * captions, the refusal of malformed files without creating output, byte-for-byte extraction
 * across several copy blocks, and the save-prompt path.
 */
#include "plugins/fennick/projector.h"

#include <gtest/gtest.h>
#include <stdlib.h>

#include <filesystem>
#include <fstream>
#include <iterator>

namespace korvane::fennick {
namespace {

namespace fs = std::filesystem;

// A 32-bit value as four chars, low byte first, as the trailer stores it.
std::string Le32(std::uint32_t v) {
  std::string s;
  for (int i = 0; i < 4; ++i) s += static_cast<char>((v >> (8 * i)) & 0xFF);
  return s;
}

// "MZ", a player of the given size, the movie and its trailer.
std::string Projector(const std::string& movie, std::size_t player = 100) {
  // The player size counts "MZ", so the movie starts at offset player: the default 100 gives From
  // Offset 100.
  std::string s = "MZ" + std::string(player - 2, '\x90');
  return s + movie + Le32(kTrailerMark) + Le32(static_cast<std::uint32_t>(movie.size()));
}

std::string Movie(const char* signature, std::size_t size) {
  std::string m = signature;
  while (m.size() < size) m += static_cast<char>(m.size() * 13);
  return m;
}

class ProjectorTest : public ::testing::Test {
 protected:
  void SetUp() override {
    char pattern[] = "/tmp/korvane-swf-XXXXXX";
    ASSERT_NE(::mkdtemp(pattern), nullptr);
    dir_ = pattern;
  }
  void TearDown() override { fs::remove_all(dir_); }
  std::string Write(const std::string& name, const std::string& bytes) {
    const std::string path = dir_ + "/" + name;
    std::ofstream(path, std::ios::binary) << bytes;
    return path;
  }
  static std::string Read(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    return {std::istreambuf_iterator<char>(in), {}};
  }
  std::string dir_;
};

TEST_F(ProjectorTest, DetailLabels) {
  DetailLabels labels;
  auto d = ReadProjectorDetails(Write("c.exe", Projector(Movie("CWS", 2048))));
  ASSERT_TRUE(d);
  ShowDetails(labels, *d);
  EXPECT_EQ(labels.signature, "Signature: CWS");
  // A 2048-byte movie from 100 gives 2048 / 1024 = 2 KB and To Offset 100 + 2048 = 2148.
  EXPECT_EQ(labels.dataSize, "Data Size: 2 KB");
  EXPECT_EQ(labels.fromOffset, "From Offset: 100");
  EXPECT_EQ(labels.toOffset, "To Offset: 2148");

  // An uncompressed movie leaves the signature label as it was, even after a compressed one.
  d = ReadProjectorDetails(Write("f.exe", Projector(Movie("FWS", 1023), 50)));
  ASSERT_TRUE(d);
  ShowDetails(labels, *d);
  EXPECT_EQ(labels.signature, "Signature: CWS");
  // 1023 / 1024 rounds down to 0 KB.
  EXPECT_EQ(labels.dataSize, "Data Size: 0 KB");
  EXPECT_EQ(labels.fromOffset, "From Offset: 50");
  // A fresh label set shows that an FWS movie keeps the initial signature caption.
  DetailLabels fresh;
  ShowDetails(fresh, *d);
  EXPECT_EQ(fresh.signature, "Signature:");
}

TEST_F(ProjectorTest, NotProjectors) {
  const std::string movie = Movie("FWS", 64);
  // "length past the start" has 12 bytes before the trailer, so L = 13 exceeds F - 8; "huge
  // length" checks that the largest 32-bit length is refused too; "too short" has 4 bytes, fewer
  // than the trailer's 8.
  const struct {
    const char* name;
    std::string bytes;
  } cases[] = {
      {"plain executable", "MZ" + std::string(200, 'x')},
      {"no MZ", "ZM" + Projector(movie).substr(2)},
      {"trailer mark wrong", Projector(movie).substr(0, 100 + 64) + Le32(0xFA123457) + Le32(64)},
      {"length past the start", "MZ" + std::string(10, 'x') + Le32(kTrailerMark) + Le32(13)},
      {"huge length", "MZ" + std::string(10, 'x') + Le32(kTrailerMark) + Le32(0xFFFFFFFF)},
      {"too short", "MZ\x56\x34"},
      {"empty", ""},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    const std::string path = Write("p.exe", c.bytes);
    EXPECT_FALSE(ReadProjectorDetails(path));
    // A non-projector gives Nothing, not Failed, so the dialog stays silent.
    const ExtractOutcome o = ExtractMovie(path, dir_ + "/out.swf");
    EXPECT_EQ(o.kind, ExtractOutcome::Kind::Nothing);
    EXPECT_FALSE(fs::exists(dir_ + "/out.swf"));  // nothing is created
  }
  // The whole file before the trailer may be the movie.
  EXPECT_TRUE(ReadProjectorDetails(
      Write("all.exe", "MZ" + std::string(10, 'x') + Le32(kTrailerMark) + Le32(12))));
}

TEST_F(ProjectorTest, ExtractsTheMovieByteForByte) {
  // 200000 bytes exceed one 64 KiB copy block.
  const std::string movie = Movie("CWS", 200000);  // more than one copy block
  const std::string projector = Write("p.exe", Projector(movie, 4096));
  const std::string output = dir_ + "/movie.swf";
  // A longer file already at the output checks truncation: a leftover tail would make Read differ
  // from movie.
  Write("movie.swf", std::string(300000, 'o'));  // overwritten, not appended to
  const ExtractOutcome o = ExtractMovie(projector, output);
  ASSERT_EQ(o.kind, ExtractOutcome::Kind::Extracted) << o.detail;
  EXPECT_EQ(o.text, "SWF File Extracted Successfuly!");
  EXPECT_EQ(o.caption, "SWF Extractor");
  EXPECT_EQ(Read(output), movie);

  // An output that cannot be created: nothing is reported to the dialog, the reason is kept.
  const ExtractOutcome none = ExtractMovie(projector, dir_ + "/no/such/dir/x.swf");
  // The missing directory makes open fail with ENOENT, whose strerror text contains "No such
  // file".
  EXPECT_EQ(none.kind, ExtractOutcome::Kind::Nothing);
  EXPECT_NE(none.detail.find("No such file"), std::string::npos) << none.detail;

  // ".swf" is appended even when the chosen name already ends with it.
  EXPECT_EQ(OutputPathFromSavePrompt("movie.swf"), "movie.swf.swf");
}

}  // namespace
}  // namespace korvane::fennick
