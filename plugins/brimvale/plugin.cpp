// brimvale.so: the identity that the host reads. The dialog and its PluginRun come with the
// desktop program; until then the host gives the plug-in a menu entry that does nothing.
#include "plugins/brimvale/converter.h"

extern "C" __attribute__((visibility("default"))) const char* PluginID() {
  return korvane::brimvale::kIdentity;
}
