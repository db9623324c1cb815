/*
 * Plays Standard MIDI Files, bare or in a RIFF wrapper, through a MidiOutput on a worker thread.
 * Load splits the file into tracks and runs the timing loop once silently in simulated time, which
 * checks the event data and picks a synth mode from text and sysex events; Start then opens the
 * output on a new thread and runs the same loop against the MidiClock, sending events. The track
 * positions, key tables, tempo state and the stop_ and playing_ flags are shared between the
 * controlling thread and the worker, which Stop joins. The clock and output opener come from the
 * Host, so a renderer or recording output can stand in for the steady clock and the system device.
 */
#include "preview/midi_player.h"

#include <algorithm>
#include <chrono>
#include <cmath>
#include <limits>
#include <string_view>

#include "engine/errors.h"

namespace korvane::preview {

namespace {

// A track read past its data, or a variable-length number longer than four bytes: the song
// ends with a notice rather than reading outside the track.
struct TrackReadError {
  const char* text;
};

// Bounds-checked read that advances pos; the throw is caught per track in RunSong.
std::uint8_t ReadByte(std::vector<std::uint8_t>& data, std::size_t& pos) {
  if (pos >= data.size()) throw TrackReadError{"Track data ends early"};
  return data[pos++];
}

// Seven bits per byte with the high bit meaning more follow: 0x81 0x48 gives 1 << 7 | 0x48 = 200.
// At most four bytes, so the largest value is 0x0FFFFFFF; a fifth byte throws.
std::uint32_t ReadVarLen(std::vector<std::uint8_t>& data, std::size_t& pos) {
  std::uint32_t value = 0;
  for (int i = 0; i < 4; ++i) {
    const std::uint8_t b = ReadByte(data, pos);
    value = (value << 7) | (b & 0x7F);
    if (!(b & 0x80)) return value;
  }
  throw TrackReadError{"Variable-length number too long"};
}

// Reads the file itself: exact reads, as the loader's header reads are.
class ByteReader {
 public:
  explicit ByteReader(std::span<const std::uint8_t> b) : b_(b) {}
  // A short read throws StreamReadError, so a truncated header leaves Load by exception rather
  // than by returning false.
  std::span<const std::uint8_t> Take(std::size_t n) {
    if (n > remaining()) throw StreamReadError();
    auto s = b_.subspan(pos_, n);
    pos_ += n;
    return s;
  }
  std::uint32_t BE32() {
    auto s = Take(4);
    // Big-endian: 00 00 01 E0 gives 480.
    return std::uint32_t{s[0]} << 24 | std::uint32_t{s[1]} << 16 | std::uint32_t{s[2]} << 8 | s[3];
  }
  std::uint16_t BE16() {
    auto s = Take(2);
    return static_cast<std::uint16_t>(s[0] << 8 | s[1]);
  }
  // Consumes four bytes whether or not they match.
  bool Tag(const char* tag) {
    auto s = Take(4);
    return std::equal(s.begin(), s.end(), tag);
  }
  std::size_t remaining() const { return b_.size() - pos_; }

 private:
  std::span<const std::uint8_t> b_;
  std::size_t pos_ = 0;
};

class SteadyClock : public MidiClock {
 public:
  double NowMs() override {
    using namespace std::chrono;
    return duration<double, std::milli>(steady_clock::now().time_since_epoch()).count();
  }
  void SleepMs(double ms) override {
    if (ms > 0) std::this_thread::sleep_for(std::chrono::duration<double, std::milli>(ms));
  }
  // Caps each sleep at 20 ms so the loop sees stop_ within about that long.
  double LongestSleepMs() const override { return 20; }
};

constexpr std::uint32_t kShortResetAllSound = 120;  // controller "all sound off"

}  // namespace

// One instance shared by every player that was given no clock.
MidiClock& SteadyMidiClock() {
  static SteadyClock clock;
  return clock;
}

MidiPlayer::MidiPlayer(Host host)
    : host_(std::move(host)), clock_(host_.clock ? host_.clock : &SteadyMidiClock()) {}

MidiPlayer::~MidiPlayer() {
  // Stop joins the worker and drops the song; the output is closed only after that.
  Stop();
  CloseLeftoverOutput();
}

void MidiPlayer::Notice(const std::string& text, const std::string& caption) {
  if (host_.notice) host_.notice(text, caption);
}

void MidiPlayer::FreeSong() { tracks_.clear(); }

// False for an unknown header, a zero division or a failing prescan; a truncated header or a track
// longer than the remaining bytes throws StreamReadError. Tracks are read until the bytes run out,
// a chunk is not tagged MTrk, or kMaxTracks is reached.
bool MidiPlayer::Load(std::span<const std::uint8_t> bytes) {
  if (thread_.joinable()) Stop();
  FreeSong();
  ByteReader in(bytes);
  auto tag = in.Take(4);
  if (std::equal(tag.begin(), tag.end(), "RIFF")) {
    // RIFF size, "RMID", "data" and the data size go unchecked; the header must follow.
    in.Take(16);
    if (!in.Tag("MThd")) return false;
  } else if (!std::equal(tag.begin(), tag.end(), "MThd")) {
    return false;
  }
  in.BE32();  // header length: the header is read as six bytes whatever it says
  const std::uint16_t format = in.BE16();
  if (format >= 0xFFFD) return false;
  in.BE16();  // the track count is the number of tracks actually read
  division_ = in.BE16();
  while (in.remaining() >= 4 && tracks_.size() < kMaxTracks) {
    if (!in.Tag("MTrk")) break;
    const std::uint32_t length = in.BE32();
    if (length > in.remaining()) throw StreamReadError();
    auto body = in.Take(length);
    Track t;
    t.data.assign(body.begin(), body.end());
    tracks_.push_back(std::move(t));
  }
  if (division_ == 0) {
    // Ticks of zero length would make every time infinite.
    Notice("Broken File (division = 0)", "MIDI Read Error");
    FreeSong();
    return false;
  }
  // The mode starts over so the prescan's text and sysex checks decide it afresh.
  mode_ = kModeInitial;
  const bool ok = RunSong(true);
  if (!ok) FreeSong();
  return ok;
}

void MidiPlayer::ResetChannels() {
  for (Channel& c : channels_) {
    c.keys.fill(0);
    c.sounding = 0;
    // -1 marks program and pitch bend as not yet set.
    c.program = -1;
    c.pitchBend = -1;
  }
}

void MidiPlayer::SetTempo(std::uint32_t tempo) {
  const double old = msPerTick_;
  msPerTick_ = static_cast<double>(static_cast<float>(tempo) / 1000.0f /
                                   static_cast<float>(division_));
  if (tempo == lastTempo_) return;
  lastTempo_ = tempo;
  for (Track& t : tracks_) {
    if (!t.active || !t.timed) continue;
    // A tempo of zero leaves no wait to rescale from.
    double remaining = old > 0 ? (t.nextTime - eventTime_) / old * msPerTick_ : 0.0;
    if (!std::isfinite(remaining)) remaining = 0.0;
    t.nextTime = eventTime_ + remaining;
  }
}

// Runs only during the prescan; each matching sysex overwrites the mode, so the last one wins.
void MidiPlayer::SynthModeFromSysex(std::span<const std::uint8_t> d) {
  if (d.empty()) return;
  if (d[0] == 0x41 && d.size() >= 3) {
    if (d[2] == 0x16) mode_ = kModeMt32;
    else if (d[2] == 0x42) mode_ = kModeRoland42;
  } else if (d[0] == 0x43 && d.size() > 2 && d[2] == 0x4C) {
    mode_ = kModeYamaha;
  } else if (d[0] > 0x7D) {
    mode_ = kModeSysexHigh;
  }
}

void MidiPlayer::Send(std::uint32_t message) {
  if (output_) output_->ShortMessage(message);
}

// Retries only on NotReady, at most three tries with 10 ms between; under a rendering clock those
// waits render audio.
void MidiPlayer::SendRetrying(std::uint32_t message) {
  if (!output_) return;
  for (int tries = 0; tries < 3; ++tries) {
    if (output_->ShortMessage(message) != MidiSendResult::NotReady) return;
    if (tries < 2) clock_->SleepMs(10);
  }
}

void MidiPlayer::SendLong(std::span<const std::uint8_t> message) {
  if (!output_) return;
  for (int tries = 0; tries < 3; ++tries) {
    if (output_->LongMessage(message) != MidiSendResult::NotReady) return;
    if (tries < 2) clock_->SleepMs(10);
  }
}

// Handles the one event at t.pos, its delta already read. Returns false after a notice for broken
// data; TrackReadError passes up to RunSong. In the prescan nothing is sent, but tempo, pitch bend
// and program are still recorded.
bool MidiPlayer::HandleEvent(Track& t) {
  auto& d = t.data;
  std::uint8_t status = ReadByte(d, t.pos);
  // A data byte where a status belongs reuses the previous status; pos steps back so the byte is
  // read again as data.
  if (status < 0x80) {
    --t.pos;
    status = t.runningStatus;
    if (status < 0x80) {
      Notice("Broken File (cmd < 128)", "MIDI Read Error");
      return false;
    }
  }
  // Every status but 0xFF, sysex included, becomes the running status.
  if (status != 0xFF) t.runningStatus = status;

  if (status == 0xFF) {
    const std::uint8_t type = ReadByte(d, t.pos);
    const std::uint32_t length = ReadVarLen(d, t.pos);
    if (length > d.size() - t.pos) {
      Notice("Meta-event length error", "MIDI Read Error");
      return false;
    }
    // During the prescan, while the mode is still initial, any text event containing "MT-32"
    // selects kModeMt32.
    if (type >= 1 && type <= 7) {
      if (prescan_ && mode_ == kModeInitial) {
        std::string_view text(reinterpret_cast<const char*>(d.data() + t.pos), length);
        if (text.find("MT-32") != std::string_view::npos) mode_ = kModeMt32;
      }
      t.pos += length;
    } else if (type == 0x2F) {
      t.active = false;
      t.pos += length;
    } else if (type == 0x51 && length >= 3) {
      const std::uint32_t tempo = std::uint32_t{d[t.pos]} << 16 | std::uint32_t{d[t.pos + 1]} << 8 |
                                  d[t.pos + 2];
      t.pos += length;
      SetTempo(tempo);
    } else {
      t.pos += length;
    }
    return true;
  }

  const int n = status & 0x0F;
  Channel& ch = channels_[n];
  switch (status & 0xF0) {
    case 0x80:
    case 0x90: {
      const std::uint8_t key = ReadByte(d, t.pos);
      const std::uint8_t velocity = ReadByte(d, t.pos);
      if (prescan_) return true;
      if (velocity > 128)
        Notice("velocity range error: " + std::to_string(velocity), "Error-warning");
      const bool on = (status & 0xF0) == 0x90;
      // A key above 127 comes only from a broken file; it is sent but has no table entry.
      if (key < 128) {
        // The table holds each key's velocity or 0 and sounding counts non-zero entries, so a
        // note-on with velocity 0 counts as off.
        const std::uint8_t entry = on ? velocity : 0;
        if (ch.keys[key] == 0 && entry != 0) ++ch.sounding;
        if (ch.keys[key] != 0 && entry == 0) --ch.sounding;
        ch.keys[key] = entry;
      }
      std::uint8_t out = status;
      // Note-ons on a channel whose last bank select was 0x7F go to channel index 9; note-offs
      // keep their own channel.
      if (on && mode_ == kModeYamaha && ch.bankSelect == 0x7F) out = 0x90 | 9;
      Send(out | std::uint32_t{key} << 8 | std::uint32_t{velocity} << 16);
      return true;
    }
    case 0xA0:
    case 0xE0: {
      const std::uint8_t a = ReadByte(d, t.pos);
      const std::uint8_t b = ReadByte(d, t.pos);
      if ((status & 0xF0) == 0xE0) ch.pitchBend = a | b << 7;
      if (!prescan_) Send(status | std::uint32_t{a} << 8 | std::uint32_t{b} << 16);
      return true;
    }
    case 0xD0: {
      const std::uint8_t a = ReadByte(d, t.pos);
      if (!prescan_) Send(status | std::uint32_t{a} << 8);
      return true;
    }
    case 0xB0: {
      const std::uint8_t controller = ReadByte(d, t.pos);
      const std::uint8_t value = ReadByte(d, t.pos);
      if (!prescan_) {
        // Bank select is recorded only outside the prescan.
        if (controller == 0) ch.bankSelect = value;
        SendRetrying(status | std::uint32_t{controller} << 8 | std::uint32_t{value} << 16);
      }
      return true;
    }
    case 0xC0: {
      const std::uint8_t program = ReadByte(d, t.pos);
      if (program > 127)
        Notice("set_channel_program range error: " + std::to_string(program), "Error-warning");
      ch.program = program;
      if (!prescan_) Send(status | std::uint32_t{program} << 8);
      return true;
    }
    default:
      break;
  }

  switch (status) {
    // The file stores the body without its leading F0, so one is prepended for 0xF0 events; 0xF7
    // events are sent as stored.
    case 0xF0:
    case 0xF7: {
      const std::uint32_t length = ReadVarLen(d, t.pos);
      if (length > d.size() - t.pos) {
        Notice("Sysex len error", "DMIDI Read Error");
        return false;
      }
      std::span<const std::uint8_t> data(d.data() + t.pos, length);
      if (prescan_) SynthModeFromSysex(data);
      t.pos += length;
      if (!prescan_) {
        std::vector<std::uint8_t> message;
        if (status == 0xF0) message.push_back(0xF0);
        message.insert(message.end(), data.begin(), data.end());
        SendLong(message);
      }
      return true;
    }
    // System common data bytes are skipped and nothing is sent.
    case 0xF1:
    case 0xF3:
      ReadByte(d, t.pos);
      return true;
    case 0xF2:
      ReadByte(d, t.pos);
      ReadByte(d, t.pos);
      return true;
    default:
      return true;
  }
}

// The timing loop. The silent pass runs it in simulated time: instead of waiting, time jumps
// to the earliest pending event.
bool MidiPlayer::RunSong(bool silent) {
  // The default of 500 ms per quarter holds until a tempo event arrives. Returns false when any
  // event or track read failed.
  prescan_ = silent;
  msPerTick_ = 500.0 / division_;
  // The silent pass leaves the song's last tempo behind; a playback that started from it would
  // skip rescaling the first tempo event when it repeats that value.
  lastTempo_ = 0;
  ResetChannels();
  // Every track is rewound so the prescan and the playback each start from its first byte.
  for (Track& t : tracks_) {
    t.pos = 0;
    t.active = true;
    t.runningStatus = 0;
    t.timed = false;
    t.nextTime = 0;
  }
  double simulated = 0;
  bool failed = false;
  for (;;) {
    if (!silent && stop_) break;
    double now = silent ? simulated : clock_->NowMs();
    // In playback, earliest starts at now + 1000, so the loop waits at most a second at a time
    // even when no event is due.
    double earliest = silent ? std::numeric_limits<double>::infinity() : now + 1000;
    bool any = false;
    for (Track& t : tracks_) {
      if (!t.active) continue;
      any = true;
      try {
        if (t.pos >= t.data.size()) {
          t.active = false;
          continue;
        }
        if (!t.timed) {
          // A track's first delta counts from the time the loop first reaches it.
          t.nextTime = now + ReadVarLen(t.data, t.pos) * msPerTick_;
          t.timed = true;
        }
        // Every event now due is handled; later deltas add to nextTime rather than to now, so
        // lateness does not pile up.
        while (t.nextTime <= now) {
          eventTime_ = t.nextTime;
          if (!HandleEvent(t)) {
            failed = true;
            break;
          }
          if (!t.active) break;
          // A track that ends without its end-of-track event simply ends.
          if (t.pos >= t.data.size()) {
            t.active = false;
            break;
          }
          // Ticks convert at the current rate, so a tempo change applies to the deltas that follow
          // it.
          t.nextTime += ReadVarLen(t.data, t.pos) * msPerTick_;
        }
      } catch (const TrackReadError& e) {
        Notice(e.text, "MIDI Read Error");
        failed = true;
      }
      if (failed) break;
      if (t.active && t.nextTime < earliest) earliest = t.nextTime;
    }
    if (failed) {
      if (silent) break;
      // Playback ends through stop_, skipping the wait below.
      stop_ = true;
    }
    if (silent) {
      if (!any) break;
      // The silent pass jumps straight to the earliest pending time; max keeps simulated time from
      // going back.
      if (std::isfinite(earliest)) simulated = std::max(simulated, earliest);
      continue;
    }
    now = clock_->NowMs();
    while (now < earliest && !stop_) {
      clock_->SleepMs(std::min(earliest - now, clock_->LongestSleepMs()));
      now = clock_->NowMs();
    }
    // With no active track, earliest stayed at now + 1000, so this exit comes after that wait
    // unless stopped.
    if (!any) break;
  }
  prescan_ = false;
  return !failed;
}

void MidiPlayer::Silence() {
  for (std::uint32_t n = 0; n < 16; ++n) {
    // Controller 120 on each of the 16 channels, with the key tables cleared to match.
    Send(0xB0 | n | kShortResetAllSound << 8);
    channels_[n].keys.fill(0);
    channels_[n].sounding = 0;
  }
}

// Silence and Reset come first, then up to ten Close tries 200 ms apart; only a successful Close
// releases the output.
void MidiPlayer::CloseOutput() {
  if (!output_) return;
  Silence();
  output_->Reset();
  for (int tries = 0; tries < 10; ++tries) {
    if (output_->Close()) {
      output_.reset();
      return;
    }
    if (tries < 9) clock_->SleepMs(200);
  }
  Notice("Unable to close MIDI-out device!", "DMIDI Error");
}

// Runs on the worker. Without an output it clears playing_ and returns without calling ended.
// After the song come silence, a 50 ms pause, Reset and close; ended runs after a natural end or a
// failure, never after Stop.
void MidiPlayer::ThreadMain() {
  CloseOutput();
  output_ = host_.openOutput ? host_.openOutput(0) : nullptr;
  if (!output_) {
    Notice("Unable to open MIDI-out device:", "midiOutOpen failed...");
    playing_ = false;
    return;
  }
  RunSong(false);
  Silence();
  clock_->SleepMs(50);
  if (output_) output_->Reset();
  CloseOutput();
  for (Channel& c : channels_) {
    c.keys.fill(0);
    c.sounding = 0;
  }
  playing_ = false;
  if (!stoppedByUser_ && host_.ended) host_.ended();
}

bool MidiPlayer::Start() {
  // False when no song is loaded; a finished earlier thread is joined before the flags are set for
  // the new one.
  if (tracks_.empty()) return false;
  if (thread_.joinable()) thread_.join();
  stop_ = false;
  stoppedByUser_ = false;
  playing_ = true;
  thread_ = std::thread([this] { ThreadMain(); });
  return true;
}

void MidiPlayer::Stop() {
  if (thread_.joinable()) {
    // The stop request is made only while playing; the join waits for ThreadMain's cleanup, and
    // the song is then dropped, so another Start needs another Load.
    if (playing_) {
      stoppedByUser_ = true;
      stop_ = true;
    }
    thread_.join();
  }
  FreeSong();
}

bool MidiPlayer::WaitForEnd(double timeoutMs) {
  // Always uses the steady clock, whatever clock the host gave, polling every 5 ms.
  const double until = SteadyMidiClock().NowMs() + timeoutMs;
  while (playing_ && SteadyMidiClock().NowMs() < until) SteadyMidiClock().SleepMs(5);
  return !playing_;
}

bool MidiPlayer::Play(std::span<const std::uint8_t> bytes) {
  Stop();
  // Load can throw StreamReadError.
  if (!Load(bytes)) return false;
  return Start();
}

void MidiPlayer::CloseLeftoverOutput() {
  // Otherwise no thread holds the output, so it is closed here.
  if (thread_.joinable() && playing_) return;  // the thread owns the device while it plays
  CloseOutput();
}

MidiSendResult RecordingMidiOutput::ShortMessage(std::uint32_t message) {
  const std::uint8_t status = message & 0xFF;
  // Controller messages return NotReady while notReadyCount lasts, which exercises SendRetrying;
  // each such reply uses up one count.
  if ((status & 0xF0) == 0xB0 && notReadyCount > 0) {
    --notReadyCount;
    return MidiSendResult::NotReady;
  }
  const int size = (status & 0xF0) == 0xC0 || (status & 0xF0) == 0xD0 ? 2 : 3;
  std::vector<std::uint8_t> bytes{status, static_cast<std::uint8_t>(message >> 8)};
  if (size == 3) bytes.push_back(static_cast<std::uint8_t>(message >> 16));
  events.push_back({clock_.NowMs(), std::move(bytes), false});
  return MidiSendResult::Ok;
}

MidiSendResult RecordingMidiOutput::LongMessage(std::span<const std::uint8_t> message) {
  // Recorded verbatim with its time and marked as long.
  events.push_back({clock_.NowMs(), {message.begin(), message.end()}, true});
  return MidiSendResult::Ok;
}

}  // namespace korvane::preview
