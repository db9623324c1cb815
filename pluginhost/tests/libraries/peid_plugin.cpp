// A plug-in of the PEiD kind: DoMyJob decides, LoadDll gives the caption.
#include <cstdint>

namespace {
int runs = 0;
}

extern "C" {
const char* LoadDll() {
  return "PEiD Test";
}
std::int32_t DoMyJob() {
  ++runs;
  return 0;
}
int TestRunCount() {
  return runs;
}
}
