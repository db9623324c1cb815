/*
 * Checks the result-list text helpers: zero-padded offsets, Byte/KB/MB sizes, a dash for zero,
 * image indexes in both view styles, the plain-text byte test, fields cut at a zero byte, how
 * user-format extensions are shown, and the Windows-1252 to UTF-8 conversion.
 */
#include <gtest/gtest.h>

#include "engine/results.h"
#include "engine/text.h"

namespace korvane {
namespace {

TEST(Formatters, OffsetSizeAndDash) {
  EXPECT_EQ(OffsetText(0), "00000000");
  EXPECT_EQ(OffsetText(1234), "00001234");
  EXPECT_EQ(OffsetText(123456789), "123456789");
  // The sign comes before the eight-digit padding.
  EXPECT_EQ(OffsetText(-6), "-00000006");

  struct Case {
    std::int32_t n;
    const char* text;
  } sizes[] = {{0, "0 Byte"},       {1023, "1023 Byte"},  {1024, "1 KB"},
               {1048575, "1023 KB"}, {1048576, "1 MB"},   {-5, "0 MB"},
               {0x7FFFFFFF, "2047 MB"}};
  for (const Case& c : sizes) EXPECT_EQ(SizeText(c.n), c.text) << c.n;

  EXPECT_EQ(NumberOrDash(0), "-");
  EXPECT_EQ(NumberOrDash(-3), "-3");
}

TEST(Formatters, ImageIndexes) {
  EXPECT_EQ(FindImageIndex(".png", ViewStyle::List), 0);
  EXPECT_EQ(FindImageIndex(".nsf", ViewStyle::List), 1);
  EXPECT_EQ(FindImageIndex(".swf", ViewStyle::List), 2);
  EXPECT_EQ(FindImageIndex(".zip", ViewStyle::List), 5);
  // Extensions are compared exactly, so upper case falls to the image for unnamed extensions.
  EXPECT_EQ(FindImageIndex(".PNG", ViewStyle::List), kOtherListImage);  // case-sensitive
  EXPECT_EQ(FindImageIndex(".it", ViewStyle::Icon), 0);
  EXPECT_EQ(FindImageIndex(".nsf", ViewStyle::Icon), 28);
  // An unknown extension in icon style gets 29, one past the last icon index, 28.
  EXPECT_EQ(FindImageIndex(".abc", ViewStyle::Icon), 29);
}

TEST(PlainText, TextBytesAcrossBlocks) {
  std::vector<std::uint8_t> data(5000, 'a');
  EXPECT_TRUE(IsPlainText(data));
  EXPECT_TRUE(IsPlainText({}));
  // Only the final byte changes, so each check must reach byte 4999 of the 5000.
  for (int b : {9, 10, 13, 26, 32, 255}) {
    data[4999] = static_cast<std::uint8_t>(b);
    EXPECT_TRUE(IsPlainText(data)) << b;
  }
  for (int b : {0, 8, 11, 12, 14, 25, 27, 31}) {
    data[4999] = static_cast<std::uint8_t>(b);
    EXPECT_FALSE(IsPlainText(data)) << b;
  }
}

TEST(Texts, FieldsEndAtZeroAndUserExtensionsLoseTheirMarker) {
  const std::uint8_t bytes[] = {'a', 'b', 0, 'c', 'd'};
  EXPECT_EQ(TextAt(bytes, 0, 5), "ab");
  // A length beyond the end is clipped to the two remaining bytes; an offset beyond the end gives
  // empty text.
  EXPECT_EQ(TextAt(bytes, 3, 9), "cd");
  EXPECT_EQ(TextAt(bytes, 9, 2), "");
  EXPECT_EQ(ShownExtension("UserFormat.abc"), ".abc");
  EXPECT_EQ(ShownExtension(".png"), ".png");
}

TEST(Texts, Windows1252ToUtf8) {
  EXPECT_EQ(Cp1252ToUtf8("abc"), "abc");
  EXPECT_EQ(Cp1252ToUtf8("\x80\xE9\xFF"), "\u20AC\u00E9\u00FF");
  // Unassigned bytes keep their own numbers as code points and encode as two UTF-8 bytes.
  EXPECT_EQ(Cp1252ToUtf8("\x81\x8D\x8F\x90\x9D"), "\u0081\u008D\u008F\u0090\u009D");
  EXPECT_EQ(Cp1252ToUtf8("\x9F\x8A"), "\u0178\u0160");
}

}  // namespace
}  // namespace korvane
