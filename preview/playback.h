// The playback back-ends behind the result list's play and stop: the audio library for
// sampled sound and tracker modules, the SPC player, the optional V2 player library and the
// MIDI player; and the sound effects.
#pragma once

#include <cstdint>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "preview/audio_library.h"
#include "preview/midi_player.h"
#include "preview/spc_player.h"

namespace korvane::preview {

enum class Backend { None, AudioLibrary, Spc, V2, Midi };

// The back-end that plays finds with this extension (".xm", ".spc", ...); None for
// extensions the result list does not play.
Backend BackendForExtension(std::string_view extension);

// The optional V2 player library, bound by name on the first V2 module played.
class V2Player {
 public:
  explicit V2Player(std::string libraryPath) : path_(std::move(libraryPath)) {}
  ~V2Player();
  V2Player(const V2Player&) = delete;
  V2Player& operator=(const V2Player&) = delete;

  // False when the library is missing: nothing plays and nothing is shown.
  bool Play(std::span<const std::uint8_t> module, void* window);
  void Stop();
  bool Loaded() const { return library_ != nullptr; }

 private:
  bool Bind();
  std::string path_;
  void* library_ = nullptr;
  void (*init_)(const void*, void*) = nullptr;
  void (*play_)() = nullptr;
  void (*stop_)() = nullptr;
  void (*close_)() = nullptr;
  std::vector<std::uint8_t> tune_;  // read by the library while it plays
};

struct PlaybackSetup {
  int audioDevice = kDefaultAudioDevice;    // kNoSoundDevice: mix for rendering only
  bool spcDevice = true;                    // false: the SPC player is pulled with Render
  std::string v2Library = "Third-Party/V2M.so";
  MidiPlayer::Host midi{OpenSystemMidiOutput, {}, {}, nullptr};
};

class Playback {
 public:
  explicit Playback(PlaybackSetup setup);
  ~Playback();

  // Start-up: initialise the audio library (its result is not tested) and load the SPC player.
  void Startup();
  // Stops any running playback, then plays the find's bytes with the back-end for its
  // extension. An SPC find must hold kSpcImageSize bytes (shorter throws StreamReadError,
  // as the exact read of the scan buffer does). False when nothing plays.
  bool PlayFind(std::string_view extension, std::span<const std::uint8_t> bytes,
                void* window = nullptr);
  bool PlayWith(Backend backend, std::span<const std::uint8_t> bytes, void* window = nullptr);
  void StopAll();

  AudioLibrary& Audio() { return audio_; }
  SpcPlayer& Spc() { return spc_; }
  MidiPlayer& Midi() { return midi_; }
  V2Player& V2() { return v2_; }
  AudioChannel PreviewChannel() const { return preview_; }

 private:
  bool PlayAudio(std::span<const std::uint8_t> bytes);

  PlaybackSetup setup_;
  AudioLibrary audio_;
  SpcPlayer spc_;
  V2Player v2_;
  MidiPlayer midi_;
  AudioChannel preview_ = 0;
  std::vector<std::uint8_t> copy_;  // the bytes the preview channel plays
};

// PlaySoundResource: the named or numbered sound, through the audio library, only when the
// option "Use Sound Effects" is on. A missing resource plays nothing.
class SoundEffects {
 public:
  explicit SoundEffects(AudioLibrary& audio) : audio_(audio) {}
  void PlaySoundResource(std::string_view name, bool useSoundEffects);
  void PlaySoundResource(int number, bool useSoundEffects);
  AudioChannel Channel() const { return channel_; }

 private:
  AudioLibrary& audio_;
  AudioChannel channel_ = 0;
};

}  // namespace korvane::preview
