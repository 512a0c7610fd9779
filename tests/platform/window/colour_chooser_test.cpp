// The colour chooser: the headless script, the chooser window worked with synthetic input (field,
// slider, swatches, hex entry, OK, Cancel, Enter, Escape), its modality, and its picture, compared
// with the one kept in pictures/ (a mismatch writes colour_chooser.actual.png into the working
// folder; with QX_UPDATE_PICTURES set the kept picture is written anew).
#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <memory>
#include <string>

#include "platform/colour_chooser.h"
#include "platform/gdiplus.h"
#include "platform/draw_util.h"
#include "window_fixture.h"

#ifndef QX_WINDOW_PICTURES_DIR
#error "QX_WINDOW_PICTURES_DIR names the folder of the kept pictures"
#endif

namespace {

using plat::MouseButton;

// Each test gets an owner window at (100, 100) sized 600 by 400. TearDown resets the chooser's
// test state before the window fixture tears down.
class ColourChooserTest : public wintest::WindowTest {
 protected:
  void SetUp() override {
    WindowTest::SetUp();
    wintest::RegisterProbeClasses();
    owner = Make("owner", nullptr, RECT{100, 100, 700, 500});
  }
  void TearDown() override {
    plat::ResetColourChooserForTests();
    WindowTest::TearDown();
  }
  // Screen point of a point of the chooser's client area.
  static POINT On(HWND chooser, int x, int y) { return At(chooser, x, y); }
  // The integer centre of a client-area rectangle, taken as a screen point.
  static POINT Centre(HWND chooser, const RECT& r) { return On(chooser, (r.left + r.right) / 2, (r.top + r.bottom) / 2); }
  // A press and a release at the same screen point through the headless input.
  void Click(POINT p) {
    headless.Press(MouseButton::Left, p);
    headless.Release(MouseButton::Left, p);
  }
  void Key(int vk) {
    headless.KeyDown(vk);
    headless.KeyUp(vk);
  }
  void Type(const std::string& text) {
    // Each character goes out as a key code. Digits and uppercase letters share their ASCII values
    // with the Windows key codes, and the unsigned cast keeps bytes above 127 from becoming
    // negative.
    for (char ch : text) Key(static_cast<unsigned char>(ch));
  }
  // Runs the chooser with `drive` as its driver; the answer, or -1 for Cancel.
  long long Run(COLORREF initial, std::function<void(HWND)> drive, COLORREF* custom = nullptr) {
    plat::SetHeadlessColourDriver(std::move(drive));
    COLORREF result = 0xABCDEF;
    const bool ok = plat::ChooseColour(owner, initial, custom, result);
    return ok ? static_cast<long long>(result) : -1;
  }

  HWND owner = nullptr;
  const plat::ColourChooserLayout& l = plat::ColourChooserGeometry();
};

// With neither script nor driver, ChooseColour returns false and leaves result at 7. The script
// gets the owner and the initial colour; its answer 0xFF123456 comes back as 0x123456, and an
// empty optional means false.
TEST_F(ColourChooserTest, ScriptAnswersWithoutAWindowAndNoScriptCancels) {
  COLORREF result = 7;
  EXPECT_FALSE(plat::ChooseColour(owner, RGB(1, 2, 3), nullptr, result));
  EXPECT_EQ(result, 7u);

  COLORREF seen = 0;
  plat::SetHeadlessColourScript([&](HWND o, COLORREF initial) -> std::optional<COLORREF> {
    EXPECT_EQ(o, owner);
    seen = initial;
    return 0xFF123456u;  // the high byte is no colour
  });
  EXPECT_TRUE(plat::ChooseColour(owner, RGB(1, 2, 3), nullptr, result));
  EXPECT_EQ(seen, RGB(1, 2, 3));
  EXPECT_EQ(result, 0x123456u);
  plat::SetHeadlessColourScript([](HWND, COLORREF) { return std::optional<COLORREF>(); });
  EXPECT_FALSE(plat::ChooseColour(owner, 0, nullptr, result));
}

TEST_F(ColourChooserTest, InputGivesTheColour) {
  const int fw = l.field.right - l.field.left, sh = l.slider.bottom - l.slider.top;
  struct Case {
    const char* what;
    COLORREF initial;
    std::function<void(HWND)> drive;
    long long expected;
  };
  const plat::ColourChooserLayout& L = l;
  // Each case runs against fresh custom colours RGB(0, 0, 30 + i), so the fourth custom swatch (i
  // = 3) gives RGB(0, 0, 33). The third basic swatch, 3 pixels in, gives red, while 3 *
  // kSwatchStep - 1 is the last pixel before the fourth swatch and picks nothing.
  const Case cases[] = {
      {"OK keeps the initial colour", RGB(10, 20, 30), [&](HWND c) { Click(Centre(c, L.ok)); }, RGB(10, 20, 30)},
      {"Enter is OK", RGB(10, 20, 30), [&](HWND) { Key(VK_RETURN); }, RGB(10, 20, 30)},
      {"Cancel", RGB(10, 20, 30), [&](HWND c) { Click(Centre(c, L.basic)); Click(Centre(c, L.cancel)); }, -1},
      {"Escape", RGB(10, 20, 30), [&](HWND c) { Click(Centre(c, L.basic)); Key(VK_ESCAPE); }, -1},
      {"a basic colour", 0, [&](HWND c) { Click(On(c, L.basic.left + 2 * plat::kSwatchStep + 3, L.basic.top + 3)); Key(VK_RETURN); },
       RGB(255, 0, 0)},
      {"the gap between swatches picks nothing", RGB(1, 1, 1),
       [&](HWND c) { Click(On(c, L.basic.left + 3 * plat::kSwatchStep - 1, L.basic.top + 3)); Key(VK_RETURN); }, RGB(1, 1, 1)},
      {"the field's top left at full value is red", RGB(255, 255, 255),
       [&](HWND c) { Click(On(c, L.field.left, L.field.top)); Key(VK_RETURN); }, RGB(255, 0, 0)},
      {"the field's bottom is grey at the value", RGB(0, 0, 255),
       [&](HWND c) { Click(On(c, L.field.left + 40, L.field.bottom - 1)); Key(VK_RETURN); }, RGB(255, 255, 255)},
      {"a drag out of the field holds to its edge", RGB(255, 255, 255),
       [&](HWND c) {
         // The press starts inside the field; the move and release far up and left pull the pick
         // to the field's top left corner, which gives red at full value.
         headless.Press(MouseButton::Left, On(c, L.field.left + fw / 2, L.field.top + 30));
         headless.MoveTo(On(c, L.field.left - 50, L.field.top - 50));
         headless.Release(MouseButton::Left, On(c, L.field.left - 50, L.field.top - 50));
         Key(VK_RETURN);
       },
       RGB(255, 0, 0)},
      {"the slider's middle halves the value", RGB(255, 0, 0),
       [&](HWND c) { Click(On(c, L.slider.left + 4, L.slider.top + 63)); Key(VK_RETURN); },
       RGB(static_cast<int>(std::lround(255.0 * (sh - 1 - 63) / (sh - 1))), 0, 0)},
      {"the slider's bottom is black", RGB(0, 200, 0),
       [&](HWND c) { Click(On(c, L.slider.left + 4, L.slider.bottom - 1)); Key(VK_RETURN); }, RGB(0, 0, 0)},
      {"a typed hex colour", 0, [&](HWND) { Type("00FF80"); Key(VK_RETURN); }, RGB(0, 255, 128)},
      {"a hex text cut short keeps the colour", RGB(5, 6, 7),
       [&](HWND c) { Click(Centre(c, L.hex)); Type("FF"); Key(VK_BACK); Type("G"); Key(VK_RETURN); },
       RGB(5, 6, 7)},
      {"a custom colour", 0, [&](HWND c) { Click(On(c, L.custom.left + 3 * plat::kSwatchStep + 1, L.custom.top + 1)); Key(VK_RETURN); },
       RGB(0, 0, 33)},
  };
  // The custom array is refilled for each case because OK can change it.
  for (const Case& k : cases) {
    COLORREF custom[plat::kCustomColours];
    for (int i = 0; i < plat::kCustomColours; ++i) custom[i] = RGB(0, 0, 30 + i);
    EXPECT_EQ(Run(k.initial, k.drive, custom), k.expected) << k.what;
  }
}

// While the driver runs, the chooser is visible and focused, and the owner is disabled. A click on
// the owner logs nothing; on return the chooser is gone and the owner is enabled again.
TEST_F(ColourChooserTest, ModalToTheOwnerAndOkAddsACustomColour) {
  HWND shown = nullptr;
  COLORREF custom[plat::kCustomColours] = {RGB(1, 1, 1), RGB(2, 2, 2)};
  EXPECT_EQ(Run(RGB(9, 8, 7),
                [&](HWND c) {
                  shown = c;
                  ClearLog();
                  EXPECT_TRUE(IsWindowVisible(c));
                  EXPECT_FALSE(IsWindowEnabled(owner));
                  EXPECT_EQ(GetFocus(), c);
                  // The owner takes no clicks meanwhile; the chooser does.
                  Click(At(owner, 5, 5));
                  // The first log entry is streamed only when the check fails, and then the log
                  // has one.
                  EXPECT_EQ(Log().size(), 0u) << Log()[0];
                  Key(VK_RETURN);
                },
                custom),
            RGB(9, 8, 7));
  EXPECT_FALSE(IsWindow(shown));
  EXPECT_TRUE(IsWindowEnabled(owner));
  // OK put the chosen colour first and moved the old entries down one: {1, 2} became {9, 1, 2}.
  EXPECT_EQ(custom[0], RGB(9, 8, 7));
  EXPECT_EQ(custom[1], RGB(1, 1, 1));
  EXPECT_EQ(custom[2], RGB(2, 2, 2));
  // A colour already among them stays where it is.
  EXPECT_EQ(Run(RGB(2, 2, 2), [&](HWND) { Key(VK_RETURN); }, custom), RGB(2, 2, 2));
  EXPECT_EQ(custom[0], RGB(9, 8, 7));
  EXPECT_EQ(custom[3], 0u);
}

TEST_F(ColourChooserTest, LeftOpenOrOwnerGoneIsCancel) {
  HWND shown = nullptr;
  // A driver that returns without answering leaves the chooser open, which counts as Cancel; the
  // window is destroyed and the owner enabled again.
  EXPECT_EQ(Run(0, [&](HWND c) { shown = c; }), -1);
  EXPECT_FALSE(IsWindow(shown));
  EXPECT_TRUE(IsWindowEnabled(owner));
  EXPECT_EQ(Run(0,
                [&](HWND c) {
                  shown = c;
                  DestroyWindow(owner);
                }),
            -1);
  EXPECT_FALSE(IsWindow(shown));
  // A dead owner shows nothing.
  EXPECT_EQ(Run(0, [&](HWND) { ADD_FAILURE() << "shown for a dead owner"; }), -1);
}

TEST_F(ColourChooserTest, SitsInTheHostWindowBesideItsOwner) {
  // The chooser's parent is the host window, not the editor. Its rectangle starts at nonnegative
  // coordinates, and the editor stays disabled only while the chooser is shown.
  HWND host = headless.CreateHostWindow(RECT{0, 0, 800, 600});
  HWND editor = Make("editor", host, RECT{0, 0, 300, 200}, WS_CHILD | WS_VISIBLE);
  plat::SetHeadlessColourDriver([&](HWND c) {
    EXPECT_EQ(GetParent(c), host);
    RECT r;
    GetWindowRect(c, &r);
    EXPECT_GE(r.left, 0);
    EXPECT_GE(r.top, 0);
    EXPECT_FALSE(IsWindowEnabled(editor));
    Click(Centre(c, l.ok));
  });
  COLORREF result = 0;
  EXPECT_TRUE(plat::ChooseColour(editor, RGB(3, 4, 5), nullptr, result));
  EXPECT_EQ(result, RGB(3, 4, 5));
  EXPECT_TRUE(IsWindowEnabled(editor));
}

TEST_F(ColourChooserTest, LooksAsKept) {
  COLORREF custom[plat::kCustomColours];
  // Sixteen-step ramps in red and green make each custom swatch distinct in the picture.
  for (int i = 0; i < plat::kCustomColours; ++i) custom[i] = RGB(i * 16, 255 - i * 16, 128);
  const std::string kept = std::string(QX_WINDOW_PICTURES_DIR) + "/colour_chooser.png";
  bool compared = false;
  Run(RGB(40, 140, 200),
      [&](HWND c) {
        // Clicking the hex field and typing "12" puts edited text in the picture; UpdateAllWindows
        // paints it before the capture.
        Click(Centre(c, l.hex));
        Type("12");
        plat::UpdateAllWindows();
        compared = true;
        if (std::getenv("QX_UPDATE_PICTURES")) {
          EXPECT_TRUE(plat::SaveWindowPng(c, kept));
          // Key returns void, so this both presses Escape and ends the driver after saving the
          // kept picture.
          return Key(VK_ESCAPE);
        }
        std::unique_ptr<Gdiplus::Bitmap> drawn = plat::CopyWindowPixels(c);
        const std::u16string wide = plat::Utf8ToUtf16(kept);
        std::unique_ptr<Gdiplus::Bitmap> reference(Gdiplus::Bitmap::FromFile(wide.c_str()));
        // A failed ASSERT returns from the driver only; the chooser is then left open, which
        // counts as Cancel.
        ASSERT_TRUE(drawn && drawn->GetWidth() == UINT(l.width) && drawn->GetHeight() == UINT(l.height));
        ASSERT_TRUE(reference && reference->GetWidth() == UINT(l.width) && reference->GetHeight() == UINT(l.height))
            << kept;
        const int w = l.width, h = l.height;
        int off = 0, far = 0;
        for (int y = 0; y < h; ++y)
          for (int x = 0; x < w; ++x) {
            Gdiplus::Color a, b;
            drawn->GetPixel(x, y, &a);
            reference->GetPixel(x, y, &b);
            int worst = 0;
            // The worst difference over all four bytes of the colour value, alpha included.
            for (int shift = 0; shift < 32; shift += 8)
              worst = std::max(worst, std::abs(int((a.GetValue() >> shift) & 0xFF) - int((b.GetValue() >> shift) & 0xFF)));
            if (worst > 3) ++off;
            if (worst > 96) ++far;
          }
        // Glyph edges may move by a shade; whole swatches may not.
        const bool same = off <= w * h / 200 && far <= w * h / 1000;
        EXPECT_TRUE(same) << off << " pixels off, " << far << " far off";
        if (!same) plat::SaveWindowPng(c, "colour_chooser.actual.png");
        Key(VK_ESCAPE);
      },
      custom);
  // Shows that the driver ran at all.
  EXPECT_TRUE(compared);
}

}  // namespace
