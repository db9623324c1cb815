// An own plug-in with PluginMenus: loaded by the host but neither listed nor given an entry.
#include <cstdint>

extern "C" {
const char* PluginID() {
  return "Menus Test|Tester|1.0|Has menus";
}
std::int32_t PluginRun() {
  return 0;
}
void PluginMenus() {}
void MenuClick() {}
}
