// A front panel made of every drawing primitive, drawn at scales 8 and 12 and compared with the
// pictures kept in pictures/ (a small tolerance per channel, looser where glyph edges differ).
// A mismatch writes NAME.actual.png into the working folder; with QX_UPDATE_PICTURES set the kept
// pictures are written anew.
#include <cstdlib>
#include <string>

#include "panel_fixture.h"
#include "gui/bitmap.h"
#include "platform/ansi.h"

#ifndef QX_DRAW_PICTURES_DIR
#error "QX_DRAW_PICTURES_DIR names the folder of the kept pictures"
#endif

namespace {

using PanelPicture = PanelFixture;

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
    std::string why;
    const bool same = SamePicture(w, h, [&](int x, int y) { return drawn.At(x, y); }, *reference, &why);
    EXPECT_TRUE(same) << name << ": " << why;
    if (!same) Save(drawn.bitmap, name + ".actual.png");
  }
}

}  // namespace
