// The colour chooser window: its layout, its painting with the drawing layer, its mouse and key
// handling, and the modal loop that runs it for ChooseColour.
#include "platform/colour_chooser.h"

#include <poll.h>

#include <unistd.h>

#include <algorithm>
#include <cctype>
#include <cstdlib>
#include <cmath>
#include <cstdio>
#include <memory>
#include <mutex>
#include <string>

#include "internal.h"
#include "platform/draw_util.h"
#include "platform/gdiplus.h"
#include "platform/window_headless.h"

namespace plat {
namespace {

using win::HandleOf;
using win::Kind;
using win::LiveOurs;
using win::RootOf;
using win::Window;

constexpr char kClassName[] = "QxColourChooser";
// Id under which the driver's task is posted to the run loop.
constexpr unsigned kDriverMessage = WM_USER + 0x3C1;

// Client-space rectangles of the chooser. Each swatch row holds kCustomColours swatches
// kSwatchStep apart, each kSwatchStep - 2 wide, leaving a 2-pixel gap between them.
ColourChooserLayout MakeLayout() {
  ColourChooserLayout l;
  l.field = RECT{8, 8, 200, 136};
  l.slider = RECT{208, 8, 224, 136};
  l.preview = RECT{232, 8, 296, 60};
  l.basic = RECT{8, 144, 8 + kCustomColours * kSwatchStep - 2, 160};
  l.custom = RECT{8, 166, 8 + kCustomColours * kSwatchStep - 2, 182};
  l.hex = RECT{8, 218, 100, 242};
  l.ok = RECT{176, 218, 234, 242};
  l.cancel = RECT{238, 218, 296, 242};
  l.width = 304;
  l.height = 250;
  return l;
}

const COLORREF kBasic[kCustomColours] = {
    RGB(0, 0, 0),       RGB(255, 255, 255), RGB(255, 0, 0),   RGB(0, 255, 0),   RGB(0, 0, 255),   RGB(255, 255, 0),
    RGB(0, 255, 255),   RGB(255, 0, 255),   RGB(128, 0, 0),   RGB(0, 128, 0),   RGB(0, 0, 128),   RGB(128, 128, 0),
    RGB(0, 128, 128),   RGB(128, 0, 128),   RGB(128, 128, 128), RGB(192, 192, 192)};

std::mutex g_scriptLock;  // a leaf
// Test hooks, read and written under g_scriptLock.
ColourScript g_script;
ColourWindowDriver g_driver;
bool g_open = false;  // UI thread: one chooser at a time

int Clamp(int v, int lo, int hi) { return std::min(std::max(v, lo), hi); }

// Hue 0..360, saturation and value 0..1.
COLORREF FromHsv(double h, double s, double v) {
  // E.g. FromHsv(120, 1, 1): h is 2, so case 2 with f at 0 gives p 0, t 0 and green RGB(0, 255,
  // 0). A negative hue wraps: -60 becomes sector 5.
  h = std::fmod(h, 360.0) / 60.0;
  if (h < 0) h += 6;
  const int i = static_cast<int>(h) % 6;
  const double f = h - std::floor(h), p = v * (1 - s), q = v * (1 - s * f), t = v * (1 - s * (1 - f));
  double r = v, g = t, b = p;
  switch (i) {
    case 1: r = q, g = v, b = p; break;
    case 2: r = p, g = v, b = t; break;
    case 3: r = p, g = q, b = v; break;
    case 4: r = t, g = p, b = v; break;
    case 5: r = v, g = p, b = q; break;
    default: break;
  }
  auto c = [](double x) { return Clamp(static_cast<int>(std::lround(x * 255)), 0, 255); };
  return RGB(c(r), c(g), c(b));
}

// COLORREF keeps red in its low byte; the result is opaque.
Gdiplus::Color ToColor(COLORREF c) { return Gdiplus::Color(Gdiplus::BYTE(c & 0xFF), Gdiplus::BYTE((c >> 8) & 0xFF), Gdiplus::BYTE((c >> 16) & 0xFF)); }

// State of one chooser window, reached from its handle through GWLP_USERDATA; hex holds the typed
// digits, without the '#'.
struct Chooser {
  double hue = 0, sat = 0, val = 0;
  COLORREF colour = 0;
  COLORREF custom[kCustomColours];
  std::string hex;  // while the entry is being typed into
  bool editing = false;
  enum class Drag { None, Field, Slider } drag = Drag::None;
  bool done = false, ok = false;
  std::unique_ptr<Gdiplus::Bitmap> fieldPicture;

  // Keeps only the low 24 bits and derives HSV from them; e.g. RGB(0, 0, 255) has blue as its
  // maximum, giving hue 4 * 60 = 240, saturation 1 and value 1.
  void SetColour(COLORREF c) {
    colour = c & 0xFFFFFFu;
    const double r = (c & 0xFF) / 255.0, g = ((c >> 8) & 0xFF) / 255.0, b = ((c >> 16) & 0xFF) / 255.0;
    const double mx = std::max({r, g, b}), mn = std::min({r, g, b}), d = mx - mn;
    val = mx;
    sat = mx > 0 ? d / mx : 0;
    if (d > 0) {  // a grey keeps the hue it had
      double h = mx == r ? (g - b) / d : mx == g ? (b - r) / d + 2 : (r - g) / d + 4;
      hue = std::fmod(h * 60 + 360, 360.0);
    }
  }
  void FromHsvState() { colour = FromHsv(hue, sat, val); }
};

// Null before ChooseColour stores the state and after it clears it, so ChooserProc then leaves
// messages to DefWindowProcA.
Chooser* Of(HWND hwnd) { return reinterpret_cast<Chooser*>(GetWindowLongPtrA(hwnd, GWLP_USERDATA)); }

void Finish(HWND hwnd, Chooser& c, bool ok) {
  // Only the first finish counts, so a later Enter or Escape doesn't change the outcome.
  if (c.done) return;
  c.done = true;
  c.ok = ok;
  if (GetCapture() == hwnd) ReleaseCapture();
}

void Paint(HWND hwnd, Chooser& c) {
  const ColourChooserLayout& l = ColourChooserGeometry();
  PAINTSTRUCT ps;
  HDC dc = BeginPaint(hwnd, &ps);
  Gdiplus::Graphics* g = GetDCGraphics(dc);
  // Without graphics for the DC nothing is drawn, but painting is still ended.
  if (!g) {
    EndPaint(hwnd, &ps);
    return;
  }
  using namespace Gdiplus;
  g->Clear(Color(240, 240, 240));
  const SolidBrush text(Color(0, 0, 0));
  const Pen frame(Color(100, 100, 100), 1);
  auto box = [](const RECT& r) { return RectF(REAL(r.left), REAL(r.top), REAL(r.right - r.left), REAL(r.bottom - r.top)); };
  auto outline = [&](const RECT& r, const Pen& pen) {
    g->DrawRectangle(&pen, REAL(r.left) - 0.5f, REAL(r.top) - 0.5f, REAL(r.right - r.left), REAL(r.bottom - r.top));
  };

  // The hue and saturation field at full value, made once.
  const int fw = l.field.right - l.field.left, fh = l.field.bottom - l.field.top;
  // Hue runs along x and saturation down y; the picture is cached in the state for the window's
  // life.
  if (!c.fieldPicture) {
    c.fieldPicture = std::make_unique<Bitmap>(fw, fh, PixelFormat32bppARGB);
    for (int y = 0; y < fh; ++y)
      for (int x = 0; x < fw; ++x)
        c.fieldPicture->SetPixel(x, y, ToColor(FromHsv(x * 360.0 / (fw - 1), 1.0 - double(y) / (fh - 1), 1.0)));
  }
  g->DrawImage(c.fieldPicture.get(), REAL(l.field.left), REAL(l.field.top), REAL(fw), REAL(fh));
  outline(l.field, frame);
  // The marker maps hue and saturation back to pixels: in the 192-pixel field, hue 180 puts it
  // 95.5 pixels from the left.
  const float mx = l.field.left + float(c.hue / 360.0 * (fw - 1)), my = l.field.top + float((1 - c.sat) * (fh - 1));
  const Pen marker(Color(0, 0, 0), 1);
  g->DrawEllipse(&marker, mx - 4, my - 4, 8.0f, 8.0f);

  // The value slider at the current hue and saturation, a row per pixel.
  const int sh = l.slider.bottom - l.slider.top;
  // Value runs from 1 at the top row to 0 at the bottom row, one filled row per pixel.
  for (int y = 0; y < sh; ++y) {
    const SolidBrush row(ToColor(FromHsv(c.hue, c.sat, 1.0 - double(y) / (sh - 1))));
    g->FillRectangle(&row, REAL(l.slider.left), REAL(l.slider.top + y), REAL(l.slider.right - l.slider.left), 1.0f);
  }
  outline(l.slider, frame);
  const float vy = l.slider.top + float((1 - c.val) * (sh - 1));
  const SolidBrush arrow(Color(0, 0, 0));
  g->FillRectangle(&arrow, REAL(l.slider.right + 1), vy - 1, 4.0f, 3.0f);

  const SolidBrush current(ToColor(c.colour));
  g->FillRectangle(&current, box(l.preview));
  outline(l.preview, frame);

  auto row = [&](const RECT& r, const COLORREF* colours) {
    for (int i = 0; i < kCustomColours; ++i) {
      const RECT s{r.left + i * kSwatchStep, r.top, r.left + i * kSwatchStep + (kSwatchStep - 2), r.bottom};
      const SolidBrush fill(ToColor(colours[i]));
      g->FillRectangle(&fill, box(s));
      outline(s, frame);
    }
  };
  row(l.basic, kBasic);
  row(l.custom, c.custom);

  const Font font(u"Liberation Sans", 12.0f, FontStyleRegular, UnitPixel);
  StringFormat centred;
  centred.SetAlignment(StringAlignmentCenter);
  centred.SetLineAlignment(StringAlignmentCenter);
  const SolidBrush white(Color(255, 255, 255));
  g->FillRectangle(&white, box(l.hex));
  // The entry's outline turns blue while it is being typed into.
  outline(l.hex, c.editing ? Pen(Color(0, 90, 200), 1) : frame);
  char hex[16];
  std::snprintf(hex, sizeof hex, "#%02X%02X%02X", unsigned(c.colour & 0xFF), unsigned((c.colour >> 8) & 0xFF),
                unsigned((c.colour >> 16) & 0xFF));
  // While editing, the typed digits show after '#'; otherwise the colour shows as RRGGBB, e.g.
  // RGB(255, 128, 0) as #FF8000.
  const std::u16string shown = Utf8ToUtf16(c.editing ? "#" + c.hex : std::string(hex));
  g->DrawString(shown.c_str(), INT(shown.size()), &font, box(l.hex), &centred, &text);

  const SolidBrush face(Color(225, 225, 225));
  for (auto [r, label] : {std::pair{l.ok, u"OK"}, std::pair{l.cancel, u"Cancel"}}) {
    g->FillRectangle(&face, box(r));
    outline(r, frame);
    g->DrawString(label, -1, &font, box(r), &centred, &text);
  }
  EndPaint(hwnd, &ps);
}

// A click or drag at client point `p`.
void Track(HWND hwnd, Chooser& c, POINT p) {
  const ColourChooserLayout& l = ColourChooserGeometry();
  if (c.drag == Chooser::Drag::Field) {
    // Points outside the area are clamped to its edge: x 300 in the field gives offset 191 and hue
    // 360, the same red as 0.
    const int x = Clamp(p.x, l.field.left, l.field.right - 1) - l.field.left;
    const int y = Clamp(p.y, l.field.top, l.field.bottom - 1) - l.field.top;
    c.hue = x * 360.0 / (l.field.right - l.field.left - 1);
    c.sat = 1.0 - double(y) / (l.field.bottom - l.field.top - 1);
    if (c.val == 0) c.val = 1;  // a click in the field of black shows the colour clicked
  } else if (c.drag == Chooser::Drag::Slider) {
    const int y = Clamp(p.y, l.slider.top, l.slider.bottom - 1) - l.slider.top;
    c.val = 1.0 - double(y) / (l.slider.bottom - l.slider.top - 1);
  } else {
    return;
  }
  c.FromHsvState();
  InvalidateRect(hwnd, nullptr, FALSE);
}

void Click(HWND hwnd, Chooser& c, POINT p) {
  const ColourChooserLayout& l = ColourChooserGeometry();
  const bool wasEditing = c.editing;
  // Any click ends hex editing. A click that hits nothing still repaints when editing was on, so
  // the blue outline goes away.
  c.editing = false;
  auto swatch = [&](const RECT& r) {
    // A point in the 2-pixel gap after a swatch hits no swatch; otherwise the index is the offset
    // divided by kSwatchStep.
    if (!PtInRect(&r, p) || (p.x - r.left) % kSwatchStep >= kSwatchStep - 2) return -1;
    return int((p.x - r.left) / kSwatchStep);
  };
  if (PtInRect(&l.field, p)) {
    c.drag = Chooser::Drag::Field;
  } else if (PtInRect(&l.slider, p)) {
    c.drag = Chooser::Drag::Slider;
  } else if (int i = swatch(l.basic); i >= 0) {
    c.SetColour(kBasic[i]);
  } else if (int j = swatch(l.custom); j >= 0) {
    c.SetColour(c.custom[j]);
  } else if (PtInRect(&l.hex, p)) {
    c.editing = true;
    // Clicking the entry starts an empty entry; the shown colour stays until six digits are typed.
    c.hex.clear();
  } else if (PtInRect(&l.ok, p)) {
    return Finish(hwnd, c, true);
  } else if (PtInRect(&l.cancel, p)) {
    return Finish(hwnd, c, false);
  } else if (!wasEditing) {
    return;
  }
  // Capture keeps the drag going outside the window, and Track applies the press point at once.
  if (c.drag != Chooser::Drag::None) {
    SetCapture(hwnd);
    Track(hwnd, c, p);
  }
  InvalidateRect(hwnd, nullptr, FALSE);
}

void Type(HWND hwnd, Chooser& c, char ch) {
  const bool digit = std::isxdigit(static_cast<unsigned char>(ch)) != 0;
  if (!digit) return;
  // Typing a digit when not editing starts a new entry, and a seventh digit starts over with that
  // digit.
  if (!c.editing) c.hex.clear();
  c.editing = true;
  if (c.hex.size() >= 6) c.hex.clear();
  c.hex += static_cast<char>(std::toupper(static_cast<unsigned char>(ch)));
  // Six digits are read as RRGGBB and reordered for COLORREF: "FF8000" gives RGB(255, 128, 0).
  if (c.hex.size() == 6) {
    const unsigned long rgb = std::strtoul(c.hex.c_str(), nullptr, 16);
    c.SetColour(RGB(int((rgb >> 16) & 0xFF), int((rgb >> 8) & 0xFF), int(rgb & 0xFF)));
  }
  InvalidateRect(hwnd, nullptr, FALSE);
}

LRESULT ChooserProc(HWND hwnd, UINT message, WPARAM wParam, LPARAM lParam) {
  Chooser* c = Of(hwnd);
  if (!c) return DefWindowProcA(hwnd, message, wParam, lParam);
  const POINT p{GET_X_LPARAM(lParam), GET_Y_LPARAM(lParam)};
  switch (message) {
    case WM_PAINT: Paint(hwnd, *c); return 0;
    // Paint clears the whole client area, so erasing is skipped.
    case WM_ERASEBKGND: return 1;
    case WM_LBUTTONDOWN:
    case WM_LBUTTONDBLCLK: Click(hwnd, *c, p); return 0;
    case WM_MOUSEMOVE: Track(hwnd, *c, p); return 0;
    case WM_LBUTTONUP:
      // Releasing the button ends any drag; WM_CAPTURECHANGED does the same when capture is taken
      // away.
      c->drag = Chooser::Drag::None;
      if (GetCapture() == hwnd) ReleaseCapture();
      return 0;
    case WM_CAPTURECHANGED: c->drag = Chooser::Drag::None; return 0;
    case WM_KEYDOWN:
      if (wParam == VK_RETURN) Finish(hwnd, *c, true);
      if (wParam == VK_ESCAPE) Finish(hwnd, *c, false);
      // Backspace edits only a non-empty entry being typed, and the colour stays as it was.
      if (wParam == VK_BACK && c->editing && !c->hex.empty()) {
        c->hex.pop_back();
        InvalidateRect(hwnd, nullptr, FALSE);
      }
      return 0;
    case WM_CHAR: Type(hwnd, *c, static_cast<char>(wParam)); return 0;
    case WM_CLOSE: Finish(hwnd, *c, false); return 0;
    default: return DefWindowProcA(hwnd, message, wParam, lParam);
  }
}

// Headless mode means the active backend is the very headless object.
bool HeadlessInForce() { return &WindowBackend() == static_cast<IWindowBackend*>(&Headless()); }

// Waits for input or a timer (at most 10 ms, the longest an X connection waits to be read).
void WaitForWork() {
  const uint32_t next = UiRunLoop().MillisecondsToNextTimer();
  const int timeout = int(std::min<uint32_t>(next, 10));
  // A timer already due means pumping again at once.
  if (timeout == 0) return;
  pollfd fd{UiRunLoop().WakeFd(), POLLIN, 0};
  // Without a wake descriptor, the wait is a plain sleep.
  if (fd.fd >= 0)
    poll(&fd, 1, timeout);
  else
    usleep(unsigned(timeout) * 1000);
}

}  // namespace

const ColourChooserLayout& ColourChooserGeometry() {
  // Built on the first call and shared after that.
  static const ColourChooserLayout layout = MakeLayout();
  return layout;
}

const COLORREF* BasicColours() { return kBasic; }

void SetHeadlessColourScript(ColourScript script) {
  std::lock_guard<std::mutex> lock(g_scriptLock);
  g_script = std::move(script);
}

void SetHeadlessColourDriver(ColourWindowDriver driver) {
  std::lock_guard<std::mutex> lock(g_scriptLock);
  g_driver = std::move(driver);
}

void ResetColourChooserForTests() {
  SetHeadlessColourScript(nullptr);
  SetHeadlessColourDriver(nullptr);
}

bool ChooseColour(HWND owner, COLORREF initial, COLORREF custom[kCustomColours], COLORREF& result) {
  UiLock ui;
  // g_open is read and written under the UI lock held here.
  if (g_open) return false;  // one chooser at a time
  if (owner && !IsWindow(owner)) return false;
  ColourWindowDriver driver;
  const bool headless = HeadlessInForce();
  if (headless) {
    ColourScript script;
    {
      std::lock_guard<std::mutex> lock(g_scriptLock);
      script = g_script;
      driver = g_driver;
    }
    // In headless mode a script answers directly, its colour masked to 24 bits, and no window is
    // made. Without a script, only a driver lets the window run.
    if (script) {
      const std::optional<COLORREF> answer = script(owner, initial);
      if (answer) result = *answer & 0xFFFFFFu;
      return answer.has_value();
    }
    if (!driver) return false;
  }

  // The owner's top-level window, and the host's window it sits in (if any).
  Window* ownerTop = owner ? RootOf(LiveOurs(owner)) : nullptr;
  HWND topHandle = ownerTop ? HandleOf(ownerTop) : nullptr;
  // host is set only when the owner's top-level window sits directly in a window of kind Foreign.
  HWND host = ownerTop && ownerTop->parent && ownerTop->parent->kind == Kind::Foreign ? HandleOf(ownerTop->parent) : nullptr;
  // A real display shows only the windows inside a host's window.
  if (!headless && !host) return false;

  WNDCLASSA wc;
  wc.style = CS_DBLCLKS;
  wc.lpfnWndProc = &ChooserProc;
  wc.lpszClassName = kClassName;
  WNDCLASSA existing;
  // The class is registered on the first call; later calls find it.
  if (!GetClassInfoA(nullptr, kClassName, &existing)) RegisterClassA(&wc);

  const ColourChooserLayout& l = ColourChooserGeometry();
  RECT frame{0, 0, l.width, l.height};
  const DWORD style = (host ? WS_CHILD : WS_POPUP) | WS_CLIPSIBLINGS;
  AdjustWindowRectEx(&frame, style, FALSE, 0);
  const int w = frame.right - frame.left, h = frame.bottom - frame.top;
  // Centred on the owner, inside the host's window (or the owner's work area).
  RECT ownerRect{0, 0, w, h}, bounds;
  if (topHandle) GetWindowRect(topHandle, &ownerRect);
  if (host) {
    GetClientRect(host, &bounds);
    POINT origin{0, 0};
    ClientToScreen(host, &origin);
    // A child's position is relative to the host's client area, so the owner's screen rectangle is
    // moved into it.
    OffsetRect(&ownerRect, -origin.x, -origin.y);
  } else {
    GetMonitorWorkArea(&bounds, topHandle);
  }
  // E.g. an owner spanning x 100 to 500 with width 320 gives x 140. x and y are then clamped to
  // keep the window in bounds, with the left and top edges winning if it doesn't fit.
  int x = (ownerRect.left + ownerRect.right - w) / 2, y = (ownerRect.top + ownerRect.bottom - h) / 2;
  x = std::max(std::min(x, int(bounds.right) - w), int(bounds.left));
  y = std::max(std::min(y, int(bounds.bottom) - h), int(bounds.top));

  auto state = std::make_unique<Chooser>();
  // Custom colours are masked to 24 bits, or all white when none are given.
  for (int i = 0; i < kCustomColours; ++i) state->custom[i] = custom ? custom[i] & 0xFFFFFFu : RGB(255, 255, 255);
  state->SetColour(initial);
  HWND chooser = CreateWindowExA(0, kClassName, "Colour", style, x, y, w, h, host ? host : topHandle, nullptr, nullptr,
                                 nullptr);
  if (!chooser) return false;
  // g_open is set only once a window exists, so a failed create leaves later choosers possible.
  g_open = true;
  SetWindowLongPtrA(chooser, GWLP_USERDATA, reinterpret_cast<LONG_PTR>(state.get()));
  const HWND previousFocus = GetFocus();
  // The owner is disabled for the loop and re-enabled afterwards only if it was enabled before.
  const bool ownerWasEnabled = topHandle && IsWindowEnabled(topHandle);
  if (ownerWasEnabled) EnableWindow(topHandle, FALSE);
  SetWindowPos(chooser, HWND_TOP, 0, 0, 0, 0, SWP_NOMOVE | SWP_NOSIZE);
  ShowWindow(chooser, SW_SHOW);
  SetFocus(chooser);
  UpdateWindow(chooser);

  // The driver runs as a message of the loop; shared, since the loop may end before it runs.
  struct DriverRun {
    ColourWindowDriver driver;
    bool ran = false, abandoned = false;
  };
  auto run = std::make_shared<DriverRun>();
  if (driver) {
    run->driver = std::move(driver);
    UiRunLoop().Post(kDriverMessage, [run, chooser] {
      // Checks abandoned and the window, since the task may run after the loop has ended and the
      // window has been destroyed.
      if (!run->abandoned && IsWindow(chooser)) run->driver(chooser);
      run->ran = true;
    });
  }
  // Ends on a finish, on the chooser's destruction or on the owner's; each pump that did work
  // loops again without waiting.
  while (!state->done && IsWindow(chooser) && !(owner && !IsWindow(owner))) {
    if (UiRunLoop().Pump() > 0) continue;
    if (run->ran) break;  // a chooser the driver left open is cancelled
    WaitForWork();
  }
  // A driver task still queued now does nothing.
  run->abandoned = true;

  const bool ok = state->done && state->ok;
  if (ownerWasEnabled && IsWindow(topHandle)) EnableWindow(topHandle, TRUE);
  if (IsWindow(chooser)) {
    // The state pointer is cleared before destruction, since the state is freed when ChooseColour
    // returns.
    SetWindowLongPtrA(chooser, GWLP_USERDATA, 0);
    DestroyWindow(chooser);
  }
  if (previousFocus && IsWindow(previousFocus)) SetFocus(previousFocus);
  g_open = false;
  // A cancel leaves result and custom untouched.
  if (!ok) return false;
  result = state->colour;
  // A new colour goes first in custom and the rest shift along, dropping the last; e.g. {A, B,
  // ..., P} with X gives {X, A, ..., O}. A colour already present leaves the list as it is.
  if (custom && std::find(custom, custom + kCustomColours, result) == custom + kCustomColours) {
    std::move_backward(custom, custom + kCustomColours - 1, custom + kCustomColours);
    custom[0] = result;
  }
  return true;
}

}  // namespace plat
