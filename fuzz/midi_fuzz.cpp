// The MIDI loader and its silent pass over arbitrary bytes: they end, and a song that loads
// has at most 512 tracks. Nothing is sent anywhere during the silent pass.
#include <cstddef>
#include <cstdint>

#include "engine/errors.h"
#include "preview/midi_player.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  korvane::preview::MidiPlayer player({});
  try {
    if (player.Load({data, size}) &&
        (player.TrackCount() > korvane::preview::MidiPlayer::kMaxTracks || player.Division() == 0))
      __builtin_trap();
  } catch (const korvane::StreamReadError&) {
  }
  return 0;
}
