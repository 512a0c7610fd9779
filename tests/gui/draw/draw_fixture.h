#pragma once
// The drawing primitives' test world: the data primitives' fixture with the factory holding this
// library's creators, probes that answer areas, colours, bitmaps and matrices, View sinks that
// count the draws reaching them, and small pictures to draw on and read back.
#include <gtest/gtest.h>

#include <cstdio>
#include <memory>
#include <string>

#include "data_fixture.h"
#include "gui/draw_components.h"
#include "gui/view_base.h"
#include "model/factory.h"
#include "platform/draw_recording.h"
#include "platform/gdiplus.h"

constexpr int kViewType = 7, kMouseType = 12, kColourType = 13, kPenType = 14, kBitmapType = 16, kFontType = 17,
              kFormatType = 18, kMatrixType = 43;

// Answers the drawing values besides the probe's scalars.
class DrawProbe : public Probe {
 public:
  using Probe::Probe;
  CRectF* R2L_GetArea(int32_t, int16_t) override { return hasArea ? &area : nullptr; }
  uint32_t* R2L_GetColor(int32_t, int16_t) override { return hasColour ? &colour : nullptr; }
  Gdiplus::Bitmap* R2L_GetBitmap(int32_t, int16_t) override { return bitmap.get(); }
  float* R2L_GetColourMatrix(int32_t, int16_t) override { return hasMatrix ? matrix : nullptr; }
  bool hasArea = false, hasColour = false, hasMatrix = false;
  CRectF area;
  uint32_t colour = 0;
  std::unique_ptr<Gdiplus::Bitmap> bitmap;
  float matrix[25] = {};
};

// A View component below a drawer: counts the draws that reach it.
class DrawCounter : public CInstViewBase {
 public:
  explicit DrawCounter(CInstCustom* parent) : CInstViewBase(0, nullptr, parent, 0, 0) {
    auto* in = new CConnectorIn(this, 0, 0, 0);
    in->SetType(kViewType);
    m_inputs.push_back(in);
    parent->GetContents().AppendChild(this);
  }
  void L2R_Draw(int32_t, Gdiplus::Graphics*, float, float, float, int16_t, const CRectF*) override { ++draws; }
  int draws = 0;
};

struct DrawFixture : ::testing::Test, DataFixture {
  DrawFixture() {
    ComponentFactory::ResetForTests();
    ComponentFactory::AddRegistrar(&RegisterDrawComponentCreators);
  }
  ~DrawFixture() override { ComponentFactory::ResetForTests(); }

  DrawProbe* AddProbe(int type) {
    auto* p = new DrawProbe(module, {}, {type});
    return p;
  }
  DrawProbe* AreaOn(CInst* to, int in, CRectF a) {
    DrawProbe* p = AddProbe(kArea);
    p->hasArea = true;
    p->area = a;
    Link(p, 0, to, in);
    return p;
  }
  DrawProbe* ColourOn(CInst* to, int in, uint32_t argb) {
    DrawProbe* p = AddProbe(kColourType);
    p->hasColour = true;
    p->colour = argb;
    Link(p, 0, to, in);
    return p;
  }
  // A bitmap of one colour (straight ARGB).
  DrawProbe* BitmapOn(CInst* to, int in, int w, int h, uint32_t argb) {
    DrawProbe* p = AddProbe(kBitmapType);
    p->bitmap = std::make_unique<Gdiplus::Bitmap>(w, h, Gdiplus::PixelFormat32bppARGB);
    for (int y = 0; y < h; ++y)
      for (int x = 0; x < w; ++x) p->bitmap->SetPixel(x, y, Gdiplus::Color(argb));
    Link(p, 0, to, in);
    return p;
  }
  Probe* FloatOn(CInst* to, int in, float v) {
    return Source(to, in, kFloat, [&](Probe& p) { p.floatValue = v; });
  }
  Probe* IntOn(CInst* to, int in, int32_t v) {
    return Source(to, in, kInt, [&](Probe& p) { p.intValue = v; });
  }
  Probe* TextOn(CInst* to, int in, const std::string& s) {
    return Source(to, in, kString, [&](Probe& p) { p.stringValue = s; });
  }
  DrawCounter* CounterBelow(CInst* drawer) {
    auto* c = new DrawCounter(module);
    Link(drawer, 0, c, 0);
    return c;
  }
  // The calls a draw at the scale and offsets makes.
  std::vector<std::string> Record(CInst* drawer, float scale, float ox = 0, float oy = 0) {
    plat::DrawRecording rec;
    Gdiplus::Graphics g(&rec);
    drawer->L2R_Draw(Stamp(), &g, ox, oy, scale, 0, nullptr);
    return rec.calls;
  }
};

// A white picture to draw on and read back (straight ARGB from GetPixel).
struct Picture {
  Picture(int w, int h) : bitmap(w, h, Gdiplus::PixelFormat32bppPARGB), g(&bitmap) { g.Clear(Gdiplus::Color(0xFFFFFFFFu)); }
  uint32_t At(int x, int y) {
    Gdiplus::Color c;
    bitmap.GetPixel(x, y, &c);
    return c.GetValue();
  }
  Gdiplus::Bitmap bitmap;
  Gdiplus::Graphics g;
};

inline std::string Hex(uint32_t v) {
  char b[16];
  std::snprintf(b, sizeof b, "%08x", v);
  return b;
}
