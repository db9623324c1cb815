// The scan run: the format table's recognisers over the scan buffer, the list of finds, the
// false detections, and the shared search state that a stop command clears.
#pragma once

#include <array>
#include <chrono>
#include <memory>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "engine/format_table.h"
#include "engine/prefilter.h"
#include "engine/recogniser.h"
#include "engine/results.h"
#include "engine/scan_buffer.h"

namespace korvane {

// What the engine reports to the program that shows the scan (desktop, command line, tests).
class ScanHost {
 public:
  virtual ~ScanHost() = default;
  // Language string N of the current language; the engine builds its status texts from them.
  virtual std::string LanguageString(int number);
  virtual void SetProgress(int /*position*/) {}
  virtual void SetStatusText(const std::string& /*text*/) {}
  virtual void RowAdded(const Find& /*row*/) {}
  virtual void RowsCleared() {}
  virtual void RowSizeChanged(std::size_t /*row*/, std::int32_t /*size*/) {}
  virtual void RowRemoved(std::size_t /*row*/) {}
  virtual void FalseDetectionAdded(const Find& /*row*/) {}
  virtual void FalseDetectionsCleared() {}
  virtual void FalseDetectionCountChanged(const std::string& /*text*/) {}
  // Lets the program handle its pending commands; a command may call ResetScan from here.
  virtual void HandlePendingMessages() {}
  // Plays the numbered sound resource (the host decides whether sound effects are on).
  virtual void PlaySound(int /*number*/) {}
  virtual void StopPlayback() {}
};

std::array<bool, kFormatCount> DefaultFormatTicks();

// The options a scan reads. Windows mirror this object; the settings file persists it.
struct ScanOptions {
  std::array<bool, kFormatCount> ticked = DefaultFormatTicks();
  std::int32_t startOffset = 0;
  std::string bufferSize = "102400";  // "Buffer Size (Byte):", parsed whenever it is needed
  bool enumerateFalseDetections = false;
  bool overrideLengthOverflow = true;
};

// The formats that run after the built-in ones (user formats and format extensions).
class ExtraFormatStage {
 public:
  virtual ~ExtraFormatStage() = default;
  virtual bool HasFormats() const = 0;
  virtual void Run(class ScanEngine& engine) = 0;
};

using RecogniserTable = std::array<const Recogniser*, kFormatCount>;

// Search state shared by whichever recogniser is running.
struct SearchState {
  std::int64_t searchPos = -1;     // one-based position of the next search
  std::int64_t lastExamined = -1;  // match position of the previous search
  bool scanRunning = false;
  std::vector<std::uint8_t> currentSignature;
};

class ScanEngine {
 public:
  ScanEngine(ScanHost& host, ScanOptions& options, const RecogniserTable& recognisers);

  // The loaded data. A scan in progress keeps its own reference, so replacing the buffer from
  // a host callback is safe.
  void SetBuffer(ScanBuffer buffer) { buffer_ = std::move(buffer); }
  void ClearBuffer() { buffer_ = ScanBuffer(); }
  bool hasBuffer() const { return buffer_.store() != nullptr; }
  const ScanBuffer& buffer() const { return buffer_; }

  void SetExtraStage(ExtraFormatStage* stage) { extra_ = stage; }
  // How often the host may handle its pending messages during a scan; zero: at every turn.
  void SetMessageInterval(std::chrono::milliseconds interval) { messageInterval_ = interval; }
  // With the prefilter (the default), one pass over the data finds every signature and end
  // marker of the ticked recognisers before they run; without it each search reads the data.
  // budget bounds the entries the index keeps (4 bytes each).
  void SetPrefilter(bool on, std::size_t budget = CandidateIndex::kDefaultBudget) {
    prefilter_ = on;
    prefilterBudget_ = budget;
  }

  // Runs the ticked recognisers, the extra formats and the end-of-scan steps. A scan started
  // while another runs (from a host callback) is refused: the search state serves one scan.
  void RunScan();
  void ResetScan();
  bool scanning() const { return scanDepth_ > 0; }

  void AddFind(std::int64_t offset, std::string_view type, std::string title,
               std::string_view extension, std::int64_t size, std::int32_t version,
               std::int32_t width, std::int32_t height);
  void AddFalseDetection(std::int64_t offset, std::string_view type, std::string title,
                         std::string_view extension, std::int64_t size);
  void CapOverlaps();
  // Removes find r: its row and its three table texts ("Do not rip").
  void RemoveFind(std::size_t row);
  std::int32_t DefaultRipSize() const;  // throws ConvertError for a text that is no integer

  // Hands control to the host when the message interval has passed.
  void HandlePendingMessages();

  const ResultTable& resultTable() const { return table_; }
  const std::vector<Find>& rows() const { return rows_; }
  const std::vector<Find>& falseDetections() const { return falseRows_; }
  SearchState& state() { return state_; }
  ScanOptions& options() { return options_; }
  ScanHost& host() { return host_; }

  // Runs one recogniser to its end over the given data (used by RunScan and by tests).
  void RunRecogniser(int index, const ScanBuffer& data);
  // The signature index of the running scan, when the prefilter built one.
  const CandidateIndex* candidateIndex() const { return index_.get(); }

 private:
  ScanHost& host_;
  ScanOptions& options_;
  const RecogniserTable& recognisers_;
  ExtraFormatStage* extra_ = nullptr;
  ScanBuffer buffer_;
  ResultTable table_;
  std::vector<Find> rows_;
  std::vector<Find> falseRows_;
  SearchState state_;
  int scanDepth_ = 0;
  bool prefilter_ = true;
  std::size_t prefilterBudget_ = CandidateIndex::kDefaultBudget;
  std::unique_ptr<CandidateIndex> index_;
  std::chrono::milliseconds messageInterval_{20};
  std::chrono::steady_clock::time_point nextMessages_{};
};

// The context a recogniser's checks work in: its own cursor over the data, the options, and
// end-marker searches that remember their last answer.
class ScanRun {
 public:
  ScanRun(ScanEngine& engine, ScanBuffer buffer)
      : engine_(engine), buffer_(std::move(buffer)), index_(engine.candidateIndex()) {}

  ScanBuffer& buffer() { return buffer_; }
  Bytes data() const { return buffer_.data(); }
  std::int64_t size() const { return buffer_.size(); }
  std::int32_t DefaultRipSize() const { return engine_.DefaultRipSize(); }
  void HandlePendingMessages() { engine_.HandlePendingMessages(); }

  // Zero-based offset of the first occurrence of marker at or after from, or -1. Answers
  // repeated questions whose answer cannot have changed without searching again, so that
  // many candidates without an end marker do not each search to the end of the data.
  std::int64_t FindMarker(const std::vector<std::uint8_t>& marker, std::int64_t from);

 private:
  struct Memo {
    const std::vector<std::uint8_t>* marker;
    std::int64_t from;
    std::int64_t at;
  };
  ScanEngine& engine_;
  ScanBuffer buffer_;
  const CandidateIndex* index_;
  std::vector<Memo> memos_;
};

}  // namespace korvane
