/*
 * Tests the component base class on ModelFixture's module, whose Probe components record what
 * reaches them. The areas covered are connectors built from the primitive symbol, the engine's
 * re-link list, event stamps and their renewal under the trigger-limit modes, the generic stream
 * type pass, duplication, and the component record. It also covers MIDI sent through the
 * scheduler's GUI events and the neutral answers of a component that has no type and no engine.
 */
#include <gtest/gtest.h>

#include "engine/runtime_registry.h"
#include "engine/scheduler.h"
#include "engine/timed_event.h"
#include "platform/diagnostics.h"
#include "platform/engine_lock.h"
#include "platform/mm_timer.h"
#include "probe.h"
#include "symbols/primitive_symbol.h"

namespace {

TEST(ComponentConstruction, ConnectorsComeFromTheSymbolExceptForModules) {
  ModelFixture f;
  CInst* osc = f.module->AddChild(27, 30, 40);  // three stream inputs, one stream output
  const CPrimitiveSymbol* sym = osc->GetSymbol();
  ASSERT_NE(sym, nullptr);
  ASSERT_EQ(osc->GetInputCount(), sym->GetInputs().size());
  ASSERT_EQ(osc->GetOutputCount(), 1u);
  for (size_t i = 0; i < osc->GetInputCount(); ++i) {
    CConnectorIn* in = osc->Inputs()[i];
    EXPECT_EQ(in->GetIndex(), static_cast<int>(i));
    EXPECT_EQ(in->GetType(), sym->GetInputs()[i].typeSymbol->GetType());
    EXPECT_EQ(in->GetXOffset(), static_cast<int>(sym->GetInputs()[i].x));
    EXPECT_EQ(in->GetYOffset(), static_cast<int>(sym->GetInputs()[i].y));
  }
  EXPECT_EQ(osc->Outputs()[0]->GetXOffset(), static_cast<int>(sym->GetOutputs()[0].x));

  CInst* module = f.module->AddChild(1, 5, 5);
  EXPECT_TRUE(module->IsModule());
  EXPECT_EQ(module->GetInputCount() + module->GetOutputCount(), 0u);

  // Type 0 has no symbol: the schematic rect is the -999 sentinel, flag 8 reads false and
  // Duplicate returns null.
  CInst none(0, nullptr, nullptr, 3, 4);
  EXPECT_EQ(none.GetSchematicRect(2.0f), (CRectF{-999, -999, -999, -999}));
  EXPECT_FALSE(none.HasSymbolFlag8());
  EXPECT_EQ(none.Duplicate(f.module), nullptr);
  const GoRect& box = sym->GetRect();
  // For a symbol component the rect is the symbol's box moved by the position and scaled by the
  // zoom; at 30,40 and zoom 2, x is (box.x + 30) * 2.
  EXPECT_EQ(osc->GetSchematicRect(2.0f), (CRectF{(box.x + 30) * 2, (box.y + 40) * 2, box.w * 2, box.h * 2}));
}

TEST(ComponentConstruction, MonoAndPolyComponentsJoinTheReLinkListWhileTheEngineCollects) {
  ModelFixture f;
  // Only components created while the engine collects are listed: the first type 227 child is left
  // out, type 27 with stream inputs only is never listed, and a repeated RegisterInSynthList adds
  // no duplicate.
  f.module->AddChild(227, 1, 1);  // not collecting yet
  f.synth.SetCollecting(true);
  CInst* toFloat = f.module->AddChild(227, 1, 1);  // Mono input
  f.module->AddChild(27, 1, 1);                     // Stream inputs only
  toFloat->RegisterInSynthList();                   // listed once
  EXPECT_EQ(f.synth.GetReLinkList(), (std::vector<CInst*>{toFloat}));

  // A deleted component leaves the list, also a module of its own engine without parent.
  auto* panel = new CInstCustom(1, &f.synth, nullptr, 0, 0);
  panel->RegisterInSynthList();
  f.module->GetContents().RemoveChild(toFloat);
  delete toFloat;
  EXPECT_EQ(f.synth.GetReLinkList(), (std::vector<CInst*>{panel}));
  delete panel;
  EXPECT_TRUE(f.synth.GetReLinkList().empty());
  f.synth.ReLinkRegisteredStreams();
}

TEST(EventStamps, EngineCounterFallbackCounterAndRenewal) {
  // The engine-less counter is global, so it is reset to make the first stamps 0 and 1.
  ResetFallbackEventStampForTests();
  CInst loose(0, nullptr, nullptr, 0, 0);
  EXPECT_EQ(loose.NewEventStamp(), 0);
  EXPECT_EQ(loose.NewEventStamp(), 1);
  EXPECT_TRUE(loose.IsDuringFanOut());
  int32_t kept = 7;
  EXPECT_EQ(loose.RenewEventStamp(kept), 7);
  EXPECT_TRUE(loose.IsStampRenewalOn());  // the setting's default 1000

  ModelFixture f;
  Probe* p = f.Add({}, {});
  // With an engine, stamps come from its counter, which then holds the last one issued; in the
  // default mode renewal swaps -5 for the next stamp, while mode 1 returns 3 as is and reports
  // renewal off.
  const int32_t first = p->NewEventStamp();
  EXPECT_EQ(p->NewEventStamp(), first + 1);
  EXPECT_EQ(f.synth.GetEventStampCounter(), first + 1);
  int32_t stamp = -5;
  EXPECT_EQ(p->RenewEventStamp(stamp), first + 2);
  f.synth.GetRuntimeRegistry()->SetTriggerLimitMode(1);
  stamp = 3;
  EXPECT_EQ(p->RenewEventStamp(stamp), 3);
  EXPECT_FALSE(p->IsStampRenewalOn());
  // Called after changing the trigger-limit mode, as Diamond's destructor also does.
  ResetLinkDepthLimitsForTests();

  // IsNewEventStamp stores the stamp in last and refuses one equal to what it holds, so 5 passes
  // once and is then refused.
  int32_t last = -1;
  EXPECT_TRUE(CInst::IsNewEventStamp(5, last));
  EXPECT_FALSE(CInst::IsNewEventStamp(5, last));
  EXPECT_EQ(last, 5);
}

// A diamond a -> b, c -> d: b and c resend the stamp they received (renewed unless in
// trigger-limit mode 1); d handles each stamp once.
struct Diamond : ModelFixture {
  Probe *a, *b, *c, *d;
  int handled = 0;
  int32_t last = -1;
  explicit Diamond(int mode) {
    synth.GetRuntimeRegistry()->SetTriggerLimitMode(mode);
    a = Add({}, {kTrigger});
    b = Add({kTrigger}, {kTrigger});
    c = Add({kTrigger}, {kTrigger});
    d = Add({kTrigger, kTrigger}, {});
    Connect(a, 0, b, 0);
    Connect(a, 0, c, 0);
    Connect(b, 0, d, 0);
    Connect(c, 0, d, 1);
    // The middle components pass on what RenewEventStamp returns, so mode 1 sends the original
    // stamp down both arms and mode 0 sends two fresh ones.
    for (Probe* mid : {b, c}) {
      mid->onTrigger = [mid](int32_t stamp, int16_t) { mid->Out(0)->L2R_TriggerId(mid->RenewEventStamp(stamp)); };
    }
    d->onTrigger = [this](int32_t stamp, int16_t) {
      if (CInst::IsNewEventStamp(stamp, last)) ++handled;
    };
  }
  ~Diamond() { ResetLinkDepthLimitsForTests(); }
};

TEST(EventStamps, ADiamondReachesItsSinkOncePerStampInTriggerLimitMode1) {
  Diamond keep(1);
  keep.handled = 0;
  keep.a->Out(0)->L2R_TriggerId(keep.a->NewEventStamp());
  EXPECT_EQ(keep.handled, 1);
  // In mode 1 d still receives the trigger from both arms; only the stamp check in its handler
  // collapses them to one.
  EXPECT_EQ(keep.d->triggers.size() >= 2, true);

  Diamond renew(0);
  renew.handled = 0;
  renew.a->Out(0)->L2R_TriggerId(renew.a->NewEventStamp());
  EXPECT_EQ(renew.handled, 2);
}

TEST(ReLink, EachStampPassesOnceThroughAComponent) {
  ModelFixture f;
  Probe* a = f.Add({kTrigger}, {kTrigger});
  Probe* b = f.Add({kTrigger}, {});
  f.Connect(a, 0, b, 0);
  b->relinks = 0;
  a->L2R_ReLink(1000, 0);
  a->L2R_ReLink(1000, 0);
  EXPECT_EQ(b->relinks, 1);
  a->L2R_ReLink(1001, 0);
  EXPECT_EQ(b->relinks, 2);
}

struct TypeCase {
  const char* name;
  int typeId;
  int incoming;
  std::vector<int> inputs;  // types after the pass
  int output;
};

class SetInOutTypeTest : public ::testing::TestWithParam<TypeCase> {};

TEST_P(SetInOutTypeTest, GenericStreamConnectorsFollowTheirSource) {
  const TypeCase& c = GetParam();
  ModelFixture f;
  CInst* comp = f.module->AddChild(c.typeId, 1, 1);
  // Stamp 50 starts the pass, and the table gives the result; for example, type 27 receiving 48
  // ends with inputs 28, 28, 31 and output 28.
  comp->R2L_SetInOutType(50, c.incoming, 0);
  for (size_t i = 0; i < c.inputs.size(); ++i) EXPECT_EQ(comp->Inputs()[i]->GetType(), c.inputs[i]) << i;
  EXPECT_EQ(comp->Outputs()[0]->GetType(), c.output);
  // The stamp is spent either way.
  comp->R2L_SetInOutType(50, 5, 0);
  EXPECT_EQ(comp->Outputs()[0]->GetType(), c.output);
}

INSTANTIATE_TEST_SUITE_P(
    Table, SetInOutTypeTest,
    ::testing::Values(TypeCase{"Mono4DoubleIntoStreams", 27, 48, {28, 28, 31}, 28},
                      TypeCase{"PolyBoolean", 27, 25, {5, 5, 25}, 5},
                      TypeCase{"Mono", 27, 6, {6, 6, 31}, 6},
                      TypeCase{"NotAStream", 27, 2, {39, 39, 44}, 39},
                      TypeCase{"Mono4DoubleIntoDoubles", 522, 48, {48, 48}, 48},
                      TypeCase{"PolyIntoDoubles", 522, 5, {46, 46}, 46}),
    [](const auto& info) { return std::string(info.param.name); });

TEST(OutputLinksChanged, TheLastLinkGoneResetsGenericConnectorsWithOnePass) {
  ModelFixture f;
  CInst* osc = f.module->AddChild(27, 1, 1);
  Probe* sink = f.Add({kStream}, {});
  CLink* l = f.module->ConnectChildren(osc, sink, 0, 0);
  // A fresh engine stamp sets the types from 6; once the only link is gone, OnOutputLinksChanged
  // restores 39 and 44, the same types as the NotAStream row.
  osc->R2L_SetInOutType(f.synth.NewEventStamp(), 6, 0);
  ASSERT_EQ(osc->Outputs()[0]->GetType(), 6);
  sink->relinks = 0;
  l->Delete();
  osc->OnOutputLinksChanged(0);
  EXPECT_EQ(osc->Outputs()[0]->GetType(), 39);
  EXPECT_EQ(osc->Inputs()[0]->GetType(), 39);
  EXPECT_EQ(osc->Inputs()[2]->GetType(), 44);
}

TEST(Duplicate, CopiesTypePositionAndLabelIntoTheTarget) {
  ModelFixture f;
  CInst* osc = f.module->AddChild(27, 30, 40);
  osc->SetLabel("lfo");
  // A null target gives no copy; a real one appends the copy after the existing children, so its
  // index equals the count taken before.
  EXPECT_EQ(osc->Duplicate(nullptr), nullptr);
  const size_t before = f.module->GetContents().GetChildCount();
  CInst* copy = osc->Duplicate(f.module);
  ASSERT_NE(copy, nullptr);
  EXPECT_EQ(copy->GetTypeId(), 27);
  EXPECT_EQ(copy->GetX(), 30);
  EXPECT_EQ(copy->GetY(), 40);
  EXPECT_EQ(copy->GetLabel(), "lfo");
  EXPECT_EQ(copy->GetIndexInParent(), static_cast<int16_t>(before));
  EXPECT_TRUE(copy->IsListedInParent());
}

TEST(ComponentRecord, PositionsWrapAndOldRecordsUseBytes) {
  ModelFixture f;
  CInst* c = f.module->AddChild(27, 2040, 1021);
  c->SetLabel("x");
  CMemFile file;
  {
    CArchive ar(&file, CArchive::store);
    c->SaveToArchive(ar);
  }
  // The record opens with the type id, which the caller reads before LoadFromArchive; at version
  // 157 the saved 2040,1021 reads back as 1020,1.
  file.SeekToBegin();
  CInst* back = f.module->AddChild(27, 0, 0);
  {
    CArchive ar(&file, CArchive::load);
    uint16_t id;
    ar >> id;
    EXPECT_EQ(id, 27);
    back->LoadFromArchive(ar, 157);
  }
  EXPECT_EQ(back->GetX(), 1020);
  EXPECT_EQ(back->GetY(), 1);
  EXPECT_EQ(back->GetLabel(), "x");

  // A version 120 record holds the position as two bytes before the label, so the bytes 7 and 9
  // load as 7,9.
  CMemFile old;
  {
    CArchive ar(&old, CArchive::store);
    ar << uint8_t{7} << uint8_t{9} << std::string("old");
  }
  old.SeekToBegin();
  CArchive ar(&old, CArchive::load);
  back->LoadFromArchive(ar, 120);
  EXPECT_EQ(back->GetX(), 7);
  EXPECT_EQ(back->GetY(), 9);
}

TEST(Midi, ASenderQueuesItsMessageUntilTheGuiHeapFires) {
  // The engine's clock moves only with the block below.
  struct ManualTimers {
    // Manual multimedia timers keep the engine clock still until a host block runs, and the
    // destructor switches them back when the test ends.
    ManualTimers() { plat::SetMultimediaTimersManualForTests(true); }
    ~ManualTimers() { plat::SetMultimediaTimersManualForTests(false); }
  } manualTimers;
  ModelFixture f;
  Probe* p = f.Add({}, {4});
  p->midiSender = true;
  const MidiMessage m(0x90, 1, 60, 100);
  p->SendMidi(m, 0);
  EXPECT_TRUE(p->midi.empty());
  CTimedEventScheduler* scheduler = f.synth.GetScheduler();
  EXPECT_EQ(scheduler->GuiEventCount(), 1u);
  scheduler->DispatchGuiEvents();  // stamped with the clock: not due yet
  EXPECT_TRUE(p->midi.empty());
  {
    CEngineLock lock;
    // One host block, run under the engine lock, moves the clock so that the queued event is due;
    // it then arrives with index 99 and the same short message.
    scheduler->DispatchHostBlock(nullptr, 0, 1, true);
  }
  scheduler->DispatchGuiEvents();
  ASSERT_EQ(p->midi.size(), 1u);
  EXPECT_EQ(p->midi[0].index, 99);
  ASSERT_TRUE(p->lastMidi);
  EXPECT_EQ(p->lastMidi->ToShortMessage(), m.ToShortMessage());

  p->midiSender = false;
  p->SendMidi(m, 3);
  ASSERT_EQ(p->midi.size(), 2u);
  EXPECT_EQ(p->midi[1].index, 3);

  // A script Midi object in a value event goes the same way.
  CTimedEventValue value(p);
  value.SetScriptMidi(MidiMessage(0x80, 1, 60, 0));
  p->T_Event(&value, 2);
  ASSERT_EQ(p->midi.size(), 3u);
  EXPECT_EQ(p->lastMidi->m_status, 0x80);
}

TEST(ComponentBase, CursorKindsAndNeutralAnswers) {
  // Cursor ids for kinds 0 to 15: kinds 0 and 15 share 5011, and kind 2 gives 0.
  const int expected[] = {5011, 5000, 0, 5007, 5012, 5018, 5021, 5008, 5022, 5023, 5006, 5005, 5003, 5004, 5019, 5011};
  for (int kind = 0; kind <= 15; ++kind) EXPECT_EQ(CursorIdForKind(kind), expected[kind]) << kind;

  plat::ResetDiagnostics();
  CInst c(0, nullptr, nullptr, 0, 0);
  EXPECT_EQ(c.GetData(), nullptr);
  ASSERT_EQ(plat::RecordedMessageBoxes().size(), 1u);
  EXPECT_EQ(plat::RecordedMessageBoxes()[0].text, "Error: GetData");
  EXPECT_EQ(std::string(c.GetRuntimeClass()->m_lpszClassName), "CObject");
  EXPECT_TRUE(c.TriggerInputOnLink(0));
  EXPECT_EQ(c.R2L_GetFloat(1, 0), 0.0f);
  EXPECT_EQ(c.GetInput(0), nullptr);
  EXPECT_EQ(c.GetSynth(), nullptr);
  EXPECT_FALSE(c.IsInRootModule());
  // Coordinates wrap at 16 bits: from 0,0, a move of -1 gives 65535 and a move of 65537 gives 1.
  c.MoveBy(-1, 65537);
  EXPECT_EQ(c.GetX(), 65535);
  EXPECT_EQ(c.GetY(), 1);
}

}  // namespace
