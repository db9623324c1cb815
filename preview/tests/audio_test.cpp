/*
 * Tests AudioLibrary without sound hardware. Most tests initialise it with kNoSoundDevice, pull
 * audio with Render or RenderUntilStopped, and measure how many frames a channel plays and how
 * loud they are. The cases cover sampled formats that play once, a looping stream with its stop
 * and release, tracker modules that load only as music, failed creation, and one run through the
 * SDL device that checks output is consumed in real time.
 */
#include <gtest/gtest.h>

#include <chrono>
#include <thread>

#include "preview/audio_library.h"
#include "preview/tests/test_support.h"

namespace korvane::preview {
namespace {

using test::ReadTestFile;
using test::RenderUntilStopped;

// Each file holds a tone of known length. A 0.05 s tone at 44100 Hz should stop after about 2205
// rendered frames.
TEST(AudioLibrary, SampledFilesPlayOnceForTheirDuration) {
  struct Case {
    const char* file;
    double seconds;
  } cases[] = {
      {"tests/data/recognisers/sox_tone.wav", 0.05},
      {"tests/data/recognisers/sox_tone.aifc", 0.05},
      {"tests/data/recognisers/sox_tone.voc", 0.05},
      {"tests/data/recognisers/sox_tone.ogg", 0.2},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.file);
    AudioLibrary audio;
    ASSERT_TRUE(audio.Init(kNoSoundDevice, 44100, 0, nullptr, nullptr));
    const auto bytes = ReadTestFile(c.file);
    ASSERT_FALSE(bytes.empty());
    // The loop flag is 0, so the stream ends and RenderUntilStopped can return.
    const AudioChannel ch = audio.StreamCreateFile(true, bytes.data(), 0, bytes.size(), 0);
    ASSERT_NE(ch, 0u);
    audio.ChannelPlay(ch, false);
    const auto r = RenderUntilStopped(audio, ch, 5);
    EXPECT_NEAR(r.frames / 44100.0, c.seconds, 0.011);  // one 10 ms block of slack
    EXPECT_GT(r.loudness, 0.2);
  }
}

TEST(AudioLibrary, LoopingStreamKeepsPlayingAndStopSilences) {
  AudioLibrary audio;
  audio.Init(kNoSoundDevice, 44100, 0, nullptr, nullptr);
  const auto bytes = ReadTestFile("tests/data/recognisers/sox_tone.wav");
  const AudioChannel ch =
      audio.StreamCreateFile(true, bytes.data(), 0, bytes.size(), kSampleLoop);
  ASSERT_NE(ch, 0u);
  audio.ChannelPlay(ch, true);
  // The buffer holds 44100 interleaved stereo frames, which is 88200 samples. Loudness from offset
  // 44100 therefore measures its second half.
  std::vector<std::int16_t> buf(44100 * 2);
  audio.Render(buf.data(), 44100);  // a second: twenty passes of the 50 ms tone
  EXPECT_TRUE(audio.IsPlaying(ch));
  EXPECT_GT(test::Loudness(buf.data() + 44100, 44100), 0.2);  // the last half too

  audio.ChannelStop(ch);
  // 4410 frames is 100 ms, or 8820 samples, and every one of them must be zero after the stop.
  audio.Render(buf.data(), 4410);
  EXPECT_EQ(test::Loudness(buf.data(), 8820), 0.0);
  // Play without restart goes on; a released channel goes once it has stopped.
  audio.ChannelPlay(ch, false);
  EXPECT_TRUE(audio.IsPlaying(ch));
  audio.ChannelStop(ch);
  audio.ChannelRelease(ch);
  // ChannelPlay fails on the released handle, which shows the channel is gone once it has stopped.
  EXPECT_FALSE(audio.ChannelPlay(ch, true));
}

TEST(AudioLibrary, ModulesPlayAsMusicNotAsStreams) {
  struct Case {
    const char* name;
    std::vector<std::uint8_t> bytes;
    double seconds;  // one pass through the song's orders: music does not loop
  } cases[] = {
      {"mod", ReadTestFile("tests/data/recognisers/tecnoballz_high-score.mod"), 69.12},
      {"s3m", ReadTestFile("tests/data/recognisers/gweled_autonom.s3m"), 115.2},
      {"xm", test::TinyXm(), 1.92},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    AudioLibrary audio;
    audio.Init(kNoSoundDevice, 44100, 0, nullptr, nullptr);
    ASSERT_FALSE(c.bytes.empty());
    // The stream loader must refuse modules even with the loop flag, which is why the preview
    // falls back to MusicLoad.
    EXPECT_EQ(audio.StreamCreateFile(true, c.bytes.data(), 0, c.bytes.size(), kSampleLoop), 0u);
    const AudioChannel ch =
        audio.MusicLoad(true, c.bytes.data(), 0, static_cast<std::uint32_t>(c.bytes.size()),
                        kMusicPrescan | kMusicRamp, 0);
    ASSERT_NE(ch, 0u);
    audio.ChannelPlay(ch, true);
    // The cap of 200 leaves room for the longest case, the s3m at 115.2 s, to end by itself.
    const auto r = RenderUntilStopped(audio, ch, 200);
    EXPECT_NEAR(r.frames / 44100.0, c.seconds, 0.13);  // a row (120 ms) and a block
    EXPECT_GT(r.loudness, 0.01);
  }
}

TEST(AudioLibrary, CreationFailsOnUnreadableBytesAndBeforeInit) {
  const auto wav = ReadTestFile("tests/data/recognisers/sox_tone.wav");
  AudioLibrary audio;
  EXPECT_EQ(audio.StreamCreateFile(true, wav.data(), 0, wav.size(), 0), 0u);  // not initialised
  audio.Init(kNoSoundDevice, 44100, 0, nullptr, nullptr);
  // 3000 bytes of one repeated value match no format, so both loaders must refuse them.
  const std::vector<std::uint8_t> junk(3000, 0x5A);
  EXPECT_EQ(audio.StreamCreateFile(true, junk.data(), 0, junk.size(), kSampleLoop), 0u);
  EXPECT_EQ(audio.MusicLoad(true, junk.data(), 0, 3000, kMusicRamp, 0), 0u);
  // A WAV cut short in its header is no stream either.
  EXPECT_EQ(audio.StreamCreateFile(true, wav.data(), 0, 20, 0), 0u);
  // The offset is honoured: the same WAV inside other bytes.
  std::vector<std::uint8_t> inside(100 + wav.size(), 0);
  std::copy(wav.begin(), wav.end(), inside.begin() + 100);
  EXPECT_NE(audio.StreamCreateFile(true, inside.data(), 100, wav.size(), 0), 0u);
}

TEST(AudioLibrary, PlaysThroughTheSdlDeviceHeadless) {
  AudioLibrary audio;
  // kDefaultAudioDevice goes through SDL, so this test runs against a real output driver.
  ASSERT_TRUE(audio.Init(kDefaultAudioDevice, 44100, 0, nullptr, nullptr));
  const auto wav = ReadTestFile("tests/data/recognisers/sox_tone.wav");
  const AudioChannel ch = audio.StreamCreateFile(true, wav.data(), 0, wav.size(), 0);
  ASSERT_NE(ch, 0u);
  // The loop below polls up to 300 times at 10 ms intervals, about three seconds, for the 50 ms
  // tone to finish.
  audio.ChannelPlay(ch, false);
  // The dummy driver consumes output in real time: the 50 ms tone ends soon.
  for (int i = 0; i < 300 && audio.IsPlaying(ch); ++i)
    std::this_thread::sleep_for(std::chrono::milliseconds(10));
  EXPECT_FALSE(audio.IsPlaying(ch));
  // Free must succeed after the channel has ended by itself.
  EXPECT_TRUE(audio.Free());
}

}  // namespace
}  // namespace korvane::preview
