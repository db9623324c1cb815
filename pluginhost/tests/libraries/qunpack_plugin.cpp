// A plug-in of the QUnpack kind: GetPluginName decides and gives the caption.
#include <cstdint>

extern "C" {
const char* GetPluginName() {
  return "QUnpack Test";
}
std::int32_t StartPlugin() {
  return 0;
}
}
