/*
 * Wraps libgme as an SPC emulator and drives it through two 100 ms buffers that pass through a
 * queue. Start loads the image into the emulator, fills both buffers and queues them. Render,
 * called from the SDL audio callback or directly when there is no device, copies from the head of
 * the queue and refills each buffer as soon as it is drained, so emulation stays one buffer ahead.
 * mutex_ guards the queue and the emulator between Render and Start or Stop, and clearing playing_
 * stops the refills.
 */
#include "preview/spc_player.h"

#include <SDL.h>
#include <gme/gme.h>

#include <algorithm>
#include <cstring>

#include "preview/resources.h"

namespace korvane::preview {

SpcEmulator::~SpcEmulator() {
  if (emu_) gme_delete(emu_);
}

// Both figures are set to the same fixed version, so AcceptSpcEmulator accepts the real emulator;
// only the test hook can make it fail.
void SpcEmulator::SNESAPUInfo(std::uint32_t& version, std::uint32_t& minVersion,
                              std::uint32_t& options) const {
  version = kSpcEmulatorVersion;
  minVersion = kSpcEmulatorVersion;
  options = 0;
}

void SpcEmulator::LoadSPCFile(const void* image) {
  if (emu_) gme_delete(emu_);
  emu_ = nullptr;
  // gme_open_data returns an error string on failure. emu_ is then left null, so EmuAPU writes
  // silence.
  if (gme_open_data(image, static_cast<long>(kSpcImageSize), &emu_, kSpcRate) != nullptr) {
    emu_ = nullptr;
    return;
  }
  // The player runs until it is stopped: no end after silence, no fade.
  gme_ignore_silence(emu_, 1);
  if (gme_start_track(emu_, 0) != nullptr) {
    gme_delete(emu_);
    emu_ = nullptr;
  }
}

// gme counts single 16-bit samples, and a stereo frame holds two of them. So 3200 frames means
// 6400 samples, and frames * 4 gives the same 12800 bytes when silence is written.
void SpcEmulator::EmuAPU(void* buffer, std::uint32_t frames, int) {
  auto* out = static_cast<short*>(buffer);
  if (!emu_ || gme_play(emu_, static_cast<int>(frames * 2), out) != nullptr)
    std::memset(buffer, 0, frames * 4);
}

// For example, version 0x11000 with minVersion 0x10000 passes; version 0x10FFF fails, and so does
// minVersion 0x11001.
bool AcceptSpcEmulator(std::uint32_t version, std::uint32_t minVersion) {
  return version >= kSpcEmulatorVersion && minVersion <= kSpcEmulatorVersion;
}

SpcPlayer::~SpcPlayer() { Unload(); }

bool SpcPlayer::Load() {
  std::uint32_t version = 0, minVersion = 0, options = 0;
  emulator_.SNESAPUInfo(version, minVersion, options);
  // The test hook overrides the reported figures only when its version is nonzero.
  if (testVersion_) {
    version = testVersion_;
    minVersion = testMinVersion_;
  }
  available_ = AcceptSpcEmulator(version, minVersion);
  if (!available_) return false;
  // The buffers are set up again only while nothing plays, since Render may be reading them
  // otherwise.
  if (!playing_)
    for (auto& b : buffers_) b.assign(kSpcBufferBytes, 0);
  return true;
}

bool SpcPlayer::Play(std::span<const std::uint8_t> image) {
  if (!available_) return false;
  // The image is cleared before the copy, so a short image is padded with zeros and keeps no tail
  // of the previous song. It is stored before Stop because Start reads image_.
  std::fill(image_.begin(), image_.end(), 0);
  std::copy_n(image.begin(), std::min(image.size(), kSpcImageSize), image_.begin());
  if (playing_) Stop();
  return Start();
}

bool SpcPlayer::PlayMusic() {
  auto music = FindResource("MUSIC");
  if (music.empty()) return false;
  return Play(music);
}

bool SpcPlayer::Start() {
  if (playing_) return true;
  if (withDevice_) {
    if (SDL_InitSubSystem(SDL_INIT_AUDIO) != 0) return false;
    SDL_AudioSpec want{};
    want.freq = kSpcRate;
    want.format = AUDIO_S16SYS;
    want.channels = 2;
    want.samples = 2048;
    want.callback = DeviceCallback;
    want.userdata = this;
    device_ = SDL_OpenAudioDevice(nullptr, 0, &want, nullptr, 0);
    if (device_ == 0) {
      SDL_QuitSubSystem(SDL_INIT_AUDIO);
      return false;
    }
    sdlAudio_ = true;
  }
  {
    std::lock_guard lock(mutex_);
    // playing_ must be set before BufferDone, which does nothing while it is false; otherwise
    // neither buffer would be queued and Render would give silence.
    playing_ = true;
    emulator_.LoadSPCFile(image_.data());
    queue_.clear();
    queuePos_ = 0;
    BufferDone(0);
    BufferDone(1);
  }
  // The device is unpaused only after both buffers are queued, so its first callback finds data.
  if (device_) SDL_PauseAudioDevice(device_, 0);
  return true;
}

// A buffer the output has finished: refill it from the emulator and queue it again.
void SpcPlayer::BufferDone(int index) {
  if (!playing_) return;
  emulator_.EmuAPU(buffers_[index].data(), kSpcBufferFrames, 1);
  // buffersFilled_ counts every refill: two at Start, then one for each drained buffer. It is
  // never reset.
  ++buffersFilled_;
  queue_.push_back(index);
}

void SpcPlayer::Render(std::uint8_t* out, std::size_t bytes) {
  std::lock_guard lock(mutex_);
  while (bytes > 0) {
    if (!playing_ || queue_.empty()) {
      std::memset(out, 0, bytes);
      return;
    }
    const int head = queue_.front();
    // A request may cross a buffer boundary. With queuePos_ at 12000 and 2000 bytes asked, 800
    // bytes come from the head, which is then refilled and queued again, and the other 1200 come
    // from the next buffer.
    const std::size_t n = std::min(bytes, kSpcBufferBytes - queuePos_);
    std::memcpy(out, buffers_[head].data() + queuePos_, n);
    out += n;
    bytes -= n;
    queuePos_ += n;
    if (queuePos_ == kSpcBufferBytes) {
      queue_.pop_front();
      queuePos_ = 0;
      BufferDone(head);
    }
  }
}

// Runs on SDL's audio thread; len is in bytes.
void SpcPlayer::DeviceCallback(void* self, std::uint8_t* stream, int len) {
  static_cast<SpcPlayer*>(self)->Render(stream, static_cast<std::size_t>(len));
}

void SpcPlayer::Stop() {
  if (!playing_) return;
  // Cleared first, so a buffer the device reports late is not refilled.
  playing_ = false;
  // The device is closed before mutex_ is taken, because its callback takes mutex_ inside Render.
  if (device_) {
    SDL_CloseAudioDevice(device_);
    device_ = 0;
  }
  if (sdlAudio_) {
    SDL_QuitSubSystem(SDL_INIT_AUDIO);
    sdlAudio_ = false;
  }
  std::lock_guard lock(mutex_);
  queue_.clear();
  queuePos_ = 0;
}

void SpcPlayer::Unload() {
  Stop();
  available_ = false;
  // Swapping with empty vectors gives the buffers' memory back, which clear() would keep; Load
  // must run again before the player can play.
  for (auto& b : buffers_) std::vector<std::uint8_t>().swap(b);
}

}  // namespace korvane::preview
