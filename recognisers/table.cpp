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
    t[0] = &XmRecogniser();
    t[6] = &Mo3Recogniser();
    t[9] = &ItRecogniser();
    t[18] = &ModRecogniser();
    t[19] = &S3mRecogniser();
    t[20] = &MtmRecogniser();
    t[21] = &UmxRecogniser();
    t[23] = &Mod669Recogniser();
    t[27] = &Fc14Recogniser();
    t[1] = &V2mRecogniser();
    t[11] = &SpcRecogniser();
    t[22] = &BnkRecogniser();
    t[26] = &PsidRecogniser();
    t[29] = &NsfRecogniser();
    t[7] = &SwfRecogniser();
    t[8] = &TtfRecogniser();
    t[28] = &ZipRecogniser();
    // Index 4 (raw sound data) finds nothing and stays empty.
    t[5] = &OggRecogniser();
    t[10] = &WavRecogniser();
    t[12] = &MidiRecogniser();
    t[14] = &RmiRecogniser();
    t[16] = &AifcRecogniser();
    t[24] = &VocRecogniser();
    return t;
  }();
  return table;
}

}  // namespace korvane
