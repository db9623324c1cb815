// A format extension: GetFormatID fills the same seven texts on every call and counts calls.
#include "pluginhost/pluginhost.h"

namespace {
int calls = 0;
}

extern "C" {
void GetFormatID(TFormatInfo* info) {
  ++calls;
  info->name = "Test Format";
  info->extension = ".tst";
  info->type = "Test Data";
  info->signature = "54455354";
  info->author = "Tester";
  info->version = "0.9";
  info->description = "A format for the host tests";
}
int CheckFormat() {
  return 0;
}
int TestCallCount() {
  return calls;
}
}
