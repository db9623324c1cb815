// AIFC sound: a "FORM" chunk of type "AIFC" (plain AIFF is not taken). The chunk length
// (big-endian, after the tag) plus the 8-byte chunk header is the file's length.
#include "recognisers/form_chunk.h"
#include "recognisers/recognisers.h"

namespace korvane {

const Recogniser& AifcRecogniser() {
  static const FormChunk r("AIFC");
  return r;
}

}  // namespace korvane
