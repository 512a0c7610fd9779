#pragma once
// The project's own view interface for hosts without a display: a view attached with the
// platform type kPlatformTypeHeadless draws into a host window of the plug-in's headless window
// layer, hands its painted pixels out through IEditorPixels and takes input events through
// IEditorInput (both queried from the view).
#include "platform/vst3/base.h"

namespace Vst {

// Platform type of attached(): the parent pointer is not read; the view makes its own host window.
inline constexpr const char* kPlatformTypeHeadless = "QxHeadlessHostWindow";

class IEditorPixels : public FUnknown {
 public:
  // Paints the view and copies its client area: width x height premultiplied-ARGB values, top row
  // first, into `pixels`, which holds `capacity` values. The size is reported whenever the view is
  // attached. kResultTrue when copied; kInvalidArgument for null size pointers or a buffer too small
  // (null asks the size only); kResultFalse when the view shows nothing.
  virtual tresult PLUGIN_API getPixels(uint32* pixels, int32 capacity, int32* width, int32* height) = 0;
  VST_DECLARE_IID(51A9C0E2, 7D3B4F18, 9E6C2A75, 0B4D8F31);
};

// One input event at a pixel point of the view's client area.
struct EditorInputEvent {
  enum Kind : int32 { kMove = 0, kPress = 1, kRelease = 2, kWheel = 3, kKeyDown = 4, kKeyUp = 5, kDropFiles = 6 };
  int32 kind = kMove;
  int32 x = 0;
  int32 y = 0;
  int32 button = 0;     // presses and releases: 0 left, 1 right, 2 middle
  int32 delta = 0;      // wheel: 120 per notch away from the user
  int32 key = 0;        // key events: a virtual-key code 1 to 254
  int32 fileCount = 0;  // kDropFiles: the names (UTF-8 or any bytes but NUL) at `files`
  const char* const* files = nullptr;
};

// The input side of the headless view: events reach the view as the user's would (a drop is a
// drag entering at the point, then dropped there).
class IEditorInput : public FUnknown {
 public:
  static constexpr int32 kMaxDropFiles = 100000;
  // Delivers the event and lets the view handle it before returning. kResultTrue when delivered;
  // kInvalidArgument for a null event, an unknown kind or button, a key outside 1 to 254, a file
  // count outside 1 to kMaxDropFiles or a null name; kResultFalse when the view is not attached.
  virtual tresult PLUGIN_API sendInput(const EditorInputEvent* event) = 0;
  // kResultTrue when the window the view is attached to holds the keyboard focus, kResultFalse
  // otherwise (the view itself, another window, none).
  virtual tresult PLUGIN_API parentHasFocus() = 0;
  VST_DECLARE_IID(943653B3, C10F4DC4, 9CAC7F5D, 887F90A5);
};

}  // namespace Vst
