#pragma once
// The instance load that both plug-in faces share: from the exported schematic stream to an
// engine that holds the exported module. Each face passes in the one step that differs, the
// reading of its own stream header; everything after the header is this one sequence.
//
// Host UI thread (one construction at a time: the caller holds the UI lock or the entry point's
// lock). g_timersBlocked is set for the whole load and put back on every way out.
#include <cstdint>
#include <functional>
#include <string>
#include <vector>

class CArchive;
class CMemFile;
class CInstCustom;
class CInstPresetManager;
class CSynth;
class IVstPlugin;
class SynthOwnerInterface;

// What a face's header gives the shared sequence.
struct PluginHeaderValues {
  float displayScale = 1.0f;
  int32_t triggerLimitMode = 0;
  bool waveCacheOff = false;
  int32_t codeBufferSize = 0;
  int32_t rubyTimeout = 0;
};

// What the load made. The fields are filled as the load goes, so that a caller that catches an
// exception from LoadPluginStream finds in `synth` the engine to delete (the module and the
// manager belong to it).
struct LoadedPlugin {
  CSynth* synth = nullptr;
  CInstCustom* module = nullptr;
  CInstPresetManager* presetManager = nullptr;
  bool hasDelayCompensation = false;
  int32_t latency = 0;
};

// Reads the header with `readHeader`, stores the process-wide values it gives (wave-table cache
// switch, code-buffer size, Ruby time-out), makes the engine with the given owner and plug-in
// face, then reads the bitmaps, the exported module and its tail into it. The view-refresh hold
// and the panel-layout flag stay as the load leaves them (raised and cleared): the caller
// settles them when its wiring is done. Archive and model exceptions pass out.
void LoadPluginStream(CArchive& ar, SynthOwnerInterface* owner, IVstPlugin* plugin,
                      const std::function<PluginHeaderValues(CArchive&)>& readHeader, LoadedPlugin& out);

// Wires the exported module to the host: a Stream connector (type 39) becomes Mono (6); each Mono
// input or output is linked to the host audio input or output, each MIDI one (4) to the host
// MIDI input or output, with the label of the module's input or output component for that
// connector. The labels of the audio links, in connector order, go into the lists when given
// (one host channel each).
void WireHostConnectors(CSynth& synth, CInstCustom& module, std::vector<std::string>* audioInputLabels = nullptr,
                        std::vector<std::string>* audioOutputLabels = nullptr);

// Reads the exported stream from its start: through a zip archive when it begins with "PK",
// else through a load archive with a 4096-byte buffer; the archive is closed afterwards.
// Exceptions of `read` and of the archives pass out.
void ReadSchematicStream(CMemFile& stream, const std::function<void(CArchive&)>& read);

// What follows the wiring: the registered streams re-linked and the list emptied, the loading
// flag cleared, front-panel updates on, the manager's parameter list rebuilt, the main output
// compiled with voices reset, the after-load listeners told, the load's view-refresh hold lifted.
void FinishPluginLoad(CSynth& synth, CInstPresetManager* manager);

// Forgets the engine under g_engineMutex (a block call sees the whole engine or none), then
// detaches the plug-in face and deletes it. Null: nothing.
void DeletePluginEngine(CSynth*& synth);

// Tells the user why a plug-in instance could not be made: call it from the catch block of an
// entry point (the exception being handled is looked at). Out of memory goes to the debug output
// only; any other failure shows "The plug-in could not be loaded" with the exception's text.
void ReportInstanceFailure() noexcept;
