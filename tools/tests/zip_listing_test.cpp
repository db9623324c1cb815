#include "tools/zip_listing.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>

namespace korvane {
namespace {

namespace fs = std::filesystem;
using ByteVec = std::vector<std::uint8_t>;

ByteVec ReadAll(const fs::path& p) {
  std::ifstream in(p, std::ios::binary);
  return ByteVec(std::istreambuf_iterator<char>(in), {});
}

void Put(ByteVec& b, std::uint32_t v, int n) {
  for (int i = 0; i < n; ++i) b.push_back(static_cast<std::uint8_t>(v >> (8 * i)));
}

// A local header with the given sizes and name, followed by `data` bytes of payload.
ByteVec Local(const std::string& name, std::uint32_t packed, std::uint32_t size, std::size_t data,
              std::uint16_t method = 0) {
  ByteVec b = {'P', 'K', 3, 4};
  Put(b, 20, 2);
  Put(b, 0, 2);
  Put(b, method, 2);
  Put(b, 0, 4);
  Put(b, 0, 4);
  Put(b, packed, 4);
  Put(b, size, 4);
  Put(b, static_cast<std::uint32_t>(name.size()), 2);
  Put(b, 0, 2);
  b.insert(b.end(), name.begin(), name.end());
  b.insert(b.end(), data, 'd');
  return b;
}

TEST(ZipListing, ListsARealArchive) {
  const ByteVec zip = ReadAll(fs::path(KORVANE_SOURCE_DIR) / "tools/tests/data/sample.zip");
  ASSERT_FALSE(zip.empty());
  const ZipListing list = ListZipEntries(zip);
  EXPECT_FALSE(list.error.has_value());
  ASSERT_EQ(list.entries.size(), 4u);  // stops at the central directory
  const ZipEntry& hello = list.entries[0];
  EXPECT_EQ(hello.name, "hello.txt");
  EXPECT_EQ(hello.uncompressedSize, 21u);
  EXPECT_EQ(hello.compressedSize, 21u);
  EXPECT_EQ(ZipMethodName(hello.method), "Stored");
  EXPECT_EQ(hello.dataPosition, 30 + 9 + 8);  // after the name and the extra field
  EXPECT_EQ(list.entries[1].name, "packed.txt");
  EXPECT_EQ(ZipMethodName(list.entries[1].method), "Imploding");  // deflate has no name
  EXPECT_EQ(list.entries[1].uncompressedSize, 550u);
  EXPECT_EQ(list.entries[2].name, "dir/inner.txt");
  EXPECT_EQ(list.entries[3].name, "../evil.txt");

  const fs::path dir = fs::path(::testing::TempDir()) / "korvane_zip" / "target";
  fs::remove_all(dir.parent_path());
  fs::create_directories(dir);
  const fs::path out = ExtractZipEntry(zip, hello, dir);
  EXPECT_EQ(out, dir / "hello.txt");
  const std::string hi = "Hello, stored world!\n";
  EXPECT_EQ(ReadAll(out), ByteVec(hi.begin(), hi.end()));
  for (std::size_t k = 1; k < 4; ++k)
    EXPECT_THROW(ExtractZipEntry(zip, list.entries[k], dir), ZipExtractError) << k;
  EXPECT_FALSE(fs::exists(dir.parent_path() / "evil.txt"));
  EXPECT_FALSE(fs::exists(dir / "dir"));
  fs::remove_all(dir.parent_path());
}

TEST(ZipListing, MethodNames) {
  const char* names[] = {"Stored",    "Shrunk",   "Reduced-1", "Reduced-2", "Reduced-3",
                         "Reduced-4", "Imploded", "Imploding", "Imploding"};
  for (std::uint16_t m = 0; m < 9; ++m) EXPECT_EQ(ZipMethodName(m), names[m]);
}

TEST(ZipListing, WalksForwardOnHostileHeaders) {
  // Ten entries, then a central-directory header: ten rows.
  ByteVec ten;
  for (int i = 0; i < 10; ++i) {
    const ByteVec e = Local("f" + std::to_string(i), 3, 3, 3);
    ten.insert(ten.end(), e.begin(), e.end());
  }
  ByteVec central = {'P', 'K', 1, 2};
  central.resize(central.size() + 60, 0);
  ten.insert(ten.end(), central.begin(), central.end());
  EXPECT_EQ(ListZipEntries(ten).entries.size(), 10u);

  // A packed size with its top bit set must not send the walk backwards.
  ByteVec back = Local("a", 0xFFFFFFC0u, 0, 0);
  const ByteVec again = Local("b", 0, 0, 0);
  back.insert(back.end(), again.begin(), again.end());
  EXPECT_EQ(ListZipEntries(back).entries.size(), 1u);

  // A name that runs past the end keeps the rows before it and reports the read error.
  ByteVec cut = Local("first", 0, 0, 0);
  ByteVec second = Local("second-name", 0, 0, 0);
  second.resize(second.size() - 5);
  cut.insert(cut.end(), second.begin(), second.end());
  const ZipListing l = ListZipEntries(cut);
  EXPECT_EQ(l.entries.size(), 1u);
  EXPECT_TRUE(l.error.has_value());

  // Extract copies no more than the data hold.
  ByteVec shortData = Local("s.bin", 10, 10, 4);
  const ZipListing s = ListZipEntries(shortData);
  ASSERT_EQ(s.entries.size(), 1u);
  const fs::path dir = fs::path(::testing::TempDir()) / "korvane_zip_short";
  fs::create_directories(dir);
  EXPECT_EQ(fs::file_size(ExtractZipEntry(shortData, s.entries[0], dir)), 4u);
  fs::remove_all(dir);
  for (const char* bad : {"/etc/x", "C:x", "a\\b", "..", "x..y"}) {
    ZipEntry e = s.entries[0];
    e.name = bad;
    EXPECT_THROW(ExtractZipEntry(shortData, e, dir), ZipExtractError) << bad;
  }
}

}  // namespace
}  // namespace korvane
