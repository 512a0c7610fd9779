#pragma once
// Test components of the routing stream tests: a text source and a stream source that records
// the flags a pass hands it.
#include <stdexcept>
#include <string>

#include "engine/sound_process.h"
#include "model/connector.h"
#include "model/inst.h"
#include "model/module.h"
#include "model/stream_walk.h"

// A component with one String output whose text the test sets (a name or routing text).
class TextSource : public CInst {
 public:
  TextSource(CInstCustom* parent, std::string text) : CInst(-1, nullptr, parent, 0, 0), text(std::move(text)) {
    auto* out = new CConnectorOut(this, 0, 0, 0);
    out->SetType(1);
    m_outputs.push_back(out);
    parent->GetContents().AppendChild(this);
  }
  void R2L_GetString(std::string& out, int32_t, int16_t) override { out = text; }
  std::string text;
};

// A stream source that records the flags a pass hands it and can throw from it.
class FlagSource : public CInst {
 public:
  FlagSource(CInstCustom* parent) : CInst(-1, nullptr, parent, 0, 0) {
    auto* o = new CConnectorOut(this, 0, 0, 0);
    o->SetType(6);  // Mono
    m_outputs.push_back(o);
    parent->GetContents().AppendChild(this);
  }
  void R2L_InitData(int32_t, CSoundProcess* process, int16_t) override {
    initFlag = process->GetInitFlag();
    if (fail) throw std::runtime_error("init data");
  }
  void R2L_InitSound(int32_t, CPolyVoiceSetup* setup, int16_t) override {
    ++soundCalls;
    routed = setup->routed;
    if (fail) throw std::runtime_error("init sound");
  }
  bool fail = false;
  int initFlag = -1;
  int routed = -1;
  int soundCalls = 0;
};
