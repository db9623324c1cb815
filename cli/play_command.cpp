// korvane-cli play: plays a whole file or one find with the back-end the result list would
// use, or renders what would be heard into a WAV file (no sound card needed).
#include <algorithm>
#include <atomic>
#include <cctype>
#include <chrono>
#include <cmath>
#include <filesystem>
#include <fstream>
#include <iostream>
#include <thread>

#include "cli/cli.h"
#include "engine/errors.h"
#include "preview/playback.h"
#include "sources/detect/identify.h"

namespace korvane::cli {
namespace {

using namespace korvane::preview;

// Parses the play command's options and picks a back-end: first from the file's extension, then
// from the identification of the chosen bytes, and otherwise the audio library. It then either
// renders audio into a WAV file or plays through a Playback object until the time limit or the
// sound's end. The bytes are one span into the whole file held in memory, so a find is just a
// window at --offset of --size bytes. Rendering has its own path for MIDI, SPC and the audio
// library, while playing sleeps in 20 ms steps and then stops every back-end.
const char kPlayUsage[] =
    "usage: korvane-cli play FILE [--offset N --size N] [--seconds S] [--render OUT.wav]\n"
    "  plays the file, or the find of --size bytes at --offset, with the back-end its\n"
    "  extension (or, for a find or an unknown extension, its identification) chooses.\n"
    "  --seconds S   play or render at most S seconds (default 30 when playing, 10 when\n"
    "                rendering); sounds that end earlier stop there\n"
    "  --render OUT  write 16-bit stereo WAV instead of using the sound device; MIDI needs\n"
    "                a General MIDI sound font (KORVANE_SOUNDFONT or Debian's default)\n"
    "  Headless machines: SDL_AUDIODRIVER=dummy or disk.";

// Gives the name used in messages; Backend::None and any value the switch does not list fall
// through to "none".
const char* BackendName(Backend b) {
  switch (b) {
    case Backend::AudioLibrary: return "audio library";
    case Backend::Spc: return "SPC player";
    case Backend::V2: return "V2 player";
    case Backend::Midi: return "MIDI player";
    case Backend::None: break;
  }
  return "none";
}

// Lower-cases byte by byte through unsigned char, because std::tolower on a negative char is
// undefined; this lets an upper-case extension map like a lower-case one.
std::string Lower(std::string s) {
  for (char& c : s) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
  return s;
}

// samples holds interleaved left and right values, so its size is twice the frame count, and each
// value takes 2 bytes. Example: 441000 samples give data = 882000 bytes and a RIFF size of 882036.
void WriteWav(const std::string& path, const std::vector<std::int16_t>& samples, int rate) {
  std::ofstream out(path, std::ios::binary);
  if (!out) throw Failure("cannot write '" + path + "'");
  const std::uint32_t data = static_cast<std::uint32_t>(samples.size() * 2);
  auto le32 = [&](std::uint32_t v) {
    for (int i = 0; i < 4; ++i) out.put(static_cast<char>(v >> (8 * i)));
  };
  auto le16 = [&](std::uint16_t v) {
    out.put(static_cast<char>(v));
    out.put(static_cast<char>(v >> 8));
  };
  out.write("RIFF", 4);
  // The RIFF size counts everything after this field: "WAVE", the 24-byte fmt chunk and the 8-byte
  // data header add 36 to the data bytes.
  le32(36 + data);
  out.write("WAVEfmt ", 8);
  // fmt chunk of 16 bytes: format 1 (PCM), 2 channels, the rate, a byte rate of rate × 4 (2
  // channels × 2 bytes), a block align of 4 and 16 bits per sample.
  le32(16);
  le16(1);
  le16(2);
  le32(static_cast<std::uint32_t>(rate));
  le32(static_cast<std::uint32_t>(rate) * 4);
  le16(4);
  le16(16);
  out.write("data", 4);
  le32(data);
  for (std::int16_t s : samples) le16(static_cast<std::uint16_t>(s));
  // A failed put leaves the stream in a failed state, so one check at the end catches any write
  // error.
  if (!out) throw Failure("cannot write '" + path + "'");
}

// Renders offline through a FluidSynth renderer that serves as the MIDI player's output. The
// player keeps its own time, so this loop polls every 2 ms until the song ends or the renderer
// holds enough frames. rate is set to 44100 for the caller's WAV header.
std::vector<std::int16_t> RenderMidi(std::span<const std::uint8_t> bytes, double seconds,
                                     int& rate) {
  rate = 44100;
  const std::string font = DefaultSoundFontPath();
  // An empty font path means no renderer, and Create may also return null; both end in the same
  // failure.
  auto renderer = font.empty() ? nullptr : FluidSynthRenderer::Create(font, rate);
  if (!renderer)
    throw Failure("no General MIDI sound font to render with (set KORVANE_SOUNDFONT)");
  MidiPlayer player({renderer->Opener(),
                     [](const std::string& text, const std::string& caption) {
                       std::cerr << caption << ": " << text << '\n';
                     },
                     {}, renderer.get()});
  if (!player.Play(bytes)) throw Failure("the MIDI song does not play");
  // Frame limit, for example 10 seconds at 44100 Hz gives 441000 frames.
  const std::size_t limit = static_cast<std::size_t>(seconds * rate);
  while (player.Playing() && renderer->Frames() < limit)
    std::this_thread::sleep_for(std::chrono::milliseconds(2));
  player.Stop();
  auto audio = renderer->TakeAudio();
  // The renderer can pass the limit between two polls, so the stereo samples are cut to twice the
  // frame limit.
  audio.resize(std::min(audio.size(), limit * 2));
  return audio;
}

}  // namespace

// Options may come in any order; the single non-option argument is the file, and a second one is
// an error.
int PlayCommand(Args& args) {
  std::string file, render, value;
  std::int64_t offset = -1, size = -1;
  double seconds = -1;
  while (!args.empty()) {
    if (TakeOption(args, "--offset", &value)) {
      offset = ParseInteger(value, "offset");
    } else if (TakeOption(args, "--size", &value)) {
      size = ParseInteger(value, "size");
    } else if (TakeOption(args, "--seconds", &value)) {
      // std::stod throws on text that is not a number; that becomes -1 so that the one check below
      // reports it, and the !(seconds > 0) form also rejects NaN.
      try {
        seconds = std::stod(value);
      } catch (const std::exception&) {
        seconds = -1;
      }
      if (!(seconds > 0)) throw UsageError("--seconds needs a positive number\n" + std::string(kPlayUsage));
    } else if (TakeOption(args, "--render", &value)) {
      render = value;
    } else if (TakeOption(args, "--help") || TakeOption(args, "-h")) {
      std::cout << kPlayUsage << '\n';
      return 0;
    } else if (args.peek().starts_with("-") || !file.empty()) {
      throw UsageError("unexpected argument '" + args.peek() + "'\n" + kPlayUsage);
    } else {
      file = args.next();
    }
  }
  if (file.empty()) throw UsageError(std::string("no file to play\n") + kPlayUsage);
  // --size alone means a find at the start of the file.
  if (size >= 0 && offset < 0) offset = 0;

  const std::vector<std::uint8_t> whole = ReadWholeFile(file);
  // A find skips the extension test and is identified by its bytes alone.
  const bool isFind = offset >= 0;
  // An offset equal to the file size is allowed and yields an empty span.
  if (offset > static_cast<std::int64_t>(whole.size()))
    throw Failure("offset " + std::to_string(offset) + " lies past the end of the file");
  const std::size_t from = isFind ? static_cast<std::size_t>(offset) : 0;
  // --size is clamped to what remains after from. Example: a 1000-byte file with --offset 900
  // --size 500 gives length 100.
  const std::size_t length =
      size >= 0 ? std::min<std::size_t>(static_cast<std::size_t>(size), whole.size() - from)
                : whole.size() - from;
  std::span<const std::uint8_t> bytes(whole.data() + from, length);

  Backend backend = isFind ? Backend::None
                           : BackendForExtension(Lower(std::filesystem::path(file).extension()));
  if (backend == Backend::None)
    backend = BackendForExtension(Lower(IdentifyMainFile(bytes).extension));
  // Sampled formats the result list does not name (AIFF, VOC, FLAC, MP3) still play through
  // the audio library.
  if (backend == Backend::None) backend = Backend::AudioLibrary;
  // An SPC find is the 66048 bytes at its offset, whatever its size.
  if (backend == Backend::Spc) {
    // An image cut short by the end of the file is a read error, not a shorter span.
    if (whole.size() - from < kSpcImageSize) throw StreamReadError();
    bytes = std::span<const std::uint8_t>(whole.data() + from, kSpcImageSize);
  }

  if (!render.empty()) {
    if (seconds < 0) seconds = 10;
    std::vector<std::int16_t> audio;
    int rate = 44100;
    if (backend == Backend::Midi) {
      audio = RenderMidi(bytes, seconds, rate);
    } else if (backend == Backend::Spc) {
      rate = kSpcRate;
      SpcPlayer spc(false);
      if (!spc.Load() || !spc.Play(bytes)) throw Failure("the SPC player is not available");
      // Two samples per frame; Render takes a byte count, hence the sample count times 2.
      audio.resize(static_cast<std::size_t>(seconds * rate) * 2);
      spc.Render(reinterpret_cast<std::uint8_t*>(audio.data()), audio.size() * 2);
    } else if (backend == Backend::AudioLibrary) {
      PlaybackSetup setup;
      setup.audioDevice = kNoSoundDevice;
      setup.spcDevice = false;
      Playback playback(setup);
      playback.Startup();
      if (!playback.PlayWith(backend, bytes)) throw Failure("not a sound the audio library plays");
      AudioLibrary& lib = playback.Audio();
      // Renders in blocks of a hundredth of a second (441 frames at 44100 Hz) until the preview
      // channel goes quiet or the limit is reached; the last block may overshoot, and the resize
      // trims it.
      const std::size_t block = lib.Frequency() / 100;
      const std::size_t limit = static_cast<std::size_t>(seconds * lib.Frequency());
      std::vector<std::int16_t> buf(block * 2);
      while (lib.IsPlaying(playback.PreviewChannel()) && audio.size() / 2 < limit) {
        lib.Render(buf.data(), block);
        audio.insert(audio.end(), buf.begin(), buf.end());
      }
      audio.resize(std::min(audio.size(), limit * 2));
      rate = static_cast<int>(lib.Frequency());
    } else {
      // None was replaced above, so among the listed back-ends this is reached only by the V2
      // player.
      throw Failure(std::string("the ") + BackendName(backend) + " cannot render to a file");
    }
    WriteWav(render, audio, rate);
    // Frames are samples / 2; dividing by 2.0 keeps the fraction of a second.
    std::cout << "rendered " << audio.size() / 2 << " frames (" << audio.size() / 2.0 / rate
              << " s, " << rate << " Hz) with the " << BackendName(backend) << " to " << render
              << '\n';
    return 0;
  }

  if (seconds < 0) seconds = 30;
  PlaybackSetup setup;
  // SDL's dummy and disk drivers open one device at a time: only the back-end that plays
  // takes it.
  if (backend != Backend::AudioLibrary) setup.audioDevice = kNoSoundDevice;
  // Set by the notice callback when the MIDI output cannot be opened, and read only after playback
  // has stopped, so the failure is reported once, as the exit error.
  std::atomic<bool> noMidiDevice{false};
  setup.midi.notice = [&noMidiDevice](const std::string& text, const std::string& caption) {
    std::cerr << caption << ": " << text << '\n';
    // Only this exact caption marks the missing device; any other notice is printed and nothing
    // more.
    if (caption == "midiOutOpen failed...") noMidiDevice = true;
  };
  Playback playback(setup);
  playback.Startup();
  if (!playback.PlayWith(backend, bytes))
    throw Failure(std::string("nothing plays (") + BackendName(backend) + ")");
  std::cout << "playing with the " << BackendName(backend) << '\n';
  // The double seconds are converted to the clock's own duration, so limits such as 2.5 s work.
  const auto until = std::chrono::steady_clock::now() +
                     std::chrono::duration_cast<std::chrono::steady_clock::duration>(
                         std::chrono::duration<double>(seconds));
  // Only the audio library and MIDI have an end check here; SPC and V2 play for the full time.
  while (std::chrono::steady_clock::now() < until) {
    if (backend == Backend::AudioLibrary && !playback.Audio().IsPlaying(playback.PreviewChannel()))
      break;
    if (backend == Backend::Midi && !playback.Midi().Playing()) break;
    std::this_thread::sleep_for(std::chrono::milliseconds(20));
  }
  // Everything is stopped before the missing MIDI device is reported, so the error never leaves
  // sound running.
  playback.StopAll();
  if (noMidiDevice) throw Failure("no MIDI output device (no sequencer port; FluidSynth has no sound font or no audio output)");
  return 0;
}

}  // namespace korvane::cli
