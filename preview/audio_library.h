// The audio library: the six operations through which the program plays sampled sound and
// tracker modules (initialise, stream from memory, music from memory, play, stop, free).
// Output goes to an SDL audio device; libsndfile decodes sampled sound and libopenmpt renders
// modules. With the no-sound device the mix is pulled with Render() instead, which is how the
// command line writes what would be heard to a file and how the tests listen.
#pragma once

#include <cstdint>
#include <map>
#include <memory>
#include <mutex>

namespace korvane::preview {

using AudioChannel = std::uint32_t;  // 0 = none

inline constexpr int kDefaultAudioDevice = -1;
inline constexpr int kNoSoundDevice = 0;        // mix without an output device
inline constexpr std::uint32_t kSampleLoop = 4;  // stream flag: start again at the end
inline constexpr std::uint32_t kMusicRamp = 0x200;
inline constexpr std::uint32_t kMusicPrescan = 0x20000;

class AudioSource;

class AudioLibrary {
 public:
  AudioLibrary();
  ~AudioLibrary();
  AudioLibrary(const AudioLibrary&) = delete;
  AudioLibrary& operator=(const AudioLibrary&) = delete;

  // device -1 opens the default output, 0 mixes for Render() only. False when no output could
  // be opened (the callers do not test it; creation then fails until a later Init works).
  bool Init(int device, std::uint32_t frequency, std::uint32_t flags, void* window,
            const void* classId);
  // Sampled sound (WAV, AIFF/AIFC, VOC, Ogg Vorbis, FLAC, MP3). With mem the bytes are
  // file[offset, offset + length); without, file is a path. 0 when the bytes are no format
  // read here. The caller keeps the bytes alive and unchanged while the channel plays.
  AudioChannel StreamCreateFile(bool mem, const void* file, std::uint64_t offset,
                                std::uint64_t length, std::uint32_t flags);
  // Tracker modules (XM, IT, S3M, MOD, MTM, 669, UMX, MO3, ...); 0 on failure.
  AudioChannel MusicLoad(bool mem, const void* file, std::uint64_t offset, std::uint32_t length,
                         std::uint32_t flags, std::uint32_t frequency);
  bool ChannelPlay(AudioChannel channel, bool restart);
  bool ChannelStop(AudioChannel channel);
  bool Free();

  // Not among the six operations: the offline mix (interleaved 16-bit stereo at Frequency())
  // and whether a channel still sounds, for rendering and tests.
  std::size_t Render(std::int16_t* out, std::size_t frames);
  bool IsPlaying(AudioChannel channel) const;
  // The holder of a channel no longer needs it: it is freed once it has stopped sounding.
  void ChannelRelease(AudioChannel channel);
  bool AnyPlaying() const;
  std::uint32_t Frequency() const { return frequency_; }
  bool Initialised() const { return initialised_; }

 private:
  static void DeviceCallback(void* self, std::uint8_t* stream, int len);
  void Mix(std::int16_t* out, std::size_t frames);
  AudioChannel Add(std::unique_ptr<AudioSource> source);

  mutable std::mutex mutex_;
  std::map<AudioChannel, std::unique_ptr<AudioSource>> channels_;
  AudioChannel nextChannel_ = 1;
  std::uint32_t frequency_ = 44100;
  std::uint32_t device_ = 0;  // SDL device id, 0 when none
  bool initialised_ = false;
  bool sdlAudio_ = false;
};

}  // namespace korvane::preview
