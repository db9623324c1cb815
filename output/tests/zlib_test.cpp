#include <gtest/gtest.h>
#include <zlib.h>

#include <filesystem>
#include <fstream>
#include <random>

#include "output/unpack.h"

namespace korvane {
namespace {

using ByteVec = std::vector<std::uint8_t>;
namespace fs = std::filesystem;

ByteVec Deflate(const ByteVec& data) {
  uLongf n = compressBound(static_cast<uLong>(data.size()));
  ByteVec out(n);
  EXPECT_EQ(compress(out.data(), &n, data.data(), static_cast<uLong>(data.size())), Z_OK);
  out.resize(n);
  return out;
}

void Put32(ByteVec& b, std::uint32_t v) {
  for (int i = 0; i < 4; ++i) b.push_back(static_cast<std::uint8_t>(v >> (8 * i)));
}

// prefix + stream + trailer (unused, U, Z, unused).
ByteVec TrailerFile(const ByteVec& stream, std::uint32_t u, ByteVec prefix = {}) {
  ByteVec f = std::move(prefix);
  f.insert(f.end(), stream.begin(), stream.end());
  Put32(f, 0xDEADBEEF);
  Put32(f, u);
  Put32(f, static_cast<std::uint32_t>(stream.size()));
  Put32(f, 0xCAFEF00D);
  return f;
}

ByteVec Sample(std::size_t n) {
  std::mt19937 rng(3);
  ByteVec b(n);
  for (auto& x : b) x = static_cast<std::uint8_t>("korvane"[rng() % 7] ^ (rng() % 16 == 0));
  return b;
}

TEST(ZlibTrailer, UnpacksStreamBeforeTheTrailer) {
  const ByteVec original = Sample(300000);
  const ByteVec stream = Deflate(original);
  // Z = file size - 16, and the same stream behind a prefix.
  EXPECT_EQ(ZlibUnpackBytes(TrailerFile(stream, 300000)), original);
  EXPECT_EQ(ZlibUnpackBytes(TrailerFile(stream, 300000, ByteVec(77, 0xAA))), original);
  // A smaller U takes the first U bytes, as the single inflate into U bytes does.
  const ByteVec head = ZlibUnpackBytes(TrailerFile(stream, 1000));
  EXPECT_EQ(head, ByteVec(original.begin(), original.begin() + 1000));
  EXPECT_TRUE(ZlibUnpackBytes(TrailerFile(Deflate({}), 0)).empty());
}

TEST(ZlibTrailer, FailuresAreReported) {
  const ByteVec original = Sample(5000);
  const ByteVec stream = Deflate(original);
  auto fails = [](const ByteVec& f) { EXPECT_THROW(ZlibUnpackBytes(f, "'x.bin'"), UnpackError); };
  fails(ByteVec(15, 0));             // no room for the trailer
  fails(TrailerFile(stream, 5001));  // yields fewer than U bytes
  ByteVec tooLong = TrailerFile(stream, 5000);
  tooLong[tooLong.size() - 8] += 1;  // Z one more than the file holds
  fails(tooLong);
  ByteVec badCheck = stream;
  badCheck.back() ^= 0xFF;  // wrong Adler-32
  fails(TrailerFile(badCheck, 5000));
  ByteVec damaged = stream;
  damaged[0] = 0x77;  // not a zlib header
  fails(TrailerFile(damaged, 5000));
  fails(TrailerFile(ByteVec(stream.begin(), stream.end() - 20), 5000));  // cut short
  fails(TrailerFile(stream, 0x80000000u));  // more than a buffer can hold

  try {
    ZlibUnpackBytes(TrailerFile(stream, 6000), "'packed.bin'");
    FAIL();
  } catch (const UnpackError& e) {
    EXPECT_NE(std::string(e.what()).find("packed.bin"), std::string::npos);
  }
}

TEST(ZlibTrailer, FileToolsLeaveNoDestinationOnFailure) {
  const fs::path dir = fs::path(::testing::TempDir()) / "korvane_zlib_files";
  fs::remove_all(dir);
  fs::create_directories(dir);
  const ByteVec original = Sample(4000);
  const ByteVec stream = Deflate(original);
  auto write = [&](const char* name, const ByteVec& b) {
    std::ofstream(dir / name, std::ios::binary)
        .write(reinterpret_cast<const char*>(b.data()), static_cast<std::streamsize>(b.size()));
    return dir / name;
  };
  const fs::path good = write("good.z", TrailerFile(stream, 4000));
  const fs::path bad = write("bad.z", TrailerFile(stream, 4001));
  const OutputFolder out(dir);
  EXPECT_TRUE(ZlibUnpackFile(good, out, "good_UnPacked"));
  EXPECT_EQ(fs::file_size(dir / "good_UnPacked"), 4000u);
  EXPECT_THROW(ZlibUnpackFile(bad, out, "bad_UnPacked"), UnpackError);
  EXPECT_FALSE(fs::exists(dir / "bad_UnPacked"));
  EXPECT_THROW(ZlibUnpackFile(dir / "missing.z", out, "m_UnPacked"), FileError);
  EXPECT_FALSE(fs::exists(dir / "m_UnPacked"));

  // The tool refuses a file that is not a zlib file and writes nothing.
  const fs::path text = write("notes.txt", ByteVec{'h', 'i', 0});
  const UnpackToolResult wrong = RunUnpackTool(PackKind::Zlib, text, out);
  EXPECT_TRUE(wrong.wrongType);
  EXPECT_FALSE(fs::exists(dir / "notes.txt_UnPacked"));

  // The tool on a zlib file (identified by 78 9C at 0) names the result by its type.
  ByteVec png = {0x89, 'P', 'N', 'G', 0x0D, 0x0A, 0x1A, 0x0A, 0, 0, 0, 0x0D, 'I', 'H', 'D', 'R'};
  png.resize(64, 0);
  const fs::path packed = write("pic.z", TrailerFile(Deflate(png), 64));
  const UnpackToolResult ok = RunUnpackTool(PackKind::Zlib, packed, out);
  EXPECT_FALSE(ok.wrongType);
  EXPECT_EQ(ok.outcome.identity.extension, ".png");
  EXPECT_EQ(ok.outcome.path, dir / "pic.z_UnPacked.png");
  EXPECT_EQ(ok.outcome.data, png);
  // A second run finds the renamed target taken: the plain name stays.
  const UnpackToolResult again = RunUnpackTool(PackKind::Zlib, packed, out);
  EXPECT_EQ(again.outcome.path, dir / "pic.z_UnPacked");
  fs::remove_all(dir);
}

}  // namespace
}  // namespace korvane
