// The VST3 instance: its construction from the exported schematic stream, the wiring of the
// exported module to the host components, and its destruction.
#include "host/vst3_synth.h"
#include "host/vst_editor.h"

#include <exception>

#include "engine/app_settings.h"
#include "engine/folders.h"
#include "engine/host_transport.h"
#include "engine/run_state.h"
#include "engine/runtime_registry.h"
#include "engine/schematic_zip.h"
#include "engine/startup.h"
#include "engine/synth.h"
#include "gui/bitmap_store.h"
#include "engine/windows_timer.h"
#include "host/preset_manager.h"
#include "host/plugin_load.h"
#include "host/vst3_components.h"
#include "model/connector.h"
#include "model/module.h"
#include "model/module_io.h"
#include "model/records.h"
#include "platform/archive.h"
#include "platform/engine_lock.h"
#include "platform/file.h"
#include "platform/run_loop.h"


CVst3Synth::CVst3Synth() {
  // Instances are built one at a time, under the UI lock like every UI-side call: the shared
  // stream, g_timersBlocked and the process-wide values the stream sets are touched by one
  // construction at a time.
  plat::UiLock ui;
  m_hostMidiOut.reserve(kLargestHostMidiQueue);
  try {
    if (!g_schematicStream) throw CVst3LoadError("No schematic in this plug-in");
    ReadSchematicStream(*g_schematicStream, [this](CArchive& ar) { LoadPlugin(ar); });
    WireHostConnectors();
    FinishPluginLoad(*m_synth, m_presetManager);
    m_synth->ReopenMidiDevices();
  } catch (...) {
    DeleteEngine();
    throw;
  }
}

CVst3Synth::~CVst3Synth() {
  plat::UiLock ui;
  plat::UiRunLoop().DropPosted(this);
  DeleteEngine();
  std::lock_guard<std::mutex> lock(m_hostMidiOutLock);
  m_hostMidiOut.clear();
}

void CVst3Synth::DeleteEngine() {
  // No window may reach the engine once it goes.
  for (CVst3Editor* view : m_views) view->DetachEngine();
  m_module = nullptr;
  m_presetManager = nullptr;
  DeletePluginEngine(m_synth);
}

void CVst3Synth::LoadPlugin(CArchive& ar) {
  LoadedPlugin loaded;
  try {
    LoadPluginStream(ar, this, this, [](CArchive& header) {
      {
        CPluginInfo discarded;  // g_pluginInfo, read at start-up, stays in force
        discarded.Load(header);
      }
      PluginHeaderValues values;
      uint8_t cacheOff = 0;
      header >> cacheOff >> values.codeBufferSize >> values.rubyTimeout;
      values.waveCacheOff = cacheOff != 0;
      values.displayScale = g_pluginInfo.m_displayScale;
      values.triggerLimitMode = g_pluginInfo.m_triggerLimitMode;
      return values;
    }, loaded);
  } catch (...) {
    m_synth = loaded.synth;
    throw;
  }
  m_synth = loaded.synth;
  m_module = loaded.module;
  m_presetManager = loaded.presetManager;
  if (loaded.hasDelayCompensation) m_latency.store(loaded.latency);
}

void CVst3Synth::WireHostConnectors() { ::WireHostConnectors(*m_synth, *m_module); }
