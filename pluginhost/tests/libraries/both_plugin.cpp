// Exports both PluginID and DoMyJob: an own plug-in, or a PEiD one when own plug-ins are off.
#include <cstdint>

extern "C" {
const char* PluginID() {
  return "Both Test|Tester|3.0|Two faces";
}
std::int32_t PluginRun() {
  return 0;
}
const char* LoadDll() {
  return "Both as PEiD";
}
std::int32_t DoMyJob() {
  return 0;
}
}
