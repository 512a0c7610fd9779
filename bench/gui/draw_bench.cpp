// A front panel drawn through the drawing components: 100 shapes, 30 texts and 10 bitmaps on a
// 400 x 300 back buffer at scale 8, against the same drawing-layer calls made directly. Goal: the
// components cost at most 1.5 times the direct calls. And a 2,000,000-character text drawn in a
// 100 x 100 pixel area through the text component (goal: under 20 ms).
#include <benchmark/benchmark.h>

#include <memory>
#include <string>
#include <vector>

#include "gui/draw_components.h"
#include "model/connector.h"
#include "model/factory.h"
#include "model/module.h"
#include "platform/gdiplus.h"

using namespace Gdiplus;

namespace {

// These are the connector type ids that the Values outputs declare, so each output can link to the
// matching input of a drawing component.
constexpr int kAreaType = 8, kColourType = 13, kBitmapType = 16, kFloatType = 2, kStringType = 1;

// Answers an area (output 0), a colour (1), a bitmap (2), a float (3) and a text (4).
class Values : public CInst {
 public:
  // Each of the five outputs gets the type at the same index in types. Their order matches the
  // output numbers used by Link below.
  explicit Values(CInstCustom* parent) : CInst(0, nullptr, parent, 0, 0) {
    const int types[] = {kAreaType, kColourType, kBitmapType, kFloatType, kStringType};
    for (int i = 0; i < 5; ++i) {
      auto* out = new CConnectorOut(this, i, 9, 2 * i);
      out->SetType(types[i]);
      m_outputs.push_back(out);
    }
    parent->GetContents().AppendChild(this);
  }
  // The getters return the current member values at draw time. Changing a field after linking,
  // such as number or text, takes effect on the next draw.
  CRectF* R2L_GetArea(int32_t, int16_t) override { return &area; }
  uint32_t* R2L_GetColor(int32_t, int16_t) override { return &colour; }
  // This stays null until set. The pictures themselves are held in Panel::icons.
  Bitmap* R2L_GetBitmap(int32_t, int16_t) override { return bitmap; }
  float R2L_GetFloat(int32_t, int16_t) override { return number; }
  void R2L_GetString(std::string& out, int32_t, int16_t) override { out = text; }
  CRectF area;
  uint32_t colour = 0xFF000000u;
  Bitmap* bitmap = nullptr;
  float number = 0;
  std::string text;
};

struct Panel {
  Panel() {
    // The registrar lets ComponentFactory::Create build the numbered drawing types used below.
    ComponentFactory::AddRegistrar(&RegisterDrawComponentCreators);
    for (int i = 0; i < 10; ++i) {
      auto b = std::make_unique<Bitmap>(32, 32, PixelFormat32bppARGB);
      Graphics g(b.get());
      SolidBrush fill(Color(200, BYTE(25 * i), 120, BYTE(255 - 25 * i)));
      g.FillEllipse(&fill, 2.0f, 2.0f, 28.0f, 28.0f);
      icons.push_back(std::move(b));
    }
    // The shape type is picked by i % 5, the same cycle the switch in BM_PanelDirect uses for its
    // direct calls.
    static const int kShapes[] = {218, 220, 221, 62, 109};
    for (int i = 0; i < 100; ++i) {
      // The grid is 10 columns, 5 squares apart, with rows 3.5 squares apart. For example, i = 23
      // gives x = 16 and y = 8. At scale 8, the 4 x 3 area is 32 x 24 pixels.
      const float x = float(1 + (i % 10) * 5), y = float(1 + (i / 10) * 3.5f);
      const int type = kShapes[i % 5];
      CInst* shape = Add(type);
      Values* v = NewValues({x, y, 4, 3}, i % 2 ? 0xFF3C8CDCu : 0xFFC8C8D2u);
      Link(v, 0, shape, 1);
      // Types 218 and 220 take the colour directly on input 2. The others take a pen made from the
      // colour and the float, with width 0.2, which is 1.6 pixels at scale 8.
      if (type == 218 || type == 220) {
        Link(v, 1, shape, 2);
      } else {
        // The pen is created without Add, so it stays out of the first/last chain.
        CInst* pen = ComponentFactory::Create(214, nullptr, &module, 0, 0);
        module.GetContents().AppendChild(pen);
        Link(v, 1, pen, 0);
        Link(v, 3, pen, 1);
        v->number = 0.2f;
        Link(pen, 0, shape, 2);
      }
    }
    for (int i = 0; i < 30; ++i) {
      CInst* text = Add(96);
      // The text rows sit at y = 36, 37.5 and 39. At scale 8, the 4.5 x 1.5 area is 36 x 12
      // pixels, matching the direct DrawString rectangle.
      Values* v = NewValues({float(1 + (i % 10) * 5), float(36 + (i / 10) * 1.5f), 4.5f, 1.5f}, 0xFF000000u);
      v->text = "Knob " + std::string(1, char('A' + i % 26));
      Link(v, 0, text, 1);
      Link(v, 1, text, 2);
      Link(v, 4, text, 3);
    }
    for (int i = 0; i < 10; ++i) {
      CInst* draw = Add(106);
      // At scale 8, y = 33 is 264 pixels. A colour of 0 is left unlinked for bitmaps.
      Values* v = NewValues({float(2 + i * 4.5f), 33, 4, 4}, 0);
      v->bitmap = icons[static_cast<size_t>(i)].get();
      Link(v, 0, draw, 1);
      Link(v, 2, draw, 2);
    }
  }
  CInst* Add(int type) {
    CInst* c = ComponentFactory::Create(type, nullptr, &module, 0, 0);
    module.GetContents().AppendChild(c);
    // Each new component's input 0 is fed from the previous one's output 0. This chains every
    // Add-ed component behind first, which is where drawing starts.
    if (last) Link(last, 0, c, 0);
    if (!first) first = c;
    last = c;
    return c;
  }
  Values* NewValues(CRectF area, uint32_t colour) {
    auto* v = new Values(&module);
    v->area = area;
    v->colour = colour;
    return v;
  }
  void Link(CInst* from, int out, CInst* to, int in) { module.ConnectChildren(from, to, out, in); }

  // Members are destroyed in reverse order, so module goes before the icons its bitmap components
  // point at.
  std::vector<std::unique_ptr<Bitmap>> icons;
  CInstCustom module{1, nullptr, nullptr, 0, 0};
  CInst* first = nullptr;
  CInst* last = nullptr;
};

void BM_PanelThroughComponents(benchmark::State& state) {
  Panel panel;
  Bitmap back(400, 300, PixelFormat32bppPARGB);
  int32_t stamp = 0;
  for (auto _ : state) {
    Graphics g(&back);
    // The scale of 8 turns grid squares into back-buffer pixels.
    panel.first->L2R_Draw(++stamp, &g, 0, 0, 8, 0, nullptr);
    g.Flush();
  }
}
BENCHMARK(BM_PanelThroughComponents)->Unit(benchmark::kMicrosecond);

// The same drawing-layer calls, made directly.
void BM_PanelDirect(benchmark::State& state) {
  // The panel is built here only for its icons, so the direct calls draw the same bitmaps.
  Panel panel;  // for the same pictures
  Bitmap back(400, 300, PixelFormat32bppPARGB);
  for (auto _ : state) {
    Graphics g(&back);
    for (int i = 0; i < 100; ++i) {
      const float x = float(1 + (i % 10) * 5) * 8, y = float(1 + (i / 10) * 3.5f) * 8;
      const Color c(i % 2 ? 0xFF3C8CDCu : 0xFFC8C8D2u);
      SolidBrush brush(c);
      Pen pen(c, 1.6f);
      switch (i % 5) {
        case 0: g.FillRectangle(&brush, x, y, 32.0f, 24.0f); break;
        case 1: g.FillEllipse(&brush, x, y, 32.0f, 24.0f); break;
        case 2: g.DrawEllipse(&pen, x, y, 32.0f, 24.0f); break;
        case 3: g.DrawLine(&pen, x, y, x + 32, y + 24); break;
        case 4: g.DrawArc(&pen, x, y, 32.0f, 24.0f, 0.0f, 0.0f); break;
      }
    }
    // The font, format and brushes are created inside the timed loop.
    Font font(u"Arial Black", 8, FontStyleRegular, UnitPixel);
    StringFormat centred;
    centred.SetAlignment(StringAlignmentCenter);
    centred.SetLineAlignment(StringAlignmentCenter);
    SolidBrush black(Color(0xFF000000u));
    for (int i = 0; i < 30; ++i) {
      std::u16string label = u"Knob ";
      label.push_back(char16_t(u'A' + i % 26));
      g.DrawString(label.c_str(), static_cast<INT>(label.size()), &font,
                   RectF(float(1 + (i % 10) * 5) * 8, float(36 + (i / 10) * 1.5f) * 8, 36, 12), &centred, &black);
    }
    for (int i = 0; i < 10; ++i) g.DrawImage(panel.icons[static_cast<size_t>(i)].get(), RectF(float(2 + i * 4.5f) * 8, 264, 32, 32));
    g.Flush();
  }
}
BENCHMARK(BM_PanelDirect)->Unit(benchmark::kMicrosecond);

void BM_LongTextIn100x100(benchmark::State& state) {
  ComponentFactory::AddRegistrar(&RegisterDrawComponentCreators);
  CInstCustom module{1, nullptr, nullptr, 0, 0};
  CInst* text = ComponentFactory::Create(96, nullptr, &module, 0, 0);
  module.GetContents().AppendChild(text);
  auto* v = new Values(&module);
  v->area = CRectF{0, 0, 12.5f, 12.5f};
  // 2,000,000 is 400,000 copies of the 5-character "word ", so the resize below never cuts a word.
  v->text.reserve(2000000);
  while (v->text.size() < 2000000) v->text += "word ";
  v->text.resize(2000000);
  // The area, colour (black by default) and text feed inputs 1 to 3, as in the Panel's texts. The
  // 12.5-square area is 100 pixels at scale 8.
  module.ConnectChildren(v, text, 0, 1);
  module.ConnectChildren(v, text, 1, 2);
  module.ConnectChildren(v, text, 4, 3);
  Bitmap back(100, 100, PixelFormat32bppPARGB);
  int32_t stamp = 0;
  for (auto _ : state) {
    Graphics g(&back);
    text->L2R_Draw(++stamp, &g, 0, 0, 8, 0, nullptr);
    g.Flush();
  }
}
BENCHMARK(BM_LongTextIn100x100)->Unit(benchmark::kMillisecond);

// Measuring such a text (exact, as the whole layout measures it; linear in the text's length).
void BM_MeasureLongText(benchmark::State& state) {
  std::u16string text;
  const size_t length = static_cast<size_t>(state.range(0));
  text.reserve(length);
  while (text.size() < length) text += u"word ";
  text.resize(length);
  Bitmap picture(1, 1, PixelFormat32bppPARGB);
  Graphics g(&picture);
  Font font(u"Arial Black", 8, FontStyleRegular, UnitPixel);
  StringFormat centred;
  centred.SetAlignment(StringAlignmentCenter);
  centred.SetLineAlignment(StringAlignmentCenter);
  for (auto _ : state) {
    RectF box;
    // The 100 x 100 layout rectangle matches the drawn text area.
    g.MeasureString(text.c_str(), static_cast<INT>(text.size()), &font, RectF(0, 0, 100, 100), &centred, &box);
    benchmark::DoNotOptimize(box);
  }
}
// A single iteration is used because one measurement of such a text is already long.
BENCHMARK(BM_MeasureLongText)->Arg(500000)->Arg(2000000)->Unit(benchmark::kMillisecond)->Iterations(1);

}  // namespace
