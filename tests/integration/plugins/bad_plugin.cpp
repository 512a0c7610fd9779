// Malformed plug-ins for the host's tests, one behaviour a build (QXBAD_<NAME> defined):
//   CRASH_OPEN       a VST2 effect that writes through a null pointer in effOpen
//   CRASH_PROCESS    a VST2 effect that does so in processReplacing
//   NULL_DISPATCHER  a VST2 entry returning an effect without a dispatcher
//   WIDE             a sound VST2 effect with 98 outputs, output c carrying (c + 1) / 128
//   CRASH_FACTORY    a VST3 module whose GetPluginFactory writes through a null pointer
#include <cstring>

#include "platform/vst2/aeffect.h"

namespace {

// Read at run time, so that the compiler cannot see the store is through null and drop it.
int* volatile g_nowhere = nullptr;

[[gnu::noinline, maybe_unused]] void WriteThroughNull() { *g_nowhere = 1; }

#if defined(QXBAD_CRASH_OPEN) || defined(QXBAD_CRASH_PROCESS) || defined(QXBAD_NULL_DISPATCHER) || defined(QXBAD_WIDE)
constexpr VstInt32 kOutputs =
#if defined(QXBAD_WIDE)
    98;
#else
    2;
#endif

[[maybe_unused]] VstIntPtr Dispatch(AEffect*, VstInt32 opcode, VstInt32, VstIntPtr, void* ptr, float) {
#if defined(QXBAD_CRASH_OPEN)
  if (opcode == effOpen) WriteThroughNull();
#endif
  if (opcode == effGetEffectName && ptr) std::strcpy(static_cast<char*>(ptr), "Bad");
  return 0;
}

void Process(AEffect*, float**, float** outputs, VstInt32 frames) {
#if defined(QXBAD_CRASH_PROCESS)
  WriteThroughNull();
#endif
  for (VstInt32 c = 0; c < kOutputs; ++c)
    for (VstInt32 i = 0; i < frames; ++i) outputs[c][i] = float(c + 1) / 128;
}

float GetParameter(AEffect*, VstInt32) { return 0; }
void SetParameter(AEffect*, VstInt32, float) {}

AEffect* Create(audioMasterCallback) {
  static AEffect effect{};
  effect.magic = kEffectMagic;
#if !defined(QXBAD_NULL_DISPATCHER)
  effect.dispatcher = Dispatch;
#endif
  effect.getParameter = GetParameter;
  effect.setParameter = SetParameter;
  effect.processReplacing = Process;
  effect.numInputs = 0;
  effect.numOutputs = kOutputs;
  effect.flags = effFlagsCanReplacing;
  effect.uniqueID = VstFourCC('Q', 'x', 'B', 'd');
  return &effect;
}

}  // namespace

extern "C" __attribute__((visibility("default"))) AEffect* VSTPluginMain(audioMasterCallback master) {
  return Create(master);
}
#endif

#if defined(QXBAD_CRASH_FACTORY)
}  // namespace

extern "C" __attribute__((visibility("default"))) bool ModuleEntry(void*) { return true; }
extern "C" __attribute__((visibility("default"))) bool ModuleExit() { return true; }
extern "C" __attribute__((visibility("default"))) void* GetPluginFactory() {
  WriteThroughNull();
  return nullptr;
}
#endif
