// The exported demo through qxhost's X11 editor window (Xvfb from ./dev test; skipped without
// DISPLAY): the screenshot from the X server is the headless picture.
#include <gtest/gtest.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <memory>
#include <set>
#include <string>

#include "platform/gdiplus.h"
#include "process_run.h"

namespace fs = std::filesystem;

namespace {

// Widens the path byte by byte into UTF-16 for the Bitmap constructor, then returns nullptr when
// loading did not end with Gdiplus::Ok, so a missing or unreadable PNG shows up as a failed
// ASSERT_TRUE in the test.
std::unique_ptr<Gdiplus::Bitmap> LoadPng(const fs::path& path) {
  const std::string s = path.string();
  const std::u16string wide(s.begin(), s.end());
  auto b = std::make_unique<Gdiplus::Bitmap>(wide.c_str());
  return b->GetLastStatus() == Gdiplus::Ok ? std::move(b) : nullptr;
}

TEST(BundleX11, TheX11EditorShowsTheHeadlessPicture) {
  if (!std::getenv("DISPLAY")) GTEST_SKIP() << "no X display (./dev test starts Xvfb)";
  char tmpl[] = "/tmp/qx_bundle_x11_XXXXXX";
  ASSERT_NE(mkdtemp(tmpl), nullptr);
  const fs::path folder = tmpl;
  ProcessRun r = Exec(folder, {QXEXPORT_PATH, QX_DEMO_SCHEMATIC, folder.string(), "--name", "Panel"});
  ASSERT_EQ(r.status, 0) << r.err;
  const std::string bundle = (folder / "Panel.vst3").string();
  // The first run writes the headless picture. The second writes the picture from the X11 window,
  // with --x11 and --wait 300 added.
  r = Exec(folder, {QXHOST_PATH, "editor", bundle, "--png", (folder / "headless.png").string()});
  ASSERT_EQ(r.status, 0) << r.err;
  r = Exec(folder, {QXHOST_PATH, "editor", bundle, "--png", (folder / "x11.png").string(), "--x11", "--wait", "300"});
  ASSERT_EQ(r.status, 0) << r.err;
  auto headless = LoadPng(folder / "headless.png"), x11 = LoadPng(folder / "x11.png");
  ASSERT_TRUE(headless && x11);
  ASSERT_EQ(x11->GetWidth(), headless->GetWidth());
  ASSERT_EQ(x11->GetHeight(), headless->GetHeight());
  int differing = 0;
  std::set<uint32_t> colours;  // a blank picture would match a blank window
  for (int y = 0; y < int(headless->GetHeight()); ++y)
    for (int x = 0; x < int(headless->GetWidth()); ++x) {
      Gdiplus::Color a, b;
      headless->GetPixel(x, y, &a);
      x11->GetPixel(x, y, &b);
      // Every X11 colour is collected so the final check can require at least two distinct values.
      colours.insert(b.GetValue());
      // The X window shows the premultiplied colour over black.
      const int alpha = a.GetA();
      // The headless pixel is premultiplied by its alpha before comparison: for (200, 100, 0) at
      // alpha 128 this gives 200*128/255 = 100, 50 and 0. The integer division truncates, and the
      // tolerance of 1 below absorbs the rounding.
      const int ha[3] = {a.GetR() * alpha / 255, a.GetG() * alpha / 255, a.GetB() * alpha / 255};
      const int xb[3] = {b.GetR(), b.GetG(), b.GetB()};
      for (int c = 0; c < 3; ++c)
        if (std::abs(ha[c] - xb[c]) > 1) ++differing;
    }
  EXPECT_EQ(differing, 0);
  EXPECT_GE(colours.size(), 2u);
  fs::remove_all(folder);
}

}  // namespace
