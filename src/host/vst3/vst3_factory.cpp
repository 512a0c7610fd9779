// The factory of the deliverable: one audio module class described by the plug-in info record, and
// the create function that builds an instance or answers none.
#include <cstring>
#include <mutex>
#include <string>

#include "engine/startup.h"
#include "host/plugin_load.h"
#include "host/vst3_synth.h"
#include "platform/vst3/factory.h"

using namespace Vst;

namespace {

// Every info field is copied through this one helper, with the destination's own size passed, so
// each fixed-size field of the host records bounds its own copy.
void CopyText(char* dst, size_t size, const std::string& text) { plat::CopyAscii(dst, size, text); }

// The factory clears the process's pointer to it when the host releases it.
class CVst3Factory : public CPluginFactory {
 public:
  using CPluginFactory::CPluginFactory;
  // Declared here and defined below the globals, because the destructor needs g_factoryMutex and
  // g_factory.
  ~CVst3Factory() override;
};

// Taken by both GetVst3PluginFactory and the destructor, so the read, test and write of g_factory
// in one never interleave with the other.
std::mutex g_factoryMutex;
CVst3Factory* g_factory = nullptr;
PFactoryInfo g_factoryInfo;
PClassInfo2 g_classInfo;
// Makes BuildInfo fill the two records once per process; the factory keeps pointing at
// g_factoryInfo and g_classInfo, so they are never rebuilt under a live factory.
bool g_infoBuilt = false;

CVst3Factory::~CVst3Factory() {
  std::lock_guard<std::mutex> lock(g_factoryMutex);
  // Only the factory that is currently registered clears the pointer; any other instance leaves it
  // alone.
  if (g_factory == this) g_factory = nullptr;
}

void BuildInfo() {
  if (g_infoBuilt) return;
  // Zeroed first, so fields not set below and the unused tail of each text field hold zeros.
  std::memset(&g_factoryInfo, 0, sizeof g_factoryInfo);
  CopyText(g_factoryInfo.vendor, sizeof g_factoryInfo.vendor, g_pluginInfo.m_vendor);
  CopyText(g_factoryInfo.url, sizeof g_factoryInfo.url, g_pluginInfo.m_url);
  CopyText(g_factoryInfo.email, sizeof g_factoryInfo.email, g_pluginInfo.m_email);
  g_factoryInfo.flags = PFactoryInfo::kUnicode;

  std::memset(&g_classInfo, 0, sizeof g_classInfo);
  // The class id is copied byte for byte from the plug-in info, for exactly the size of the cid
  // field.
  std::memcpy(g_classInfo.cid, g_pluginInfo.m_classId, sizeof g_classInfo.cid);
  g_classInfo.cardinality = PClassInfo::kManyInstances;
  CopyText(g_classInfo.category, sizeof g_classInfo.category, kVstAudioEffectClass);
  CopyText(g_classInfo.name, sizeof g_classInfo.name, g_pluginInfo.m_name);
  g_classInfo.classFlags = 0;
  CopyText(g_classInfo.subCategories, sizeof g_classInfo.subCategories, g_pluginInfo.GetSubCategories());
  CopyText(g_classInfo.version, sizeof g_classInfo.version, g_pluginInfo.FormatVersion());
  CopyText(g_classInfo.sdkVersion, sizeof g_classInfo.sdkVersion, "VST 3.6.13");
  g_infoBuilt = true;
}

}  // namespace

// The create function registered with the class; its argument is not used. A throw from
// construction, including a load failure that the CVst3Synth constructor rethrows, is reported and
// answered with nullptr, so no exception reaches the host.
FUnknown* CreateVst3Synth(void*) {
  try {
    auto* synth = new CVst3Synth;
    // The cast through IAudioProcessor gives the conversion to FUnknown a single path through the
    // class's interfaces.
    return static_cast<IAudioProcessor*>(synth);
  } catch (...) {
    ReportInstanceFailure();
  }
  return nullptr;
}

// The first call builds the info records and a new factory. Later calls, while that factory is
// still registered, add a reference and return the same object.
IPluginFactory* GetVst3PluginFactory() {
  std::lock_guard<std::mutex> lock(g_factoryMutex);
  if (g_factory) {
    g_factory->addRef();
    return g_factory;
  }
  BuildInfo();
  g_factory = new CVst3Factory(g_factoryInfo);
  // The class is registered while the lock is still held, so no caller receives this factory
  // before its class is registered.
  g_factory->registerClass(&g_classInfo, &CreateVst3Synth, nullptr);
  return g_factory;
}
