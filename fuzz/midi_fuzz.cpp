// The MIDI loader and its silent pass over arbitrary bytes: they end, and a song that loads
// has at most 512 tracks. A song that loads is then played on the recording back-end under a
// clock that leaps far ahead after a while, so the timing loop ends quickly whatever the
// song's waits.
#include <atomic>
#include <cstddef>
#include <cstdint>
#include <thread>

#include "engine/errors.h"
#include "preview/midi_player.h"

namespace {

class LeapingClock : public korvane::preview::MidiClock {
 public:
  double NowMs() override { return now_; }
  void SleepMs(double ms) override {
    now_ += ms > 0 ? ms : 0;
    if (++sleeps_ % 64 == 0) now_ += 1e15;
  }

 private:
  double now_ = 0;
  std::uint64_t sleeps_ = 0;
};

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  using korvane::preview::MidiOutput;
  using korvane::preview::MidiPlayer;
  using korvane::preview::RecordingMidiOutput;
  LeapingClock clock;
  MidiPlayer player({[&clock](int) -> std::unique_ptr<MidiOutput> {
                       return std::make_unique<RecordingMidiOutput>(clock);
                     },
                     {}, {}, &clock});
  try {
    if (!player.Load({data, size})) return 0;
  } catch (const korvane::StreamReadError&) {
    return 0;
  }
  if (player.TrackCount() > MidiPlayer::kMaxTracks || player.Division() == 0) __builtin_trap();
  if (!player.Start()) return 0;
  while (player.Playing()) std::this_thread::yield();
  player.Stop();
  return 0;
}
