// The colour dialog, the colour converters and the hue, saturation and value conversions.
#include "gui/colours.h"

#include <algorithm>
#include <iterator>
#include <cstdio>
#include <cstdlib>
#include <mutex>
#include <vector>

#include "draw_pulls.h"
#include "engine/synth.h"
#include "engine/utilities.h"
#include "platform/archive.h"
#include "platform/colour_chooser.h"
#include "prims/forward_trigger.h"

namespace draw {
namespace {

// The chooser can be replaced from any thread, so it is read and written only under this mutex.
std::mutex g_chooserMutex;
ColourChooser g_chooser;
std::mutex g_customMutex;  // a leaf
// The custom colours of the dialog start all white and carry over from one dialog to the next.
COLORREF g_custom[plat::kCustomColours] = {0xFFFFFF, 0xFFFFFF, 0xFFFFFF, 0xFFFFFF, 0xFFFFFF, 0xFFFFFF, 0xFFFFFF, 0xFFFFFF,
                                           0xFFFFFF, 0xFFFFFF, 0xFFFFFF, 0xFFFFFF, 0xFFFFFF, 0xFFFFFF, 0xFFFFFF, 0xFFFFFF};

}  // namespace

void SetColourChooser(ColourChooser chooser) {
  std::lock_guard<std::mutex> lock(g_chooserMutex);
  g_chooser = std::move(chooser);
}

// Copies the chooser under the lock and calls it outside it. A chooser that opens a modal dialog
// therefore never holds the mutex, and SetColourChooser does not wait for the dialog. With no
// chooser set, the result is false.
bool ChooseColour(uint32_t initial, uint32_t& chosen) {
  ColourChooser chooser;
  {
    std::lock_guard<std::mutex> lock(g_chooserMutex);
    chooser = g_chooser;
  }
  return chooser && chooser(initial, chosen);
}

void InstallWindowColourChooser() {
  SetColourChooser([](uint32_t initial, uint32_t& chosen) {
    // The editor the user works in: the one with the focus, else the one under the pointer.
    HWND owner = GetActiveWindow();
    POINT pointer;
    if (!owner && GetCursorPos(&pointer)) owner = WindowFromPoint(pointer);
    // The dialog edits a local copy of the custom colours. Only a confirmed choice writes them
    // back; a cancel keeps the old set.
    COLORREF custom[plat::kCustomColours];
    {
      std::lock_guard<std::mutex> lock(g_customMutex);
      std::copy(std::begin(g_custom), std::end(g_custom), custom);
    }
    COLORREF result = 0;
    if (!plat::ChooseColour(owner, initial, custom, result)) return false;
    {
      std::lock_guard<std::mutex> lock(g_customMutex);
      std::copy(std::begin(custom), std::end(custom), g_custom);
    }
    chosen = result;
    return true;
  });
}

// Red comes from bits 16 to 23, green from bits 8 to 15 and blue from the low byte; alpha is
// ignored. The three separate tests handle channels that tie for the maximum. Pure red gives h =
// 0, which means hue 0, saturation 255 and value 255. Yellow (r = g = 1, b = 0) skips the red
// case, and the green case adds (0 - 1) / 1 + 2 = 1, so the hue is 60. A grey has d = 0, so hue
// and saturation are both 0.
Hsv ColourToHsv(uint32_t argb) {
  const double r = ((argb >> 16) & 0xFF) / 255.0, g = ((argb >> 8) & 0xFF) / 255.0, b = (argb & 0xFF) / 255.0;
  const double max = std::max(r, std::max(g, b)), min = std::min(r, std::min(g, b)), d = max - min;
  double h = 0;
  if (d > 0) {
    if (r == max && g != max) h = (g - b) / d;
    if (g == max && b != max) h += (b - r) / d + 2;
    if (b == max && r != max) h += (r - g) / d + 4;
    h *= 60;
    while (h < 0) h += 360;
    while (h > 360) h -= 360;
  }
  const double s = max > 0 ? d / max : 0;
  // Each part is rounded to nearest, so hue lies in 0 to 360, and saturation and value lie in 0 to
  // 255.
  return Hsv{static_cast<int>(h + 0.5), static_cast<int>(s * 255 + 0.5), static_cast<int>(max * 255 + 0.5)};
}

uint32_t HsvToColour(int hue, int saturation, int value) {
  const float s = static_cast<float>(saturation) / 255.0f, v = static_cast<float>(value) / 255.0f;
  // Into 0..360 as repeated steps of 360 would bring it (360 stays 360), in one step.
  int hi = hue % 360;
  if (hi < 0) hi += 360;
  // 720 gives 360, and -30 gives 330. A hue of 0 stays 0 and takes the first branch.
  if (hi == 0 && hue > 0) hi = 360;
  const float h = static_cast<float>(hi);
  float wr, wg, wb;
  // Each channel weight rises or falls over 60 degrees and is clamped at 1 inside channel. Hue 60
  // gives wr = 1, wg = 1, wb = 0. With saturation and value 255, that is 0xFFFFFF00. At hue 0 or
  // 360, red's weight is 2, which is clamped to 1.
  if (h < 120) {
    wr = (120 - h) / 60, wg = h / 60, wb = 0;
  } else if (h < 240) {
    wr = 0, wg = (240 - h) / 60, wb = (h - 120) / 60;
  } else {
    wr = (h - 240) / 60, wg = 0, wb = (360 - h) / 60;
  }
  auto channel = [&](float w) {
    if (w > 1) w = 1;
    // Full weight gives v * 255; zero weight gives (1 - s) * v * 255. Saturation 0 therefore gives
    // a grey of the value.
    const float c = (w * s + 1 - s) * v * 255;
    // Out-of-range inputs wrap to their low 8 bits; a value outside int's range counts as 0.
    if (!(c > -2147483648.0f && c < 2147483648.0f)) return 0u;
    return static_cast<uint32_t>(static_cast<int32_t>(c)) & 0xFFu;
  };
  // Alpha is always opaque.
  return 0xFF000000u | (channel(wr) << 16) | (channel(wg) << 8) | channel(wb);
}

}  // namespace draw

// ---- colour dialog ----

void CInstColourDialog::L2R_TriggerId(int32_t stamp, int16_t index) {
  // Only trigger 0 opens the dialog.
  if (index != 0) return;
  const uint32_t* initial = draw::PullColour(*this, 2, stamp);
  uint32_t chosen = 0;
  // A missing input colour starts the dialog on opaque black.
  if (draw::ChooseColour(draw::ArgbToColorref(initial ? *initial : 0xFF000000u), chosen)) {
    // m_chosen is not changed here. SetData is the method that stores a CColorDialogStateData
    // record into it. A confirmed choice fires output 1 with a fresh stamp.
    PostStateDataToEditor(new CColorDialogStateData(chosen & 0xFFFFFFu));
    draw::Send(*this, 1, NewEventStamp());
    if (CSynth* engine = GetSynth()) engine->RedrawComponentRect(nullptr, CRectF());
  } else {
    // A cancelled dialog, or no chooser, fires output 2 with the incoming stamp.
    draw::Send(*this, 2, stamp);
  }
}

uint32_t* CInstColourDialog::R2L_GetColor(int32_t stamp, int16_t) {
  // When input 1 is linked, the alpha is its low 8 bits, so 300 gives 44. When it is unlinked, the
  // colour is opaque.
  const uint32_t alpha = draw::IsLinked(*this, 1) ? static_cast<uint32_t>(draw::PullInt(*this, 1, stamp)) & 0xFFu : 255u;
  // m_chosen is kept in COLORREF order, with red in the low byte, and is converted to ARGB here.
  m_outColour = (alpha << 24) | (draw::ColorrefToArgb(m_chosen) & 0xFFFFFFu);
  return &m_outColour;
}

void CInstColourDialog::SetData(const CStateData* data) {
  auto* record = dynamic_cast<const CColorDialogStateData*>(data);
  if (!record) return;
  m_chosen = record->m_colour & 0xFFFFFFu;
  draw::Send(*this, 0, NewEventStamp());
}

CStateData* CInstColourDialog::GetData() { return new CColorDialogStateData(m_chosen); }

void CInstColourDialog::LoadData(CArchive& ar, int32_t) {
  uint8_t r = 0, g = 0, b = 0;
  ar >> r >> g >> b;
  // The bytes are read in red, green, blue order and packed into COLORREF layout. SaveData writes
  // them back in the same order.
  m_chosen = r | (uint32_t(g) << 8) | (uint32_t(b) << 16);
}

void CInstColourDialog::SaveData(CArchive& ar) {
  ar << static_cast<uint8_t>(m_chosen & 0xFF) << static_cast<uint8_t>((m_chosen >> 8) & 0xFF)
     << static_cast<uint8_t>((m_chosen >> 16) & 0xFF);
}

// ---- converters ----

int32_t CInstColourToInt::R2L_GetInt(int32_t stamp, int16_t index) {
  const uint32_t* c = draw::PullColour(*this, 0, stamp);
  const uint32_t v = c ? *c : 0;
  // Index 0 is alpha (shift 24), 1 red, 2 green and 3 blue. Any other index, or a missing colour,
  // gives 0.
  if (index < 0 || index > 3) return 0;
  return static_cast<int32_t>((v >> (8 * (3 - index))) & 0xFF);
}

void CInstColourToInt::L2R_TriggerId(int32_t stamp, int16_t) {
  for (int k = 0; k < 4; ++k) draw::Send(*this, k, stamp);
}

uint32_t* CInstIntToColour::R2L_GetColor(int32_t stamp, int16_t) {
  uint32_t v = 0;
  // Input 0 becomes the top (alpha) byte and input 3 the blue byte. Each is cut to 8 bits.
  for (int k = 0; k < 4; ++k) v = (v << 8) | (static_cast<uint32_t>(draw::PullInt(*this, k, stamp)) & 0xFFu);
  m_colour = v;
  return &m_colour;
}

void CInstIntToColour::L2R_TriggerId(int32_t stamp, int16_t) { ForwardTrigger(*this, stamp); }

int32_t CInstColourToHSV::R2L_GetInt(int32_t stamp, int16_t index) {
  const uint32_t* c = draw::PullColour(*this, 0, stamp);
  const draw::Hsv hsv = draw::ColourToHsv(c ? *c : 0);
  switch (index) {
    case 1: return hsv.hue;
    case 2: return hsv.saturation;
    case 3: return hsv.value;
    // Index 0 and any unlisted index give 0.
    default: return 0;
  }
}

void CInstColourToHSV::R2L_GetString(std::string& out, int32_t stamp, int16_t) {
  out.clear();
  const uint32_t* c = draw::PullColour(*this, 0, stamp);
  if (!c) return;
  const draw::Hsv hsv = draw::ColourToHsv(*c);
  char text[48];
  // An example output is "0,255,255" for pure red. A missing colour leaves the text empty.
  std::snprintf(text, sizeof text, "%d,%d,%d", hsv.hue, hsv.saturation, hsv.value);
  out = text;
}

void CInstColourToHSV::L2R_TriggerId(int32_t stamp, int16_t) {
  for (int k = 0; k < 4; ++k) draw::Send(*this, k, stamp);
}

uint32_t* CInstHSVToColour::R2L_GetColor(int32_t stamp, int16_t) {
  const std::string text = draw::PullString(*this, 0, stamp);
  std::vector<std::string> parts;
  if (!text.empty()) SplitString(text, parts, ",", true, true);
  int h, s, v;
  // The text input wins only when it splits into exactly three parts. atoi turns a non-numeric
  // part into 0. Otherwise the integer inputs 1 to 3 are used.
  if (parts.size() == 3) {
    h = std::atoi(parts[0].c_str()), s = std::atoi(parts[1].c_str()), v = std::atoi(parts[2].c_str());
  } else {
    h = draw::PullInt(*this, 1, stamp), s = draw::PullInt(*this, 2, stamp), v = draw::PullInt(*this, 3, stamp);
  }
  m_colour = draw::HsvToColour(h, s, v);
  return &m_colour;
}

void CInstHSVToColour::L2R_TriggerId(int32_t stamp, int16_t) { ForwardTrigger(*this, stamp); }
