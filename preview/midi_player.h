// The MIDI player: loads a standard MIDI file (or its RIFF wrapper), checks it by a silent
// pass, and sends its events from a timing thread of its own to an output back-end.
#pragma once

#include <array>
#include <atomic>
#include <cstdint>
#include <functional>
#include <memory>
#include <span>
#include <string>
#include <thread>
#include <vector>

namespace korvane::preview {

enum class MidiSendResult { Ok, NotReady, Failed };

// An opened MIDI output device. Short messages are packed as status | data1 << 8 |
// data2 << 16; long messages are whole system-exclusive messages, F0h included when present.
class MidiOutput {
 public:
  virtual ~MidiOutput() = default;
  virtual MidiSendResult ShortMessage(std::uint32_t message) = 0;
  virtual MidiSendResult LongMessage(std::span<const std::uint8_t> message) = 0;
  virtual void Reset() = 0;   // every sounding note off
  virtual bool Close() = 0;   // false while the device refuses to close
};

// Opens output device `device` (the player always asks for 0); null when it cannot.
using MidiOutputOpener = std::function<std::unique_ptr<MidiOutput>(int device)>;

// Texts meant for a message box; the host shows them later, the player does not wait.
using MidiNotice = std::function<void(const std::string& text, const std::string& caption)>;

// The player's time base in milliseconds. The steady clock is the real one; tests and the
// offline renderer use clocks whose sleeping advances time.
class MidiClock {
 public:
  virtual ~MidiClock() = default;
  virtual double NowMs() = 0;
  virtual void SleepMs(double ms) = 0;
  // The longest single sleep, so that a stop request is seen soon enough.
  virtual double LongestSleepMs() const { return 1e300; }
};
MidiClock& SteadyMidiClock();

class MidiPlayer {
 public:
  static constexpr int kMaxTracks = 512;
  enum SynthMode { kModeInitial = 1, kModeSysexHigh = 2, kModeRoland42 = 4, kModeYamaha = 8,
                   kModeMt32 = 16 };

  struct Host {
    MidiOutputOpener openOutput;
    MidiNotice notice;                 // may be empty
    std::function<void()> ended;       // the end notice; may be empty
    MidiClock* clock = nullptr;        // null: the steady clock
  };

  explicit MidiPlayer(Host host);
  ~MidiPlayer();
  MidiPlayer(const MidiPlayer&) = delete;
  MidiPlayer& operator=(const MidiPlayer&) = delete;

  // Parses the song and runs the silent pass; true when it reports no error. A file too short
  // for its header or a track body past the end throws StreamReadError.
  bool Load(std::span<const std::uint8_t> bytes);
  // Starts the timing thread on output device 0; false when no song is loaded.
  bool Start();
  // Stops the thread (the end notice is then not given), waits for it, frees the song.
  void Stop();
  // Stop, load, start.
  bool Play(std::span<const std::uint8_t> bytes);
  // Silences, resets and closes an output device the thread could not close.
  void CloseLeftoverOutput();

  bool Playing() const { return playing_; }
  bool Running() const { return thread_.joinable() && playing_; }
  // Waits until the thread has ended by itself or timeoutMs has passed; true when it ended.
  bool WaitForEnd(double timeoutMs);
  int TrackCount() const { return static_cast<int>(tracks_.size()); }
  int SynthModeValue() const { return mode_; }
  std::uint16_t Division() const { return division_; }

 private:
  struct Track {
    std::vector<std::uint8_t> data;
    std::size_t pos = 0;
    std::uint8_t runningStatus = 0;
    bool active = true;
    bool timed = false;  // its next time has been set
    double nextTime = 0;
  };
  struct Channel {
    std::array<std::uint8_t, 128> keys{};
    int sounding = 0;
    int program = -1;
    int pitchBend = -1;
    int bankSelect = 0;
  };

  bool RunSong(bool silent);
  bool HandleEvent(Track& t);
  void SetTempo(std::uint32_t microsPerQuarter);
  void SynthModeFromSysex(std::span<const std::uint8_t> d);
  void Send(std::uint32_t message);
  void SendRetrying(std::uint32_t message);
  void SendLong(std::span<const std::uint8_t> message);
  void Silence();
  void CloseOutput();
  void ResetChannels();
  void Notice(const std::string& text, const std::string& caption);
  void ThreadMain();
  void FreeSong();

  Host host_;
  MidiClock* clock_;
  std::vector<Track> tracks_;
  std::uint16_t division_ = 0;
  double msPerTick_ = 0;
  std::uint32_t lastTempo_ = 0;
  double eventTime_ = 0;  // time of the event being handled
  std::array<Channel, 16> channels_{};
  int mode_ = kModeInitial;
  bool prescan_ = false;
  std::unique_ptr<MidiOutput> output_;
  std::thread thread_;
  std::atomic<bool> stop_{false};
  std::atomic<bool> playing_{false};
  std::atomic<bool> stoppedByUser_{false};
};

// The recording back-end: keeps every message with the clock's time when it was sent.
class RecordingMidiOutput : public MidiOutput {
 public:
  struct Event {
    double timeMs;
    std::vector<std::uint8_t> bytes;  // a short message's bytes (status and data) or a long one
    bool isLong;
  };
  explicit RecordingMidiOutput(MidiClock& clock) : clock_(clock) {}
  MidiSendResult ShortMessage(std::uint32_t message) override;
  MidiSendResult LongMessage(std::span<const std::uint8_t> message) override;
  void Reset() override { ++resets; }
  bool Close() override { ++closes; return true; }

  std::vector<Event> events;
  int resets = 0;
  int closes = 0;
  int notReadyCount = 0;  // the next this many controller sends report "not ready"

 private:
  MidiClock& clock_;
};

// Device 0 of this machine: the first ALSA sequencer output port, else FluidSynth with the
// General MIDI sound font on its own audio driver; null when neither is available.
std::unique_ptr<MidiOutput> OpenSystemMidiOutput(int device);
// Debian's General MIDI sound font (KORVANE_SOUNDFONT overrides it); empty when missing.
std::string DefaultSoundFontPath();

// Offline MIDI: FluidSynth without an audio driver whose clock advances by synthesising. The
// player's sleeps become rendered audio (interleaved 16-bit stereo), so a song renders as fast
// as the machine can and sounds exactly as timed.
class FluidSynthRenderer : public MidiClock {
 public:
  static std::unique_ptr<FluidSynthRenderer> Create(const std::string& soundFont,
                                                    std::uint32_t rate);
  ~FluidSynthRenderer() override;
  MidiOutputOpener Opener();
  double NowMs() override;
  void SleepMs(double ms) override;
  std::size_t Frames() const { return frames_; }
  std::vector<std::int16_t> TakeAudio();

 private:
  FluidSynthRenderer() = default;
  struct Impl;
  std::unique_ptr<Impl> impl_;
  std::vector<std::int16_t> audio_;
  std::atomic<std::size_t> frames_{0};
  std::uint32_t rate_ = 44100;
  double pendingFrames_ = 0;
};

}  // namespace korvane::preview
