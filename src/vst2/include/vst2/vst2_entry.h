#pragma once
// The VST 2.4 entry point of the deliverable (exported as VSTPluginMain and main): makes one
// effect per call from the schematic appended to the module's own file.
#include "platform/vst2/aeffect.h"

// Host loading thread (hosts also call it on scanning threads, several at once: the calls are
// taken one at a time under one process-wide lock). Answers the effect's record, or null when no
// effect can be made: the host answers version 0, the container or the stream is missing or
// damaged (nothing thrown reaches the host; the reason goes to the message box sink).
AEffect* CreateVst2Effect(audioMasterCallback audioMaster);

// Tests only: the container counts as never read (the next call reads the DLLs again).
void ResetVst2EntryForTests();
