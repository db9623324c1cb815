#include "common/stream.h"

#include <gtest/gtest.h>
#include <stdlib.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <iterator>

namespace korvane {
namespace {

TEST(TStringStream, WriteCutsTheDataAtItsEnd) {
  TStringStream s("abcdef");
  s.SetPosition(2);
  EXPECT_EQ(s.Write("XY", 2), 2);
  EXPECT_EQ(s.DataString(), "abXY");
  EXPECT_EQ(s.GetPosition(), 4);
  // Growing the data fills it with zeros.
  s.SetSize(6);
  EXPECT_EQ(s.DataString(), std::string("abXY\0\0", 6));
}

TEST(TStringStream, SeeksClampAndSubtractFromTheEnd) {
  TStringStream s("abcdef");
  EXPECT_EQ(s.Seek(2, kFromEnd), 4);
  EXPECT_EQ(s.Seek(-2, kFromEnd), 6);  // clamped to the length
  EXPECT_EQ(s.Seek(-1, kFromBeginning), 0);
  EXPECT_EQ(s.Seek(100, kFromCurrent), 6);
  EXPECT_EQ(s.GetSize(), 6);
  EXPECT_EQ(s.GetPosition(), 6);  // GetSize leaves the position where it was
  char buf[4] = {};
  EXPECT_EQ(s.Read(buf, 4), 0);
  s.SetPosition(4);
  EXPECT_EQ(s.Read(buf, 4), 2);
  EXPECT_EQ(std::string(buf, 2), "ef");
  // Shrinking moves a position beyond the new end to the end.
  s.SetSize(3);
  EXPECT_EQ(s.GetPosition(), 3);
}

TEST(TMemoryStream, GrowsInStepsOf8192AndSeeksWithoutClamping) {
  TMemoryStream m;
  EXPECT_EQ(m.Write("a", 1), 1);
  EXPECT_EQ(m.Capacity(), 8192);
  EXPECT_EQ(m.GetSize(), 1);
  m.SetPosition(8192);
  EXPECT_EQ(m.Write("b", 1), 1);
  EXPECT_EQ(m.Capacity(), 16384);
  EXPECT_EQ(m.GetSize(), 8193);
  // The gap reads as zeros.
  m.SetPosition(1);
  char gap[8] = {1, 1, 1, 1, 1, 1, 1, 1};
  EXPECT_EQ(m.Read(gap, 8), 8);
  EXPECT_EQ(std::string(gap, 8), std::string(8, '\0'));

  TMemoryStream six;
  six.Write("abcdef", 6);
  EXPECT_EQ(six.Seek(2, kFromEnd), 8);  // added, not subtracted, and not clamped
  char c = 0;
  EXPECT_EQ(six.Read(&c, 1), 0);
  EXPECT_EQ(six.Seek(-10, kFromBeginning), -10);
  EXPECT_EQ(six.Read(&c, 1), 0);
  EXPECT_EQ(six.Write("z", 1), 0);  // a negative position writes nothing
  // A size equal to the current one becomes the capacity exactly; any other is rounded.
  six.SetSize(6);
  EXPECT_EQ(six.Capacity(), 6);
  six.SetSize(3);
  EXPECT_EQ(six.Capacity(), 8192);
  six.Clear();
  EXPECT_EQ(six.Capacity(), 0);
  EXPECT_EQ(six.GetSize(), 0);
}

TEST(TCustomMemoryStream, ReadsAForeignBlock) {
  char block[] = "0123456789";
  TCustomMemoryStream m;
  m.SetPointer(block, 10);
  char out[4] = {};
  m.SetPosition(8);
  EXPECT_EQ(m.Read(out, 4), 2);
  EXPECT_EQ(std::string(out, 2), "89");
  EXPECT_EQ(m.Read(out, -1), 0);
}

// Counts every read and write so the block sizes of a copy can be checked.
class CountingStream : public TStringStream {
 public:
  using TStringStream::TStringStream;
  std::vector<std::int32_t> reads;
  std::int32_t Read(void* buffer, std::int32_t count) override {
    reads.push_back(count);
    return TStringStream::Read(buffer, count);
  }
};

TEST(CopyFromStream, CountZeroCopiesTheWholeSourceIn61440ByteBlocks) {
  std::string text(100000, '\0');
  for (std::size_t i = 0; i < text.size(); ++i) text[i] = static_cast<char>(i % 251);
  CountingStream source(text);
  source.SetPosition(500);  // count 0 starts from the beginning regardless
  TStringStream target;
  EXPECT_EQ(target.CopyFromStream(source, 0), 100000);
  EXPECT_EQ(source.reads, (std::vector<std::int32_t>{61440, 38560}));
  EXPECT_EQ(target.DataString(), text);

  // A given count copies from the source's position.
  source.SetPosition(10);
  TStringStream part;
  EXPECT_EQ(part.CopyFromStream(source, 5), 5);
  EXPECT_EQ(part.DataString(), text.substr(10, 5));
  // A negative count (a size past 32 bits) copies nothing instead of looping.
  EXPECT_EQ(part.CopyFromStream(source, -3), -3);
  EXPECT_EQ(part.DataString().size(), 5u);
}

class FileStreamTest : public ::testing::Test {
 protected:
  void SetUp() override {
    char pattern[] = "/tmp/korvane-stream-XXXXXX";
    ASSERT_NE(::mkdtemp(pattern), nullptr);
    dir_ = pattern;
  }
  void TearDown() override { std::filesystem::remove_all(dir_); }
  std::string dir_;
};

TEST_F(FileStreamTest, OpenModes) {
  const std::string path = dir_ + "/f.bin";
  {
    TFileStream created(path, TFileStream::kCreate);
    ASSERT_GE(created.Handle(), 0);
    EXPECT_EQ(created.Write("hello world", 11), 11);
    created.SetPosition(0);
    char back[5] = {};
    EXPECT_EQ(created.Read(back, 5), 5);  // created files are readable too
    EXPECT_EQ(std::string(back, 5), "hello");
  }
  {
    TFileStream reader(path, 0x20);  // read, share reading
    ASSERT_GE(reader.Handle(), 0);
    EXPECT_EQ(reader.GetSize(), 11);
    EXPECT_EQ(reader.Write("x", 1), 0);  // opened for reading only
    // Set size only moves the position: the file keeps its length.
    reader.SetSize(3);
    EXPECT_EQ(reader.GetPosition(), 3);
    EXPECT_EQ(reader.GetSize(), 11);
  }
  {
    TFileStream writer(path, 1);
    ASSERT_GE(writer.Handle(), 0);
    EXPECT_EQ(writer.Write("J", 1), 1);  // an existing file is not truncated
  }
  std::ifstream in(path, std::ios::binary);
  EXPECT_EQ(std::string(std::istreambuf_iterator<char>(in), {}), "Jello world");

  for (std::uint16_t bad : {std::uint16_t{3}, std::uint16_t{0x50}}) {
    TFileStream s(path, bad);
    EXPECT_EQ(s.Handle(), -1) << bad;
  }
  TFileStream missing(dir_ + "/missing", 0);
  EXPECT_EQ(missing.Handle(), -1);
  EXPECT_EQ(missing.OpenError(), ENOENT);
  char c;
  EXPECT_EQ(missing.Read(&c, 1), 0);
  EXPECT_EQ(missing.Seek(0, kFromEnd), -1);

  TMemoryStream m;
  m.Write("saved", 5);
  ASSERT_TRUE(m.SaveToFile(dir_ + "/saved.bin"));
  std::ifstream saved(dir_ + "/saved.bin", std::ios::binary);
  EXPECT_EQ(std::string(std::istreambuf_iterator<char>(saved), {}), "saved");
}

}  // namespace
}  // namespace korvane
