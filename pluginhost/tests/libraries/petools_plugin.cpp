// A plug-in of the PETools kind: GetPTPluginName decides and gives the caption.
#include <cstdint>

extern "C" {
const char* GetPTPluginName() {
  return "PETools Test";
}
std::int32_t StartPlugin() {
  return 0;
}
}
