/*
 * Tests for module connectors, boundary value passing, error badges, sync ids, contents
 * bookkeeping, progress reporting, duplication, failed loads, primitives and activation. Each test
 * builds a small graph in a ModelFixture: an engine whose root holds one module, filled with Probe
 * components and module inputs and outputs. Most tests add children first and then call
 * RebuildModuleConnectors or a query on the module, because connector order and box size are
 * derived from the children at that moment. Tests that install global hooks (component creator,
 * resource loader, script shutdown, diagnostics) reset them before returning so later tests see
 * the defaults.
 */
#include <gtest/gtest.h>

#include "model/factory.h"
#include "model/module_io.h"
#include "platform/archive.h"
#include "platform/file.h"
#include "record_bytes.h"
#include "platform/diagnostics.h"
#include "probe.h"

namespace {

constexpr int kTemplate = 20;

// Adds a child of typeId to m at (x, y) and casts it to a module input. The default 138 is the
// type used for module inputs here; any other typeId passed in must also create a CInstAllIn for
// the cast to hold.
CInstAllIn* AddIn(CInstCustom* m, int x, int y, int typeId = 138) {
  return static_cast<CInstAllIn*>(m->AddChild(typeId, x, y));
}
// Same as AddIn for module outputs; the default type is 139, and a caller's typeId must create a
// CInstAllOut.
CInstAllOut* AddOut(CInstCustom* m, int x, int y, int typeId = 139) {
  return static_cast<CInstAllOut*>(m->AddChild(typeId, x, y));
}
// Type 1 creates a nested CInstCustom; the default position is only a placement.
CInstCustom* AddModule(CInstCustom* parent, int x = 30, int y = 30) {
  return static_cast<CInstCustom*>(parent->AddChild(1, x, y));
}

// Module inputs are ordered by their component's y, then by x. Here b (4, 5) and a (10, 5) share y
// = 5 and sort by x, and c (2, 9) comes last despite its smaller x.
TEST(ModuleConnectors, InputsFollowThePositionOfTheirComponents) {
  ModelFixture f;
  CInstAllIn* a = AddIn(f.module, 10, 5);
  CInstAllIn* b = AddIn(f.module, 4, 5);
  CInstAllIn* c = AddIn(f.module, 2, 9);
  // Taken before the rebuild, when a was the first input added, to show that the connector object
  // follows a to its new slot rather than staying at slot 0.
  CConnectorIn* na = f.module->GetInputForComponent(a);
  f.module->RebuildModuleConnectors();

  ASSERT_EQ(f.module->GetInputCount(), 3u);
  EXPECT_EQ(f.module->ModuleInputs(), (std::vector<CInstAllIn*>{b, a, c}));
  EXPECT_EQ(f.module->Inputs()[1], na);  // the connector moved with its component
  for (int n = 0; n < 3; ++n) {
    CConnectorIn* in = f.module->Inputs()[static_cast<size_t>(n)];
    EXPECT_EQ(in->GetIndex(), n);
    EXPECT_EQ(f.module->ModuleInputs()[static_cast<size_t>(n)]->GetInIndex(), n);
    EXPECT_EQ(in->GetXOffset(), -1);
    // The n-th input sits one unit left of the box at y = 2n + 2, giving offsets 2, 4 and 6 for
    // the three inputs.
    EXPECT_EQ(in->GetYOffset(), 2 * n + 2);
  }

  // Equal positions keep their order; outputs sit at the box width - 1.
  CInstAllOut* o1 = AddOut(f.module, 7, 7);
  // o2 has the same position as o1, so the sort has to keep insertion order for the expected {o1,
  // o2}.
  CInstAllOut* o2 = AddOut(f.module, 7, 7);
  f.module->RebuildModuleConnectors();
  EXPECT_EQ(f.module->ModuleOutputs(), (std::vector<CInstAllOut*>{o1, o2}));
  EXPECT_EQ(f.module->Outputs()[1]->GetXOffset(), f.module->GetBoxWidth() - 1);
  // The second output uses the same 2n + 2 rule as the inputs: 2 * 1 + 2 = 4.
  EXPECT_EQ(f.module->Outputs()[1]->GetYOffset(), 4);
}

// The box grows to fit its connectors but never shrinks on its own. Removing outputs keeps the
// height, and only an explicit resize brings it back down to what the remaining connectors need.
TEST(ModuleConnectors, TheBoxGrowsToItsConnectorsAndOnlyAResizeShrinksIt) {
  ModelFixture f;
  f.module->SetBoxSize(6, 4);
  for (int i = 0; i < 3; ++i) AddIn(f.module, 2, 2 * i);
  std::vector<CInstAllOut*> outs;
  for (int i = 0; i < 5; ++i) outs.push_back(AddOut(f.module, 20, 2 * i));
  f.module->RebuildModuleConnectors();
  // Five outputs need 2 * 5 + 2 = 12, which is more than the 4 that was set.
  EXPECT_EQ(f.module->GetBoxHeight(), 12);

  for (int i = 0; i < 3; ++i) {
    // Each output is taken out of the contents before it is deleted, so the module no longer
    // refers to it. The output count drops to 2 without an explicit rebuild.
    f.module->GetContents().RemoveChild(outs[static_cast<size_t>(i)]);
    delete outs[static_cast<size_t>(i)];
  }
  EXPECT_EQ(f.module->GetOutputCount(), 2u);
  EXPECT_EQ(f.module->GetBoxHeight(), 12);

  f.module->ResizeInSchematic(9.5f, 1.0f);
  EXPECT_EQ(f.module->GetBoxWidth(), 8);
  // The resize asks for height 1, but three inputs need 2 * 3 + 2 = 8, so the height is clamped up
  // to 8.
  EXPECT_EQ(f.module->GetBoxHeight(), 8);  // three inputs need 8

  ModelFixture empty;
  empty.module->ResizeInSchematic(3.2f, 1.5f);
  EXPECT_EQ(empty.module->GetBoxWidth(), 2);
  EXPECT_EQ(empty.module->GetBoxHeight(), 3);
  const CRectF r = empty.module->GetSchematicRect(2.0f);
  // The fixture module is at (20, 20). Its rect starts 2 units left of x and is 2 units wider than
  // the box width of 2, and every value is scaled by the zoom of 2.
  EXPECT_EQ(r, (CRectF{(20 - 2) * 2.0f, 20 * 2.0f, 4 * 2.0f, 3 * 2.0f}));
}

// Outer module A holds a source and a sink and module B; B holds module C; C holds the inner
// sink and source. Values and triggers cross both boundaries in both directions.
struct TwoLevels : ModelFixture {
  // Nested module inside the fixture's module; it holds c.
  CInstCustom* b;
  CInstCustom* c;
  Probe* outerSource;
  Probe* outerSink;
  Probe* innerSink;
  Probe* innerSource;
  // The probes are built with parent c and append themselves there, while the outer probes go into
  // the fixture's module through Add.
  TwoLevels() {
    b = AddModule(module);
    c = AddModule(b);
    CInstAllIn* bIn = AddIn(b, 2, 2, 3);
    CInstAllOut* bOut = AddOut(b, 20, 2, 5);
    CInstAllIn* cIn = AddIn(c, 2, 2, 3);
    CInstAllOut* cOut = AddOut(c, 20, 2, 5);
    innerSink = new Probe(c, {kFloat}, {});
    innerSource = new Probe(c, {}, {kFloat});
    outerSource = Add({}, {kFloat});
    outerSink = Add({kFloat}, {});
    c->ConnectChildren(cIn, innerSink, 0, 0);
    c->ConnectChildren(innerSource, cOut, 0, 0);
    b->ConnectChildren(bIn, c, 0, 0);
    b->ConnectChildren(c, bOut, 0, 0);
    module->ConnectChildren(outerSource, b, 0, 0);
    module->ConnectChildren(b, outerSink, 0, 0);
    // Connecting the graph can deliver triggers to the sinks, so both lists are cleared and only
    // triggers the test sends are counted.
    innerSink->triggers.clear();
    outerSink->triggers.clear();
  }
};

TEST(ModuleBoundary, ValuesAndTriggersCrossTwoLevelsBothWays) {
  TwoLevels t;
  t.outerSource->floatValue = 2.5f;
  t.innerSource->floatValue = -7.0f;
  // A pull from the innermost sink passes in through c and b to the outer source and returns its
  // 2.5.
  EXPECT_EQ(t.innerSink->In(0)->R2L_GetFloat(t.innerSink->NewEventStamp()), 2.5f);
  EXPECT_EQ(t.outerSink->In(0)->R2L_GetFloat(t.outerSink->NewEventStamp()), -7.0f);

  const int32_t down = t.outerSource->NewEventStamp();
  // A trigger sent downward reaches the inner sink exactly once and keeps its stamp through both
  // module boundaries.
  t.outerSource->Out(0)->L2R_TriggerId(down);
  ASSERT_EQ(t.innerSink->triggers.size(), 1u);
  EXPECT_EQ(t.innerSink->triggers[0].stamp, down);
  const int32_t up = t.innerSource->NewEventStamp();
  t.innerSource->Out(0)->L2R_TriggerId(up);
  ASSERT_EQ(t.outerSink->triggers.size(), 1u);
  EXPECT_EQ(t.outerSink->triggers[0].stamp, up);

  // The module connectors take the type of what is linked inside them, so both become kFloat.
  EXPECT_EQ(t.b->Inputs()[0]->GetType(), kFloat);
  EXPECT_EQ(t.c->Outputs()[0]->GetType(), kFloat);
}

// Two outside sources feed each module input. The float pull adds their values (1.5 + 2.0 = 3.5),
// and the string pull joins them in link order ("ab" + "cd").
TEST(ModuleBoundary, SeveralOutsideLinksCombineAndStringsConcatenate) {
  ModelFixture f;
  CInstCustom* m = AddModule(f.module);
  CInstAllIn* floats = AddIn(m, 2, 2, 3);
  CInstAllIn* text = AddIn(m, 2, 6, 2);
  Probe* sink = new Probe(m, {kFloat, kString}, {});
  m->ConnectChildren(floats, sink, 0, 0);
  m->ConnectChildren(text, sink, 0, 1);
  Probe* s1 = f.Add({}, {kFloat, kString});
  Probe* s2 = f.Add({}, {kFloat, kString});
  s1->floatValue = 1.5f;
  s2->floatValue = 2.0f;
  s1->stringValue = "ab";
  s2->stringValue = "cd";
  for (Probe* s : {s1, s2}) {
    f.module->ConnectChildren(s, m, 0, 0);
    f.module->ConnectChildren(s, m, 1, 1);
  }
  // The stamps 1 and 2 differ so the two pulls are not treated as the same event.
  EXPECT_EQ(sink->In(0)->R2L_GetFloat(1), 3.5f);
  std::string out;
  sink->In(1)->R2L_GetString(out, 2);
  EXPECT_EQ(out, "abcd");
}

// Pulls through a module output that has no linked component, or an index out of range, answer the
// neutral value (0, nullptr) without reaching inner components. Components created with no module
// report each failing call as a message box.
TEST(ModuleBoundary, AMissingComponentOrIndexAnswersTheNeutralValue) {
  // Clears earlier message boxes so the list checked below holds only the ones from this test.
  plat::ResetDiagnostics();
  ModelFixture f;
  Probe* inner = new Probe(f.module, {}, {kFloat});
  inner->floatValue = 4.0f;
  f.module->ConnectChildren(inner, AddOut(f.module, 20, 2, 5), 0, 0);
  // The second output has no inner link, so index 1 finds no component behind it.
  AddOut(f.module, 20, 6, 5);
  // Reset after connecting, so only the pulls made below are counted.
  inner->pulls = 0;
  // Index 0 is the linked output. Indexes 2 and -1 lie outside the two outputs and answer 0
  // without pulling inner.
  EXPECT_EQ(f.module->R2L_GetFloat(1, 0), 4.0f);
  EXPECT_EQ(f.module->R2L_GetFloat(1, 2), 0.0f);
  EXPECT_EQ(f.module->R2L_GetFloat(1, -1), 0.0f);
  EXPECT_EQ(f.module->R2L_GetIntArray(1, 7), nullptr);
  f.module->L2R_TriggerId(1, 3);
  EXPECT_FALSE(f.module->L2R_StreamIsActive(1, 0));  // no module inputs at all
  // Only the index-0 pull reached inner. The trigger and the stream query found no module input
  // behind them.
  EXPECT_EQ(inner->pulls, 1);

  // Components without a module stand for no connector: each call reports and answers nothing.
  std::unique_ptr<CInst> in(CInstAllIn::Create(138, nullptr, nullptr, 0, 0));
  std::unique_ptr<CInst> out(CInstAllOut::Create(139, nullptr, nullptr, 0, 0));
  // With a null parent no input slot is assigned, so the index stays -1.
  EXPECT_EQ(static_cast<CInstAllIn*>(in.get())->GetInIndex(), -1);
  EXPECT_EQ(in->R2L_GetFloat(1, 0), 0.0f);
  std::string s = "stale";
  in->R2L_GetString(s, 1, 0);
  // The string call clears out rather than leaving the caller's old text in it.
  EXPECT_EQ(s, "");
  in->R2L_PresetFloatAutomation(3, 0.5f, 0);
  EXPECT_EQ(in->R2L_GetModuleGui(1, 0), nullptr);
  out->T_Event(nullptr, 0);
  out->R2L_SetInOutType(1, 5, 0);
  std::vector<std::string> texts;
  for (const auto& box : plat::RecordedMessageBoxes()) texts.push_back(box.text);
  // Only four of the six calls leave a message. R2L_GetModuleGui and R2L_SetInOutType return
  // without recording one.
  EXPECT_EQ(texts, (std::vector<std::string>{"CInstAllIn::R2L_GetFloat> m_inIndex==-1",
                                             "CInstAllIn::R2L_GetString> m_inIndex==-1",
                                             "CInstAllIn::]R2L_PresetFloatAutomation> m_inIndex==-1",
                                             "CInstAllOut::T_Event> m_outIndex==-1"}));
  plat::ResetDiagnostics();
}

// An error mark set deep in the tree shows on every enclosing module up to the root. Clearing it
// keeps the badge on b while a link inside b still reports overflow, and the badge clears only
// when that overflow ends too.
TEST(ErrorBadge, GoesUpTheChainAndStaysWhileASiblingLinkOverflows) {
  ModelFixture f;
  CInstCustom* b = AddModule(f.module);
  CInstCustom* c = AddModule(b);
  Probe* p = new Probe(b, {kFloat}, {kFloat});
  // A probe linked to itself gives b a link of its own whose overflow state is independent of c.
  CLink* sibling = b->ConnectChildren(p, p, 0, 0);

  c->SetErrorMark();
  for (CInstCustom* m : {c, b, f.module, f.synth.GetRootModule()}) EXPECT_TRUE(m->HasError());
  sibling->SetOverflow(true, false);

  // c's own mark goes away, but b and the modules above it still carry the badge because of the
  // sibling overflow.
  c->ClearErrorMark();
  EXPECT_FALSE(c->HasError());
  EXPECT_TRUE(b->HasError());
  EXPECT_TRUE(f.module->HasError());

  sibling->SetOverflow(false, false);
  for (CInstCustom* m : {b, f.module, f.synth.GetRootModule()}) EXPECT_FALSE(m->HasError());
}

// CountSyncCopies counts the modules of the engine tree that share this module's sync id, nested
// ones included.
TEST(SyncIds, CountSyncCopiesCountsTheEngineTree) {
  ModelFixture f;
  CInstCustom* a = AddModule(f.module);
  CInstCustom* b = AddModule(f.module);
  CInstCustom* inner = AddModule(b);
  CInstCustom* plain = AddModule(f.module);
  for (CInstCustom* m : {a, b, inner}) m->SetSyncId(3);
  // a, b and inner (inside b) all have id 3, so the count is 3.
  EXPECT_EQ(a->CountSyncCopies(), 3);
  EXPECT_TRUE(a->HasSyncCopy());
  // A module with no sync id counts 0, not itself.
  EXPECT_EQ(plain->CountSyncCopies(), 0);
  EXPECT_FALSE(plain->HasSyncCopy());
  a->SetSyncCountSuspended(true);
  // While counting is suspended, the module reports only itself.
  EXPECT_EQ(a->CountSyncCopies(), 1);

  // Clears the ids of b and of inner, so a is the only module left with id 3. Its count is 1, and
  // HasSyncCopy needs more than itself.
  b->ClearSyncIdTree();
  a->SetSyncCountSuspended(false);
  EXPECT_EQ(a->CountSyncCopies(), 1);
  EXPECT_FALSE(a->HasSyncCopy());
}

// CountTree walks the root's contents recursively and tallies by the flags passed.
TEST(ModuleContents, CountTreeCountsModulesComponentsAndLinks) {
  CSynth synth;
  CInstCustom* root = synth.GetRootModule();
  CInstCustom* m = AddModule(root);
  CInstAllIn* in = AddIn(m, 2, 2);
  CInstAllOut* out = AddOut(m, 20, 2);
  m->ConnectChildren(in, out, 0, 0);
  root->ConnectChildren(m, m, 0, 0);
  m->SetSyncId(4);
  AddModule(root)->SetSyncId(4);

  CSchematicStats s;
  root->GetContents().CountTree(s, true, true, true, true);
  // The links are in → out inside m and m → m in the root, giving 2.
  EXPECT_EQ(s.links, 2);
  // m and the second module; the root's own contents are not counted as a module.
  EXPECT_EQ(s.modules, 2);
  EXPECT_EQ(s.components, 2);
  // Three contents were visited: the root's, m's and the second module's.
  EXPECT_EQ(s.contentsVisited, 3);
  EXPECT_EQ(s.largestContentsVisited, 3);
  // Both modules carry sync id 4.
  EXPECT_EQ(s.syncedModules, 2);

  CSchematicStats noLinks;
  // With only the first flag set, modules are still counted while links and components stay 0.
  root->GetContents().CountTree(noLinks, true, false, false, false);
  EXPECT_EQ(noLinks.links, 0);
  EXPECT_EQ(noLinks.components, 0);
  EXPECT_EQ(noLinks.modules, 2);
}

// InsertChild puts a child at its stored index when that index lies within the list. A negative or
// too-large index appends the child at the end, and every child is renumbered to its position.
TEST(ModuleContents, InsertChildPlacesAtTheStoredIndexAndRenumbers) {
  struct Case {
    int16_t stored;
    size_t expected;
  };
  // With five children, 2 and 0 are used as stored. Both -1 and 9 end up at index 5, the end of
  // the list.
  for (Case c : {Case{2, 2}, Case{0, 0}, Case{-1, 5}, Case{9, 5}}) {
    ModelFixture f;
    for (int i = 0; i < 5; ++i) f.Add({}, {kFloat});
    auto* p = new Probe(nullptr, {}, {kFloat});
    // The parent is set by hand and the child is not appended, so InsertChild alone decides where
    // it goes.
    p->SetParent(f.module);
    p->SetIndexInParent(c.stored);
    f.module->GetContents().InsertChild(p);
    const auto& children = f.module->GetContents().GetChildren();
    ASSERT_EQ(children.size(), 6u);
    EXPECT_EQ(children[c.expected], p) << c.stored;
    for (size_t i = 0; i < children.size(); ++i) EXPECT_EQ(children[i]->GetIndexInParent(), static_cast<int16_t>(i));

    f.module->GetContents().RemoveChild(p);
    EXPECT_FALSE(f.module->GetContents().ContainsChild(p));
    // children is a reference to the live list, so after removal it shows the renumbering: the
    // last remaining child is back at index 4.
    EXPECT_EQ(children[4]->GetIndexInParent(), 4);
    delete p;
  }
}

// Clearing contents hands components of type 1110 to the installed shutdown hook instead of
// deleting them; the hook must delete them itself.
TEST(ModuleContents, ClearHandsScriptComponentsToTheScriptShutdown) {
  // Static because the hook lambda captures nothing and records its calls here.
  static std::vector<int> shutDown;
  shutDown.clear();
  SetScriptComponentShutdown([](CInst* c) {
    shutDown.push_back(c->GetTypeId());
    delete c;
  });
  {
    ModelFixture f;
    f.module->AddChild(1110, 2, 2);
    f.module->AddChild(170, 2, 20);
    f.module->GetContents().Clear();
    EXPECT_EQ(f.module->GetContents().GetChildCount(), 0u);
  }
  // Removed again so later tests delete such components normally.
  SetScriptComponentShutdown(nullptr);
  // Type 170 was deleted directly and never reached the hook.
  EXPECT_EQ(shutDown, std::vector<int>{1110});
}

// FindChildByType and CollectChildrenOfType search depth-first in child order, while
// FindHelpComponent looks only at direct children.
TEST(ModuleTree, QueriesWalkTheTreeInChildOrder) {
  ModelFixture f;
  CInst* first = f.Add({}, {});
  CInstCustom* sub = AddModule(f.module);
  CInst* help = sub->AddChild(170, 4, 4);
  CInstCustom* tagged = AddModule(f.module);
  tagged->SetLabel("Voices (T)");
  CInst* t1 = tagged->AddChild(170, 2, 2);
  CInst* t2 = AddIn(tagged, 2, 8);
  CInst* last = f.Add({}, {});

  // The first match is help inside sub, found before the later tagged module is searched.
  EXPECT_EQ(f.module->FindChildByType(170), help);
  EXPECT_EQ(f.module->FindChildByType(1), sub);
  // The fixture's module has no type-170 child of its own, only deeper ones, so the lookup returns
  // nullptr.
  EXPECT_EQ(f.module->FindHelpComponent(), nullptr);
  EXPECT_EQ(sub->FindHelpComponent(), help);
  std::vector<CInst*> helps;
  f.module->CollectChildrenOfType(helps, 170);
  EXPECT_EQ(helps, (std::vector<CInst*>{help, t1}));
  std::vector<CInst*> flat;
  f.module->CollectChildrenFlattened(flat);
  // sub appears as one entry while tagged is replaced by its children t1 and t2, and the order of
  // the list is kept.
  EXPECT_EQ(flat, (std::vector<CInst*>{first, sub, t1, t2, last}));

  const CPointF extent = tagged->GetContents().GetExtent();
  const CRectF r1 = t1->GetSchematicRect(1.0f);
  const CRectF r2 = t2->GetSchematicRect(1.0f);
  // The extent is the farthest right and bottom edge of the contained component rectangles at zoom
  // 1.
  EXPECT_EQ(extent.x, std::max(r1.x + r1.w, r2.x + r2.w));
  EXPECT_EQ(extent.y, std::max(r1.y + r1.h, r2.y + r2.h));
}

// With a total of 10 and a step of 4, the bar moves when the count reaches a multiple of the step
// or enters the last step (above 10 - 4 = 6), and the position never passes the total.
TEST(LoadProgress, TheBarMovesAtStepsAndInTheLastStep) {
  struct Bar : IProgressBar {
    std::vector<int32_t> positions;
    int32_t high = -1;
    void SetRange(int32_t, int32_t h) override { high = h; }
    void SetPosition(int32_t p) override { positions.push_back(p); }
  } bar;
  CSynth synth;
  {
    CLoadProgress progress(&synth, 10);
    // Constructing a CLoadProgress makes it the current one for its engine, and destroying it
    // clears that.
    EXPECT_EQ(CLoadProgress::Current(&synth), &progress);
    progress.AttachBar(&bar);
    progress.SetStep(4);
    for (int i = 0; i < 12; ++i) progress.Advance(true);
    EXPECT_EQ(progress.GetPosition(), 10);
  }
  EXPECT_EQ(CLoadProgress::Current(&synth), nullptr);
  EXPECT_EQ(bar.high, 10);
  // Trace: 0 on attach, 4 at count 4, nothing at 5 and 6, then 7, 8, 9 and 10 at counts 7 to 10.
  // Counts 11 and 12 are held at 10.
  EXPECT_EQ(bar.positions, (std::vector<int32_t>{0, 4, 7, 8, 9, 10, 10, 10}));

  // Without a count: the modules of the engine's tree.
  CInstCustom* m = AddModule(synth.GetRootModule());
  AddModule(m);
  // A total of 0 means count the modules below the root. m and its nested module give 2, and the
  // root itself is not counted.
  CLoadProgress counted(&synth, 0);
  EXPECT_EQ(counted.GetTotal(), 2);
}

}  // namespace

namespace {

// A module input of type 75 is a fixed float stream. A relink through it resolves the outside
// source once per stamp: repeating stamp 500 leaves the source untouched, while 501 relinks it
// again.
TEST(ModuleBoundary, AFixedStreamInputResolvesOutwardOncePerStamp) {
  ModelFixture f;
  CInstCustom* root = f.synth.GetRootModule();
  auto* mono = static_cast<CInstAllIn*>(f.module->AddChild(75, 2, 2));
  EXPECT_TRUE(mono->IsFixedFloatStream());
  auto* source = new Probe(root, {}, {6});
  root->ConnectChildren(source, f.module, 0, 0);

  f.module->L2R_ReLink(500, 0);
  const int32_t resolved = source->GetLastRelinkStamp();
  f.module->L2R_ReLink(500, 0);
  EXPECT_EQ(source->GetLastRelinkStamp(), resolved);
  f.module->L2R_ReLink(501, 0);
  EXPECT_NE(source->GetLastRelinkStamp(), resolved);
}

// Duplicating into a target appends the copy as that target's last child with the original's label
// and position. Refresh suspension is balanced again afterwards.
TEST(ModuleDuplicate, TheCopyJoinsTheTargetWithLabelAndPosition) {
  ModelFixture f;
  CInstCustom* original = AddModule(f.module, 40, 12);
  original->SetLabel("Filter");
  const size_t before = f.module->GetContents().GetChildCount();
  CInst* copy = original->Duplicate(f.module);
  ASSERT_NE(copy, nullptr);
  EXPECT_TRUE(copy->IsModule());
  EXPECT_EQ(copy->GetLabel(), "Filter");
  EXPECT_EQ(copy->GetX(), 40);
  EXPECT_EQ(copy->GetY(), 12);
  EXPECT_EQ(copy->GetIndexInParent(), static_cast<int16_t>(before));
  EXPECT_EQ(copy->GetParent(), f.module);
  EXPECT_EQ(f.synth.GetRefreshSuspensionCount(), 0);
}

// A component whose record never reads back.
struct Unreadable : CInst {
  // Id 27 is mapped to this class by the creator installed in the failed-load test.
  static constexpr int kId = 27;
  Unreadable(CSynth* engine, CInstCustom* parent, int x, int y) : CInst(kId, engine, parent, x, y) {}
  void LoadData(CArchive&, int32_t) override { throw CArchiveException(CArchiveException::endOfFile); }
};

// A module record whose second module input ends inside its payload.
void LoadCutRecord(CInstCustom* module, int) {
  Rec r;
  r.f32(1.0f).f32(0.0f).f32(0.0f).str("cut").pos(157, 4, 4).u8(2);
  r.u16(138).pos(157, 2, 2).str("").i32(2).u8(1).str("");
  r.u16(138).pos(157, 2, 6).str("").i32(2);
  CMemFile file(r.b.data(), static_cast<unsigned>(r.b.size()));
  CArchive ar(&file, CArchive::load, 4096);
  module->CInstCustom::LoadFromArchive(ar, 157);
}

// When a copy or a resource load fails partway, the exception reaches the caller. The module that
// was being filled is left with no children, links or connectors, and it can still rebuild, resize
// and be duplicated.
TEST(ModuleFailedLoad, AKeptModuleIsLeftEmptyAndWhole) {
  // Type 27 makes an Unreadable so that reading a duplicate throws; every other type goes to the
  // normal factory.
  SetComponentCreator([](int typeId, CSynth* engine, CInstCustom* parent, int x, int y) -> CInst* {
    if (typeId == Unreadable::kId) return new Unreadable(engine, parent, x, y);
    return ComponentFactory::Create(typeId, engine, parent, x, y);
  });
  SetModuleResourceLoader(&LoadCutRecord);
  for (const bool duplicate : {true, false}) {
    SCOPED_TRACE(duplicate ? "Duplicate with a target" : "LoadFromModuleResource");
    ModelFixture f;
    CInstCustom* kept = nullptr;
    if (duplicate) {
      CInstCustom* original = AddModule(f.module, 40, 12);
      CInstAllIn* in = AddIn(original, 2, 2);
      CInstAllOut* out = AddOut(original, 20, 2);
      original->ConnectChildren(in, out, 0, 0);
      AddIn(AddModule(original), 2, 2);
      original->AddChild(Unreadable::kId, 10, 10);
      original->RebuildModuleConnectors();
      // The copy is written and read back. The Unreadable child's LoadData throws partway through
      // reading it back.
      EXPECT_THROW(original->Duplicate(f.module), CArchiveException);
      // The half-made copy was already appended to the target, so it is the last child and not the
      // original.
      kept = static_cast<CInstCustom*>(f.module->GetContents().GetChildren().back());
      ASSERT_NE(kept, original);
    } else {
      kept = AddModule(f.module);
      // Collecting is switched on so the resource path runs with it set, as in the real call.
      f.synth.SetCollecting(true);
      EXPECT_THROW(kept->LoadFromModuleResource(4549), CArchiveException);
    }
    EXPECT_EQ(kept->GetContents().GetChildCount(), 0u);
    EXPECT_TRUE(kept->GetContents().GetLinks().empty());
    EXPECT_EQ(kept->GetInputCount(), 0u);
    EXPECT_EQ(kept->GetOutputCount(), 0u);
    EXPECT_TRUE(kept->ModuleInputs().empty());
    EXPECT_TRUE(kept->ModuleOutputs().empty());
    // The module stays usable: its connectors rebuild, it resizes, saves and copies.
    kept->RebuildModuleConnectors();
    kept->ResizeInSchematic(8.0f, 6.0f);
    CInst* copy = kept->Duplicate(f.module);
    ASSERT_NE(copy, nullptr);
    EXPECT_EQ(static_cast<CInstCustom*>(copy)->GetContents().GetChildCount(), 0u);
  }
  SetModuleResourceLoader(nullptr);
  SetComponentCreator(nullptr);
}

// Without a loader the missing resource surfaces as an endOfFile archive exception, the same cause
// as a cut record. Either way the engine's collecting flag is back at its earlier true value, and
// the module stays empty.
TEST(ModuleFailedLoad, AMissingResourceIsTheEndOfFileAndTheCollectingFlagIsPutBack) {
  for (const bool cut : {false, true}) {
    SCOPED_TRACE(cut ? "a record that ends early" : "no such resource");
    SetModuleResourceLoader(cut ? &LoadCutRecord : nullptr);
    ModelFixture f;
    CInstCustom* m = AddModule(f.module);
    f.synth.SetCollecting(true);
    try {
      m->LoadFromModuleResource(9999);
      ADD_FAILURE() << "no error";
    } catch (const CArchiveException& e) {
      EXPECT_EQ(e.m_cause, CArchiveException::endOfFile);
    }
    EXPECT_TRUE(f.synth.IsCollecting());
    EXPECT_EQ(m->GetContents().GetChildCount(), 0u);
  }
  SetModuleResourceLoader(nullptr);
}

}  // namespace

namespace {

// A CInstCustomPrimitive loads its contents from its resource when it is built. It drops the sync
// id that the loaded contents set, and it places its connectors one row lower than a plain module
// does.
TEST(ModulePrimitive, LoadsItsResourceAndPlacesConnectorsOneRowLower) {
  // Static because the capture-less loader lambda records into it.
  static int loadedId = 0;
  SetModuleResourceLoader([](CInstCustom* m, int id) {
    loadedId = id;
    m->SetSyncId(9);
    AddIn(m, 2, 6);
    AddIn(m, 2, 2);
    AddOut(m, 20, 2);
  });
  ModelFixture f;
  auto* p = new CInstCustomPrimitive(1, &f.synth, f.module, 14, 16, 4549);
  f.module->GetContents().AppendChild(p);
  SetModuleResourceLoader(nullptr);
  EXPECT_EQ(loadedId, 4549);
  // The loader set 9, but the primitive ends with 0.
  EXPECT_EQ(p->GetSyncId(), 0);
  EXPECT_EQ(p->GetX(), 14);
  p->RebuildModuleConnectors();
  const int width = static_cast<int>(p->GetSymbol()->GetRect().w);
  for (int n = 0; n < 2; ++n) {
    EXPECT_EQ(p->Inputs()[static_cast<size_t>(n)]->GetXOffset(), 0);
    // Inputs sit at x 0 and y = 2n + 3, giving 3 and 5, one row below the module rule 2n + 2.
    EXPECT_EQ(p->Inputs()[static_cast<size_t>(n)]->GetYOffset(), 2 * n + 3);
  }
  // The output offset comes from the symbol's width rather than from a box width.
  EXPECT_EQ(p->Outputs()[0]->GetXOffset(), width - 2);
  EXPECT_EQ(p->Outputs()[0]->GetYOffset(), 3);
}

}  // namespace

namespace {

// HasOnlyMonoOrMidiConnectors fails when any connector has another type, as with the kFloat (2)
// output, and when there are no inputs. IsMidiToMonoAdapter holds only for the case with one
// type-4 input and outputs 6 and kStream.
TEST(ComponentChecks, MonoOrMidiConnectorsAndTheMidiToMonoAdapter) {
  struct Case {
    std::vector<int> ins, outs;
    bool onlyMonoOrMidi, adapter;
  };
  const Case cases[] = {
      {{4}, {6, 39}, true, true},   {{4}, {6}, true, false},        {{4, 6}, {6, 6}, true, false},
      {{4}, {6, 2}, false, false},  {{}, {6}, false, false},        {{6}, {4, 4}, true, false},
  };
  ModelFixture f;
  for (const Case& c : cases) {
    Probe* p = f.Add(c.ins, c.outs);
    EXPECT_EQ(p->HasOnlyMonoOrMidiConnectors(), c.onlyMonoOrMidi);
    EXPECT_EQ(p->IsMidiToMonoAdapter(), c.adapter);
  }
  EXPECT_TRUE(f.module->IsOfType(1));
  // Probes are built with type id 0.
  EXPECT_TRUE(f.Add({}, {})->IsOfType(0));
}

}  // namespace

namespace {

struct Device : Probe {
  // Registering in the parent puts the device on the parent's list of active children, so it is
  // activated and deactivated with its module.
  explicit Device(CInstCustom* parent) : Probe(parent, {}, {}) { RegisterInParent(); }
  void Deactivate() override { ++deactivated; }
  void Activate() override { ++activated; }
  int deactivated = 0;
  int activated = 0;
};

// Removing a module deactivates the components registered below it and takes the error badge out
// of the tree with it. Inserting the module again reactivates them and raises the badge up to the
// root once more.
TEST(ModuleActivation, RemovingAModuleDeactivatesItsSubtreeAndTakesItsBadgeAlong) {
  ModelFixture f;
  CInstCustom* m = AddModule(f.module);
  CInstCustom* inner = AddModule(m);
  auto* device = new Device(inner);
  EXPECT_EQ(inner->GetActiveChildren(), std::vector<CInst*>{device});
  EXPECT_EQ(f.module->GetActiveChildren(), std::vector<CInst*>{m});
  inner->SetErrorMark();
  ASSERT_TRUE(f.module->HasError());

  f.module->GetContents().RemoveChild(m);
  // The device sits two levels down, inside inner, and is still reached by the removal of m.
  EXPECT_EQ(device->deactivated, 1);
  EXPECT_TRUE(f.module->GetActiveChildren().empty());
  EXPECT_FALSE(f.module->HasError());
  // The mark stays on the removed module, so reinsertion can restore it above.
  EXPECT_TRUE(m->HasError());

  f.module->GetContents().InsertChild(m);
  EXPECT_EQ(device->activated, 1);
  EXPECT_EQ(f.module->GetActiveChildren(), std::vector<CInst*>{m});
  EXPECT_TRUE(f.module->HasError());
  EXPECT_TRUE(f.synth.GetRootModule()->HasError());
}

}  // namespace
