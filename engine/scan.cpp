/*
 * Runs a scan. RunScan may first build a signature index for the ticked recognisers, then runs
 * each ticked recogniser in format-table order, then the extra stage, then reports counts, caps
 * overlapping sizes and picks a sound. RunRecogniser drives one recogniser pass by pass through
 * the shared SearchState, hands each match to Examine through a ScanRun, and turns the verdict
 * into a find, a listed rejection or nothing. Finds go both into the text table and into the row
 * list, which CapOverlaps and RemoveFind keep parallel and report to the host. A host command
 * handled mid-scan may call ResetScan, which clears scanRunning and so ends the running pass.
 */
#include "engine/scan.h"

#include <charconv>

#include "engine/errors.h"
#include "engine/hex.h"
#include "engine/search.h"

namespace korvane {

std::string ScanHost::LanguageString(int number) {
  // English texts for hosts without language files.
  switch (number) {
    case 12: return "Status:";
    case 28: return "Scanning...";
    case 29: return "Nothing found.";
    case 30: return "found.";
    case 31: return "files";
    case 126: return "False Detections";
    // Numbers not listed give an empty text, so status texts built from them just lose that part.
    default: return {};
  }
}

std::array<bool, kFormatCount> DefaultFormatTicks() {
  std::array<bool, kFormatCount> ticks{};
  // Ticks are indexed by format index; an index that no table entry names stays unticked.
  for (const FormatInfo& f : FormatTable) ticks[static_cast<std::size_t>(f.index)] = f.defaultTick;
  return ticks;
}

std::vector<std::uint8_t> HexSignature(std::string_view hex) { return HexToBytes(hex); }
std::vector<std::uint8_t> TextSignature(std::string_view text) {
  return std::vector<std::uint8_t>(text.begin(), text.end());
}

// With back = 4, a match at 10 is examined from 6; Ends rejects matches below minMatch.
std::int64_t Recogniser::ExaminedOffset(Bytes, std::int64_t m, int) const {
  return m - traits_.back;
}

bool Recogniser::Ends(std::int64_t m, std::int64_t, std::int64_t size) const {
  // With room = 1 and 100 bytes, a match at 99 ends the recogniser because 99 + 1 >= 100.
  return m < traits_.minMatch || m + traits_.room >= size;
}

// The start is never below zero: from = -5 gives 0, and from = 10 gives 10.
std::int64_t ScanRun::FindMarker(const std::vector<std::uint8_t>& marker, std::int64_t from) {
  // The search start takes the low 32 bits, like every other search.
  const std::int64_t start = std::max<std::int64_t>(Low32(from + 1), 1) - 1;
  // The index answers first; a marker it dropped or never got falls through to a direct search.
  if (index_ != nullptr) {
    if (const auto* matches = index_->Matches(marker))
      return CandidateIndex::FirstFrom(*matches, start);
  }
  // Memos are keyed by the marker vector's address, not its contents, and last for the whole
  // ScanRun, across every pass.
  for (Memo& memo : memos_) {
    if (memo.marker != &marker) continue;
    // Nothing matches between memo.from and memo.at, so any start in that range has the
    // same first match.
    if (start >= memo.from && (memo.at < 0 || start <= memo.at)) return memo.at;
    // Outside the known range, search again and remember the new start, e.g. a memo from 100 with
    // a match at 500 answers a start of 300 without searching, but a start of 600 searches.
    memo.from = start;
    memo.at = FindFrom(marker, data(), start);
    return memo.at;
  }
  // First question for this marker in this run.
  memos_.push_back({&marker, start, FindFrom(marker, data(), start)});
  return memos_.back().at;
}

ScanEngine::ScanEngine(ScanHost& host, ScanOptions& options, const RecogniserTable& recognisers)
    : host_(host), options_(options), recognisers_(recognisers) {}

// An optional leading plus sign, then the whole text must be one 32-bit integer: "+102400" gives
// 102400, while "", "+", "12a" or a value out of range throw ConvertError.
std::int32_t ScanEngine::DefaultRipSize() const {
  const std::string& text = options_.bufferSize;
  std::int32_t value = 0;
  const char* first = text.data();
  const char* last = text.data() + text.size();
  if (first != last && *first == '+') ++first;
  auto [end, ec] = std::from_chars(first, last, value);
  if (ec != std::errc() || end != last || first == last) throw ConvertError(text);
  return value;
}

void ScanEngine::HandlePendingMessages() {
  // With a positive interval the host is called at most once per interval; nextMessages_ is reset
  // at each scan start, so the first call always goes through.
  if (messageInterval_.count() > 0) {
    const auto now = std::chrono::steady_clock::now();
    if (now < nextMessages_) return;
    nextMessages_ = now + messageInterval_;
  }
  host_.HandlePendingMessages();
}

void ScanEngine::AddFind(std::int64_t offset, std::string_view type, std::string title,
                         std::string_view extension, std::int64_t size, std::int32_t version,
                         std::int32_t width, std::int32_t height) {
  Find f;
  f.offset = Low32(offset);
  f.typeText = type;
  f.title = std::move(title);
  f.extension = extension;
  f.size = Low32(size);
  // A size of zero or less (including a value whose low 32 bits are negative) becomes the
  // buffer-size option; if that text does not parse, the throw leaves nothing added.
  if (f.size <= 0) f.size = DefaultRipSize();
  f.version = version;
  f.width = width;
  f.height = height;
  table_.Add(f);
  // The table and the row list grow together, so row r matches entries 3r .. 3r + 2.
  rows_.push_back(f);
  host_.RowAdded(rows_.back());
}

void ScanEngine::AddFalseDetection(std::int64_t offset, std::string_view type, std::string title,
                                   std::string_view extension, std::int64_t size) {
  // Rejections are kept only when the option is on; their size is not replaced.
  if (!options_.enumerateFalseDetections) return;
  Find f;
  f.offset = Low32(offset);
  f.typeText = type;
  f.title = std::move(title);
  f.extension = extension;
  f.size = Low32(size);
  falseRows_.push_back(f);
  host_.FalseDetectionAdded(falseRows_.back());
}

// Sizes and offsets are read back from the table texts; parse gives 0 when a text has no leading
// decimal number.
void ScanEngine::CapOverlaps() {
  auto& entries = table_.entries();
  // Fewer than two finds: nothing to compare.
  if (entries.size() < 6) return;
  auto parse = [](const std::string& s) {
    std::int64_t v = 0;
    std::from_chars(s.data(), s.data() + s.size(), v);
    return v;
  };
  for (std::size_t k = 0; k + 3 < entries.size(); k += 3) {
    const std::int64_t size = parse(entries[k + 2]);
    const std::int64_t gap = parse(entries[k + 3]) - parse(entries[k]);
    // Only a find that the next one in table order starts inside is cut; a next find lying
    // before this one (another format's first find) leaves the size alone.
    if (gap > 0 && gap < size) {
      // Example: a find at 1000 of size 500 followed by one at 1200 has gap 200 < 500, so its size
      // becomes 200.
      entries[k + 2] = std::to_string(gap);
      const std::size_t row = k / 3;
      // The host is told of the change even when the row list is shorter than the table.
      if (row < rows_.size()) rows_[row].size = static_cast<std::int32_t>(gap);
      host_.RowSizeChanged(row, static_cast<std::int32_t>(gap));
    }
  }
}

void ScanEngine::RemoveFind(std::size_t row) {
  // The range is checked against the row list; both lists then lose the same position.
  if (row >= rows_.size()) return;
  rows_.erase(rows_.begin() + static_cast<std::ptrdiff_t>(row));
  table_.RemoveFind(row);
  host_.RowRemoved(row);
}

void ScanEngine::ResetScan() {
  // Clearing scanRunning from a host command ends the pass in RunRecogniser at its next check.
  state_.scanRunning = false;
  state_.searchPos = -1;
  state_.lastExamined = -1;
  table_.Clear();
  rows_.clear();
  host_.RowsCleared();
  host_.StopPlayback();
  host_.FalseDetectionCountChanged(host_.LanguageString(126) + ": 0");
}

void ScanEngine::RunScan() {
  // A scan is refused without data, on empty data, or while another scan runs.
  if (!hasBuffer() || buffer_.empty() || scanning()) return;
  // Counts nesting so that scanning() stays true for the whole scan and drops back even when an
  // exception leaves it.
  struct Depth {
    int& d;
    explicit Depth(int& x) : d(x) { ++d; }
    ~Depth() { --d; }
  } depth(scanDepth_);
  const ScanBuffer data = buffer_;  // keeps the bytes alive whatever the host loads meanwhile
  nextMessages_ = {};
  // The index is dropped when the scan ends by any way, so candidateIndex() is null between scans.
  struct IndexScope {
    std::unique_ptr<CandidateIndex>& index;
    ~IndexScope() { index.reset(); }
  } indexScope{index_};
  if (prefilter_) {
    // Every pass signature and end marker of the ticked recognisers goes into one index.
    std::vector<std::vector<std::uint8_t>> patterns;
    for (const FormatInfo& format : FormatTable) {
      const Recogniser* rec = recognisers_[static_cast<std::size_t>(format.index)];
      if (rec == nullptr || !options_.ticked[static_cast<std::size_t>(format.index)]) continue;
      for (const auto& p : rec->traits().passes) patterns.push_back(p);
      for (const auto& p : rec->traits().markers) patterns.push_back(p);
    }
    index_ = std::make_unique<CandidateIndex>(data.data(), patterns, prefilterBudget_);
  }

  // Only false detections are cleared per scan; finds stay until ResetScan.
  falseRows_.clear();
  host_.FalseDetectionsCleared();
  host_.SetStatusText(host_.LanguageString(12) + " " + host_.LanguageString(28));
  for (const FormatInfo& format : FormatTable) {
    // A negative progress value leaves the bar where it is.
    if (format.progress >= 0) host_.SetProgress(format.progress);
    const auto k = static_cast<std::size_t>(format.index);
    if (options_.ticked[k] && recognisers_[k] != nullptr) RunRecogniser(format.index, data);
  }
  host_.SetProgress(100);
  // The extra stage runs after every built-in format and before the count report and the capping.
  if (extra_ != nullptr && extra_->HasFormats()) extra_->Run(*this);

  host_.FalseDetectionCountChanged(host_.LanguageString(126) + ": " +
                                   std::to_string(falseRows_.size()));
  // Sizes are capped only when overriding length overflow is off.
  if (!options_.overrideLengthOverflow) CapOverlaps();
  if (!rows_.empty()) {
    host_.SetStatusText(host_.LanguageString(12) + " " + std::to_string(rows_.size()) + " " +
                        host_.LanguageString(31) + " " + host_.LanguageString(30));
  } else {
    host_.SetStatusText(host_.LanguageString(12) + " " + host_.LanguageString(29));
  }
  const std::size_t n = table_.entries().size() / 3;
  // Three to eleven finds play sound n, 12 to 19 play 12, 20 to 100 play 20; fewer than three or
  // more than 100 play nothing.
  if (n >= 3 && n <= 11) host_.PlaySound(static_cast<int>(n));
  else if (n >= 12 && n <= 19) host_.PlaySound(12);
  else if (n >= 20 && n <= 100) host_.PlaySound(20);
}

void ScanEngine::RunRecogniser(int index, const ScanBuffer& data) {
  const Recogniser& rec = *recognisers_[static_cast<std::size_t>(index)];
  const FormatInfo& format = FormatTable[static_cast<std::size_t>(index)];
  const Recogniser::Traits& traits = rec.traits();
  // The run's buffer shares the data's store but has its own cursor, so Examine can move it
  // freely.
  ScanRun run(*this, data);
  ScanBuffer& buf = run.buffer();
  const std::int64_t size = buf.size();

  for (std::size_t pass = 0; pass < traits.passes.size(); ++pass) {
    buf.Seek(0);
    // searchPos is one-based: a start offset of 0 searches from the first byte.
    state_.searchPos = static_cast<std::int64_t>(options_.startOffset) + 1;
    state_.lastExamined = -1;
    state_.currentSignature = traits.passes[pass];
    // With oneRunningFlag only pass 0 sets the flag, so a stop during any pass keeps the later
    // passes from running.
    if (pass == 0 || !traits.oneRunningFlag) state_.scanRunning = true;
    const std::vector<std::uint32_t>* matches =
        index_ ? index_->Matches(state_.currentSignature) : nullptr;

    while (state_.scanRunning) {
      HandlePendingMessages();
      if (!state_.scanRunning) break;  // stopped from a host command
      const std::int32_t start = Low32(state_.searchPos);
      std::int32_t p = 0;
      if (matches != nullptr) {
        // The one-based start becomes zero-based and the answer one-based again: start 11 searches
        // from 10, a match at 15 gives p = 16, none gives p = 0.
        const std::int64_t at = CandidateIndex::FirstFrom(*matches, start < 1 ? 0 : start - 1);
        p = at < 0 ? 0 : static_cast<std::int32_t>(at + 1);
      } else {
        p = FindForward(state_.currentSignature, buf.data(), start);
      }
      if (p == 0) break;
      const std::int64_t m = static_cast<std::int64_t>(p) - 1;
      const std::int64_t e = rec.ExaminedOffset(buf.data(), m, static_cast<int>(pass));
      // Also stops when the same match position comes back, which would otherwise loop on one
      // candidate.
      if (rec.Ends(m, e, size) || p == state_.lastExamined) break;
      state_.lastExamined = p;

      Candidate c;
      c.pass = static_cast<int>(pass);
      c.m = m;
      c.e = e;
      // Starts as a rejection so that a read thrown before Examine returns leaves a rejection.
      Verdict v = Rejected();
      try {
        // Seek clamps, so a negative e reads from 0; a header longer than what remains throws and
        // rejects.
        buf.Seek(e);
        c.header = buf.ReadExact(traits.header);
        v = rec.Examine(run, c);
      } catch (const StreamReadError&) {
        v = Rejected();  // a walk cut by the end of the data rejects this candidate only
      }

      const std::int64_t next = v.next ? *v.next : rec.NextAfterRejection(c);
      if (v.kind == Verdict::Kind::Found) {
        // The find is reported at the examined offset, not at the match.
        AddFind(e, format.typeText, std::move(c.title), format.extension, c.size, c.version,
                c.width, c.height);
      } else if (v.kind == Verdict::Kind::Rejected && traits.listsRejections) {
        AddFalseDetection(e, format.typeText, std::move(c.title), format.extension, c.size);
      }
      // next is zero-based and searchPos one-based: next = 100 gives 101, and with p = 500 the
      // check below lifts it to 501, the byte after the match.
      state_.searchPos = next + 1;
      // The next search never starts at or before the match just examined: a crafted length
      // could otherwise send the search back forever.
      if (Low32(state_.searchPos) <= p) state_.searchPos = static_cast<std::int64_t>(p) + 1;
    }
  }
}

}  // namespace korvane
