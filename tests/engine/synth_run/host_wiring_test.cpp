/*
 * Exercises how the module inputs and outputs of an exported module are wired to the host I/O
 * components of a CSynth, and how MIDI crosses that boundary in both directions. The fixture
 * installs the component factory with the host I/O creators, so AddChild and the engine build real
 * components, and it tears that down in reverse order. AddExportedModule builds the module. Wire
 * adds one host link per mono or MIDI connector, labelled from the matching module I/O component.
 * Linked checks the result from the host side. The tests then read back the host channel names and
 * pass MIDI through the links.
 */
#include <gtest/gtest.h>

#include <array>
#include <cmath>
#include <string>
#include <vector>

#include "engine/midi_message.h"
#include "engine/run_state.h"
#include "engine/scheduler.h"
#include "engine/synth.h"
#include "host/host_io_components.h"
#include "model/connector.h"
#include "model/factory.h"
#include "model/link.h"
#include "model/module.h"
#include "model/module_io.h"
#include "platform/mm_timer.h"
#include "test_output_section.h"

namespace {

// The first five are component type ids handed to AddChild for module input and output components.
// kMidi is a connector type, set on connectors and compared with their types.
constexpr int kMonoIn = 75, kMidiIn = 73, kStringIn = 2;
constexpr int kMonoOut = 76, kMidiOut = 74;
constexpr int kMidi = 4;

// Records every MIDI message that reaches its input with the scheduler clock at that moment.
class MidiSink : public CInst {
 public:
  explicit MidiSink(CInstCustom* parent) : CInst(-1, nullptr, parent, 0, 0) {
    auto* in = new CConnectorIn(this, 0, 0, 0);
    in->SetType(kMidi);
    m_inputs.push_back(in);
    parent->GetContents().AppendChild(this);
  }
  // Stores the scheduler clock at delivery, so a test can tell at which sample of a block the
  // message arrived.
  void L2R_Midi(int32_t, const MidiMessage& m, int16_t) override {
    received.push_back({GetSynth()->GetScheduler()->GetClock(), m.ToShortMessage()});
  }
  struct Hit {
    double clock;
    uint32_t packed;
  };
  std::vector<Hit> received;
};

struct HostPlugin : IVstPlugin {
  std::vector<uint32_t> sent;
  void SendMidiToHost(const MidiMessage& m) override { sent.push_back(m.ToShortMessage()); }
};

class HostWiring : public testing::Test {
 protected:
  void SetUp() override {
    plat::SetMultimediaTimersManualForTests(true);
    SetRunMode(3);
    // The factory is reset before its registrar is added so that no creators from an earlier test
    // remain. TearDown clears the creator before resetting again.
    ComponentFactory::ResetForTests();
    ComponentFactory::AddRegistrar(&RegisterHostIoComponentCreators);
    SetComponentCreator(&ComponentFactory::Create);
  }
  void TearDown() override {
    SetComponentCreator(nullptr);
    ComponentFactory::ResetForTests();
    ResetRunStateForTests();
    plat::SetMultimediaTimersManualForTests(false);
  }

  struct Port {
    int id;
    const char* label;
  };
  // An exported module in the root module with module inputs and outputs of these ids and labels.
  static CInstCustom* AddExportedModule(CSynth& synth, std::vector<Port> ins, std::vector<Port> outs) {
    // Type 1 is cast to CInstCustom. Inputs sit at x 1 and outputs at x 60, and one shared y runs
    // 5, 9, 13 and so on across both lists, so no two components overlap.
    auto* module = static_cast<CInstCustom*>(synth.GetRootModule()->AddChild(1, 10, 10));
    int y = 1;
    for (Port p : ins) module->AddChild(p.id, 1, y += 4)->SetLabel(p.label);
    for (Port p : outs) module->AddChild(p.id, 60, y += 4)->SetLabel(p.label);
    return module;
  }
  // The instance loader's wiring: Mono and Midi connectors to the host components, labelled
  // with the module input or output component that stands for them.
  static void Wire(CSynth& synth, CInstCustom* module) {
    // Relies on Inputs()[i] and ModuleInputs()[i] being in the same order, so that the label comes
    // from the component behind that connector. The outputs loop relies on the same order.
    for (size_t i = 0; i < module->Inputs().size(); ++i) {
      CConnectorIn* in = module->Inputs()[i];
      const std::string& label = module->ModuleInputs()[i]->GetLabel();
      // Connectors of any other type, such as the String input, get no host link.
      if (in->GetType() == 6) synth.AddHostAudioInputLink(in, label);
      if (in->GetType() == kMidi) synth.AddHostMidiInputLink(in, label);
    }
    for (size_t i = 0; i < module->Outputs().size(); ++i) {
      CConnectorOut* out = module->Outputs()[i];
      const std::string& label = module->ModuleOutputs()[i]->GetLabel();
      if (out->GetType() == 6) synth.AddHostAudioOutputLink(out, label);
      if (out->GetType() == kMidi) synth.AddHostMidiOutputLink(out, label);
    }
  }
  // A link joins the host connector to the module connector.
  static bool Linked(CConnectorBase* host, CConnectorBase* module) {
    for (CLink* link : host->GetLinks()) {
      // For a host output, the module end is the link's destination. For a host input, it is the
      // source.
      CConnectorBase* other = host->IsOutput() ? static_cast<CConnectorBase*>(link->GetDestination()) : link->GetSource();
      if (other == module) return true;
    }
    return false;
  }
};

TEST_F(HostWiring, TheExportedModulesConnectorsReachHostComponentsWithTheirNames) {
  CSynth synth;
  CInstCustom* module = AddExportedModule(
      synth, {{kMonoIn, "Left"}, {kMidiIn, " Keys "}, {kMonoIn, "   "}, {kStringIn, "Name"}, {kMidiIn, "Pads"}},
      {{kMonoOut, "Main"}, {kMidiOut, "Notes"}, {kMonoOut, ""}});
  Wire(synth, module);

  CInstCustom* root = synth.GetRootModule();
  // The mono inputs, the MIDI input, the mono outputs and the MIDI output each get one host
  // component, so 1 + 4 = 5 children. The 7 links are 2 mono in, 2 MIDI in, 2 mono out and 1 MIDI
  // out.
  ASSERT_EQ(root->GetContents().GetChildCount(), 5u);  // the module and one host component of each kind
  EXPECT_EQ(root->GetContents().GetLinks().size(), 7u);
  auto* audioIn = dynamic_cast<CInstStreamVstInput*>(synth.GetHostAudioInput());
  auto* audioOut = dynamic_cast<CInstStreamVstOutput*>(synth.GetHostAudioOutput());
  ASSERT_NE(audioIn, nullptr);
  ASSERT_NE(audioOut, nullptr);
  CInst* midiIn = root->FindChildByType(CInstMidiVstInput::kTypeId);
  CInst* midiOut = root->FindChildByType(CInstMidiVstOutput::kTypeId);
  ASSERT_TRUE(midiIn && midiOut);
  EXPECT_TRUE(synth.HasHostMidiInput());
  EXPECT_TRUE(synth.HasHostMidiOutput());

  // Each host connector is linked to its module connector.
  struct Case {
    CConnectorBase* host;
    CConnectorBase* module;
  };
  const Case links[] = {
      {audioIn->Outputs()[0], module->Inputs()[0]},  {audioIn->Outputs()[1], module->Inputs()[2]},
      {midiIn->Outputs()[0], module->Inputs()[1]},  {audioOut->Inputs()[0], module->Outputs()[0]},
      {audioOut->Inputs()[1], module->Outputs()[2]}, {midiOut->Inputs()[0], module->Outputs()[1]},
  };
  for (const Case& c : links) EXPECT_TRUE(Linked(c.host, c.module)) << c.module->GetIndex();
  EXPECT_TRUE(Linked(midiIn->Outputs()[0], module->Inputs()[4]));  // the second MIDI input shares it
  EXPECT_EQ(module->Inputs()[3]->GetLinkCount(), 0u);  // a String input stays unconnected

  // Only the two mono inputs and the two mono outputs count as host channels.
  EXPECT_EQ(synth.GetHostInputCount(), 2);
  EXPECT_EQ(synth.GetHostOutputCount(), 2);
  // Labels are trimmed. Blank or empty labels fall back to In or Out plus the one-based index, and
  // so does index 2, which lies beyond the two inputs. The MIDI input is named after the trimmed "
  // Keys ", not after Pads.
  const std::pair<std::string, std::string> names[] = {
      {synth.GetHostInputName(0), "Left"},    {synth.GetHostInputName(1), "In2"},
      {synth.GetHostInputName(2), "In3"},     {synth.GetHostOutputName(0), "Main"},
      {synth.GetHostOutputName(1), "Out2"},   {synth.GetHostMidiInputName(), "Keys"},
      {synth.GetHostMidiOutputName(), "Notes"},
  };
  for (const auto& [got, want] : names) EXPECT_EQ(got, want);

  // MIDI that the module sends out reaches the host.
  HostPlugin plugin;
  synth.SetVstPlugin(&plugin);
  // Channel 2 is stored as 1 in the status byte: 0xB0 | 1 = 0xB1. Data1 7 and data2 100 (0x64)
  // placed above it give 0x006407B1.
  module->Outputs()[1]->L2R_Midi(synth.NewEventStamp(), MidiMessage(0xB0, 2, 7, 100));
  EXPECT_EQ(plugin.sent, (std::vector<uint32_t>{0x006407B1u}));

  // Removing the host components makes the engine forget them.
  root->GetContents().RemoveChild(midiOut);
  delete midiOut;
  // With the MIDI output component gone, the engine reports no host MIDI output, and the name
  // falls back to MidiOut.
  EXPECT_FALSE(synth.HasHostMidiOutput());
  EXPECT_EQ(synth.GetHostMidiOutputName(), "MidiOut");
  // The plugin is a local, so the engine must stop pointing at it before the test returns.
  synth.SetVstPlugin(nullptr);
}

TEST_F(HostWiring, HostMidiReachesTheModuleAtTheSampleItArrivedAt) {
  CSynth synth;
  TestOutputSection out(&synth, kAddingSnippet);
  // A compiled main output is in place so that the host blocks below actually run and advance the
  // scheduler clock.
  synth.SetHostAudioOutput(&out);
  synth.CompileMainOutput(true);
  CInstCustom* module = AddExportedModule(synth, {{kMidiIn, "Keys"}}, {});
  auto* sink = new MidiSink(module);  // owned by the module
  // Links the module's MIDI input component to the sink inside the module, so MIDI arriving
  // through the host link reaches it.
  module->ConnectChildren(module->ModuleInputs()[0], sink, 0, 0);
  Wire(synth, module);

  std::array<std::array<float, 64>, 2> data{};
  float* channels[2] = {data[0].data(), data[1].data()};
  const double start = synth.GetScheduler()->GetClock();
  // This call covers the first 17 samples of a 64-sample block. The second call covers the
  // remaining 47, from sample 17.
  synth.ProcessHostBlock(nullptr, channels, 0, 17, true);  // the host cuts its block at the event
  synth.OnHostMidiEvent(MidiMessage(0x90, 3, 60, 100));
  EXPECT_TRUE(sink->received.empty());  // queued, not sent at once
  // The queued event is handed out at the start of this slice, which is 17 samples after start.
  synth.ProcessHostBlock(nullptr, channels, 17, 47, true);

  ASSERT_EQ(sink->received.size(), 1u);
  // Channel 3 packs as 0x90 | 2 = 0x92, with note 60 (0x3C) and velocity 100 (0x64) above it.
  EXPECT_EQ(sink->received[0].packed, 0x00643C92u);
  EXPECT_NEAR(sink->received[0].clock - start, 17.0 / 44100.0, 1e-9);
  // The queue is drained, so no event is left waiting for a later block.
  EXPECT_EQ(synth.GetScheduler()->AudioEventCount(), 0u);
  // The output section is a local, so it must be unhooked from the engine before it is destroyed.
  synth.ClearHostAudioOutput(&out);
}

}  // namespace
