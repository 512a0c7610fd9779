#pragma once
// The colour chooser: a small modal window of the layer's own (a hue and saturation field, a value
// slider, a row of basic colours, a row of custom colours, a hex entry, OK and Cancel), drawn with
// the drawing layer, so it looks and answers the same on every back end. UI thread (under the UI
// lock).
//
// While it is open the owner's top-level window is disabled and a nested message loop pumps the UI
// run loop; Enter is OK, Escape, closing it and the owner's destruction are Cancel. The window sits
// beside the owner in the owner's native parent (the host's window), centred on the owner and kept
// inside that parent. Headless, an owner without one gets a top-level window of its own; a display
// back end shows only what lies in a host's window, so there such a chooser is cancelled at once.
//
// With the headless back end in force no window is shown unless a test asks for it: the scripted
// answer answers, and without a script every chooser is cancelled.
#include <functional>
#include <optional>

#include "platform/window.h"

namespace plat {

constexpr int kCustomColours = 16;

// Shows the chooser for `owner` (null: no owner) starting at `initial`. True for OK, with the
// colour in `result` and, when it was not among them yet, the colour put first in `custom` (the
// others move one place on). `custom` may be null (the row then shows white).
bool ChooseColour(HWND owner, COLORREF initial, COLORREF custom[kCustomColours], COLORREF& result);

// ---- Headless back end ---------------------------------------------------------------------------
// Answers the chooser without a window: the chosen colour, or nothing for Cancel.
using ColourScript = std::function<std::optional<COLORREF>(HWND owner, COLORREF initial)>;
void SetHeadlessColourScript(ColourScript script);
// Shows the chooser window instead and calls `driver` with it from inside the chooser's message
// loop; the driver works it with synthetic input. A chooser the driver leaves open is cancelled.
using ColourWindowDriver = std::function<void(HWND chooser)>;
void SetHeadlessColourDriver(ColourWindowDriver driver);

// The chooser window's layout in client coordinates, for tests that click on it.
struct ColourChooserLayout {
  RECT field;    // hue left to right (0 to 360), saturation top to bottom (255 to 0)
  RECT slider;   // value top to bottom (255 to 0)
  RECT preview;
  RECT basic;    // kCustomColours swatches, kSwatchStep apart
  RECT custom;
  RECT hex;
  RECT ok, cancel;
  int width = 0, height = 0;
};
constexpr int kSwatchStep = 18;
const ColourChooserLayout& ColourChooserGeometry();
// The basic colours row.
const COLORREF* BasicColours();

// Tests: forgets the script and the driver.
void ResetColourChooserForTests();

}  // namespace plat
