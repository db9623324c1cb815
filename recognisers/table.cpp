#include "recognisers/recognisers.h"

namespace korvane {

// Adding a format: write its file, add its accessor to recognisers.h, put it in its row here
// and add the file to CMakeLists.txt.
const RecogniserTable& BuiltInRecognisers() {
  static const RecogniserTable table = [] {
    RecogniserTable t{};
    t[2] = &PngRecogniser();
    t[3] = &BmpRecogniser();
    t[13] = &JpegRecogniser();
    t[15] = &IffRecogniser();
    t[17] = &FlcRecogniser();
    t[25] = &EmfRecogniser();
    return t;
  }();
  return table;
}

}  // namespace korvane
