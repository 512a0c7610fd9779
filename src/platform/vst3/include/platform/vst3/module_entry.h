#pragma once
// Entry points of a Linux VST3 module. The library qx_platform_vst3_entry exports ModuleEntry and
// ModuleExit; the module itself defines InitDll, ExitDll and GetPluginFactory.
#include "platform/vst3/base.h"

#define VST_EXPORT extern "C" __attribute__((visibility("default")))

VST_EXPORT bool ModuleEntry(void* sharedLibraryHandle);
VST_EXPORT bool ModuleExit();
VST_EXPORT Vst::IPluginFactory* GetPluginFactory();
// Start-up and shutdown of the module: called by the first ModuleEntry and the last ModuleExit.
VST_EXPORT bool InitDll();
VST_EXPORT bool ExitDll();

namespace plat::vst3 {
// The handle that the host passed to the first ModuleEntry (null outside).
void* ModuleHandle();
}  // namespace plat::vst3
