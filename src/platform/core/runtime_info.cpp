/*
 * Reports the build's target architecture from the width of a pointer.
 */
#include "platform/runtime_info.h"
namespace plat {
int BuildTargetArchitecture() { return sizeof(void*) == 8 ? 2 : 1; }
}  // namespace plat
