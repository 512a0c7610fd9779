#include "engine/host_transport.h"

#include <algorithm>
#include <bit>
#include <cmath>
#include <cstring>
#include <mutex>
#include <vector>

#include "engine/app_settings.h"
#include "engine/synth.h"
#include "engine/walk_list.h"
#include "model/connector.h"
#include "model/inst.h"
#include "platform/engine_lock.h"

HostTransportValues g_hostTransport;

namespace {

// Two locks: the value lock is a leaf (held only while values and changed flags are read or
// written, never while anything is called); the listener lock guards the lists and is held while
// the listeners are told, so that a listener that has been removed is never called afterwards.
struct TransportState {
  std::mutex values;
  std::recursive_mutex mutex;
  bool changed[kTransportCategoryCount] = {};
  CWalkList<IPlaybackInfoListener> listeners[kTransportCategoryCount];
  HostInfo hostInfo;
  std::vector<CInst*> hostInfoComponents;
  int32_t codeBufferSize = -1;
};

TransportState& State() {
  static TransportState s;
  return s;
}

void Store(int category, double value) {
  g_hostTransport.values[category] = value;
  if (category == kTransportOffline || category == kTransportPlaying)
    g_hostTransport.floats[category] = value != 0.0 ? std::bit_cast<float>(0xFFFFFFFFu) : 0.0f;
  else
    g_hostTransport.floats[category] = static_cast<float>(value);
}

void SetValue(int category, double value) {
  TransportState& s = State();
  std::lock_guard<std::mutex> lock(s.values);
  const double old = g_hostTransport.values[category];
  if (value != old || std::isnan(value) || std::isnan(old)) s.changed[category] = true;
  Store(category, value);
}

void SetFlag(int category, bool on) {
  TransportState& s = State();
  std::lock_guard<std::mutex> lock(s.values);
  const bool was = g_hostTransport.values[category] != 0.0 || std::isnan(g_hostTransport.values[category]);
  if (was != on) s.changed[category] = true;
  Store(category, BoolToDoubleMask(on));
}

}  // namespace

double BoolToDoubleMask(bool on) { return on ? std::bit_cast<double>(~uint64_t{0}) : 0.0; }

void SetHostTempo(double v) { SetValue(kTransportTempo, v); }
void SetHostProjectTime(double v) { SetValue(kTransportProjectTime, v); }
void SetHostBarPosition(double v) { SetValue(kTransportBarStart, v); }
void SetHostTimeSigNumerator(double v) { SetValue(kTransportNumerator, v); }
void SetHostTimeSigDenominator(double v) { SetValue(kTransportDenominator, v); }
void SetHostPlaying(bool on) { SetFlag(kTransportPlaying, on); }
void SetHostOffline(bool on) { SetFlag(kTransportOffline, on); }

void AdvanceHostSamplePosition(double quarters) {
  TransportState& s = State();
  std::lock_guard<std::mutex> lock(s.values);
  Store(kTransportProjectTime, g_hostTransport.values[kTransportProjectTime] + quarters);
  if (quarters != 0.0) s.changed[kTransportProjectTime] = true;
}

double GetHostTransportValue(int category) {
  std::lock_guard<std::mutex> lock(State().values);
  return g_hostTransport.values[category & 7];
}

bool IsHostTransportChanged(int category) {
  std::lock_guard<std::mutex> lock(State().values);
  return State().changed[category & 7];
}

void AddPlaybackInfoListener(int category, IPlaybackInfoListener* listener) {
  if (category < 0 || category >= kTransportCategoryCount || !listener) return;
  TransportState& s = State();
  std::lock_guard<std::recursive_mutex> lock(s.mutex);
  s.listeners[category].AddOnce(listener);
}

void RemovePlaybackInfoListener(int category, IPlaybackInfoListener* listener) {
  if (category < 0 || category >= kTransportCategoryCount) return;
  TransportState& s = State();
  std::lock_guard<std::recursive_mutex> lock(s.mutex);
  s.listeners[category].Remove(listener);
}

size_t CountPlaybackInfoListeners(int category) {
  std::lock_guard<std::recursive_mutex> lock(State().mutex);
  return State().listeners[category & 7].Size();
}

void NotifyPlaybackInfoListeners(CSynth* caller) {
  TransportState& s = State();
  // The engine lock before the listener lock: a listener's trigger may take the engine lock, and a
  // thread that removes a listener while it holds the engine lock waits for the listener lock.
  CEngineLock engineLock;
  bool changed[kTransportCategoryCount];
  {
    std::lock_guard<std::mutex> values(s.values);
    for (int c = 0; c < kTransportCategoryCount; ++c) {
      if (caller) {
        // What changed since this engine was last told (every instance overwrites the values).
        double* seen = caller->GetSeenTransportValues();
        const double now = g_hostTransport.values[c];
        changed[c] = std::memcmp(&seen[c], &now, sizeof now) != 0 ||
                     (c == kTransportProjectTime && s.changed[c]);
        seen[c] = now;
      } else {
        changed[c] = s.changed[c];
      }
      s.changed[c] = false;
    }
  }
  std::lock_guard<std::recursive_mutex> lock(s.mutex);
  bool haveId = false;
  int32_t changeId = 0;
  for (int category = 0; category < kTransportCategoryCount; ++category) {
    if (!changed[category]) continue;
    // A listener may leave its list (or another listener) while it is told: one that has left is
    // not told after that, and the others are all told. The walk allocates nothing.
    s.listeners[category].ForEach([&](IPlaybackInfoListener* l) {
      CSynth* engine = l->GetPlaybackEngine();
      if (caller && engine != caller) return;  // another instance's listeners hear its own calls
      if (!haveId) {
        if (!engine) return;
        changeId = engine->NewEventStamp();
        haveId = true;
      }
      l->PlaybackInfoChanged(category, changeId);
    });
  }
}

void SetHostInfoStrings(const std::string& product, const std::string& vendor, int32_t version) {
  TransportState& s = State();
  std::vector<CInst*> components;
  {
    std::lock_guard<std::recursive_mutex> lock(s.mutex);
    s.hostInfo = HostInfo{product, vendor, version, true};
    components = s.hostInfoComponents;
  }
  // Sent without the lock, which the audio thread's notification takes; a component that leaves
  // the list meanwhile is skipped.
  for (CInst* c : components) {
    {
      std::lock_guard<std::recursive_mutex> lock(s.mutex);
      if (std::find(s.hostInfoComponents.begin(), s.hostInfoComponents.end(), c) == s.hostInfoComponents.end()) continue;
    }
    const int32_t stamp = c->NewEventStamp();
    for (int16_t i = 0; i < 3; ++i)
      if (CConnectorOut* out = c->GetOutputConnector(i)) out->L2R_TriggerId(stamp);
  }
}

void AddHostInfoComponent(CInst* component) {
  if (!component) return;
  std::lock_guard<std::recursive_mutex> lock(State().mutex);
  auto& list = State().hostInfoComponents;
  if (std::find(list.begin(), list.end(), component) == list.end()) list.push_back(component);
}

void RemoveHostInfoComponent(CInst* component) {
  std::lock_guard<std::recursive_mutex> lock(State().mutex);
  auto& list = State().hostInfoComponents;
  auto it = std::find(list.begin(), list.end(), component);
  if (it != list.end()) list.erase(it);
}

size_t CountHostInfoComponents() {
  std::lock_guard<std::recursive_mutex> lock(State().mutex);
  return State().hostInfoComponents.size();
}

HostInfo GetHostInfo() {
  std::lock_guard<std::recursive_mutex> lock(State().mutex);
  return State().hostInfo;
}

int32_t GetCodeBufferSize() {
  std::lock_guard<std::recursive_mutex> lock(State().mutex);
  if (State().codeBufferSize < 0) State().codeBufferSize = GetAppSettings().m_lastMaxCodeSize;
  return State().codeBufferSize;
}

void SetCodeBufferSize(int32_t size) {
  std::lock_guard<std::recursive_mutex> lock(State().mutex);
  State().codeBufferSize = size;
}

void AllocExecutableBuffer(plat::CodeBuffer* buffer, int32_t* size, int32_t newSize) {
  if (!buffer || newSize <= 0) return;
  plat::CodeBuffer fresh(static_cast<size_t>(newSize));  // mapped read-write, zero-filled
  if (!buffer->IsEmpty() && size && *size > 0) {
    const size_t keep = static_cast<size_t>(std::min(*size, newSize));
    std::memcpy(fresh.Data(), buffer->Entry(), std::min(keep, buffer->Capacity()));
  }
  *buffer = std::move(fresh);
  if (size) *size = newSize;
}

void ResetHostTransportForTests() {
  TransportState& s = State();
  std::lock_guard<std::recursive_mutex> lock(s.mutex);
  std::lock_guard<std::mutex> values(s.values);
  g_hostTransport = HostTransportValues{};
  for (int c = 0; c < kTransportCategoryCount; ++c) {
    s.changed[c] = false;
    s.listeners[c].Clear();
  }
  s.hostInfo = HostInfo{};
  s.hostInfoComponents.clear();
  s.codeBufferSize = -1;
}
