#pragma once
// The front panel of the picture tests: every drawing primitive in one chain, 40 x 30 units, drawn
// headless and through the X11 back end and compared with the pictures kept in pictures/.
#include <algorithm>
#include <cstdlib>
#include <functional>
#include <string>

#include "draw_fixture.h"

struct PanelFixture : DrawFixture {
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

// Whether a drawn picture (straight ARGB by pixel) matches the kept one: a shade of difference on a
// few glyph-edge pixels, never whole shapes. `why` tells how far off it is.
inline bool SamePicture(int w, int h, const std::function<uint32_t(int, int)>& drawn, Gdiplus::Bitmap& kept,
                        std::string* why) {
  int off = 0, far = 0;
  for (int y = 0; y < h; ++y)
    for (int x = 0; x < w; ++x) {
      Gdiplus::Color c;
      kept.GetPixel(x, y, &c);
      const uint32_t a = drawn(x, y), b = c.GetValue();
      int worst = 0;
      for (int shift = 0; shift < 32; shift += 8)
        worst = std::max(worst, std::abs(static_cast<int>((a >> shift) & 0xFF) - static_cast<int>((b >> shift) & 0xFF)));
      if (worst > 3) ++off;
      if (worst > 96) ++far;
    }
  *why = std::to_string(off) + " pixels off, " + std::to_string(far) + " far off";
  return off <= w * h / 200 && far <= w * h / 1000;
}
