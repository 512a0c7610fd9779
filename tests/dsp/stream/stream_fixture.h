#pragma once
// An engine with the stream and host components installed, the host audio input and output in
// its root module, and helpers that add components, link them and run host blocks.
#include <gtest/gtest.h>

#include <array>
#include <cmath>
#include <cstring>
#include <vector>

#include "asm/code_fault.h"
#include "dsp/stream_components.h"
#include "engine/host_transport.h"
#include "engine/run_state.h"
#include "engine/sound_process.h"
#include "engine/synth.h"
#include "host/host_io_components.h"
#include "model/connector.h"
#include "model/factory.h"
#include "model/module.h"
#include "platform/diagnostics.h"
#include "platform/fault_guard.h"
#include "platform/mm_timer.h"

// A data component with one output of a type (Float or Int) whose value the test sets.
class ValueSource : public CInst {
 public:
  ValueSource(CInstCustom* parent, int type, float value) : CInst(-1, nullptr, parent, 0, 0), value(value) {
    auto* out = new CConnectorOut(this, 0, 0, 0);
    out->SetType(type);
    m_outputs.push_back(out);
    parent->GetContents().AppendChild(this);
  }
  float R2L_GetFloat(int32_t, int16_t) override { return value; }
  int32_t R2L_GetInt(int32_t, int16_t) override { return static_cast<int32_t>(value); }
  float value;
};

// Counts the triggers that reach its input and reads the linked value then.
class TriggerSink : public CInst {
 public:
  TriggerSink(CInstCustom* parent, int type) : CInst(-1, nullptr, parent, 0, 0) {
    auto* in = new CConnectorIn(this, 0, 0, 0);
    in->SetType(type);
    m_inputs.push_back(in);
    parent->GetContents().AppendChild(this);
  }
  void L2R_TriggerId(int32_t stamp, int16_t) override {
    ++triggers;
    lastStamp = stamp;
  }
  int triggers = 0;
  int32_t lastStamp = -1;
};

class StreamEngine : public testing::Test {
 protected:
  static constexpr int kFloat = 2, kInt = 3, kTrigger = 9;

  void SetUp() override {
    plat::SetMultimediaTimersManualForTests(true);
    SetRunMode(3);
    ComponentFactory::ResetForTests();
    ComponentFactory::AddRegistrar(&RegisterHostIoComponentCreators);
    ComponentFactory::AddRegistrar(&RegisterStreamComponentCreators);
    SetComponentCreator(&ComponentFactory::Create);
    plat::ResetDiagnostics();
    plat::ClearCodeFaults();
    ClearCodeFault();
    synth = std::make_unique<CSynth>();
    root = synth->GetRootModule();
    in = static_cast<CInstStreamVstInput*>(root->AddChild(207, 1, 10));
    out = static_cast<CInstStreamVstOutput*>(root->AddChild(332, 200, 10));
  }
  void TearDown() override {
    synth.reset();
    SetComponentCreator(nullptr);
    ComponentFactory::ResetForTests();
    ResetHostTransportForTests();
    ResetRunStateForTests();
    plat::ClearCodeFaults();
    ClearCodeFault();
    plat::SetMultimediaTimersManualForTests(false);
  }

  CInst* Add(int typeId) { return root->AddChild(typeId, 50, 50); }
  void Link(CInst* from, int output, CInst* to, int input) { ASSERT_NE(root->ConnectChildren(from, to, output, input), nullptr); }
  void Compile() { synth->CompileMainOutput(true); }
  // One host block of count samples from first on, over two channels of 64 samples each.
  void Block(int first, int count) {
    float* ins[2] = {hostIn[0].data(), hostIn[1].data()};
    float* outs[2] = {hostOut[0].data(), hostOut[1].data()};
    synth->ProcessHostBlock(ins, outs, first, count, true);
  }

  std::unique_ptr<CSynth> synth;
  CInstCustom* root = nullptr;
  CInstStreamVstInput* in = nullptr;
  CInstStreamVstOutput* out = nullptr;
  std::array<std::array<float, 64>, 2> hostIn{};
  std::array<std::array<float, 64>, 2> hostOut{};
};
