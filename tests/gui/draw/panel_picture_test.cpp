// A front panel made of every drawing primitive, drawn at scales 8 and 12 and compared with the
// pictures kept in pictures/ (a small tolerance per channel, looser where glyph edges differ).
// A mismatch writes NAME.actual.png into the working folder; with QX_UPDATE_PICTURES set the kept
// pictures are written anew.
#include <cstdlib>
#include <string>

#include "draw_fixture.h"
#include "gui/bitmap.h"
#include "platform/ansi.h"

#ifndef QX_DRAW_PICTURES_DIR
#error "QX_DRAW_PICTURES_DIR names the folder of the kept pictures"
#endif

namespace {

struct PanelPicture : DrawFixture {
  // Links `c` below the last component of the chain and returns it.
  CInst* Chain(CInst* c) {
    if (last) Link(last, 0, c, 0);
    if (!first) first = c;
    last = c;
    return c;
  }
  CInst* Colour(int a, int r, int g, int b) {
    CInst* c = Make(64);
    IntOn(c, 0, a);
    IntOn(c, 1, r);
    IntOn(c, 2, g);
    IntOn(c, 3, b);
    return c;
  }
  CInst* Pen(CInst* colour, float thickness, const char* dash) {
    CInst* p = Make(214);
    Link(colour, 0, p, 0);
    FloatOn(p, 1, thickness);
    TextOn(p, 2, dash);
    return p;
  }
  // A shape of the type with its area and its pen or colour on input 2.
  CInst* Shape(int type, CRectF area, CInst* penOrColour) {
    CInst* s = Chain(Make(type));
    AreaOn(s, 1, area);
    Link(penOrColour, 0, s, 2);
    return s;
  }
  void Build() {
    Shape(218, {0, 0, 40, 30}, Colour(255, 240, 236, 224));
    Shape(219, {1, 1, 38, 28}, Pen(Colour(255, 40, 40, 40), 0.25f, ""));
    Shape(62, {2, 2, 10, 6}, Pen(Colour(255, 200, 0, 0), 0.5f, "dash"));
    Shape(221, {14, 2, 8, 6}, Pen(Colour(255, 0, 120, 0), 0.3f, "dot"));
    Shape(220, {24, 2, 6, 6}, Colour(200, 0, 0, 220));
    CInst* rrect = Shape(98, {31, 2, 7, 6}, Pen(Colour(255, 90, 0, 90), 0.2f, ""));
    FloatOn(rrect, 3, 2);
    Shape(53, {2, 10, 8, 5}, Colour(255, 250, 160, 0));
    CInst* arc = Shape(109, {12, 10, 6, 6}, Pen(Colour(255, 0, 0, 0), 0.4f, ""));
    FloatOn(arc, 3, 30);
    FloatOn(arc, 4, 240);
    CInst* hsv = Make(1003);
    TextOn(hsv, 0, "200, 200, 230");
    Shape(218, {20, 10, 4, 5}, hsv);

    CInst* text = Chain(Make(96));
    AreaOn(text, 1, {2, 17, 20, 4});
    Link(Colour(255, 20, 20, 60), 0, text, 2);
    TextOn(text, 3, "Gain 0.5 dB");
    CInst* font = Make(215);
    TextOn(font, 0, "Liberation Sans");
    FloatOn(font, 1, 2);
    TextOn(font, 2, "bold");
    Link(font, 0, text, 4);
    CInst* format = Make(216);
    TextOn(format, 1, "left");
    TextOn(format, 2, "centre");
    Link(format, 0, text, 5);
    CInst* plain = Chain(Make(96));
    AreaOn(plain, 1, {2, 22, 20, 3});
    Link(Colour(255, 0, 0, 0), 0, plain, 2);
    TextOn(plain, 3, "Arial Black");

    CInst* bitmap = Chain(Make(106));
    AreaOn(bitmap, 1, {26, 10, 4, 4});
    DrawProbe* picture = BitmapOn(bitmap, 2, 8, 8, 0xFF2060C0u);
    for (int k = 0; k < 8; ++k) picture->bitmap->SetPixel(k, k, Gdiplus::Color(0xFFFFFFFFu));
    IntOn(bitmap, 3, 160);
    CInst* area = Chain(Make(172));
    Link(picture, 0, area, 1);
    AreaOn(area, 2, {0, 0, 4, 4});
    AreaOn(area, 3, {31, 10, 4, 4});
    CInst* matrix = Make(373);
    TextOn(matrix, 0, "0,0,1,0,0, 0,1,0,0,0, 1,0,0,0,0, 0,0,0,1,0, 0,0,0,0,1");
    matrix->ReLinkStreamInputs();
    CInst* rc = Chain(Make(372));
    AreaOn(rc, 1, {26, 17, 12, 8});
    Link(picture, 0, rc, 2);
    CInst* set = Make(374);
    Link(matrix, 0, set, 0);
    IntOn(set, 1, 3);
    IntOn(set, 2, 3);
    FloatOn(set, 3, 0.5f);
    Link(set, 0, rc, 3);
  }
  CInst* first = nullptr;
  CInst* last = nullptr;
};

void Save(Gdiplus::Bitmap& b, const std::string& path) {
  Gdiplus::CLSID png;
  ASSERT_GE(GetEncoderClsid(u"image/png", &png), 0);
  const std::u16string wide = plat::Utf16FromAnsi(path);
  EXPECT_EQ(b.Save(wide.c_str(), &png), Gdiplus::Ok) << path;
}

TEST_F(PanelPicture, MatchesTheKeptPictures) {
  Build();
  for (float scale : {8.0f, 12.0f}) {
    const std::string name = "panel_" + std::to_string(static_cast<int>(scale));
    const int w = static_cast<int>(40 * scale), h = static_cast<int>(30 * scale);
    Picture drawn(w, h);
    first->L2R_Draw(Stamp(), &drawn.g, 0, 0, scale, 0, nullptr);
    const std::string kept = std::string(QX_DRAW_PICTURES_DIR) + "/" + name + ".png";
    if (std::getenv("QX_UPDATE_PICTURES")) {
      Save(drawn.bitmap, kept);
      continue;
    }
    const std::u16string wide = plat::Utf16FromAnsi(kept);
    std::unique_ptr<Gdiplus::Bitmap> reference(Gdiplus::Bitmap::FromFile(wide.c_str()));
    ASSERT_TRUE(reference && reference->GetWidth() == static_cast<UINT>(w) && reference->GetHeight() == static_cast<UINT>(h))
        << kept;
    int off = 0, far = 0;
    for (int y = 0; y < h; ++y)
      for (int x = 0; x < w; ++x) {
        Gdiplus::Color c;
        reference->GetPixel(x, y, &c);
        const uint32_t a = drawn.At(x, y), b = c.GetValue();
        int worst = 0;
        for (int shift = 0; shift < 32; shift += 8)
          worst = std::max(worst, std::abs(static_cast<int>((a >> shift) & 0xFF) - static_cast<int>((b >> shift) & 0xFF)));
        if (worst > 3) ++off;
        if (worst > 96) ++far;
      }
    // Glyph edges may move by a shade; whole shapes may not.
    const bool same = off <= w * h / 200 && far <= w * h / 1000;
    EXPECT_TRUE(same) << name << ": " << off << " pixels off, " << far << " far off";
    if (!same) Save(drawn.bitmap, name + ".actual.png");
  }
}

}  // namespace
