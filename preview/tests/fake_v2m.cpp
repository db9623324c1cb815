// A stand-in for the V2 player library: it records the calls the program makes, so the tests
// can see what reaches the library. The log is read back through FakeV2MLog.
#include <cstdint>
#include <cstring>
#include <string>

namespace {
std::string g_log;
}

extern "C" {
void V2MInit(const void* tune, void*) {
  // The tests' modules start with a four-letter name; the log shows which tune was handed over.
  g_log += "init:" + std::string(static_cast<const char*>(tune), 4) + ";";
}
void V2MPlay() { g_log += "play;"; }
void V2MStop() { g_log += "stop;"; }
void V2MClose() { g_log += "close;"; }
const char* FakeV2MLog() { return g_log.c_str(); }
}
