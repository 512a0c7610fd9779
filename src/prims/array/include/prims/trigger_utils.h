#pragma once
// Trigger utilities: the divider that lets every n-th trigger through (231), the trigger thread
// that sends each trigger on from a worker thread of its own (262), and trigger to index (1085),
// whose trigger inputs grow with the links and which reports the input that fired last.
//
// Threads: the divider and the index component run on the thread of the trigger and lock
// nothing. The trigger thread starts one detached worker per trigger (at most 64 pending per
// component; further triggers are dropped with one debugger line). A worker holds a counted share
// of the component's handle, takes g_engineMutex and sends only while the component lives; the
// component's destructor detaches the handle under g_engineMutex, so no worker touches it after.
#include <atomic>
#include <cstdint>
#include <memory>
#include <vector>

#include "model/inst.h"

// Inputs 0 counted, 1 divisor; output 0 the n-th trigger, with the arriving stamp.
class CInstTriggerDiv final : public CInst {
 public:
  CInstTriggerDiv(int typeId, CSynth* engine, CInstCustom* parent, int x, int y);
  void L2R_TriggerId(int32_t stamp, int16_t index) override;
  void OnInputLinksChanged(int32_t index) override;
  bool TriggerInputOnLink(int32_t index) override { return index == 1; }
  void ReLinkStreamInputs() override;

 private:
  void ReadDivisor();
  int32_t m_divisor = 1;
  int32_t m_count = 0;
};

class CInstTriggerThread final : public CInst {
 public:
  static constexpr int32_t kMaxPendingWorkers = 64;
  // The component as its workers see it: null once the component is gone.
  struct Handle {
    std::atomic<CInstTriggerThread*> component;
    std::atomic<int32_t> pending{0};
    std::atomic<bool> dropReported{false};
  };

  CInstTriggerThread(int typeId, CSynth* engine, CInstCustom* parent, int x, int y);
  // Any thread; takes g_engineMutex to detach the handle.
  ~CInstTriggerThread() override;
  // Starts a worker and returns without waiting for it.
  void L2R_TriggerId(int32_t stamp, int16_t index) override;
  bool TriggerInputOnLink(int32_t) override { return false; }
  int32_t PendingWorkers() const { return m_handle->pending.load(); }

 private:
  std::shared_ptr<Handle> m_handle;
};

// Tests: the number of trigger-thread workers of the process that have not ended yet.
int32_t CountTriggerWorkers();

// Inputs 0 .. n (Trigger, the last one free); output 0 the index of the input that fired last.
// At most 256 inputs. Records: int32 count of inputs without the free one (from version 148;
// versions 128 to 147: byte, int32, int32 count, int32; before 128: int32 count, two int32, with
// count + 1 inputs).
class CInstTriggerToIndex final : public CInst {
 public:
  static constexpr size_t kMaxInputs = 256;
  CInstTriggerToIndex(int typeId, CSynth* engine, CInstCustom* parent, int x, int y);
  ~CInstTriggerToIndex() override;
  void L2R_TriggerId(int32_t stamp, int16_t index) override;
  int32_t R2L_GetInt(int32_t stamp, int16_t index) override;
  void OnInputLinksChanged(int32_t index) override;
  CConnectorIn* GetInputConnector(int16_t index) override;
  CRectF GetSchematicRect(float zoom) override;
  void LoadData(CArchive& ar, int32_t version) override;
  void SaveData(CArchive& ar) override;
  const std::vector<CConnectorIn*>& GetSpareInputs() const { return m_spares; }

 private:
  // Steps 1 (take back linked spares) and 2 (add a free input when the last is linked, or when
  // forced); false when no input could be added.
  bool TakeBackAndAdd(bool force);
  bool AppendInput();
  void Trim();
  int32_t m_lastIndex = 0;
  std::vector<CConnectorIn*> m_spares;
};
