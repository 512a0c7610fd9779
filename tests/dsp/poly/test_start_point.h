#pragma once
// The start point of the poly tests and benchmarks: one Poly output fed with each lane's note
// frequency, the end points found again after every compile, and processes started with a voice
// in each live lane as the voices component starts them.
#include <algorithm>
#include <array>
#include <vector>

#include "dsp/poly_end_point.h"
#include "engine/listeners.h"
#include "engine/sound_process.h"
#include "model/connector.h"
#include "model/module.h"

// A start point with one Poly output that carries the lane's frequency (a voice value).
class TestStartPoint : public CInst, public IPolyStreamStartPoint {
 public:
  explicit TestStartPoint(CInstCustom* parent)
      : CInst(-1, nullptr, parent, 0, 0), IPolyStreamStartPoint(parent->GetSynth()) {
    auto* out = new CConnectorOut(this, 0, 0, 0);
    out->SetType(5);
    m_outputs.push_back(out);
    parent->GetContents().AppendChild(this);
    IPolyStreamStartPoint::Register();
  }
  ~TestStartPoint() override {
    IPolyStreamStartPoint::Unregister();
    std::vector<CSoundProcess*> processes;
    processes.swap(m_processes);
    for (CSoundProcess* p : processes) p->ReleaseAll(this);
  }
  void R2L_AllocateOffsets(int32_t pass, int32_t& cursor, int16_t) override {
    if (!IsNewEventStamp(pass, m_layoutPass)) return;
    m_offset = cursor;
    cursor += 16;
  }
  int32_t R2L_GetOffset(int32_t, int16_t) override { return m_offset; }
  void R2L_InitSound(int32_t, CPolyVoiceSetup* setup, int16_t) override { setup->frequencyOffset = m_offset; }
  bool L2R_StreamIsActive(int32_t, int16_t) override { return true; }
  void ReleaseVoiceById(CSoundProcess* p) override { std::erase(m_processes, p); }
  // After every compile: the end points found again, told this start point and rebuilt.
  void Rebuild(int32_t pass) override {
    endPoints.clear();
    m_outputs[0]->L2R_GetPolyStreamEndPoints(pass, endPoints);
    for (IPolyStreamEndPoint* e : endPoints) {
      e->SetStartPoint(this);
      e->Rebuild(NewEventStamp());
    }
  }
  // A process with a voice of the given note in each live lane (a note below 0: the lane stays
  // dead), started as the voices component starts one.
  CSoundProcess* StartProcess(const std::array<int, 4>& notes) {
    int32_t size = 0;
    for (IPolyStreamEndPoint* e : endPoints) size = std::max(size, e->GetPolyDataSize());
    auto* p = new CSoundProcess(GetSynth(), size);
    m_processes.push_back(p);
    p->AddListener(this);
    for (int lane = 0; lane < 4; ++lane) {
      if (notes[lane] < 0) continue;
      p->GetLane(lane).note = static_cast<int16_t>(notes[lane]);
      p->ActivateLane(lane, lane == 0);
    }
    for (IPolyStreamEndPoint* e : endPoints) {
      for (int lane = 0; lane < 4; ++lane) e->SetLaneValues(NewEventStamp(), p, lane);
      e->AddProcess(p);
      e->InitProcess(NewEventStamp(), p);
      for (int lane = 0; lane < 4; ++lane)
        if (notes[lane] >= 0) {
          e->StartVoice(NewEventStamp(), p, lane);
          e->InitLane(NewEventStamp(), p, lane);
        }
    }
    return p;
  }
  CPolyEndPointList endPoints;

 private:
  std::vector<CSoundProcess*> m_processes;
  int32_t m_offset = 0;
  int32_t m_layoutPass = -1;
};
