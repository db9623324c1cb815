// Helpers of the preview tests: test files, rendering, loudness and small song builders.
#pragma once

#include <cmath>
#include <cstdint>
#include <cstdlib>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "preview/audio_library.h"
#include "preview/midi_player.h"

namespace korvane::preview::test {

// SDL must never look for a sound card in the tests.
inline const bool kDummyAudio = (setenv("SDL_AUDIODRIVER", "dummy", 0), true);

inline std::vector<std::uint8_t> ReadTestFile(const std::string& relative) {
  std::ifstream in(std::string(KORVANE_SOURCE_DIR) + "/" + relative, std::ios::binary);
  return {std::istreambuf_iterator<char>(in), {}};
}

// Root mean square of 16-bit samples, as a fraction of full scale.
inline double Loudness(const std::int16_t* s, std::size_t n) {
  double sum = 0;
  for (std::size_t i = 0; i < n; ++i) sum += double(s[i]) * s[i];
  return n ? std::sqrt(sum / n) / 32768.0 : 0.0;
}

struct Rendered {
  std::size_t frames = 0;  // frames mixed while the channel still played
  double loudness = 0;
};

// Mixes blocks of 10 ms until the channel stops (or maxSeconds), like an output would.
inline Rendered RenderUntilStopped(AudioLibrary& audio, AudioChannel channel, double maxSeconds) {
  const std::size_t block = audio.Frequency() / 100;
  std::vector<std::int16_t> all, buf(block * 2);
  Rendered r;
  while (audio.IsPlaying(channel) && r.frames < maxSeconds * audio.Frequency()) {
    audio.Render(buf.data(), block);
    all.insert(all.end(), buf.begin(), buf.end());
    r.frames += block;
  }
  r.loudness = Loudness(all.data(), all.size());
  return r;
}

// Advances only when the player sleeps: exact, repeatable times.
class VirtualClock : public MidiClock {
 public:
  double NowMs() override { return now; }
  void SleepMs(double ms) override { now += ms > 0 ? ms : 0; }
  double now = 1000;
};

inline std::vector<std::uint8_t> VarLen(std::uint32_t n) {
  std::vector<std::uint8_t> out{static_cast<std::uint8_t>(n & 0x7F)};
  while (n >>= 7) out.insert(out.begin(), static_cast<std::uint8_t>((n & 0x7F) | 0x80));
  return out;
}

// A track chunk from (delta, event bytes) pairs; raw tracks are given as bytes.
struct Ev {
  std::uint32_t delta;
  std::vector<std::uint8_t> bytes;
};
inline std::vector<std::uint8_t> TrackChunk(const std::vector<std::uint8_t>& body) {
  std::vector<std::uint8_t> t{'M', 'T', 'r', 'k', static_cast<std::uint8_t>(body.size() >> 24),
                              static_cast<std::uint8_t>(body.size() >> 16),
                              static_cast<std::uint8_t>(body.size() >> 8),
                              static_cast<std::uint8_t>(body.size())};
  t.insert(t.end(), body.begin(), body.end());
  return t;
}
inline std::vector<std::uint8_t> Track(const std::vector<Ev>& events) {
  std::vector<std::uint8_t> body;
  for (const Ev& e : events) {
    auto d = VarLen(e.delta);
    body.insert(body.end(), d.begin(), d.end());
    body.insert(body.end(), e.bytes.begin(), e.bytes.end());
  }
  return TrackChunk(body);
}
inline std::vector<std::uint8_t> Song(std::uint16_t division,
                                      const std::vector<std::vector<std::uint8_t>>& tracks,
                                      std::uint16_t format = 1) {
  std::vector<std::uint8_t> s{'M', 'T', 'h', 'd', 0, 0, 0, 6,
                              static_cast<std::uint8_t>(format >> 8),
                              static_cast<std::uint8_t>(format),
                              static_cast<std::uint8_t>(tracks.size() >> 8),
                              static_cast<std::uint8_t>(tracks.size()),
                              static_cast<std::uint8_t>(division >> 8),
                              static_cast<std::uint8_t>(division)};
  for (const auto& t : tracks) s.insert(s.end(), t.begin(), t.end());
  return s;
}
inline const std::vector<std::uint8_t> kEndOfTrack{0xFF, 0x2F, 0x00};
inline std::vector<std::uint8_t> Tempo(std::uint32_t us) {
  return {0xFF, 0x51, 0x03, static_cast<std::uint8_t>(us >> 16), static_cast<std::uint8_t>(us >> 8),
          static_cast<std::uint8_t>(us)};
}

// A one-pattern, one-instrument XM module: a looping square wave keyed on row 0 of 16 rows
// at speed 6 and 125 BPM, so the song lasts 16 x 6 x 20 ms = 1.92 s.
inline std::vector<std::uint8_t> TinyXm() {
  std::vector<std::uint8_t> x;
  auto put = [&](std::initializer_list<int> b) { for (int v : b) x.push_back(std::uint8_t(v)); };
  auto le16 = [&](int v) { put({v & 0xFF, (v >> 8) & 0xFF}); };
  auto le32 = [&](std::uint32_t v) { put({int(v & 0xFF), int(v >> 8 & 0xFF), int(v >> 16 & 0xFF), int(v >> 24)}); };
  auto text = [&](const std::string& s, std::size_t n) {
    for (std::size_t i = 0; i < n; ++i) x.push_back(i < s.size() ? s[i] : 0);
  };
  text("Extended Module: ", 17);
  text("tiny", 20);
  put({0x1A});
  text("Korvane tests", 20);
  le16(0x0104);
  le32(276);
  le16(1); le16(0); le16(2); le16(1); le16(1); le16(1); le16(6); le16(125);
  text("", 256);  // order table: pattern 0
  // Pattern 0: C-4 with instrument 1 on channel 0, row 0; everything else empty.
  std::vector<std::uint8_t> rows{0x83, 49, 1, 0x80};
  for (int r = 1; r < 16; ++r) { rows.push_back(0x80); rows.push_back(0x80); }
  le32(9); put({0}); le16(16); le16(static_cast<int>(rows.size()));
  x.insert(x.end(), rows.begin(), rows.end());
  // Instrument 1 with one sample.
  const std::size_t start = x.size();
  le32(263); text("square", 22); put({0}); le16(1); le32(40);
  while (x.size() < start + 263) x.push_back(0);
  const int length = 32;
  le32(length); le32(0); le32(length); put({64, 0, 1, 128, 0, 0}); text("square", 22);
  int previous = 0;
  for (int i = 0; i < length; ++i) {
    const int value = i < length / 2 ? 80 : -80;
    x.push_back(static_cast<std::uint8_t>(value - previous));
    previous = value;
  }
  return x;
}

}  // namespace korvane::preview::test
