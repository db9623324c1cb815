// An own plug-in for the host tests. PluginRun counts its runs and calls a hook that the test
// sets, so a test can click the menu entry again while the plug-in "shows its dialog".
#include <cstdint>

namespace {
int runs = 0;
void (*hook)() = nullptr;
}  // namespace

extern "C" {
const char* PluginID() {
  return "Own Test|Tester|1.2|Counts its runs|and has a bar";
}
std::int32_t PluginRun() {
  ++runs;
  if (hook != nullptr) hook();
  return 7;
}
int TestRunCount() {
  return runs;
}
void TestSetRunHook(void (*h)()) {
  hook = h;
}
}
