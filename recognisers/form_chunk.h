// IFF "FORM" chunks: the tag, a big-endian length and a four-letter form type. Pictures
// (ILBM) and AIFC sound share the layout and differ only in the form type they take.
#pragma once

#include <string_view>

#include "engine/bytes.h"
#include "engine/scan.h"

namespace korvane {

class FormChunk final : public Recogniser {
 public:
  explicit FormChunk(std::string_view formType)
      : Recogniser({.passes = {TextSignature("FORM")},
                    .header = 16,
                    .room = 17,
                    .listsRejections = true}),
        formType_(formType) {}

  Verdict Examine(ScanRun& run, Candidate& c) const override {
    const Bytes h = c.header;
    // The length plus the 8-byte chunk header; rejections are listed with it too.
    c.size = static_cast<std::int64_t>(BE32(h, 4)) + 8;
    if (!BytesAre(h, 0, "FORM") || !BytesAre(h, 8, formType_) || c.e + c.size > run.size())
      return Rejected();
    return Found(c.e + c.size - 1);
  }
  std::int64_t NextAfterRejection(const Candidate& c) const override { return c.e + 17; }

 private:
  std::string_view formType_;
};

}  // namespace korvane
