/*
 * Tests Playback: each find's extension selects a backend, and PlayFind passes the bytes to the
 * SPC player, the V2 player, the MIDI player or the audio library. The Rig starts Playback with no
 * sound device, no SPC device, a V2 library path that does not exist, and a MIDI opener that
 * counts its opens. Further tests check a V2Player against a library that logs its calls.
 * SoundEffects tests play named and numbered clips on an AudioLibrary that has no device.
 */
#include <gtest/gtest.h>

#include <dlfcn.h>

#include "engine/errors.h"
#include "preview/playback.h"
#include "preview/resources.h"
#include "preview/tests/test_support.h"

namespace korvane::preview {
namespace {

using test::ReadTestFile;

TEST(Playback, ExtensionsChooseTheirBackend) {
  struct Case {
    const char* extension;
    Backend backend;
  } cases[] = {
      {".spc", Backend::Spc},          {".v2m", Backend::V2},
      {".mid", Backend::Midi},         {".rmi", Backend::Midi},
      {".xm", Backend::AudioLibrary},  {".mo3", Backend::AudioLibrary},
      {".wav", Backend::AudioLibrary}, {".mod", Backend::AudioLibrary},
      {".s3m", Backend::AudioLibrary}, {".mtm", Backend::AudioLibrary},
      {".umx", Backend::AudioLibrary}, {".ogg", Backend::AudioLibrary},
      {".it", Backend::AudioLibrary},  {".png", Backend::None},
      {".voc", Backend::None},         {"", Backend::None},
  };
  // Only lowercase extensions are listed, and an empty extension maps to None.
  for (const Case& c : cases) EXPECT_EQ(BackendForExtension(c.extension), c.backend) << c.extension;
}

// playback is declared after v2Path and midiOpened, so both are built before the setup lambda
// reads them. Moving playback up would make the lambda read them before they are constructed.
struct Rig {
  Rig()
      : playback([this] {
          PlaybackSetup s;
          s.audioDevice = kNoSoundDevice;
          s.spcDevice = false;
          s.v2Library = v2Path;
          // The device index is ignored, and the returned output stamps its events with the steady
          // clock.
          s.midi.openOutput = [this](int) -> std::unique_ptr<MidiOutput> {
            ++midiOpened;
            return std::make_unique<RecordingMidiOutput>(SteadyMidiClock());
          };
          return s;
        }()) {
    playback.Startup();
  }
  std::string v2Path = "/nonexistent/Third-Party/V2M.so";
  int midiOpened = 0;
  Playback playback;
};

TEST(Playback, AudioFindsPlayAsLoopingStreamsOrAsMusic) {
  Rig rig;
  AudioLibrary& audio = rig.playback.Audio();
  const auto wav = ReadTestFile("tests/data/recognisers/sox_tone.wav");
  ASSERT_TRUE(rig.playback.PlayFind(".wav", wav));
  const AudioChannel stream = rig.playback.PreviewChannel();
  // The buffer holds 44100 stereo frames. Rendering one second of a 50 ms tone that is still
  // playing shows that the stream loops.
  std::vector<std::int16_t> buf(44100 * 2);
  audio.Render(buf.data(), 44100);
  EXPECT_TRUE(audio.IsPlaying(stream));  // looping: a second of a 50 ms tone

  // An XM fails as a stream and plays as music; the previous channel is stopped.
  ASSERT_TRUE(rig.playback.PlayFind(".xm", test::TinyXm()));
  EXPECT_NE(rig.playback.PreviewChannel(), stream);
  EXPECT_FALSE(audio.IsPlaying(stream));
  // 22050 stereo frames fill 44100 samples, which is what the loudness check reads. The XM lasts
  // 1.92 s, so it is still sounding.
  audio.Render(buf.data(), 22050);
  EXPECT_GT(test::Loudness(buf.data(), 44100), 0.01);

  const std::vector<std::uint8_t> junk(500, 7);
  EXPECT_FALSE(rig.playback.PlayFind(".ogg", junk));
  // A failed find leaves preview channel 0. Valid WAV bytes under ".png" still fail because that
  // extension has no backend.
  EXPECT_EQ(rig.playback.PreviewChannel(), 0u);
  EXPECT_FALSE(rig.playback.PlayFind(".png", wav));
  rig.playback.StopAll();
  EXPECT_FALSE(audio.AnyPlaying());
}

TEST(Playback, SpcFindsNeedAWholeImage) {
  Rig rig;
  const auto music = FindResource("MUSIC");
  std::vector<std::uint8_t> find(music.begin(), music.end());
  // One byte short of a full image throws StreamReadError rather than returning false.
  EXPECT_THROW(rig.playback.PlayFind(".spc", std::span(find).first(kSpcImageSize - 1)),
               StreamReadError);
  find.resize(kSpcImageSize + 100, 0xEE);  // whatever the find's size, 66048 bytes are played
  ASSERT_TRUE(rig.playback.PlayFind(".spc", find));
  EXPECT_TRUE(rig.playback.Spc().Playing());
  rig.playback.StopAll();
  EXPECT_FALSE(rig.playback.Spc().Playing());
}

TEST(Playback, MidiFindsPlayOnTheirThreadAndStopAllStopsThem) {
  Rig rig;
  // The note off comes 5000 ms in at the default tempo, so the song is still playing when it is
  // checked.
  const auto song = test::Song(96, {test::Track({{0, {0x90, 60, 100}},
                                                 {960, {0x80, 60, 0}},
                                                 {0, test::kEndOfTrack}})});
  ASSERT_TRUE(rig.playback.PlayFind(".mid", song));
  EXPECT_TRUE(rig.playback.Midi().Playing());
  rig.playback.StopAll();
  EXPECT_FALSE(rig.playback.Midi().Playing());
  EXPECT_EQ(rig.midiOpened, 1);
}

TEST(Playback, V2ModulesNeedTheLibrary) {
  {
    Rig rig;  // no library: nothing plays, nothing is shown
    EXPECT_FALSE(rig.playback.PlayFind(".v2m", std::vector<std::uint8_t>{'F', 'I', 'R', 'S', 'T'}));
    EXPECT_FALSE(rig.playback.V2().Loaded());
  }
  V2Player v2(FAKE_V2M);
  const std::vector<std::uint8_t> first{'F', 'I', 'R', 'S', 'T'}, second{'S', 'E', 'C', 'O', 'N'};
  ASSERT_TRUE(v2.Play(first, nullptr));
  ASSERT_TRUE(v2.Play(second, nullptr));
  v2.Stop();
  // RTLD_NOLOAD returns the library only if V2Player already has it loaded. The log shows an init
  // and a play for each Play call but a single stop, so the second Play re-initialises without
  // stopping first.
  void* lib = dlopen(FAKE_V2M, RTLD_NOW | RTLD_NOLOAD);
  ASSERT_NE(lib, nullptr);
  auto log = reinterpret_cast<const char* (*)()>(dlsym(lib, "FakeV2MLog"));
  EXPECT_STREQ(log(), "init:FIRS;play;init:SECO;play;stop;");
  // This releases the reference that dlopen took.
  dlclose(lib);
}

TEST(SoundEffects, EveryNamedSoundIsAShortClip) {
  AudioLibrary audio;
  audio.Init(kNoSoundDevice, 44100, 0, nullptr, nullptr);
  SoundEffects effects(audio);
  for (const char* name : {"Welcome", "Ready", "Perfect", "GameOver", "3", "4", "5", "6", "7",
                           "8", "9", "10", "11", "12", "20"}) {
    SCOPED_TRACE(name);
    effects.PlaySoundResource(name, true);
    const AudioChannel ch = effects.Channel();
    ASSERT_NE(ch, 0u);
    EXPECT_TRUE(audio.IsPlaying(ch));
    const auto r = test::RenderUntilStopped(audio, ch, 5);
    // Each clip must last between 0.1 s (4410 frames) and 1 s at 44100 Hz, with the 5 s render
    // limit as the cap.
    EXPECT_GT(r.frames, 4410u);
    EXPECT_LT(r.frames, 44100u);
    EXPECT_GT(r.loudness, 0.02);
  }
  // A sound can also be chosen by number.
  effects.PlaySoundResource(12, true);
  EXPECT_TRUE(audio.IsPlaying(effects.Channel()));
}

TEST(SoundEffects, NothingPlaysWhenOffOrMissing) {
  AudioLibrary audio;
  audio.Init(kNoSoundDevice, 44100, 0, nullptr, nullptr);
  SoundEffects effects(audio);
  effects.PlaySoundResource("Welcome", false);
  EXPECT_EQ(effects.Channel(), 0u);
  // An unknown number, like a false flag, leaves the channel at 0 and nothing playing.
  effects.PlaySoundResource(13, true);  // no such sound
  EXPECT_EQ(effects.Channel(), 0u);
  EXPECT_FALSE(audio.AnyPlaying());
}

}  // namespace
}  // namespace korvane::preview
