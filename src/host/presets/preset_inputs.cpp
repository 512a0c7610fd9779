// The program change bracket of the preset storages.
#include "preset_inputs.h"

#include "engine/synth.h"
#include "platform/engine_lock.h"

namespace program_change {

void Suspend(CSynth& engine, bool full, int32_t flags) {
  // A set flag bit passes false for its engine argument: flags 3 gives (full, false, false), flags
  // 0 gives (full, true, true).
  engine.SuspendProcessing(full, (flags & kKeepOwnerUntold) == 0, (flags & kKeepVoices) == 0);
}

void Resume(CSynth& engine, bool full, bool redraw, int32_t flags) {
  // Only bit 2 matters here; when set, the third argument is false.
  engine.ResumeProcessing(full, redraw, (flags & kReLinkOnly) == 0);
}

void FireCompileReady(CInst& c, CSynth* engine, int index) {
  // Without an engine the output fires directly, with no lock taken.
  if (!engine) {
    FireOutput(c, index, c.NewEventStamp());
    return;
  }
  CEngineLock lock;
  engine->SetCompileSuppressed(false);
  FireOutput(c, index, c.NewEventStamp());
}

}  // namespace program_change
