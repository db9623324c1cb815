// The system's MIDI output back-ends: the ALSA sequencer and FluidSynth.
#include <SDL.h>
#include <alsa/asoundlib.h>
#include <fluidsynth.h>

#include <cerrno>
#include <cmath>
#include <cstdlib>
#include <cstring>
#include <filesystem>

#include "preview/midi_player.h"

namespace korvane::preview {

namespace {

// Byte count of a packed channel message, judged by its status alone: program change (0xC0) and
// channel pressure (0xD0) carry one data byte, so 2; every other kind counts as 3. For example
// 0xC5 gives 2 and 0x93 gives 3.
int StatusSize(std::uint8_t status) {
  const int kind = status & 0xF0;
  return kind == 0xC0 || kind == 0xD0 ? 2 : 3;
}

// The library prints every failed probe (no sequencer, no card) to stderr; a machine without
// sound is an expected case here, reported by the player's own notice.
void SilentAlsaErrors(const char*, int, const char*, int, const char*, ...) {}

// Sends to the first writable ALSA sequencer port, connected once in Open; every event leaves
// directly, unqueued, through the subscription from this output's own port.
class AlsaSequencerOutput : public MidiOutput {
 public:
  // Null when any step fails: opening the sequencer, creating the port, finding a destination,
  // connecting or making the encoder. Once the sequencer is open, each of those failures closes it
  // before returning.
  static std::unique_ptr<MidiOutput> Open() {
    snd_lib_error_set_handler(SilentAlsaErrors);
    snd_seq_t* seq = nullptr;
    if (snd_seq_open(&seq, "default", SND_SEQ_OPEN_OUTPUT, 0) < 0) return nullptr;
    snd_seq_set_client_name(seq, "Korvane");
    const int port = snd_seq_create_simple_port(
        seq, "Korvane MIDI out", SND_SEQ_PORT_CAP_READ | SND_SEQ_PORT_CAP_SUBS_READ,
        SND_SEQ_PORT_TYPE_MIDI_GENERIC | SND_SEQ_PORT_TYPE_APPLICATION);
    int destClient = -1, destPort = -1;
    // If the port could not be created, destClient stays -1 and the test below takes the failure
    // branch.
    if (port >= 0) FindFirstOutputPort(seq, destClient, destPort);
    snd_midi_event_t* parser = nullptr;
    if (destClient < 0 || snd_seq_connect_to(seq, port, destClient, destPort) < 0 ||
        snd_midi_event_new(16, &parser) < 0) {
      snd_seq_close(seq);
      return nullptr;
    }
    snd_midi_event_no_status(parser, 1);
    // The constructor is private, so make_unique cannot reach it.
    auto out = std::unique_ptr<AlsaSequencerOutput>(new AlsaSequencerOutput);
    out->seq_ = seq;
    out->port_ = port;
    out->parser_ = parser;
    return out;
  }

  ~AlsaSequencerOutput() override { Close(); }

  // The message packs the status in the low byte, the first data byte above it and the second in
  // bits 16 to 23; 0x00403C90 becomes 90 3C 40. The encoder is reset first so that nothing left
  // from an earlier message merges into this one, and it is fed only the bytes StatusSize counts.
  MidiSendResult ShortMessage(std::uint32_t message) override {
    std::uint8_t bytes[3] = {static_cast<std::uint8_t>(message),
                             static_cast<std::uint8_t>(message >> 8),
                             static_cast<std::uint8_t>(message >> 16)};
    snd_seq_event_t ev;
    snd_seq_ev_clear(&ev);
    snd_midi_event_reset_encode(parser_);
    if (snd_midi_event_encode(parser_, bytes, StatusSize(bytes[0]), &ev) <= 0 ||
        ev.type == SND_SEQ_EVENT_NONE)
      return MidiSendResult::Failed;
    return Output(ev);
  }

  // The bytes go out as given, with whatever framing the caller included; the ALSA setter takes a
  // non-const pointer, hence the cast.
  MidiSendResult LongMessage(std::span<const std::uint8_t> message) override {
    snd_seq_event_t ev;
    snd_seq_ev_clear(&ev);
    snd_seq_ev_set_sysex(&ev, static_cast<unsigned>(message.size()),
                         const_cast<std::uint8_t*>(message.data()));
    return Output(ev);
  }

  // Per channel: controller 64 then controller 123, both with value 0 because bits 16 to 23 stay
  // clear; for n = 3 the first message is 0x40B3.
  void Reset() override {
    for (std::uint32_t n = 0; n < 16; ++n) {
      ShortMessage(0xB0 | n | 64u << 8);    // sustain off
      ShortMessage(0xB0 | n | 123u << 8);   // all notes off
    }
  }

  // Pointers are nulled after freeing, so a second Close, or the destructor after Close, frees
  // nothing twice; later sends then return Failed through Output.
  bool Close() override {
    if (parser_) snd_midi_event_free(parser_);
    if (seq_) snd_seq_close(seq_);
    parser_ = nullptr;
    seq_ = nullptr;
    return true;
  }

 private:
  AlsaSequencerOutput() = default;

  // "Device 0": the first port that takes output, past the system client and the through port
  // that only echoes what it is given.
  static void FindFirstOutputPort(snd_seq_t* seq, int& client, int& port) {
    snd_seq_client_info_t* cinfo;
    snd_seq_port_info_t* pinfo;
    snd_seq_client_info_alloca(&cinfo);
    snd_seq_port_info_alloca(&pinfo);
    const int self = snd_seq_client_id(seq);
    snd_seq_client_info_set_client(cinfo, -1);
    while (snd_seq_query_next_client(seq, cinfo) >= 0) {
      const int c = snd_seq_client_info_get_client(cinfo);
      if (c == SND_SEQ_CLIENT_SYSTEM || c == self) continue;
      if (std::strcmp(snd_seq_client_info_get_name(cinfo), "Midi Through") == 0) continue;
      snd_seq_port_info_set_client(pinfo, c);
      snd_seq_port_info_set_port(pinfo, -1);
      while (snd_seq_query_next_port(seq, pinfo) >= 0) {
        const unsigned caps = snd_seq_port_info_get_capability(pinfo);
        const unsigned need = SND_SEQ_PORT_CAP_WRITE | SND_SEQ_PORT_CAP_SUBS_WRITE;
        if ((caps & need) == need) {
          client = c;
          port = snd_seq_port_info_get_port(pinfo);
          return;
        }
      }
    }
  }

  // The event is stamped with this output's port, addressed to its subscribers (the single
  // connection made in Open) and delivered directly. -EAGAIN becomes NotReady so the player can
  // retry; any other negative code is Failed.
  MidiSendResult Output(snd_seq_event_t& ev) {
    if (!seq_) return MidiSendResult::Failed;
    snd_seq_ev_set_source(&ev, port_);
    snd_seq_ev_set_subs(&ev);
    snd_seq_ev_set_direct(&ev);
    const int rc = snd_seq_event_output_direct(seq_, &ev);
    if (rc == -EAGAIN) return MidiSendResult::NotReady;
    return rc < 0 ? MidiSendResult::Failed : MidiSendResult::Ok;
  }

  snd_seq_t* seq_ = nullptr;
  snd_midi_event_t* parser_ = nullptr;
  int port_ = 0;
};

// Sets a null log function at all five levels so FluidSynth prints nothing; the static flag does
// this only on the first call.
void QuietFluidSynth() {
  static bool done = false;
  if (done) return;
  done = true;
  for (int level : {FLUID_PANIC, FLUID_ERR, FLUID_WARN, FLUID_INFO, FLUID_DBG})
    fluid_set_log_function(level, nullptr, nullptr);
}

// Sends one MIDI message to a synth.
MidiSendResult SynthShort(fluid_synth_t* synth, std::uint32_t message) {
  // Data bytes are masked to 7 bits. A note-on with velocity 0 is sent as note-off, and pitch bend
  // joins the two halves, so a = 0x00, b = 0x40 gives 8192; statuses 0xF0 and above are Failed.
  const int status = message & 0xFF, a = (message >> 8) & 0x7F, b = (message >> 16) & 0x7F;
  const int ch = status & 0x0F;
  switch (status & 0xF0) {
    case 0x80: fluid_synth_noteoff(synth, ch, a); break;
    case 0x90: b ? fluid_synth_noteon(synth, ch, a, b) : fluid_synth_noteoff(synth, ch, a); break;
    case 0xA0: fluid_synth_key_pressure(synth, ch, a, b); break;
    case 0xB0: fluid_synth_cc(synth, ch, a, b); break;
    case 0xC0: fluid_synth_program_change(synth, ch, a); break;
    case 0xD0: fluid_synth_channel_pressure(synth, ch, a); break;
    case 0xE0: fluid_synth_pitch_bend(synth, ch, a | b << 7); break;
    default: return MidiSendResult::Failed;
  }
  return MidiSendResult::Ok;
}

// F0 a b c F7 reaches the synth as a b c. A message that is empty or holds only its framing
// returns Ok with nothing sent; the null reply arguments mean no response is collected.
MidiSendResult SynthLong(fluid_synth_t* synth, std::span<const std::uint8_t> m) {
  // FluidSynth takes the message body without its framing bytes.
  std::size_t begin = !m.empty() && m[0] == 0xF0 ? 1 : 0;
  std::size_t end = m.size();
  if (end > begin && m[end - 1] == 0xF7) --end;
  if (end <= begin) return MidiSendResult::Ok;
  fluid_synth_sysex(synth, reinterpret_cast<const char*>(m.data() + begin),
                    static_cast<int>(end - begin), nullptr, nullptr, nullptr, 0);
  return MidiSendResult::Ok;
}

// Owns the FluidSynth objects for one use, plus whether SDL audio was started for them. Create can
// fail halfway and leave objects allocated, so each owner calls Destroy from its destructor.
struct FluidParts {
  fluid_settings_t* settings = nullptr;
  fluid_synth_t* synth = nullptr;
  fluid_audio_driver_t* driver = nullptr;
  bool sdlAudio = false;

  // An empty path fails before anything is allocated. The sample rate is set before the synth is
  // made so the synth takes it; without a driver, sound comes only from pulling frames with
  // fluid_synth_write_s16.
  bool Create(const std::string& soundFont, double rate, bool withDriver) {
    QuietFluidSynth();
    if (soundFont.empty()) return false;
    settings = new_fluid_settings();
    if (!settings) return false;
    fluid_settings_setnum(settings, "synth.sample-rate", rate);
    synth = new_fluid_synth(settings);
    if (!synth || fluid_synth_sfload(synth, soundFont.c_str(), 1) == FLUID_FAILED) return false;
    if (withDriver) {
      driver = new_fluid_audio_driver(settings, synth);
      // Without a sound server or card, SDL (which honours SDL_AUDIODRIVER) may still play.
      if (!driver && SDL_InitSubSystem(SDL_INIT_AUDIO) == 0) {
        sdlAudio = true;
        fluid_settings_setstr(settings, "audio.driver", "sdl2");
        driver = new_fluid_audio_driver(settings, synth);
      }
      if (!driver) return false;
    }
    return true;
  }
  // Frees the driver before the synth it pulls from, and the synth before its settings; nulling
  // everything makes a second call do nothing.
  void Destroy() {
    if (driver) delete_fluid_audio_driver(driver);
    if (synth) delete_fluid_synth(synth);
    if (settings) delete_fluid_settings(settings);
    if (sdlAudio) SDL_QuitSubSystem(SDL_INIT_AUDIO);
    sdlAudio = false;
    driver = nullptr;
    synth = nullptr;
    settings = nullptr;
  }
};

// Plays through FluidSynth's own audio driver at 44100 Hz.
class FluidSynthOutput : public MidiOutput {
 public:
  // Null for an empty or unusable sound font or when no driver opens; the destructor of out frees
  // whatever Create built.
  static std::unique_ptr<MidiOutput> Open(const std::string& soundFont) {
    auto out = std::unique_ptr<FluidSynthOutput>(new FluidSynthOutput);
    if (!out->parts_.Create(soundFont, 44100, true)) return nullptr;
    return out;
  }
  ~FluidSynthOutput() override { parts_.Destroy(); }
  MidiSendResult ShortMessage(std::uint32_t m) override {
    return parts_.synth ? SynthShort(parts_.synth, m) : MidiSendResult::Failed;
  }
  MidiSendResult LongMessage(std::span<const std::uint8_t> m) override {
    return parts_.synth ? SynthLong(parts_.synth, m) : MidiSendResult::Failed;
  }
  void Reset() override {
    // Channel -1 addresses every channel.
    if (parts_.synth) fluid_synth_all_notes_off(parts_.synth, -1);
  }
  // Always reports success; afterwards parts_.synth is null, so both send methods return Failed.
  bool Close() override {
    parts_.Destroy();
    return true;
  }

 private:
  FluidSynthOutput() = default;
  FluidParts parts_;
};

// The renderer's synth seen as an output; closing it leaves the synth to the renderer.
class RendererOutput : public MidiOutput {
 public:
  // The synth is borrowed; Close returns true without freeing it.
  explicit RendererOutput(fluid_synth_t* synth) : synth_(synth) {}
  MidiSendResult ShortMessage(std::uint32_t m) override { return SynthShort(synth_, m); }
  MidiSendResult LongMessage(std::span<const std::uint8_t> m) override {
    return SynthLong(synth_, m);
  }
  void Reset() override { fluid_synth_all_notes_off(synth_, -1); }
  bool Close() override { return true; }

 private:
  fluid_synth_t* synth_;
};

}  // namespace

// When the variable is set, its path is used only if it exists, else "" with the fixed list not
// consulted; otherwise the first existing file of the list wins. "" makes FluidParts::Create fail.
std::string DefaultSoundFontPath() {
  if (const char* env = std::getenv("KORVANE_SOUNDFONT"))
    return std::filesystem::exists(env) ? env : "";
  for (const char* path : {"/usr/share/sounds/sf2/default-GM.sf2",
                           "/usr/share/sounds/sf2/FluidR3_GM.sf2",
                           "/usr/share/sounds/sf2/TimGM6mb.sf2"})
    if (std::filesystem::exists(path)) return path;
  return "";
}

// The device number is ignored; FluidSynth is tried only when no ALSA sequencer or writable port
// could be used.
std::unique_ptr<MidiOutput> OpenSystemMidiOutput(int) {
  if (auto alsa = AlsaSequencerOutput::Open()) return alsa;
  return FluidSynthOutput::Open(DefaultSoundFontPath());
}

struct FluidSynthRenderer::Impl {
  FluidParts parts;
};

// rate_ serves both the synth and the time arithmetic of NowMs and SleepMs. No driver is created,
// so audio exists only as SleepMs renders it; on failure the destructor frees the partly built
// parts.
std::unique_ptr<FluidSynthRenderer> FluidSynthRenderer::Create(const std::string& soundFont,
                                                               std::uint32_t rate) {
  std::unique_ptr<FluidSynthRenderer> r(new FluidSynthRenderer);
  r->impl_ = std::make_unique<Impl>();
  r->rate_ = rate;
  if (!r->impl_->parts.Create(soundFont, rate, false)) return nullptr;
  return r;
}

FluidSynthRenderer::~FluidSynthRenderer() {
  if (impl_) impl_->parts.Destroy();
}

MidiOutputOpener FluidSynthRenderer::Opener() {
  // The outputs capture this and share its synth, so the renderer must outlive every output they
  // return.
  return [this](int) -> std::unique_ptr<MidiOutput> {
    return std::make_unique<RendererOutput>(impl_->parts.synth);
  };
}

// Simulated time: frames rendered plus the carried fraction, so at 44100 Hz, 44100 frames read as
// 1000 ms.
double FluidSynthRenderer::NowMs() { return (frames_ + pendingFrames_) * 1000.0 / rate_; }

// Advancing the clock renders audio. At 44100 Hz, 10 ms is exactly 441 frames, while 1 ms is 44.1:
// 44 are rendered and 0.1 carried, so ten such calls add the missing frame. Left and right both
// write into the stretch at at with stride 2, giving interleaved stereo.
void FluidSynthRenderer::SleepMs(double ms) {
  if (ms <= 0) return;
  pendingFrames_ += ms * rate_ / 1000.0;
  const std::size_t whole = static_cast<std::size_t>(pendingFrames_);
  pendingFrames_ -= static_cast<double>(whole);
  if (whole == 0) return;
  const std::size_t at = audio_.size();
  audio_.resize(at + whole * 2);
  fluid_synth_write_s16(impl_->parts.synth, static_cast<int>(whole), audio_.data() + at, 0, 2,
                        audio_.data() + at, 1, 2);
  frames_ += whole;
}

// Hands the caller all audio rendered so far.
std::vector<std::int16_t> FluidSynthRenderer::TakeAudio() { return std::move(audio_); }

}  // namespace korvane::preview
