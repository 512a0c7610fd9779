// The colour converters against Python's colorsys, and the colour dialog with a scripted chooser:
// the chosen colour applied and saved, Cancel, the alpha input; and with the window layer's chooser
// worked through the headless back end.
#include "draw_fixture.h"
#include "gui/colours.h"
#include "platform/archive.h"
#include "platform/colour_chooser.h"
#include "platform/window_headless.h"

namespace {

TEST(DrawHsv, ColourToHsvAndBack) {
  struct ToHsv {
    uint32_t argb;
    int h, s, v;
  };
  // colorsys.rgb_to_hsv, rounded as the component rounds.
  const ToHsv to[] = {{0xFFFFFF00u, 60, 255, 255}, {0xFFFF00FFu, 300, 255, 255}, {0xFF808080u, 0, 0, 128},
                      {0xFF0000FFu, 240, 255, 255}, {0xFF0AC81Eu, 126, 242, 200}, {0x00000000u, 0, 0, 0}};
  for (const ToHsv& c : to) {
    const draw::Hsv hsv = draw::ColourToHsv(c.argb);
    EXPECT_EQ(hsv.hue, c.h) << Hex(c.argb);
    EXPECT_EQ(hsv.saturation, c.s) << Hex(c.argb);
    EXPECT_EQ(hsv.value, c.v) << Hex(c.argb);
  }
  struct FromHsv {
    int h, s, v;
    uint32_t argb;
  };
  // colorsys.hsv_to_rgb, truncated; hue 480 is hue 120, -240 is 120. The component computes in
  // single precision: blue of (200, 128, 200) is 199.99..., 199 where colorsys has 200.
  const FromHsv from[] = {{60, 255, 255, 0xFFFFFF00u}, {300, 255, 255, 0xFFFF00FFu}, {120, 255, 255, 0xFF00FF00u},
                          {480, 255, 255, 0xFF00FF00u}, {-240, 255, 255, 0xFF00FF00u}, {200, 128, 200, 0xFF63A6C7u},
                          {0, 0, 128, 0xFF808080u},     {720, 255, 255, 0xFFFF0000u}};
  for (const FromHsv& c : from) EXPECT_EQ(Hex(draw::HsvToColour(c.h, c.s, c.v)), Hex(c.argb)) << c.h;
}

struct ColourFixture : DrawFixture {
  ~ColourFixture() override { draw::SetColourChooser(nullptr); }
};

TEST_F(ColourFixture, ConvertersReadTheirInputs) {
  CInst* toHsv = Make(1002);
  std::string text;
  toHsv->R2L_GetString(text, Stamp(), 0);
  EXPECT_EQ(text, "");  // no colour
  ColourOn(toHsv, 0, 0xFFFFFF00u);
  toHsv->R2L_GetString(text, Stamp(), 0);
  EXPECT_EQ(text, "60,255,255");
  EXPECT_EQ(toHsv->R2L_GetInt(Stamp(), 1), 60);

  CInst* fromHsv = Make(1003);
  TextOn(fromHsv, 0, "120, 255, 255");
  EXPECT_EQ(Hex(*fromHsv->R2L_GetColor(Stamp(), 0)), "ff00ff00");
  CInst* twoNumbers = Make(1003);
  TextOn(twoNumbers, 0, "120, 255");
  IntOn(twoNumbers, 1, 240);
  IntOn(twoNumbers, 2, 255);
  IntOn(twoNumbers, 3, 255);
  EXPECT_EQ(Hex(*twoNumbers->R2L_GetColor(Stamp(), 0)), "ff0000ff");

  CInst* pack = Make(64);
  IntOn(pack, 0, 256);
  IntOn(pack, 1, 0x12);
  IntOn(pack, 2, 0x134);
  IntOn(pack, 3, -1);
  EXPECT_EQ(Hex(*pack->R2L_GetColor(Stamp(), 0)), "001234ff");
  CInst* unpack = Make(223);
  ColourOn(unpack, 0, 0x80112233u);
  const int expected[] = {0x80, 0x11, 0x22, 0x33};
  for (int k = 0; k < 4; ++k) EXPECT_EQ(unpack->R2L_GetInt(Stamp(), static_cast<int16_t>(k)), expected[k]);
}

TEST_F(ColourFixture, DialogAppliesTheChosenColourWithoutAWindow) {
  CInst* dialog = Make(171);
  EXPECT_EQ(Hex(*dialog->R2L_GetColor(Stamp(), 0)), "ff000000");  // black before any choice
  ColourOn(dialog, 2, 0xFF102030u);
  uint32_t offered = 0;
  draw::SetColourChooser([&](uint32_t initial, uint32_t& chosen) {
    offered = initial;
    chosen = 0x00563412u;  // COLORREF: red 0x12, green 0x34, blue 0x56
    return true;
  });
  SinkAll(dialog);
  Fire(dialog, 1);  // only input 0 opens it
  EXPECT_EQ(TakeSent(), "");
  Fire(dialog, 0);
  EXPECT_EQ(offered, 0x00302010u);
  EXPECT_EQ(TakeSent(), "01");  // the applied record, then OK
  EXPECT_EQ(Hex(*dialog->R2L_GetColor(Stamp(), 0)), "ff123456");
  IntOn(dialog, 1, 0x180);
  EXPECT_EQ(Hex(*dialog->R2L_GetColor(Stamp(), 0)), "80123456");

  const Bytes saved = SaveDataBytes(dialog);
  EXPECT_EQ(saved, (Bytes{0x12, 0x34, 0x56}));
  CInst* loaded = Make(171);
  LoadDataBytes(loaded, saved, 157);
  EXPECT_EQ(static_cast<CInstColourDialog*>(loaded)->GetChosen(), 0x563412u);
  CInst* cut = Make(171);
  EXPECT_THROW(LoadDataBytes(cut, Bytes{0x12}, 157), CArchiveException);

  draw::SetColourChooser([](uint32_t, uint32_t&) { return false; });
  Fire(dialog, 0);
  EXPECT_EQ(TakeSent(), "2");
  EXPECT_EQ(static_cast<CInstColourDialog*>(dialog)->GetChosen(), 0x563412u);
}

TEST_F(ColourFixture, DialogGetsTheWindowLayersChooser) {
  draw::InstallWindowColourChooser();
  const plat::ColourChooserLayout& l = plat::ColourChooserGeometry();
  auto click = [](HWND chooser, int x, int y) {
    POINT p{x, y};
    ClientToScreen(chooser, &p);
    plat::Headless().Press(plat::MouseButton::Left, p);
    plat::Headless().Release(plat::MouseButton::Left, p);
  };
  CInst* dialog = Make(171);
  SinkAll(dialog);
  // The basic blue (fifth), then OK: applied, and kept first among the custom colours.
  plat::SetHeadlessColourDriver([&](HWND c) {
    click(c, l.basic.left + 4 * plat::kSwatchStep + 2, l.basic.top + 2);
    click(c, l.ok.left + 5, l.ok.top + 5);
  });
  Fire(dialog, 0);
  EXPECT_EQ(TakeSent(), "01");
  EXPECT_EQ(Hex(*dialog->R2L_GetColor(Stamp(), 0)), "ff0000ff");
  // The first custom colour, then Escape: cancelled, the colour stays.
  plat::SetHeadlessColourDriver([&](HWND c) {
    click(c, l.custom.left + 2, l.custom.top + 2);
    plat::Headless().KeyDown(VK_ESCAPE);
  });
  Fire(dialog, 0);
  EXPECT_EQ(TakeSent(), "2");
  // The first custom colour, then Enter: the blue kept from the first choice.
  CInst* other = Make(171);
  SinkAll(other);
  plat::SetHeadlessColourDriver([&](HWND c) {
    click(c, l.custom.left + 2, l.custom.top + 2);
    plat::Headless().KeyDown(VK_RETURN);
  });
  Fire(other, 0);
  EXPECT_EQ(TakeSent(), "01");
  EXPECT_EQ(Hex(*other->R2L_GetColor(Stamp(), 0)), "ff0000ff");
  plat::ResetColourChooserForTests();
  plat::ResetWindowsForTests();
}

}  // namespace
