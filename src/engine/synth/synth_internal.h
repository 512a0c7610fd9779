#pragma once
// Engine-internal helpers shared by the engine's source files.
#include "engine/block_target.h"
#include "engine/synth.h"
#include "model/values.h"

// Below this width or height a redraw rectangle is empty: it stands for the whole component.
constexpr float kEmptyRectExtent = 1.1920929e-7f;
inline bool IsEmptyArea(const CRectF& r) { return r.w <= kEmptyRectExtent || r.h <= kEmptyRectExtent; }

// Fills the timing code's engine entries (sample rate, suspension, host rendering, sound-process
// updates, redraw flush) with this engine's calls. Once per process.
void RegisterEngineBlockCalls();

// Installs the engine's side of the connector stream walk (sound processes, main process, poly
// sections). Once per process.
void RegisterEngineStreamCalls();

// Installs the engine's side of the faces through which the model reaches it
// (model/engine_faces.h). Once per process.
void RegisterEngineModelFaces();

// Fills the timing code's device entries (code ready, block rendering, copy-out) with the
// engine's sound-card outputs. Part of RegisterEngineBlockCalls.
void RegisterEngineDeviceCalls();

// Renders count samples of a device block (ASIO or DirectSound) from sample first on in the
// device's output section. Audio thread, under g_engineMutex.
void RenderDeviceBlock(CSynth* engine, const CBlockTarget& target, int first, int count);

// The engine is going: the sound cards it owns are closed and it stops owning ASIO.
void CloseSoundCardsOf(CSynth* engine);
