// IFF ILBM picture: a "FORM" chunk of type "ILBM"; the chunk length (big-endian, after the
// tag) plus the 8-byte chunk header is the file's length.
#include "recognisers/form_chunk.h"
#include "recognisers/recognisers.h"

namespace korvane {

const Recogniser& IffRecogniser() {
  static const FormChunk r("ILBM");
  return r;
}

}  // namespace korvane
