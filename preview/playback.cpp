/*
 * Sends a find's bytes to one of four players, chosen by file extension, and keeps only one of
 * them sounding at a time. PlayWith always calls StopAll first, which stops the preview channel,
 * the SPC player, the MIDI player (closing any output it left open) and the V2 library in turn.
 * The audio library is tried first as a looping stream and then as a tracker module, and it plays
 * from a private copy of the bytes. The V2 library is bound with dlopen on its first use, and the
 * destructor stops everything before it frees the audio library.
 */
#include "preview/playback.h"

#include <dlfcn.h>

#include <algorithm>

#include "engine/errors.h"
#include "preview/resources.h"

namespace korvane::preview {

// Matching is exact and case-sensitive, so the caller must pass the extension in lower case with
// its dot; ".MID" gives None.
Backend BackendForExtension(std::string_view extension) {
  if (extension == ".spc") return Backend::Spc;
  if (extension == ".v2m") return Backend::V2;
  if (extension == ".mid" || extension == ".rmi") return Backend::Midi;
  for (std::string_view e : {".xm", ".mo3", ".wav", ".mod", ".s3m", ".mtm", ".umx", ".ogg", ".it"})
    if (extension == e) return Backend::AudioLibrary;
  return Backend::None;
}

V2Player::~V2Player() {
  // The library stays loaded until the program ends; V2MClose is never called.
  if (library_) dlclose(library_);
}

// A successful bind is kept in library_, so later calls return at once. V2MClose is looked up but
// not required, so a library without it still binds.
bool V2Player::Bind() {
  if (library_) return true;
  void* lib = dlopen(path_.c_str(), RTLD_NOW | RTLD_LOCAL);
  if (!lib) return false;
  init_ = reinterpret_cast<void (*)(const void*, void*)>(dlsym(lib, "V2MInit"));
  play_ = reinterpret_cast<void (*)()>(dlsym(lib, "V2MPlay"));
  stop_ = reinterpret_cast<void (*)()>(dlsym(lib, "V2MStop"));
  close_ = reinterpret_cast<void (*)()>(dlsym(lib, "V2MClose"));
  if (!init_ || !play_ || !stop_) {
    dlclose(lib);
    return false;
  }
  library_ = lib;
  return true;
}

// The module is copied into tune_ before V2MInit because the library reads the tune while it
// plays, so the caller's span may go away. PlayWith stops the library before this copy is
// replaced.
bool V2Player::Play(std::span<const std::uint8_t> module, void* window) {
  if (!Bind()) return false;
  tune_.assign(module.begin(), module.end());
  init_(tune_.data(), window);
  play_();
  return true;
}

// Before a successful bind the stop pointer is null, so the call is guarded by library_.
void V2Player::Stop() {
  if (library_) stop_();
}

Playback::Playback(PlaybackSetup setup)
    : setup_(std::move(setup)),
      spc_(setup_.spcDevice),
      v2_(setup_.v2Library),
      midi_(setup_.midi) {}

// Everything is stopped before the audio library is freed, because the preview channel belongs to
// that library.
Playback::~Playback() {
  StopAll();
  midi_.CloseLeftoverOutput();
  if (preview_) audio_.ChannelStop(preview_);
  audio_.Free();
}

// The SPC player's load result is ignored here; PlayWith loads it again before each SPC find.
void Playback::Startup() {
  audio_.Init(setup_.audioDevice, 44100, 0, nullptr, nullptr);
  spc_.Load();
}

bool Playback::PlayAudio(std::span<const std::uint8_t> bytes) {
  // StopAll has already stopped this channel, so it is only released here. preview_ is cleared so
  // that a failed load leaves no stale handle.
  if (preview_) audio_.ChannelRelease(preview_);
  preview_ = 0;
  // copy_ must outlive this call because the channel plays these bytes from memory.
  copy_.assign(bytes.begin(), bytes.end());
  AudioChannel channel = audio_.StreamCreateFile(true, copy_.data(), 0, copy_.size(), kSampleLoop);
  // A stream refusal, as for .xm, .mod or .s3m, falls back to loading the bytes as a tracker
  // module, which plays once through and does not loop.
  if (channel == 0)
    channel = audio_.MusicLoad(true, copy_.data(), 0, static_cast<std::uint32_t>(copy_.size()),
                               kMusicPrescan | kMusicRamp, 0);
  if (channel == 0) return false;
  audio_.ChannelPlay(channel, true);
  preview_ = channel;
  return true;
}

bool Playback::PlayWith(Backend backend, std::span<const std::uint8_t> bytes, void* window) {
  StopAll();
  switch (backend) {
    case Backend::AudioLibrary:
      return PlayAudio(bytes);
    case Backend::Spc:
      // Only the first kSpcImageSize bytes are played. Longer input is trimmed; shorter input
      // throws before the player is touched.
      if (bytes.size() < kSpcImageSize) throw StreamReadError();
      // Load runs again here, so an emulator rejected at start-up is checked once more and its
      // buffers are set up if they were freed.
      if (!spc_.Load()) return false;
      return spc_.Play(bytes.first(kSpcImageSize));
    case Backend::V2:
      return v2_.Play(bytes, window);
    case Backend::Midi:
      return midi_.Play(bytes);
    case Backend::None:
      break;
  }
  return false;
}

bool Playback::PlayFind(std::string_view extension, std::span<const std::uint8_t> bytes,
                        void* window) {
  return PlayWith(BackendForExtension(extension), bytes, window);
}

void Playback::StopAll() {
  if (preview_) audio_.ChannelStop(preview_);
  spc_.Stop();
  midi_.Stop();
  midi_.CloseLeftoverOutput();
  v2_.Stop();
}

// The previous effect's channel is released only after the new one is created, so a missing or
// unreadable sound leaves the last effect as it was.
void SoundEffects::PlaySoundResource(std::string_view name, bool useSoundEffects) {
  if (!useSoundEffects) return;
  auto bytes = FindResource(name);
  if (bytes.empty()) return;
  const AudioChannel channel =
      audio_.StreamCreateFile(true, bytes.data(), 0, bytes.size(), 0);
  if (channel == 0) return;
  if (channel_) audio_.ChannelRelease(channel_);
  channel_ = channel;
  audio_.ChannelPlay(channel, false);
}

// Numbered sounds are looked up by their decimal text, so 12 finds "12".
void SoundEffects::PlaySoundResource(int number, bool useSoundEffects) {
  PlaySoundResource(std::to_string(number), useSoundEffects);
}

}  // namespace korvane::preview
