/*
 * Tests MidiPlayer by having it play or load songs built as bytes and recording what it sends.
 * Each test builds a Rig whose host callbacks open a RecordingMidiOutput behind a Forward, collect
 * notices and count end notices. The recorded events are then compared with expected bytes and
 * with times measured from a chosen origin. Tests on VirtualClock get exact times, because that
 * clock advances only when the player sleeps. The real-time test runs on the steady clock and
 * allows a wide tolerance.
 */
#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <thread>

#include "engine/errors.h"
#include "preview/midi_player.h"
#include "preview/tests/test_support.h"

namespace korvane::preview {
namespace {

using test::Ev;
using test::kEndOfTrack;
using test::Song;
using test::Tempo;
using test::Track;
using Bytes = std::vector<std::uint8_t>;
using Event = RecordingMidiOutput::Event;

// An output that hands every call to a recording the test keeps after the player let go.
struct Forward : MidiOutput {
  explicit Forward(std::shared_ptr<RecordingMidiOutput> r) : rec(std::move(r)) {}
  // Each override passes the call through and returns the recording's result unchanged, so the
  // player also sees any not-ready results the recording reports.
  MidiSendResult ShortMessage(std::uint32_t m) override { return rec->ShortMessage(m); }
  MidiSendResult LongMessage(std::span<const std::uint8_t> m) override {
    return rec->LongMessage(m);
  }
  void Reset() override { rec->Reset(); }
  bool Close() override { return rec->Close(); }
  std::shared_ptr<RecordingMidiOutput> rec;
};

// A player on the recording back-end.
struct Rig {
  // With no clock given, the recording timestamps events with the steady clock, but the Host
  // receives the raw pointer, which may be null. notReady is copied into each new recording's
  // notReadyCount.
  explicit Rig(MidiClock* clock = nullptr, int notReady = 0) {
    MidiClock* c = clock ? clock : &SteadyMidiClock();
    player = std::make_unique<MidiPlayer>(MidiPlayer::Host{
        [this, c, notReady](int device) -> std::unique_ptr<MidiOutput> {
          // Each open replaces rec, so rec always refers to the most recently opened output, and
          // opened counts the opens.
          ++opened;
          EXPECT_EQ(device, 0);
          rec = std::make_shared<RecordingMidiOutput>(*c);
          rec->notReadyCount = notReady;
          return std::make_unique<Forward>(rec);
        },
        [this](const std::string& text, const std::string& caption) {
          // Notices are stored as "caption: text", so tests compare whole strings such as "MIDI
          // Read Error: Broken File (division = 0)".
          notices.push_back(caption + ": " + text);
        },
        [this] { ++ended; }, clock});
  }
  // The song's own messages, without the closing "all sound off" on the 16 channels.
  std::vector<Event> SongEvents() const {
    std::vector<Event> out;
    // The filter drops every three-byte control change (status B0h to BFh) whose controller is
    // 120. For example, B3 78 00 is dropped while B3 00 7F is kept, so the song's own
    // controller-120 messages would be dropped too.
    for (const auto& e : rec->events)
      if (!(e.bytes.size() == 3 && (e.bytes[0] & 0xF0) == 0xB0 && e.bytes[1] == 120))
        out.push_back(e);
    return out;
  }
  void PlayToEnd(const Bytes& song) {
    // ASSERT in a void helper ends only this helper. Stop then runs after the end notice so the
    // device is closed before the test inspects it.
    ASSERT_TRUE(player->Play(song));
    ASSERT_TRUE(player->WaitForEnd(10000));
    player->Stop();
  }

  std::unique_ptr<MidiPlayer> player;
  std::shared_ptr<RecordingMidiOutput> rec;
  std::vector<std::string> notices;
  int opened = 0;
  // Atomic so the test can read it while the end callback may write it from another thread.
  std::atomic<int> ended{0};
};

// Each int is narrowed to one byte.
Bytes Msg(std::initializer_list<int> b) { return Bytes(b.begin(), b.end()); }

void ExpectEvents(const std::vector<Event>& got,
                  const std::vector<std::pair<double, Bytes>>& want, double toleranceMs,
                  double origin) {
  // The sizes must match before indexing, so a count mismatch stops the comparison. SCOPED_TRACE
  // labels each failure with the event index.
  ASSERT_EQ(got.size(), want.size());
  for (std::size_t i = 0; i < want.size(); ++i) {
    SCOPED_TRACE(i);
    EXPECT_EQ(got[i].bytes, want[i].second);
    EXPECT_NEAR(got[i].timeMs - origin, want[i].first, toleranceMs);
  }
}

// 96 ticks a quarter at the initial 500 ms a quarter: 96 ticks last 500 ms.
const Bytes kTwoNotes = Song(96, {Track({{0, Msg({0xC0, 5})},
                                         {0, Msg({0x90, 60, 100})},
                                         {96, Msg({0x80, 60, 0})},
                                         {0, Msg({0x90, 62, 90})},
                                         {96, Msg({62, 0})},  // running status
                                         {0, kEndOfTrack}})});

// Division 96 at the default 500000 microseconds a quarter gives 500 ms per 96 ticks. The
// running-status note off 62 0 therefore goes out as 90 3E 00 at 1000 ms, measured from the
// clock's starting value.
TEST(MidiPlayer, EventsArriveInOrderAtTheirTimes) {
  test::VirtualClock clock;
  Rig rig(&clock);
  const double start = clock.now;
  rig.PlayToEnd(kTwoNotes);
  ExpectEvents(rig.SongEvents(),
               {{0, Msg({0xC0, 5})},
                {0, Msg({0x90, 60, 100})},
                {500, Msg({0x80, 60, 0})},
                {500, Msg({0x90, 62, 90})},
                {1000, Msg({0x90, 62, 0})}},
               0.01, start);
  // The end: all sound off on every channel, reset, closed, and the end notice.
  EXPECT_EQ(rig.rec->events.size() - rig.SongEvents().size(), 32u);  // twice: end, then close
  // Resets are counted with at least two, because more than one step of the ending resets the
  // device.
  EXPECT_GE(rig.rec->resets, 2);
  EXPECT_EQ(rig.rec->closes, 1);
  EXPECT_EQ(rig.ended, 1);
  EXPECT_TRUE(rig.notices.empty());
}

// The tempo sits in one track and the note in another, so the expected 750 ms shows that a tempo
// change times the events of every track.
TEST(MidiPlayer, TempoChangeHalfwayThroughANoteStretchesTheRest) {
  test::VirtualClock clock;
  Rig rig(&clock);
  const double start = clock.now;
  // At tick 48 (250 ms) the tempo doubles the length of a tick: the remaining 48 ticks of
  // the note take 500 ms instead of 250.
  rig.PlayToEnd(Song(96, {Track({{48, Tempo(1000000)}, {0, kEndOfTrack}}),
                          Track({{0, Msg({0x90, 60, 100})},
                                 {96, Msg({0x80, 60, 0})},
                                 {0, kEndOfTrack}})}));
  ExpectEvents(rig.SongEvents(), {{0, Msg({0x90, 60, 100})}, {750, Msg({0x80, 60, 0})}}, 0.01,
               start);
}

// The origin is the first event's own time, which leaves the startup delay out of the comparison.
TEST(MidiPlayer, RealTimePlaybackKeepsTime) {
  Rig rig;
  rig.PlayToEnd(kTwoNotes);
  const auto events = rig.SongEvents();
  ASSERT_EQ(events.size(), 5u);
  // Loose: the test machine may be busy.
  ExpectEvents(events,
               {{0, Msg({0xC0, 5})},
                {0, Msg({0x90, 60, 100})},
                {500, Msg({0x80, 60, 0})},
                {500, Msg({0x90, 62, 90})},
                {1000, Msg({0x90, 62, 0})}},
               60, events[0].timeMs);
}

// The note off lies 960 ticks away, which is 5000 ms at the default tempo, so Stop cannot wait for
// it and must still return within a second.
TEST(MidiPlayer, StopReturnsAfterTheDeviceIsSilencedAndClosed) {
  Rig rig;
  ASSERT_TRUE(rig.player->Play(Song(96, {Track({{0, Msg({0x90, 60, 100})},
                                                {960, Msg({0x80, 60, 0})},
                                                {0, kEndOfTrack}})})));
  std::this_thread::sleep_for(std::chrono::milliseconds(50));
  EXPECT_TRUE(rig.player->Running());
  const auto before = std::chrono::steady_clock::now();
  rig.player->Stop();
  EXPECT_LT(std::chrono::steady_clock::now() - before, std::chrono::milliseconds(1000));
  EXPECT_FALSE(rig.player->Playing());
  EXPECT_EQ(rig.rec->closes, 1);
  EXPECT_EQ(rig.SongEvents().size(), 1u);  // the note off never came
  // The last message is all sound off on the sixteenth channel (BFh), so the silencing of channels
  // ends with that one.
  EXPECT_EQ(rig.rec->events.back().bytes, Msg({0xBF, 120, 0}));
  EXPECT_EQ(rig.ended, 0);  // a stopped song gives no end notice
  // After Stop the song is no longer held, so the track count reads 0.
  EXPECT_EQ(rig.player->TrackCount(), 0);
}

// Every case must fail in Play before any device is opened and must leave exactly one notice. The
// five-byte delta has four continuation bytes before 01h. The later-track case fails on a status
// byte below 80h that follows a meta event at tick 500.
TEST(MidiPlayer, BrokenSongsGiveTheirNoticeAndDoNotPlay) {
  struct Case {
    const char* name;
    Bytes song;
    const char* notice;
  } cases[] = {
      {"running status at a track start", Song(96, {Track({{0, Msg({0x3C, 0x40})}})}),
       "MIDI Read Error: Broken File (cmd < 128)"},
      {"meta length past the track end",
       Song(96, {Track({{0, Msg({0xFF, 0x01, 0x10, 'a', 'b'})}})}),
       "MIDI Read Error: Meta-event length error"},
      {"sysex length past the track end", Song(96, {Track({{0, Msg({0xF0, 0x08, 0x41})}})}),
       "DMIDI Read Error: Sysex len error"},
      {"event cut by the track end", Song(96, {Track({{0, Msg({0x90, 60})}})}),
       "MIDI Read Error: Track data ends early"},
      {"five-byte delta time",
       Song(96, {test::TrackChunk(Msg({0x81, 0x81, 0x81, 0x81, 0x01, 0x90, 60, 1}))}),
       "MIDI Read Error: Variable-length number too long"},
      {"division zero", Song(0, {Track({{0, kEndOfTrack}})}),
       "MIDI Read Error: Broken File (division = 0)"},
      {"error in a later track", Song(96, {Track({{0, kEndOfTrack}}),
                                           Track({{500, Msg({0xFF, 0x01, 0x00})},
                                                  {10, Msg({0x55, 0x01})}})}),
       "MIDI Read Error: Broken File (cmd < 128)"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // A fresh Rig per case keeps notices and opened from carrying over.
    Rig rig;
    EXPECT_FALSE(rig.player->Play(c.song));
    EXPECT_EQ(rig.notices, std::vector<std::string>{c.notice});
    EXPECT_EQ(rig.opened, 0);
    EXPECT_FALSE(rig.player->Playing());
  }
}

TEST(MidiPlayer, LoadingChecksTheHeaders) {
  const Bytes plain = Song(96, {Track({{0, kEndOfTrack}})});
  // The prefix is 20 bytes: RIFF, a zero size, RMID, "data" and another zero size. The given tag
  // goes at offset 20, followed by the plain song after its own four-byte tag.
  auto riff = [&](const char* sixth) {
    Bytes r = Msg({'R', 'I', 'F', 'F', 0, 0, 0, 0, 'R', 'M', 'I', 'D', 'd', 'a', 't', 'a', 0, 0, 0, 0});
    r.insert(r.end(), sixth, sixth + 4);
    r.insert(r.end(), plain.begin() + 4, plain.end());
    return r;
  };
  Bytes badFormat = plain;
  // Bytes 8 and 9 hold the big-endian format, so this yields format FFFDh, which is rejected,
  // while FFFCh loads.
  badFormat[8] = 0xFF;
  badFormat[9] = 0xFD;
  Bytes format_FFFC = plain;
  format_FFFC[8] = 0xFF;
  format_FFFC[9] = 0xFC;
  struct Case {
    const char* name;
    Bytes bytes;
    bool loads;
    int tracks;
  } cases[] = {
      {"plain", plain, true, 1},
      {"RIFF MIDI, MThd at offset 20", riff("MThd"), true, 1},
      {"RIFF without MThd", riff("MTrk"), false, 0},
      {"neither MThd nor RIFF", Msg({'M', 'T', 'h', 'x', 0, 0, 0, 6, 0, 0, 0, 0, 0, 96}), false, 0},
      {"format FFFDh", badFormat, false, 0},
      {"format FFFCh", format_FFFC, true, 1},
      // Tracks end at the first chunk that is not a track; trailing bytes are not read.
      {"junk after the track", [&] { Bytes b = plain; for (char ch : std::string("JUNKxyz")) b.push_back(ch); return b; }(), true, 1},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    Rig rig;
    EXPECT_EQ(rig.player->Load(c.bytes), c.loads);
    EXPECT_EQ(rig.player->TrackCount(), c.tracks);
  }
  Rig rig;
  // A track body past the end of the data fails the exact read.
  Bytes cut = plain;
  cut.pop_back();
  EXPECT_THROW(rig.player->Load(cut), StreamReadError);
  EXPECT_THROW(rig.player->Load(Msg({'M', 'T', 'h', 'd', 0, 0})), StreamReadError);
}

TEST(MidiPlayer, ReadsAtMost512Tracks) {
  // The header's 16-bit track count holds 600, but Load keeps only the first 512 tracks.
  std::vector<Bytes> tracks(600, Track({{0, kEndOfTrack}}));
  Rig rig;
  ASSERT_TRUE(rig.player->Load(Song(96, tracks)));
  EXPECT_EQ(rig.player->TrackCount(), 512);
}

TEST(MidiPlayer, SilentPassSetsTheSynthMode) {
  // The sysex length is written as a variable-length number. The text lambda writes a one-byte
  // length, which is enough for these short strings.
  auto sysex = [](Bytes data) {
    Bytes m{0xF0};
    auto n = test::VarLen(static_cast<std::uint32_t>(data.size()));
    m.insert(m.end(), n.begin(), n.end());
    m.insert(m.end(), data.begin(), data.end());
    return m;
  };
  auto text = [](const std::string& s) {
    Bytes m{0xFF, 0x01, static_cast<std::uint8_t>(s.size())};
    m.insert(m.end(), s.begin(), s.end());
    return m;
  };
  struct Case {
    const char* name;
    std::vector<Bytes> events;
    int mode;
  } cases[] = {
      {"none", {}, 1},
      {"Roland 16h", {sysex(Msg({0x41, 0x10, 0x16, 0xF7}))}, 16},
      {"Roland 42h", {sysex(Msg({0x41, 0x10, 0x42, 0xF7}))}, 4},
      {"Roland too short", {sysex(Msg({0x41, 0x10}))}, 1},
      {"Yamaha 4Ch", {sysex(Msg({0x43, 0x10, 0x4C, 0xF7}))}, 8},
      {"universal", {sysex(Msg({0x7E, 0x7F, 0x09, 0x01, 0xF7}))}, 2},
      {"text MT-32", {text("for MT-32 only")}, 16},
      {"text after a sysex mode", {sysex(Msg({0x43, 0x10, 0x4C})), text("MT-32")}, 8},
      {"sysex after the text", {text("MT-32"), sysex(Msg({0x43, 0x10, 0x4C}))}, 8},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    std::vector<Ev> evs;
    // Each case is one track whose events all lie at tick 0, ending with end of track.
    for (const Bytes& e : c.events) evs.push_back({0, e});
    evs.push_back({0, kEndOfTrack});
    Rig rig;
    ASSERT_TRUE(rig.player->Load(Song(96, {Track(evs)})));
    EXPECT_EQ(rig.player->SynthModeValue(), c.mode);
  }
}

TEST(MidiPlayer, SendsWhatTheEventsSay) {
  test::VirtualClock clock;
  // With notReady 2, the expected times show two 10 ms retries on VirtualClock. Every later event
  // shares the 20 ms time because all deltas are 0.
  Rig rig(&clock, /*notReady=*/2);
  rig.PlayToEnd(Song(96, {Track({
      {0, Msg({0xF0, 0x03, 0x43, 0x10, 0x4C})},  // Yamaha: mode 8
      {0, Msg({0xB3, 0x00, 0x7F})},              // bank 7Fh on channel 3 (sent on the 3rd try)
      {0, Msg({0x93, 36, 80})},                  // goes to channel 9
      {0, Msg({0x83, 36, 0})},
      {0, Msg({0xF7, 0x02, 0x01, 0x02})},        // F7h: sent without an F0h in front
      {0, Msg({0xC1, 0x85})},                    // program above 127: warned, still sent
      {0, Msg({0x91, 40, 0x90})},                // velocity above 128: warned, still sent
      {0, Msg({0xE1, 0x00, 0x40})},
      {0, Msg({0xD1, 0x22})},
      {0, Msg({0xF2, 0x01, 0x02})},              // song position: skipped
      {0, Msg({0xA1, 40, 0x10})},
      {0, kEndOfTrack}})}));
  // The sysex is sent as F0 43 10 4C with its length byte removed. The F7h event is sent as its
  // two data bytes only, and the F2h event is absent from the list.
  ExpectEvents(rig.SongEvents(),
               {{0, Msg({0xF0, 0x43, 0x10, 0x4C})},
                {20, Msg({0xB3, 0x00, 0x7F})},  // two 10 ms retries
                {20, Msg({0x99, 36, 80})},
                {20, Msg({0x83, 36, 0})},
                {20, Msg({0x01, 0x02})},
                {20, Msg({0xC1, 0x85})},
                {20, Msg({0x91, 40, 0x90})},
                {20, Msg({0xE1, 0x00, 0x40})},
                {20, Msg({0xD1, 0x22})},
                {20, Msg({0xA1, 40, 0x10})}},
               0.01, rig.SongEvents().front().timeMs);
  // 85h is 133 and 90h is 144. The program warning appears twice, while the velocity warning
  // appears only once.
  EXPECT_EQ(rig.notices, (std::vector<std::string>{
                             "Error-warning: set_channel_program range error: 133",  // silent pass
                             "Error-warning: set_channel_program range error: 133",
                             "Error-warning: velocity range error: 144"}));
}

}  // namespace
}  // namespace korvane::preview
