// The SPC player: a SNES sound-chip emulator (three operations, over libgme) feeding two
// alternating 12800-byte buffers of 32 kHz 16-bit stereo to a wave output of our own.
#pragma once

#include <atomic>
#include <cstdint>
#include <deque>
#include <mutex>
#include <span>
#include <vector>

struct Music_Emu;

namespace korvane::preview {

inline constexpr std::size_t kSpcImageSize = 66048;  // a whole SPC file
inline constexpr int kSpcRate = 32000;
inline constexpr std::size_t kSpcBufferBytes = 12800;  // 100 ms
inline constexpr std::uint32_t kSpcBufferFrames = kSpcBufferBytes / 4;
inline constexpr std::uint32_t kSpcEmulatorVersion = 0x11000;

// The emulator's three operations.
class SpcEmulator {
 public:
  SpcEmulator() = default;
  ~SpcEmulator();
  SpcEmulator(const SpcEmulator&) = delete;
  SpcEmulator& operator=(const SpcEmulator&) = delete;

  void SNESAPUInfo(std::uint32_t& version, std::uint32_t& minVersion, std::uint32_t& options) const;
  // Sets the emulator from a 66048-byte image; an image it cannot read gives silence.
  void LoadSPCFile(const void* image);
  // Writes `frames` stereo frames of emulated output into buffer (type 1: 16-bit samples).
  void EmuAPU(void* buffer, std::uint32_t frames, int type);

 private:
  Music_Emu* emu_ = nullptr;
};

// The emulator is accepted when it is at least the version we were written for and still
// compatible with it.
bool AcceptSpcEmulator(std::uint32_t version, std::uint32_t minVersion);

class SpcPlayer {
 public:
  // withDevice false: no wave output; the buffers are pulled with Render().
  explicit SpcPlayer(bool withDevice = true) : withDevice_(withDevice) {}
  ~SpcPlayer();
  SpcPlayer(const SpcPlayer&) = delete;
  SpcPlayer& operator=(const SpcPlayer&) = delete;

  // Checks the emulator's version and sets up the two zero-filled buffers; false when the
  // player is unavailable.
  bool Load();
  // Plays kSpcImageSize bytes of image (a shorter image is padded with zeros); false when
  // nothing plays.
  bool Play(std::span<const std::uint8_t> image);
  // Plays the built-in tune "Music".
  bool PlayMusic();
  void Stop();
  void Unload();

  bool Available() const { return available_; }
  bool Playing() const { return playing_; }
  // The wave output's pull: copies queued buffers into out, refilling each one finished.
  void Render(std::uint8_t* out, std::size_t bytes);
  std::size_t BuffersFilled() const { return buffersFilled_; }
  // Test hook: the emulator's version figures as the player sees them.
  void SetVersionForTest(std::uint32_t version, std::uint32_t minVersion) {
    testVersion_ = version;
    testMinVersion_ = minVersion;
  }

 private:
  bool Start();
  void BufferDone(int index);
  static void DeviceCallback(void* self, std::uint8_t* stream, int len);

  bool withDevice_;
  SpcEmulator emulator_;
  std::vector<std::uint8_t> image_ = std::vector<std::uint8_t>(kSpcImageSize);
  std::vector<std::uint8_t> buffers_[2];
  std::deque<int> queue_;
  std::size_t queuePos_ = 0;
  std::mutex mutex_;
  std::atomic<bool> playing_{false};
  std::atomic<std::size_t> buffersFilled_{0};
  bool available_ = false;
  std::uint32_t device_ = 0;
  bool sdlAudio_ = false;
  std::uint32_t testVersion_ = 0, testMinVersion_ = 0;
};

}  // namespace korvane::preview
