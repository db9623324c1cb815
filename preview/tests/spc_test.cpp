#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <cmath>
#include <thread>

#include "preview/resources.h"
#include "preview/spc_player.h"
#include "preview/tests/test_support.h"

namespace korvane::preview {
namespace {

TEST(SpcPlayer, AcceptsEmulatorVersionsAroundItsOwn) {
  struct Case {
    std::uint32_t version, minVersion;
    bool accepted;
  } cases[] = {
      {0x11000, 0x11000, true},  {0x20000, 0x10000, true}, {0x10FFF, 0x10000, false},
      {0x20000, 0x11001, false}, {0, 0, false},
  };
  for (const Case& c : cases)
    EXPECT_EQ(AcceptSpcEmulator(c.version, c.minVersion), c.accepted)
        << std::hex << c.version << ' ' << c.minVersion;

  SpcPlayer player(false);
  player.SetVersionForTest(0x20000, 0x20000);
  EXPECT_FALSE(player.Load());
  EXPECT_FALSE(player.PlayMusic());
  EXPECT_FALSE(player.Playing());
}

// Counts rising zero crossings of the left channel: the tune's notes lie between 523 and
// 1175 Hz.
double Frequency(const std::vector<std::int16_t>& s, int rate) {
  int crossings = 0;
  for (std::size_t i = 2; i < s.size(); i += 2)
    if (s[i - 2] < 0 && s[i] >= 0) ++crossings;
  return crossings * double(rate) / (s.size() / 2);
}

TEST(SpcPlayer, AboutTunePlaysFromTwoAlternatingBuffers) {
  const auto music = FindResource("Music");
  ASSERT_EQ(music.size(), kSpcImageSize);
  SpcPlayer player(false);
  ASSERT_TRUE(player.Load());
  ASSERT_TRUE(player.PlayMusic());
  EXPECT_TRUE(player.Playing());
  EXPECT_EQ(player.BuffersFilled(), 2u);  // both filled and queued at the start

  // Two seconds as the device would take them, in pieces that do not match the buffers.
  std::vector<std::int16_t> out(2 * kSpcRate * 2);
  const std::size_t bytes = out.size() * 2;
  for (std::size_t at = 0; at < bytes; at += 3000)
    player.Render(reinterpret_cast<std::uint8_t*>(out.data()) + at, std::min<std::size_t>(3000, bytes - at));
  EXPECT_EQ(player.BuffersFilled(), 2u + bytes / kSpcBufferBytes);
  EXPECT_GT(test::Loudness(out.data(), out.size()), 0.05);
  const double f = Frequency(out, kSpcRate);
  EXPECT_GT(f, 450);
  EXPECT_LT(f, 1300);

  // Stop clears the flag first: a late callback gets silence and refills nothing.
  player.Stop();
  const std::size_t filled = player.BuffersFilled();
  std::vector<std::uint8_t> late(kSpcBufferBytes * 2, 0xAA);
  player.Render(late.data(), late.size());
  EXPECT_EQ(player.BuffersFilled(), filled);
  EXPECT_EQ(std::count(late.begin(), late.end(), 0), static_cast<long>(late.size()));
}

TEST(SpcPlayer, UnreadableImagePlaysSilenceAndUnloadMakesItUnavailable) {
  SpcPlayer player(false);
  ASSERT_TRUE(player.Load());
  const std::vector<std::uint8_t> junk(100, 0x33);  // short and not an SPC file
  ASSERT_TRUE(player.Play(junk));
  std::vector<std::int16_t> out(6400);
  player.Render(reinterpret_cast<std::uint8_t*>(out.data()), out.size() * 2);
  EXPECT_EQ(test::Loudness(out.data(), out.size()), 0.0);
  player.Unload();
  EXPECT_FALSE(player.Available());
  EXPECT_FALSE(player.PlayMusic());
}

TEST(SpcPlayer, PlaysOnTheSdlDeviceHeadless) {
  SpcPlayer player(true);
  ASSERT_TRUE(player.Load());
  ASSERT_TRUE(player.PlayMusic());
  for (int i = 0; i < 100 && player.BuffersFilled() < 4; ++i)
    std::this_thread::sleep_for(std::chrono::milliseconds(10));
  EXPECT_GE(player.BuffersFilled(), 3u);  // the device has taken at least one buffer
  player.Stop();
  EXPECT_FALSE(player.Playing());
}

}  // namespace
}  // namespace korvane::preview
