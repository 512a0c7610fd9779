// The trigger utilities.
#include "prims/trigger_utils.h"

#include <algorithm>
#include <system_error>
#include <thread>

#include "model/connector.h"
#include "platform/archive.h"
#include "platform/diagnostics.h"
#include "platform/engine_lock.h"
#include "prims/element_protocols.h"

using prims::InputOf;
using prims::SendOutputs;

namespace {
// Connector type given to every input of trigger to index.
constexpr int32_t kTrigger = 9;
// Process-wide count of workers started and not yet ended, read by CountTriggerWorkers.
std::atomic<int32_t> g_triggerWorkers{0};
}  // namespace

// ---- CInstTriggerDiv ----

CInstTriggerDiv::CInstTriggerDiv(int typeId, CSynth* engine, CInstCustom* parent, int x, int y)
    : CInst(typeId, engine, parent, x, y) {
  RegisterInSynthList();
}

void CInstTriggerDiv::ReadDivisor() {
  CConnectorIn* in = InputOf(*this, 1);
  // An unlinked divisor reads as 0; any change of divisor restarts the count.
  m_divisor = in ? in->R2L_GetInt(NewEventStamp()) : 0;
  m_count = 0;
}

void CInstTriggerDiv::L2R_TriggerId(int32_t stamp, int16_t index) {
  if (index == 0) {
    // Saturates, so a divisor above INT32_MAX's reach cannot make the count wrap negative.
    if (m_count < INT32_MAX) ++m_count;
    // With divisor 3, triggers one and two are held and the third is sent; a divisor of 0 or less
    // lets every trigger through.
    if (m_count >= m_divisor) {
      m_count = 0;
      SendOutputs(*this, stamp, {0});
    }
  } else if (index == 1) {
    ReadDivisor();
  }
}

void CInstTriggerDiv::OnInputLinksChanged(int32_t index) {
  // A new link on the divisor input is read at once, as if it had fired.
  if (index == 1) L2R_TriggerId(NewEventStamp(), 1);
}

void CInstTriggerDiv::ReLinkStreamInputs() { ReadDivisor(); }

// ---- CInstTriggerThread ----

CInstTriggerThread::CInstTriggerThread(int typeId, CSynth* engine, CInstCustom* parent, int x, int y)
    : CInst(typeId, engine, parent, x, y), m_handle(std::make_shared<Handle>()) {
  m_handle->component.store(this);
}

CInstTriggerThread::~CInstTriggerThread() {
  CEngineLock lock;
  // Under the engine lock, so a worker holding the lock either has finished sending or sees null
  // afterwards.
  m_handle->component.store(nullptr);
}

int32_t CountTriggerWorkers() { return g_triggerWorkers.load(); }

void CInstTriggerThread::L2R_TriggerId(int32_t, int16_t) {
  // fetch_add returns the prior count: with 64 already pending the increment is undone and the
  // trigger dropped, reported only the first time per component.
  if (m_handle->pending.fetch_add(1) >= kMaxPendingWorkers) {
    m_handle->pending.fetch_sub(1);
    if (!m_handle->dropReported.exchange(true))
      OutputDebugString("Trigger thread: too many pending triggers, triggers dropped\n");
    return;
  }
  // Counted before the thread starts so CountTriggerWorkers never misses a running worker.
  g_triggerWorkers.fetch_add(1);
  try {
    // The worker holds its own share of the handle, which outlives the component.
    std::thread([handle = m_handle] {
      {
        CEngineLock lock;
        // The stamp is drawn inside the worker under the lock; nothing is sent if the component is
        // gone.
        if (CInstTriggerThread* c = handle->component.load()) SendOutputs(*c, c->NewEventStamp(), {0});
      }
      handle->pending.fetch_sub(1);
      g_triggerWorkers.fetch_sub(1);
    }).detach();
  } catch (const std::system_error&) {
    // The thread could not start: the trigger is lost.
    m_handle->pending.fetch_sub(1);
    // Undoes both counts taken above.
    g_triggerWorkers.fetch_sub(1);
  }
}

// ---- CInstTriggerToIndex ----

CInstTriggerToIndex::CInstTriggerToIndex(int typeId, CSynth* engine, CInstCustom* parent, int x, int y)
    : CInst(typeId, engine, parent, x, y) {}

CInstTriggerToIndex::~CInstTriggerToIndex() {
  // Only the spare connectors are deleted here.
  for (CConnectorIn* c : m_spares) delete c;
}

bool CInstTriggerToIndex::AppendInput() {
  // No input is added past 256.
  if (m_inputs.size() >= kMaxInputs) return false;
  CConnectorIn* c;
  const int index = static_cast<int>(m_inputs.size());
  // A spare connector is reused before a new one is made.
  if (!m_spares.empty()) {
    c = m_spares.back();
    m_spares.pop_back();
  } else {
    c = new CConnectorIn(this, index, 0, 2 * index + 3);
  }
  c->SetIndex(index);
  c->SetType(kTrigger);
  m_inputs.push_back(c);
  return true;
}

bool CInstTriggerToIndex::TakeBackAndAdd(bool force) {
  // Trim pushes the highest input first, so the back of the spares is the lowest index removed.
  // From the first linked spare onward, every spare is taken back in index order: spares [5, 4]
  // with 5 linked return 4, then 5.
  const auto linked = std::find_if(m_spares.begin(), m_spares.end(), [](CConnectorIn* c) { return c->IsLinked(); });
  if (linked != m_spares.end()) {
    const auto keep = static_cast<size_t>(linked - m_spares.begin());
    while (m_spares.size() > keep && m_inputs.size() < kMaxInputs) {
      CConnectorIn* c = m_spares.back();
      m_spares.pop_back();
      c->SetIndex(static_cast<int>(m_inputs.size()));
      m_inputs.push_back(c);
    }
  }
  // An unlinked last input already serves as the free one, so nothing is added unless forced.
  if (!force && !m_inputs.empty() && !m_inputs.back()->IsLinked()) return true;
  return AppendInput();
}

void CInstTriggerToIndex::Trim() {
  // Drops the last input while the one before it is also unlinked: linked, linked, free, free,
  // free becomes linked, linked, free.
  while (m_inputs.size() >= 2 && !m_inputs.back()->IsLinked() && !m_inputs[m_inputs.size() - 2]->IsLinked()) {
    m_spares.push_back(m_inputs.back());
    m_inputs.pop_back();
  }
}

void CInstTriggerToIndex::L2R_TriggerId(int32_t stamp, int16_t index) {
  // The firing input's index is stored and sent with the incoming stamp.
  m_lastIndex = index;
  SendOutputs(*this, stamp, {0});
}

int32_t CInstTriggerToIndex::R2L_GetInt(int32_t, int16_t) { return m_lastIndex; }

void CInstTriggerToIndex::OnInputLinksChanged(int32_t) {
  TakeBackAndAdd(false);
  Trim();
  // Output 0 is resent with a new stamp after each link change.
  SendOutputs(*this, NewEventStamp(), {0});
}

CConnectorIn* CInstTriggerToIndex::GetInputConnector(int16_t index) {
  // Indexes from 255 up are refused, so one input beyond the requested one always fits.
  if (index < 0 || static_cast<size_t>(index) + 1 >= kMaxInputs) return nullptr;
  // Forced appends continue until an input past the requested index exists, so the requested one
  // is never the last.
  while (static_cast<size_t>(index) + 1 >= m_inputs.size())
    if (!TakeBackAndAdd(true)) break;
  return static_cast<size_t>(index) < m_inputs.size() ? m_inputs[static_cast<size_t>(index)] : nullptr;
}

CRectF CInstTriggerToIndex::GetSchematicRect(float zoom) {
  // One row more than the larger of the output and input counts.
  const size_t rows = std::max({m_outputs.size() + 1, m_inputs.size() + 1, size_t{1}});
  const float height = 2.0f * static_cast<float>(rows) + 1.0f;
  return CRectF{(static_cast<float>(m_x) - 1.0f) * zoom, static_cast<float>(m_y) * zoom, 8.0f * zoom, height * zoom};
}

void CInstTriggerToIndex::LoadData(CArchive& ar, int32_t version) {
  int32_t count = 0, ignored = 0;
  uint8_t flag = 0;
  if (version >= 148) {
    ar >> count;
  } else if (version >= 128) {
    // Versions 128 to 147 wrap the count in a byte and three other int32 values that are skipped.
    ar >> flag >> ignored >> count >> ignored;
  } else {
    ar >> count >> ignored >> ignored;
    // Records before 128 count one input fewer.
    if (count < INT32_MAX) ++count;
  }
  // Clamped to 0..255, leaving room for the free input.
  const auto appended = static_cast<size_t>(std::clamp<int64_t>(count, 0, kMaxInputs - 1));
  for (size_t i = 0; i < appended; ++i) AppendInput();
}

void CInstTriggerToIndex::SaveData(CArchive& ar) {
  // The free last input is not counted.
  ar << static_cast<int32_t>(m_inputs.empty() ? 0 : m_inputs.size() - 1);
}
