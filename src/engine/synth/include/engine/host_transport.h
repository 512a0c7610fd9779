#pragma once
// The host's transport as every instance of the process sees it: eight categories of values kept
// as a double and a float copy each (booleans as all-bits-set masks) that stream code reads
// directly, a changed flag per category and the listeners told once per process call. Also the
// host's identification texts, the size of the executable code buffer and its (re)allocation.
#include <cstdint>
#include <string>

#include "platform/code_buffer.h"

class CInst;
class CSynth;

enum HostTransportCategory : int {
  kTransportTempo = 0,
  kTransportNone = 1,
  kTransportProjectTime = 2,
  kTransportBarStart = 3,
  kTransportNumerator = 4,
  kTransportDenominator = 5,
  kTransportOffline = 6,
  kTransportPlaying = 7,
  kTransportCategoryCount = 8,
};

// The values in category order; stream code addresses them.
struct HostTransportValues {
  double values[kTransportCategoryCount] = {120.0, 0.0, 0.0, 0.0, 4.0, 4.0, 0.0, 0.0};
  float floats[kTransportCategoryCount] = {120.0f, 0.0f, 0.0f, 0.0f, 4.0f, 4.0f, 0.0f, 0.0f};
};
extern HostTransportValues g_hostTransport;

// Told of a change of a category it listens to, with one change id per notification call.
class IPlaybackInfoListener {
 public:
  explicit IPlaybackInfoListener(CSynth* engine) : m_playbackEngine(engine) {}
  virtual ~IPlaybackInfoListener() = default;
  IPlaybackInfoListener(const IPlaybackInfoListener&) = delete;
  IPlaybackInfoListener& operator=(const IPlaybackInfoListener&) = delete;
  virtual void PlaybackInfoChanged(int category, int32_t changeId) = 0;
  CSynth* GetPlaybackEngine() const { return m_playbackEngine; }
  void SetPlaybackEngine(CSynth* engine) { m_playbackEngine = engine; }

 private:
  CSynth* m_playbackEngine;
};

double BoolToDoubleMask(bool on);
void SetHostTempo(double bpm);
void SetHostProjectTime(double quarters);
void SetHostBarPosition(double quarters);
void SetHostTimeSigNumerator(double value);
void SetHostTimeSigDenominator(double value);
void SetHostPlaying(bool playing);
void SetHostOffline(bool offline);
void AdvanceHostSamplePosition(double quarters);
double GetHostTransportValue(int category);
bool IsHostTransportChanged(int category);

// The listener lists are process-wide and guarded: instances on different host threads register,
// unregister and notify at the same time. A listener is told under the lists' lock, so a listener
// that has returned from RemovePlaybackInfoListener is never called again.
// Any thread.
void AddPlaybackInfoListener(int category, IPlaybackInfoListener* listener);
void RemovePlaybackInfoListener(int category, IPlaybackInfoListener* listener);
size_t CountPlaybackInfoListeners(int category);
// Audio thread (the plug-in's process call). With an engine: announces to that engine's listeners
// every category whose value differs from what the engine was last told (the project time also
// when it was advanced), with one change id of that engine; other instances' listeners hear their
// own instance's calls. Without one: every listener hears the categories changed since the last
// call, with the id of the first listener's engine. A listener that leaves its list while it is
// told makes no other listener miss the call. Takes g_engineMutex before the listener lock.
void NotifyPlaybackInfoListeners(CSynth* caller = nullptr);

struct HostInfo {
  std::string product;
  std::string vendor;
  int32_t version = 0;
  bool set = false;
};
// Stores the host's identification and lets every listed host-information component send its
// outputs 0, 1 and 2 again, each component with one new event stamp of its own.
void SetHostInfoStrings(const std::string& product, const std::string& vendor, int32_t version);
HostInfo GetHostInfo();
// The host-information components of the process, in insertion order (each listed once).
void AddHostInfoComponent(CInst* component);
void RemoveHostInfoComponent(CInst* component);
size_t CountHostInfoComponents();

// The code buffer size: the exported stream's when it gave one, else the setting
// "Last max code size" (taken once).
int32_t GetCodeBufferSize();
void SetCodeBufferSize(int32_t size);

// Replaces buffer with a new writable buffer of newSize bytes that holds the first
// min(old size, new size) bytes of the old one (zeros when there was none); size becomes newSize.
// The caller fills it and seals it (read-execute) before the code runs.
void AllocExecutableBuffer(plat::CodeBuffer* buffer, int32_t* size, int32_t newSize);

// Tests only: the initial values, no listeners, no host info, the code size not set.
void ResetHostTransportForTests();
