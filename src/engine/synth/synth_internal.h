#pragma once
// Engine-internal helpers shared by the engine's source files.
#include "engine/synth.h"

// Fills the timing code's engine entries (sample rate, suspension, host rendering, sound-process
// updates, redraw flush) with this engine's calls. Once per process.
void RegisterEngineBlockCalls();

// Installs the engine's side of the connector stream walk (sound processes, main process, poly
// sections). Once per process.
void RegisterEngineStreamCalls();

// Fills the timing code's device entries (code ready, block rendering, copy-out) with the
// engine's sound-card outputs. Part of RegisterEngineBlockCalls.
void RegisterEngineDeviceCalls();

// The engine is going: the sound cards it owns are closed and it stops owning ASIO.
void CloseSoundCardsOf(CSynth* engine);
