/*
 * Tests the scan engine end to end with a scripted recogniser and a recording host. The recogniser
 * turns the byte after each "AB" into a find, a rejection, an overlong read or an odd next-search
 * request. The host records progress values, status texts, sounds and message-pump calls. Fixture
 * binds host, options and recogniser table to one engine, ticks only the slots a test installs,
 * and sets a zero message interval. Scan sets new data and resets before each run, so one Fixture
 * can scan several times.
 */
#include <gtest/gtest.h>

#include <functional>
#include <string>

#include "engine/bytes.h"
#include "engine/scan.h"

namespace korvane {
namespace {

// A recogniser for the signature "AB" whose third byte says what to do with the candidate.
//   F: a find of size 4        R: a rejection (size 7 once known)
//   X: a walk that reads past the end    B: a find whose next search points backwards
//   Z: a find of size 0        H: a find of size 2^31
class Scripted final : public Recogniser {
 public:
  // A three-byte header makes header[2] available to Examine; room 2 drives the rule tested in
  // RoomRuleEndsTheRecogniser.
  Scripted(std::vector<std::vector<std::uint8_t>> passes, bool oneFlag = false)
      : Recogniser({.passes = std::move(passes),
                    .header = 3,
                    .room = 2,
                    .listsRejections = true,
                    .oneRunningFlag = oneFlag}) {}

  // The title carries the candidate's offset, so tests can tell which candidate a false detection
  // came from, as in "t0".
  Verdict Examine(ScanRun& run, Candidate& c) const override {
    c.title = "t" + std::to_string(c.e);
    switch (c.header[2]) {
      case 'F': c.size = 4; return Found(c.e + 1);
      case 'Z': c.size = 0; return Found(c.e + 1);
      case 'H': c.size = 0x80000000LL; return Found(c.e + 1);
      // Asks for the next search fifty bytes back; NextSearchNeverGoesBack shows the engine still
      // moves forward.
      case 'B': c.size = 4; return Found(c.e - 50);
      case 'X':
        c.size = 9;
        // Reading 1000 bytes always overruns these short inputs and throws; the engine lists the
        // candidate as a false detection with the size set so far, 9, and continues.
        run.buffer().ReadExact(1000);
        return Found(c.e + 1);
      default: c.size = 7; return Rejected();
    }
  }
  // After a rejection the search resumes one byte past the candidate's offset.
  std::int64_t NextAfterRejection(const Candidate& c) const override { return c.e + 1; }
};

struct RecordingHost : ScanHost {
  std::vector<int> progress;
  std::vector<std::string> status;
  std::vector<int> sounds;
  int messages = 0;
  std::function<void()> onMessages;
  void SetProgress(int p) override { progress.push_back(p); }
  void SetStatusText(const std::string& t) override { status.push_back(t); }
  void PlaySound(int n) override { sounds.push_back(n); }
  // The hook lets a test reset the engine or start a nested scan in the middle of a run.
  void HandlePendingMessages() override {
    ++messages;
    if (onMessages) onMessages();
  }
};

std::vector<std::uint8_t> Data(const std::string& s) { return {s.begin(), s.end()}; }

struct Fixture {
  RecordingHost host;
  ScanOptions options;
  RecogniserTable table{};
  ScanEngine engine{host, options, table};
  Fixture() {
    // All slots start unticked, so only recognisers installed through Use run; false detections
    // are listed so rejections can be checked.
    options.ticked.fill(false);
    options.enumerateFalseDetections = true;
    engine.SetMessageInterval(std::chrono::milliseconds(0));
  }
  void Use(int index, const Recogniser& r) {
    table[static_cast<std::size_t>(index)] = &r;
    options.ticked[static_cast<std::size_t>(index)] = true;
  }
  void Scan(const std::string& data) {
    engine.SetBuffer(ScanBuffer::FromBytes(Data(data)));
    engine.ResetScan();
    engine.RunScan();
  }
  std::vector<std::int32_t> Offsets() const {
    std::vector<std::int32_t> v;
    for (const Find& f : engine.rows()) v.push_back(f.offset);
    return v;
  }
};

TEST(RunScan, NothingTickedStillReportsProgressAndStatus) {
  Fixture fx;
  fx.Scan("some data");
  EXPECT_TRUE(fx.engine.rows().empty());
  ASSERT_EQ(fx.host.progress.size(), 23u);  // items 0 .. 21, then 100
  EXPECT_EQ(fx.host.progress[1], 5);
  EXPECT_EQ(fx.host.progress[21], 98);
  EXPECT_EQ(fx.host.progress.back(), 100);
  EXPECT_EQ(fx.host.status, (std::vector<std::string>{"Status: Scanning...", "Status: Nothing found."}));
  EXPECT_TRUE(fx.host.sounds.empty());
}

TEST(RunScan, NoBufferOrEmptyDataDoesNothing) {
  Fixture fx;
  fx.engine.RunScan();
  fx.Scan("");
  EXPECT_TRUE(fx.host.progress.empty());
}

TEST(Skeleton, FindsRejectionsAndStartOffset) {
  Scripted r({TextSignature("AB")});
  Fixture fx;
  fx.Use(3, r);
  // Finds at 0 and 8 with size 4 each, and one rejection at 4 with size 7. Slot 3 reports as BMP
  // whatever the recogniser is, and the table holds offset, extension and size as three strings
  // per find.
  fx.Scan("ABF.ABR.ABF..");
  EXPECT_EQ(fx.Offsets(), (std::vector<std::int32_t>{0, 8}));
  ASSERT_EQ(fx.engine.falseDetections().size(), 1u);
  EXPECT_EQ(fx.engine.falseDetections()[0].offset, 4);
  EXPECT_EQ(fx.engine.falseDetections()[0].size, 7);
  EXPECT_EQ(fx.engine.rows()[0].typeText, "Windows Bitmap (BMP)");
  EXPECT_EQ(fx.engine.rows()[0].extension, ".bmp");
  EXPECT_EQ(fx.engine.resultTable().entries(),
            (std::vector<std::string>{"00000000", ".bmp", "4", "00000008", ".bmp", "4"}));

  fx.options.startOffset = 8;  // a signature exactly at the start offset is found
  fx.Scan("ABF.ABR.ABF..");
  EXPECT_EQ(fx.Offsets(), (std::vector<std::int32_t>{8}));
  // A start offset equal to the data's length leaves no byte to search.
  fx.options.startOffset = 13;  // the data's length: nothing
  fx.Scan("ABF.ABR.ABF..");
  EXPECT_TRUE(fx.engine.rows().empty());
}

TEST(Skeleton, RoomRuleEndsTheRecogniser) {
  Scripted r({TextSignature("AB")});
  Fixture fx;
  fx.Use(3, r);
  // The second "AB" is at 4, and 4 + 2 >= 6, so no candidate is made and no false detection is
  // listed.
  fx.Scan("ABF.AB");  // the second match has m + 2 >= Size: the recogniser ends quietly
  EXPECT_EQ(fx.Offsets(), (std::vector<std::int32_t>{0}));
  EXPECT_TRUE(fx.engine.falseDetections().empty());
}

TEST(Skeleton, ReadPastTheEndRejectsOnlyThatCandidate) {
  Scripted r({TextSignature("AB")});
  Fixture fx;
  fx.Use(3, r);
  fx.Scan("ABX.ABF..");
  EXPECT_EQ(fx.Offsets(), (std::vector<std::int32_t>{4}));
  ASSERT_EQ(fx.engine.falseDetections().size(), 1u);
  EXPECT_EQ(fx.engine.falseDetections()[0].size, 9);  // the size reached before the read
  EXPECT_EQ(fx.engine.falseDetections()[0].title, "t0");
}

TEST(Skeleton, NextSearchNeverGoesBack) {
  Scripted r({TextSignature("AB")});
  Fixture fx;
  fx.Use(3, r);
  // Each 'B' asks to go back fifty bytes, yet every signature is reported once and in order,
  // including the size-0 'Z' at 8.
  fx.Scan("ABB.ABB.ABZ.ABF..");
  EXPECT_EQ(fx.Offsets(), (std::vector<std::int32_t>{0, 4, 8, 12}));
}

TEST(Skeleton, SizesOfZeroOrPast31BitsBecomeTheDefaultRipSize) {
  Scripted r({TextSignature("AB")});
  Fixture fx;
  fx.Use(3, r);
  // The buffer-size text is the default rip size that replaces size 0 and size 0x80000000, which
  // exceeds 31 bits.
  fx.options.bufferSize = "1024";
  fx.Scan("ABZ.ABH..");
  ASSERT_EQ(fx.engine.rows().size(), 2u);
  EXPECT_EQ(fx.engine.rows()[0].size, 1024);
  EXPECT_EQ(fx.engine.rows()[1].size, 1024);
  EXPECT_EQ(fx.engine.resultTable().entries()[2], "1024");
}

TEST(Skeleton, BadBufferSizeTextEndsTheScan) {
  Scripted r({TextSignature("AB")});
  Fixture fx;
  fx.Use(3, r);
  fx.options.bufferSize = "12k";
  fx.engine.SetBuffer(ScanBuffer::FromBytes(Data("ABZ..")));
  // "12k" is not a number; RunScan throws, and scanning() is false again afterwards.
  EXPECT_THROW(fx.engine.RunScan(), std::exception);
  EXPECT_FALSE(fx.engine.scanning());
}

TEST(Stopping, ResetFromACallbackEndsOnlyTheRunningPass) {
  Scripted first({TextSignature("AB"), TextSignature("CD")});
  Scripted shared({TextSignature("AB"), TextSignature("CD")}, /*oneFlag=*/true);
  Scripted later({TextSignature("EF")});
  for (const Scripted* r : {&first, &shared}) {
    Fixture fx;
    fx.Use(0, *r);
    fx.Use(5, later);
    int calls = 0;
    fx.host.onMessages = [&] {
      if (++calls == 2) fx.engine.ResetScan();  // during the first pass, after one find
    };
    // "AB" is at 0 and 4, "CD" at 8, "EF" at 12. The reset on the second pump clears the find at 0
    // and stops the AB pass before 4.
    fx.Scan("ABF.ABF.CDF.EFF..");
    // The first pass's find was cleared; the stop ended the first pass only, unless the
    // passes share one running flag. The later recogniser runs against the cleared list.
    if (r == &first) {
      EXPECT_EQ(fx.Offsets(), (std::vector<std::int32_t>{8, 12}));
    } else {
      EXPECT_EQ(fx.Offsets(), (std::vector<std::int32_t>{12}));
    }
  }
}

TEST(Stopping, AScanStartedInsideAScanIsRefused) {
  Scripted r({TextSignature("AB")});
  Fixture fx;
  fx.Use(3, r);
  int nested = 0;
  fx.host.onMessages = [&] {
    // The nested RunScan is refused, so each find still appears exactly once.
    if (nested++ == 0) fx.engine.RunScan();
  };
  fx.Scan("ABF.ABF..");
  EXPECT_EQ(fx.Offsets(), (std::vector<std::int32_t>{0, 4}));
}

// CapOverlaps shrinks a find only when the next find starts strictly inside it: the find at 100
// with size 500 covers 300, so its size becomes 300 - 100 = 200.
TEST(CapOverlaps, CutsOnlyFindsTheNextOneStartsInside) {
  struct Case {
    std::vector<std::pair<std::int64_t, std::int64_t>> finds;  // offset, size
    std::vector<std::string> sizes;
  } cases[] = {
      {{{100, 500}, {300, 50}}, {"200", "50"}},
      {{{100, 500}, {600, 50}}, {"500", "50"}},
      {{{300, 500}, {100, 50}}, {"500", "50"}},  // next find lies before: left alone
      {{{100, 500}, {100, 50}}, {"500", "50"}},  // same offset: no zero size
      {{{100, 500}}, {"500"}},
  };
  for (const Case& c : cases) {
    Fixture fx;
    for (auto [offset, size] : c.finds) fx.engine.AddFind(offset, "T", "-", ".png", size, 0, 0, 0);
    fx.engine.CapOverlaps();
    std::vector<std::string> sizes;
    // Sizes are every third table entry, starting at index 2.
    for (std::size_t k = 2; k < fx.engine.resultTable().entries().size(); k += 3)
      sizes.push_back(fx.engine.resultTable().entries()[k]);
    EXPECT_EQ(sizes, c.sizes);
    // The row's numeric size changes together with the table's size text.
    EXPECT_EQ(fx.engine.rows()[0].size, std::stoi(c.sizes[0]));
  }
}

TEST(RunScan, CapsOverlapsUnlessOverrideIsTickedAndPlaysBySize) {
  Scripted r({TextSignature("AB")});
  Fixture fx;
  fx.Use(3, r);
  // With the override unticked, the engine caps overlapping finds after the scan.
  fx.options.overrideLengthOverflow = false;
  fx.Scan("ABF.ABF.ABF..");
  EXPECT_EQ(fx.engine.rows()[0].size, 4);
  // Finds at 0, 3 and 7: the first (size 4) overlaps 3 and is cut to 3; the second ends at 7, so
  // it stays 4.
  fx.Scan("ABFABF.ABF..");  // each find starts inside the one before
  EXPECT_EQ(fx.engine.rows()[0].size, 3);
  EXPECT_EQ(fx.engine.rows()[1].size, 4);
  // Three finds ask the host for sound 3; the 101-find scan below plays no sound at all.
  EXPECT_EQ(fx.host.sounds.back(), 3);
  EXPECT_EQ(fx.host.status.back(), "Status: 3 files found.");

  std::string many;
  for (int i = 0; i < 101; ++i) many += "ABF.";
  fx.host.sounds.clear();
  fx.Scan(many + "..");
  EXPECT_TRUE(fx.host.sounds.empty());
}

TEST(RemoveFind, KeepsRowsAndTableParallel) {
  Fixture fx;
  for (int offset : {10, 20, 30}) fx.engine.AddFind(offset, "T", "-", ".png", 5, 0, 0, 0);
  // Removing row 1 also removes its three table entries; index 7 does not exist and changes
  // nothing.
  fx.engine.RemoveFind(1);
  fx.engine.RemoveFind(7);  // no such row
  EXPECT_EQ(fx.Offsets(), (std::vector<std::int32_t>{10, 30}));
  EXPECT_EQ(fx.engine.resultTable().entries(),
            (std::vector<std::string>{"00000010", ".png", "5", "00000030", ".png", "5"}));
}

TEST(AddFalseDetection, OnlyWhenEnumerated) {
  Fixture fx;
  fx.options.enumerateFalseDetections = false;
  // With enumeration off, a false detection is neither stored nor added to the result table.
  fx.engine.AddFalseDetection(1, "T", "-", ".png", 0);
  EXPECT_TRUE(fx.engine.falseDetections().empty());
  EXPECT_TRUE(fx.engine.resultTable().empty());
}

}  // namespace
}  // namespace korvane
