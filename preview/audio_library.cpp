/*
 * Plays sampled sounds, decoded whole through libsndfile from memory, and tracker modules rendered
 * by libopenmpt. Mix adds every playing channel into a 16-bit stereo buffer and is called from the
 * SDL audio device callback or on request through Render. Channels live in a map under a mutex,
 * addressed by nonzero handles from Add; ChannelPlay, ChannelStop and ChannelRelease set flags
 * that Mix reads on the audio thread. Init must succeed before anything can be loaded. Free closes
 * the device before clearing the channels, so no callback runs during the clear.
 */
#include "preview/audio_library.h"

#include <SDL.h>
#include <libopenmpt/libopenmpt.h>
#include <sndfile.h>

#include <algorithm>
#include <cmath>
#include <cstring>
#include <fstream>
#include <iterator>
#include <vector>

namespace korvane::preview {

// Base of every channel. The library reads and writes playing and released only while holding its
// mutex.
class AudioSource {
 public:
  virtual ~AudioSource() = default;
  virtual void Rewind() = 0;
  // Adds up to frames stereo frames into out; false once the source has ended.
  virtual bool MixInto(float* out, std::size_t frames, std::uint32_t rate) = 0;
  bool playing = false;
  bool released = false;
};

namespace {

// libsndfile reads from memory through these.
struct MemoryFile {
  const std::uint8_t* data;
  sf_count_t size;
  sf_count_t pos;
};
// These five callbacks all work on one MemoryFile. Writing is refused with 0, as the data is
// opened only for reading.
sf_count_t MemLength(void* user) { return static_cast<MemoryFile*>(user)->size; }
sf_count_t MemSeek(sf_count_t offset, int whence, void* user) {
  auto* f = static_cast<MemoryFile*>(user);
  // Any whence other than SEEK_SET or SEEK_CUR is treated as relative to the end.
  sf_count_t base = whence == SEEK_SET ? 0 : whence == SEEK_CUR ? f->pos : f->size;
  sf_count_t to = base + offset;
  // Seeking past either end fails with -1 and leaves the position unchanged; seeking exactly to
  // the end is allowed.
  if (to < 0 || to > f->size) return -1;
  return f->pos = to;
}
sf_count_t MemRead(void* ptr, sf_count_t count, void* user) {
  auto* f = static_cast<MemoryFile*>(user);
  // Reads at most what remains. A negative count, or a position at the end, reads 0 bytes.
  sf_count_t n = std::clamp<sf_count_t>(f->size - f->pos, 0, std::max<sf_count_t>(count, 0));
  std::memcpy(ptr, f->data + f->pos, static_cast<std::size_t>(n));
  f->pos += n;
  return n;
}
sf_count_t MemWrite(const void*, sf_count_t, void*) { return 0; }
sf_count_t MemTell(void* user) { return static_cast<MemoryFile*>(user)->pos; }

// Sampled sound, decoded at creation and resampled linearly to the mix rate while playing.
class SampleSource : public AudioSource {
 public:
  SampleSource(std::vector<float> samples, int channels, int rate, bool loop)
      : samples_(std::move(samples)), channels_(channels), rate_(rate), loop_(loop) {}

  void Rewind() override { pos_ = 0; }

  bool MixInto(float* out, std::size_t frames, std::uint32_t rate) override {
    // Number of frames in the buffer. With 0 frames the source ends at once.
    const std::size_t total = samples_.size() / channels_;
    if (total == 0) return false;
    // Source frames advanced per output frame. E.g. a 22050 Hz sample mixed at 44100 Hz advances
    // 0.5, so each source frame spans two output frames.
    const double step = static_cast<double>(rate_) / rate;
    for (std::size_t i = 0; i < frames; ++i) {
      // At the end a looping sample wraps by the fractional excess, keeping its phase. A
      // non-looping one stops partway and leaves the rest of the buffer untouched.
      if (pos_ >= static_cast<double>(total)) {
        if (!loop_) return false;
        pos_ = std::fmod(pos_, static_cast<double>(total));
      }
      const std::size_t a = static_cast<std::size_t>(pos_);
      // Interpolates towards the next frame. At the last frame it blends with the first frame when
      // looping, otherwise with itself.
      const std::size_t b = a + 1 < total ? a + 1 : (loop_ ? 0 : a);
      const float t = static_cast<float>(pos_ - a);
      for (int c = 0; c < 2; ++c) {
        // A mono source feeds both output channels; of more than two channels, only the first two
        // are used.
        const int from = std::min(c, channels_ - 1);
        const float va = samples_[a * channels_ + from];
        const float vb = samples_[b * channels_ + from];
        // Adds instead of assigning, so all sources sum into the same buffer.
        out[2 * i + c] += va + (vb - va) * t;
      }
      pos_ += step;
    }
    return true;
  }

 private:
  std::vector<float> samples_;
  int channels_;
  int rate_;
  bool loop_;
  double pos_ = 0;
};

class ModuleSource : public AudioSource {
 public:
  explicit ModuleSource(openmpt_module* module) : module_(module) {}
  ~ModuleSource() override { openmpt_module_destroy(module_); }
  void Rewind() override { openmpt_module_set_position_seconds(module_, 0.0); }
  bool MixInto(float* out, std::size_t frames, std::uint32_t rate) override {
    // Renders into a private buffer and then adds it, because the module read writes into its
    // buffer instead of summing.
    buffer_.resize(frames * 2);
    const std::size_t got =
        openmpt_module_read_interleaved_float_stereo(module_, rate, frames, buffer_.data());
    for (std::size_t i = 0; i < got * 2; ++i) out[i] += buffer_[i];
    // A short read means the module has ended; repeat count 0 plays it once.
    return got == frames;
  }

 private:
  openmpt_module* module_;
  std::vector<float> buffer_;
};

// Decodes the whole sound into memory up front, 4096 frames at a time, so data needs to stay valid
// only during this call.
std::unique_ptr<AudioSource> DecodeSampled(const std::uint8_t* data, std::uint64_t size, bool loop) {
  MemoryFile file{data, static_cast<sf_count_t>(size), 0};
  SF_VIRTUAL_IO io{MemLength, MemSeek, MemRead, MemWrite, MemTell};
  SF_INFO info{};
  SNDFILE* sf = sf_open_virtual(&io, SFM_READ, &info, &file);
  if (!sf) return nullptr;
  std::unique_ptr<AudioSource> result;
  // A stream with no channels or no rate gives no source, and Add then returns handle 0.
  if (info.channels > 0 && info.samplerate > 0) {
    std::vector<float> samples;
    std::vector<float> chunk(4096 * static_cast<std::size_t>(info.channels));
    for (;;) {
      sf_count_t got = sf_readf_float(sf, chunk.data(), 4096);
      if (got <= 0) break;
      samples.insert(samples.end(), chunk.begin(), chunk.begin() + got * info.channels);
    }
    result = std::make_unique<SampleSource>(std::move(samples), info.channels, info.samplerate,
                                            loop);
  }
  sf_close(sf);
  return result;
}

// Without mem the "file" is a path: its bytes are read and kept by the channel's caller side.
bool ReadPath(const void* file, std::vector<std::uint8_t>& bytes) {
  std::ifstream in(static_cast<const char*>(file), std::ios::binary);
  if (!in) return false;
  bytes.assign(std::istreambuf_iterator<char>(in), {});
  return true;
}

}  // namespace

AudioLibrary::AudioLibrary() = default;
AudioLibrary::~AudioLibrary() { Free(); }

// Frequency 0 falls back to 44100 Hz. With kNoSoundDevice no device is opened, so sounds are mixed
// only through Render.
bool AudioLibrary::Init(int device, std::uint32_t frequency, std::uint32_t, void*, const void*) {
  // Calling Init again first closes any earlier device and drops all channels.
  Free();
  frequency_ = frequency ? frequency : 44100;
  if (device == kNoSoundDevice) {
    initialised_ = true;
    return true;
  }
  if (SDL_InitSubSystem(SDL_INIT_AUDIO) != 0) return false;
  sdlAudio_ = true;
  SDL_AudioSpec want{};
  want.freq = static_cast<int>(frequency_);
  // Signed 16-bit stereo matches Mix, whose frame count is the byte length / 4.
  want.format = AUDIO_S16SYS;
  want.channels = 2;
  want.samples = 1024;
  want.callback = DeviceCallback;
  want.userdata = this;
  SDL_AudioSpec have{};
  device_ = SDL_OpenAudioDevice(nullptr, 0, &want, &have, 0);
  if (device_ == 0) {
    SDL_QuitSubSystem(SDL_INIT_AUDIO);
    sdlAudio_ = false;
    return false;
  }
  initialised_ = true;
  // Unpausing starts the callbacks, which may call Mix at once, so every field Mix uses is set
  // before this.
  SDL_PauseAudioDevice(device_, 0);
  return true;
}

bool AudioLibrary::Free() {
  if (device_) {
    SDL_CloseAudioDevice(device_);  // waits for a running callback
    device_ = 0;
  }
  if (sdlAudio_) {
    SDL_QuitSubSystem(SDL_INIT_AUDIO);
    sdlAudio_ = false;
  }
  // The device is closed before the mutex is taken. The callback also locks it, so waiting for the
  // callback while holding the lock could deadlock.
  std::lock_guard lock(mutex_);
  channels_.clear();
  const bool was = initialised_;
  initialised_ = false;
  return was;
}

AudioChannel AudioLibrary::Add(std::unique_ptr<AudioSource> source) {
  if (!source) return 0;
  std::lock_guard lock(mutex_);
  // Handles count up from nextChannel_ and skip 0 when the counter wraps, since 0 means failure to
  // callers.
  AudioChannel handle = nextChannel_++;
  if (nextChannel_ == 0) nextChannel_ = 1;
  channels_[handle] = std::move(source);
  return handle;
}

AudioChannel AudioLibrary::StreamCreateFile(bool mem, const void* file, std::uint64_t offset,
                                            std::uint64_t length, std::uint32_t flags) {
  // Returns 0 before Init or without a file.
  if (!initialised_ || !file) return 0;
  std::vector<std::uint8_t> owned;
  const std::uint8_t* data = nullptr;
  if (mem) {
    // With mem, the caller's bytes are used in place and length is taken as given.
    data = static_cast<const std::uint8_t*>(file) + offset;
  } else {
    if (!ReadPath(file, owned) || offset > owned.size()) return 0;
    data = owned.data() + offset;
    // A length of 0, or one reaching past the end, reads to the end of the file. E.g. a 1000-byte
    // file with offset 200 and length 0 gives 800 bytes.
    length = length ? std::min<std::uint64_t>(length, owned.size() - offset)
                    : owned.size() - offset;
  }
  // owned only needs to live until DecodeSampled returns, since decoding copies the samples out.
  return Add(DecodeSampled(data, length, (flags & kSampleLoop) != 0));
}

AudioChannel AudioLibrary::MusicLoad(bool mem, const void* file, std::uint64_t offset,
                                     std::uint32_t length, std::uint32_t flags,
                                     std::uint32_t) {
  if (!initialised_ || !file) return 0;
  std::vector<std::uint8_t> owned;
  const std::uint8_t* data = nullptr;
  std::uint64_t size = length;
  if (mem) {
    data = static_cast<const std::uint8_t*>(file) + offset;
  } else {
    if (!ReadPath(file, owned) || offset > owned.size()) return 0;
    data = owned.data() + offset;
    size = length ? std::min<std::uint64_t>(length, owned.size() - offset) : owned.size() - offset;
  }
  int error = 0;
  const char* message = nullptr;
  openmpt_module* module = openmpt_module_create_from_memory2(
      data, size, openmpt_log_func_silent, nullptr, openmpt_error_func_ignore, nullptr, &error,
      &message, nullptr);
  // The log and error functions are silent, but any message the creation still returns must be
  // freed.
  if (message) openmpt_free_string(message);
  if (!module) return 0;
  // Ramping smooths volume steps; without the flag the module plays with hard edges.
  openmpt_module_set_render_param(module, OPENMPT_MODULE_RENDER_VOLUMERAMPING_STRENGTH,
                                  (flags & kMusicRamp) ? -1 : 0);
  // Repeat count 0 plays the module once, so its MixInto reports the end.
  openmpt_module_set_repeat_count(module, 0);
  return Add(std::make_unique<ModuleSource>(module));
}

bool AudioLibrary::ChannelPlay(AudioChannel channel, bool restart) {
  std::lock_guard lock(mutex_);
  auto it = channels_.find(channel);
  if (it == channels_.end()) return false;
  // With restart the source is rewound; without it, a stopped channel resumes where it stopped.
  if (restart) it->second->Rewind();
  it->second->playing = true;
  return true;
}

bool AudioLibrary::ChannelStop(AudioChannel channel) {
  std::lock_guard lock(mutex_);
  auto it = channels_.find(channel);
  if (it == channels_.end()) return false;
  it->second->playing = false;
  return true;
}

void AudioLibrary::ChannelRelease(AudioChannel channel) {
  std::lock_guard lock(mutex_);
  auto it = channels_.find(channel);
  if (it == channels_.end()) return;
  // A playing channel is only marked here. Mix erases it once it stops, so a released sound still
  // plays to its end.
  if (it->second->playing) it->second->released = true;
  else channels_.erase(it);
}

bool AudioLibrary::IsPlaying(AudioChannel channel) const {
  std::lock_guard lock(mutex_);
  auto it = channels_.find(channel);
  return it != channels_.end() && it->second->playing;
}

bool AudioLibrary::AnyPlaying() const {
  std::lock_guard lock(mutex_);
  for (const auto& [handle, source] : channels_)
    if (source->playing) return true;
  return false;
}

void AudioLibrary::Mix(std::int16_t* out, std::size_t frames) {
  // Sources add into a buffer zeroed here, so silence results when nothing plays.
  std::vector<float> sum(frames * 2, 0.0f);
  {
    std::lock_guard lock(mutex_);
    for (auto it = channels_.begin(); it != channels_.end();) {
      AudioSource& source = *it->second;
      // A source that ends stops playing; if it was also released, it is erased in the same pass.
      if (source.playing && !source.MixInto(sum.data(), frames, frequency_))
        source.playing = false;
      it = source.released && !source.playing ? channels_.erase(it) : std::next(it);
    }
  }
  for (std::size_t i = 0; i < sum.size(); ++i)
    out[i] = static_cast<std::int16_t>(std::lround(std::clamp(sum[i], -1.0f, 1.0f) * 32767.0f));
}

// Mixes on request, e.g. with no device opened; it always fills all the frames asked for.
std::size_t AudioLibrary::Render(std::int16_t* out, std::size_t frames) {
  Mix(out, frames);
  return frames;
}

void AudioLibrary::DeviceCallback(void* self, std::uint8_t* stream, int len) {
  // Each stereo frame of two 16-bit samples takes 4 bytes.
  static_cast<AudioLibrary*>(self)->Mix(reinterpret_cast<std::int16_t*>(stream),
                                        static_cast<std::size_t>(len) / 4);
}

}  // namespace korvane::preview
