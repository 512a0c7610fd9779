// The component handle's read side: neutral answers, box rounding, connectors by combined index,
// labels of module inputs and outputs, tooltips and the label rectangle.
#include <gtest/gtest.h>

#include <climits>
#include <cmath>
#include <limits>

#include "model/inst_handle.h"
#include "fake_module_gui.h"
#include "model/module_gui.h"
#include "model/module_io.h"
#include "probe.h"
#include "symbols/text_measure.h"

namespace {

constexpr float kNaN = std::numeric_limits<float>::quiet_NaN();
constexpr float kInf = std::numeric_limits<float>::infinity();
constexpr int kInvisible = 41;

// Type 1 gives a module, as inst_test checks with IsModule, so the cast holds.
CInstCustom* AddModule(CInstCustom* parent, int x = 30, int y = 30) {
  return static_cast<CInstCustom*>(parent->AddChild(1, x, y));
}

// A component whose schematic rectangle is set by the test.
struct Box : CInst {
  // Built with no engine and no parent; GetSchematicRect multiplies every field by the zoom, so
  // the handle's box is the given rectangle rounded.
  explicit Box(CRectF r) : CInst(0, nullptr, nullptr, 0, 0), rect(r) {}
  CRectF GetSchematicRect(float zoom) override { return CRectF{rect.x * zoom, rect.y * zoom, rect.w * zoom, rect.h * zoom}; }
  CRectF rect;
};

TEST(InstHandle, AnEmptyHandleAndIndicesOutsideTheConnectorsAnswerNeutralValues) {
  const CInstHandle empty;
  EXPECT_EQ(empty.GetZoom(), 8.0f);
  EXPECT_EQ(empty.GetTypeId(), 0);
  EXPECT_EQ(empty.FindConnectorAt(CPointF{1, 1}, 8.0f), -1);
  EXPECT_EQ(empty.GetTooltipText(), "");
  EXPECT_EQ(empty.GetDisplayLabel(), "");
  EXPECT_EQ(empty.GetBoxRect(), CRectI{});
  EXPECT_EQ(empty.GetLabelRect(8.0f), CRectF{});
  EXPECT_FALSE(empty.HitLabel(CPointF{0, 0}, 8.0f));
  EXPECT_TRUE(empty.GetParent().IsEmpty());
  EXPECT_FALSE(empty.MakeShownModule());
  EXPECT_FALSE(empty.LiesIn(nullptr));
  empty.SetLabel("x");
  empty.SetZoom(3.0f);

  ModelFixture f;
  // Two inputs then one output give combined indices 0 and 1 for the inputs and 2 for the output,
  // so 3 is the first index past the end; -1 and the int extremes check that no index wraps into
  // range.
  Probe* p = f.Add({kFloat, kFloat}, {kFloat});
  const CInstHandle h(p);
  ASSERT_EQ(h.GetConnectorCount(), 3);
  for (int index : {-1, 3, INT_MAX, INT_MIN}) {
    SCOPED_TRACE(index);
    EXPECT_EQ(h.GetConnector(index), nullptr);
    EXPECT_EQ(h.GetConnectorType(index), 0);
    EXPECT_FALSE(h.IsInputIndex(index) || h.IsOutputIndex(index));
    EXPECT_EQ(h.GetConnectorLabel(index), "");
    EXPECT_EQ(h.GetOutputColour(index, 0.5f), 0x80000000u);
    EXPECT_EQ(h.GetConnectorRect(index, 8.0f), CRectF{});
    EXPECT_TRUE(h.GetConnectorTypeChoices(index).empty());
    EXPECT_FALSE(h.CanSetConnectorType(index) || h.IsConnectorLinked(index));
  }
  // Index 0 is a valid input, yet it gets the same neutral colour as an index out of range.
  EXPECT_EQ(h.GetOutputColour(0, 0.5f), 0x80000000u);  // an input is no output
  EXPECT_EQ(h.FindConnectorAt(CPointF{kNaN, kNaN}, 8.0f), -1);
  EXPECT_FALSE(h.IsModule());
  EXPECT_EQ(h.GetZoom(), 8.0f);
}

TEST(InstHandle, TheBoxRoundsHalvesAwayFromZeroAndSaturates) {
  struct Case {
    CRectF in;
    CRectI out;
  } cases[] = {
      {{10.5f, 3.5f, 6.5f, 2.5f}, {11, 4, 7, 3}},
      {{-2.5f, -0.4f, 0.49f, -1.5f}, {-3, 0, 0, -2}},
      {{3e9f, -3e9f, kInf, kNaN}, {INT32_MAX, INT32_MIN, INT32_MAX, 0}},
  };
  // Rounding traced: 10.5 gives 11 and -2.5 gives -3 (away from zero), -0.4 and 0.49 give 0, -1.5
  // gives -2, and 3e9 and -3e9 lie beyond int32 and clamp to its ends.
  for (const Case& c : cases) {
    Box box(c.in);
    const CInstHandle h(&box);
    EXPECT_EQ(h.GetBoxRect(), c.out);
  }
  // The scaled box is rounded before it is scaled: 10.5, 3.5, 6.5, 2.5 round to 11, 4, 7, 3 and
  // double to 22, 8, 14, 6, where scaling first would give 21, 7, 13, 5.
  Box box({10.5f, 3.5f, 6.5f, 2.5f});
  EXPECT_EQ(CInstHandle(&box).GetBoxRectScaled(2.0f), (CRectF{22, 8, 14, 6}));
}

TEST(InstHandle, APanelRectIsScaledUnlessTheZoomIsExactlyOne) {
  ModelFixture f;
  FakeModuleGui gui;
  f.module->SetModuleGui(&gui);
  const CInstHandle m(f.module);
  // At zoom 1 the fake GUI's panel comes back unchanged; at 1.5 every field is multiplied, so the
  // expected 1.5, 3, 45, 30 is that panel times 1.5.
  EXPECT_EQ(m.GetPanelRect(1.0f), gui.panel);
  EXPECT_EQ(m.GetPanelRect(1.5f), (CRectF{1.5f, 3.0f, 45.0f, 30.0f}));
  EXPECT_TRUE(m.HasModuleGui());
  EXPECT_FALSE(m.IsMinimised());
  // The margin of the shown panel narrows the box by 3 and lowers it by 1 zoom.
  const CRectF box = m.GetBoxRectScaled(2.0f), inner = m.GetBoxRectWithoutMargin(2.0f);
  EXPECT_EQ(inner.w, box.w - 6.0f);
  EXPECT_EQ(inner.h, box.h - 2.0f);
  f.module->RemoveModuleGui(&gui);
  EXPECT_TRUE(m.IsMinimised());
  EXPECT_EQ(CInstHandle(f.Add({}, {})).GetPanelRect(1.5f), CRectF{});
}

TEST(InstHandle, FindConnectorAtStopsAtTheFirstConnectorThatHoldsThePoint) {
  ModelFixture f;
  struct Case {
    int inputType, outputType, expected;
  } cases[] = {
      {kInvisible, kFloat, -1},  // an invisible input over a visible output hides it
      {kFloat, kInvisible, 0},
      {kFloat, kFloat, 0},
  };
  // Both connectors sit at grid 10,5, which is the point 80,40 at zoom 8; the input, index 0, is
  // tested first, so an invisible input ends the search with -1 instead of falling through to the
  // visible output, and 80,60 (grid 10,7.5) holds neither.
  for (const Case& c : cases) {
    Probe* p = f.Add({c.inputType}, {c.outputType});
    p->SetPosition(10, 5);
    p->Out(0)->SetOffsets(0, 0);  // both connectors at (10, 5)
    const CInstHandle h(p);
    EXPECT_EQ(h.FindConnectorAt(CPointF{80, 40}, 8.0f), c.expected);
    EXPECT_EQ(h.FindConnectorAt(CPointF{80, 60}, 8.0f), -1);
  }
  // A zoom that cannot be divided by counts as 1.
  Probe* p = f.Add({kFloat}, {});
  p->SetPosition(10, 5);
  EXPECT_EQ(CInstHandle(p).FindConnectorAt(CPointF{10, 5}, 0.0f), 0);
  EXPECT_EQ(CInstHandle(p).FindConnectorAt(CPointF{10, 5}, kNaN), 0);
  EXPECT_EQ(CInstHandle(p).GetConnectorAt(CPointF{10, 5}, -2.0f), p->In(0));
}

TEST(InstHandle, AModuleZoomThatCannotBeUsedReadsAsOne) {
  ModelFixture f;
  const CInstHandle m(f.module);
  struct Case {
    float stored, read;
  } reads[] = {{0.0f, 1.0f}, {-3.0f, 1.0f}, {kNaN, 1.0f}, {kInf, 1.0f}, {2.5f, 2.5f}};
  // Zero, negative and non-finite stored zooms read back as 1, while 2.5 reads back unchanged.
  for (const Case& c : reads) {
    f.module->SetZoom(c.stored);
    EXPECT_EQ(m.GetZoom(), c.read);
  }
  struct Set {
    float asked, stored;
  } sets[] = {{0.5f, 1.0f}, {2.5f, 2.5f}, {kNaN, 1.0f}, {kInf, 1.0f}};
  // Written through the handle, 0.5 and non-finite values store 1 and 2.5 is stored as asked.
  for (const Set& c : sets) {
    m.SetZoom(c.asked);
    EXPECT_EQ(f.module->GetZoom(), c.stored);
  }
}

TEST(InstHandle, ModuleInputAndOutputLabelsJoinTheConnectorLabelWithBackslashN) {
  ModelFixture f;
  // The casts show that types 138 and 139 create the module's input and output components;
  // firstOutput is the input count because combined indices list inputs before outputs.
  auto* in = static_cast<CInstAllIn*>(f.module->AddChild(138, 2, 4));
  auto* out = static_cast<CInstAllOut*>(f.module->AddChild(139, 20, 4));
  const CInstHandle module(f.module), hin(in), hout(out);
  const int firstOutput = module.GetInputCount();

  // The label splits at the first literal backslash-n pair: the part before becomes the
  // component's label and the rest its connector name, an empty rest giving the name <0>, which
  // the module reports; the display label keeps the whole text.
  hin.SetLabel("In\\n");
  EXPECT_EQ(in->GetLabel(), "In");
  EXPECT_EQ(in->GetConnectorName(), "<0>");
  EXPECT_EQ(hin.GetDisplayLabel(), "In\\n");
  EXPECT_EQ(module.GetConnectorLabel(0), "<0>");

  hout.SetLabel("Out\\nLeft\\nRight");  // split at the first
  EXPECT_EQ(out->GetLabel(), "Out");
  EXPECT_EQ(hout.GetDisplayLabel(), "Out\\nLeft\\nRight");
  EXPECT_EQ(module.GetConnectorLabel(firstOutput), "Left\\nRight");

  hout.SetLabel("Plain");  // without the join the connector label goes
  EXPECT_EQ(out->GetConnectorName(), "");
  EXPECT_EQ(hout.GetDisplayLabel(), "Plain");
  EXPECT_EQ(module.GetConnectorLabel(firstOutput), "Plain");  // the component's label stands in

  Probe* p = f.Add({kFloat}, {});
  CInstHandle(p).SetLabel("A\\nB");
  EXPECT_EQ(p->GetLabel(), "A\\nB");
}

// A module type that the symbol table marks as superseded.
struct RetiredModule : CInstCustom {
  // Built with no engine, so the test appends it to the parent's contents itself; returning true
  // from HasSymbolFlag8 is what selects the superseded text in the tooltip.
  explicit RetiredModule(CInstCustom* parent) : CInstCustom(1, nullptr, parent, 40, 40) {}
  bool HasSymbolFlag8() override { return true; }
};

TEST(InstHandle, TooltipTexts) {
  ModelFixture f;
  const std::string inside =
      "Module component - these are built from low-level primitives and other modules. Double-click to go inside";
  const std::string superseded =
      "SUPERCEDED\nThis component is either no longer supported or has been replaced by an updated version.";
  const std::string warning =
      "\nWARNING: module contains one or more errors. Navigate inside and look for any Ruby components with errors, "
      "infinite loops (dotted red links) or sub modules which themselves show an error";

  CInstCustom* empty = AddModule(f.module);
  empty->SetLabel("Mixer");
  CInstCustom* filled = AddModule(f.module);
  filled->SetLabel("Mixer");
  new Probe(filled, {}, {});
  CInstCustom* helped = AddModule(f.module);
  helped->SetLabel("Mixer");
  auto* text = new Probe(helped, {}, {kString});
  text->stringValue = "Line one\\nline two";
  helped->ConnectChildren(text, helped->AddChild(170, 5, 5), 0, 0);
  auto* retired = new RetiredModule(f.module);
  f.module->GetContents().AppendChild(retired);
  retired->SetLabel("Old");
  new Probe(retired, {}, {});
  retired->SetErrorMark();
  CInst research(102, nullptr, nullptr, 0, 0);  // a symbol with the R&D flag

  // A childless module shows its label alone; children add the line about going inside; a string
  // reaching the child of type 170 becomes the whole tip, with each literal backslash-n turned
  // into a newline; flag 8 with an error mark adds the superseded and warning texts; unlabelled
  // type 102 gives only the R&D suffix.
  struct Case {
    CInst* c;
    std::string tip;
  } cases[] = {
      {empty, "Mixer"},
      {filled, "Mixer\n" + inside},
      {helped, "Line one\nline two"},
      {retired, "Old\n" + superseded + warning},
      {&research, " (R&D)"},
  };
  for (const Case& c : cases) EXPECT_EQ(CInstHandle(c.c).GetTooltipText(), c.tip);
}

TEST(InstHandle, ALabelWiderThanItsBoxIsCentredOnIt) {
  // The fixed measurer: a byte is half an em wide, a line 1.25 em high; the em is 1.1 zoom.
  ModelFixture f;
  const float zoom = 8.0f, em = 1.1f * zoom, line = 1.25f * em;
  CInstCustom* m = AddModule(f.module, 20, 20);
  const CInstHandle h(m);
  const float top = 18.5f * zoom - 0.3f * line;

  m->SetLabel("M");  // narrower than the box: one grid unit left of the module's position
  EXPECT_EQ(h.GetLabelRect(zoom), (CRectF{19 * zoom, top, 0.5f * em + 0.6f * line, 1.4f * line}));

  // Thirty bytes measure 132, wider than the box, so the rectangle moves left from 152 by half the
  // excess and still adds the 0.6 line padding to its width.
  const std::string wide(30, 'w');
  m->SetLabel(wide);
  const float lw = 30 * 0.5f * em, box = static_cast<float>(m->GetBoxWidth()) * zoom;
  const CRectF r = h.GetLabelRect(zoom);
  EXPECT_FLOAT_EQ(r.x, 19 * zoom - (lw - box) / 2);
  EXPECT_FLOAT_EQ(r.w, lw + 0.6f * line);
  // The rectangle is half-open: its top-left corner hits, while its bottom edge and a point just
  // left of it miss.
  EXPECT_TRUE(h.HitLabel(CPointF{r.x, r.y}, zoom));
  EXPECT_FALSE(h.HitLabel(CPointF{r.x, r.y + r.h}, zoom));
  EXPECT_FALSE(h.HitLabel(CPointF{r.x - 0.5f, r.y}, zoom));

  m->SetLabel("");  // no label: the box width less two grid units
  EXPECT_EQ(h.GetLabelRect(zoom).w, h.GetBoxRectScaled(zoom).w - 2 * zoom);
}

}  // namespace
