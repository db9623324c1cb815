// The recogniser skeleton. A recogniser states only what varies between formats: its
// signature passes, the examined offset, the header length, the room rule, the checks with
// the size walk, and where the next search starts. The search loop itself lives in the engine.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "engine/scan_buffer.h"

namespace korvane {

class ScanRun;

// One signature match under examination.
struct Candidate {
  int pass = 0;          // index of the signature pass that found it
  std::int64_t m = 0;    // zero-based offset of the match
  std::int64_t e = 0;    // examined offset: where the item would start
  Bytes header;          // the header bytes read at e
  // What the find reports, or a listed rejection; set as soon as each is known, so that a
  // read past the end in the middle of a walk still reports what was reached.
  std::int64_t size = 0;
  std::string title = "-";
  std::int32_t version = 0;
  std::int32_t width = 0;
  std::int32_t height = 0;
};

struct Verdict {
  enum class Kind {
    Found,     // AddFind
    Rejected,  // AddFalseDetection when the recogniser lists rejections
    Ignored,   // a rejection that is never listed
  };
  Kind kind;
  // Zero-based offset where the next search starts; a rejection without one uses the
  // recogniser's NextAfterRejection.
  std::optional<std::int64_t> next;
};

inline Verdict Found(std::int64_t next) { return {Verdict::Kind::Found, next}; }
inline Verdict Rejected() { return {Verdict::Kind::Rejected, std::nullopt}; }
inline Verdict Ignored(std::int64_t next) { return {Verdict::Kind::Ignored, next}; }

std::vector<std::uint8_t> HexSignature(std::string_view hex);
std::vector<std::uint8_t> TextSignature(std::string_view text);

class Recogniser {
 public:
  struct Traits {
    std::vector<std::vector<std::uint8_t>> passes;  // one signature per pass, run in order
    std::vector<std::vector<std::uint8_t>> markers = {};  // end markers the checks search for
    std::int64_t back = 0;       // e = m - back
    std::int64_t header = 0;     // bytes read exactly at e before the checks
    std::int64_t room = 1;       // the recogniser ends when m + room >= Size
    std::int64_t minMatch = 0;   // ... and when m < minMatch
    bool listsRejections = false;
    bool oneRunningFlag = false;  // a stop ends every pass, not only the running one
  };

  explicit Recogniser(Traits traits) : traits_(std::move(traits)) {}
  virtual ~Recogniser() = default;
  const Traits& traits() const { return traits_; }

  virtual std::int64_t ExaminedOffset(Bytes data, std::int64_t m, int pass) const;
  virtual bool Ends(std::int64_t m, std::int64_t e, std::int64_t size) const;
  // The checks and the size walk. The cursor stands after the header; exact reads past the
  // end throw StreamReadError, which rejects the candidate.
  virtual Verdict Examine(ScanRun& run, Candidate& c) const = 0;
  virtual std::int64_t NextAfterRejection(const Candidate& c) const = 0;

 private:
  Traits traits_;
};

}  // namespace korvane
