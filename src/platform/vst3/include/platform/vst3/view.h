/*
 * Declares the editor-view contract between plug-in and host. The plug-in implements IPlugView and
 * the host implements IPlugFrame and, on Linux, IRunLoop, with which the plug-in registers
 * IEventHandler and ITimerHandler callbacks. ViewRect carries sizes between the two sides, and the
 * platform strings and key enums supply the arguments of attached() and the key callbacks. Every
 * interface is abstract, derives from FUnknown and declares an interface id.
 */
#pragma once
// VST3 editor view interfaces: the view, its frame, the Linux run loop and its handlers.
#include "platform/vst3/base.h"

namespace Vst {

struct ViewRect {
  int32 left = 0;
  int32 top = 0;
  int32 right = 0;
  int32 bottom = 0;
  // Width and height are computed, not stored: left 10 and right 410 give 400. If right lies left
  // of left, the width comes out negative.
  int32 getWidth() const { return right - left; }
  int32 getHeight() const { return bottom - top; }
};

// Platform type strings for attached().
inline constexpr const char* kPlatformTypeHWND = "HWND";
inline constexpr const char* kPlatformTypeHIView = "HIView";
inline constexpr const char* kPlatformTypeNSView = "NSView";
inline constexpr const char* kPlatformTypeUIView = "UIView";
inline constexpr const char* kPlatformTypeX11EmbedWindowID = "X11EmbedWindowID";

// Bit flags for the modifiers argument of onKeyDown and onKeyUp, combined with OR: Shift together
// with Control is 1 | 8 = 9.
enum KeyModifier : int16 { kShiftKey = 1 << 0, kAlternateKey = 1 << 1, kCommandKey = 1 << 2, kControlKey = 1 << 3 };

enum VirtualKeyCodes : int16 {
  // Values run consecutively from KEY_BACK = 1, so KEY_TAB is 2 and KEY_CLEAR is 3. Inserting a
  // name shifts every later code.
  KEY_BACK = 1, KEY_TAB, KEY_CLEAR, KEY_RETURN, KEY_PAUSE, KEY_ESCAPE, KEY_SPACE, KEY_NEXT, KEY_END,
  KEY_HOME, KEY_LEFT, KEY_UP, KEY_RIGHT, KEY_DOWN, KEY_PAGEUP, KEY_PAGEDOWN, KEY_SELECT, KEY_PRINT,
  KEY_ENTER, KEY_SNAPSHOT, KEY_INSERT, KEY_DELETE, KEY_HELP, KEY_NUMPAD0, KEY_NUMPAD1, KEY_NUMPAD2,
  KEY_NUMPAD3, KEY_NUMPAD4, KEY_NUMPAD5, KEY_NUMPAD6, KEY_NUMPAD7, KEY_NUMPAD8, KEY_NUMPAD9,
  KEY_MULTIPLY, KEY_ADD, KEY_SEPARATOR, KEY_SUBTRACT, KEY_DECIMAL, KEY_DIVIDE, KEY_F1, KEY_F2, KEY_F3,
  KEY_F4, KEY_F5, KEY_F6, KEY_F7, KEY_F8, KEY_F9, KEY_F10, KEY_F11, KEY_F12, KEY_NUMLOCK, KEY_SCROLL,
  KEY_SHIFT, KEY_CONTROL, KEY_ALT, KEY_EQUALS, KEY_CONTEXTMENU, KEY_MEDIA_PLAY, KEY_MEDIA_STOP,
  KEY_MEDIA_PREV, KEY_MEDIA_NEXT, KEY_VOLUME_UP, KEY_VOLUME_DOWN, KEY_F13, KEY_F14, KEY_F15, KEY_F16,
  KEY_F17, KEY_F18, KEY_F19, KEY_F20, KEY_F21, KEY_F22, KEY_F23, KEY_F24, KEY_SUPER,
  VKEY_FIRST_ASCII = 128,
};

class IPlugFrame;

// Implemented on the plug-in side by CPluginView and EditorView.
class IPlugView : public FUnknown {
 public:
  virtual tresult PLUGIN_API isPlatformTypeSupported(FIDString type) = 0;
  virtual tresult PLUGIN_API attached(void* parent, FIDString type) = 0;
  virtual tresult PLUGIN_API removed() = 0;
  virtual tresult PLUGIN_API onWheel(float distance) = 0;
  virtual tresult PLUGIN_API onKeyDown(char16 key, int16 keyCode, int16 modifiers) = 0;
  virtual tresult PLUGIN_API onKeyUp(char16 key, int16 keyCode, int16 modifiers) = 0;
  virtual tresult PLUGIN_API getSize(ViewRect* size) = 0;
  virtual tresult PLUGIN_API onSize(ViewRect* newSize) = 0;
  virtual tresult PLUGIN_API onFocus(TBool state) = 0;
  virtual tresult PLUGIN_API setFrame(IPlugFrame* frame) = 0;
  virtual tresult PLUGIN_API canResize() = 0;
  virtual tresult PLUGIN_API checkSizeConstraint(ViewRect* rect) = 0;
  VST_DECLARE_IID(5BC32507, D06049EA, A6151B52, 2B755B29);
};

class IPlugFrame : public FUnknown {
 public:
  // The view asks the host to resize it; PlugFrame answers by calling the view's onSize when the
  // size changes.
  virtual tresult PLUGIN_API resizeView(IPlugView* view, ViewRect* newSize) = 0;
  VST_DECLARE_IID(367FAF01, AFA94693, 8D4DA2A0, ED0882A3);
};

class IPlugViewContentScaleSupport : public FUnknown {
 public:
  using ScaleFactor = float;
  virtual tresult PLUGIN_API setContentScaleFactor(ScaleFactor factor) = 0;
  VST_DECLARE_IID(65ED9690, 8AC44525, 8AADEF7A, 72EA703F);
};

namespace Linux {

using FileDescriptor = int;
using TimerInterval = uint64;

class IEventHandler : public FUnknown {
 public:
  // Receives the descriptor it was registered with; RunLoop::pump calls it when that descriptor is
  // readable.
  virtual void PLUGIN_API onFDIsSet(FileDescriptor fd) = 0;
  VST_DECLARE_IID(561E65C9, 13A0496F, 813A2C35, 654D7983);
};

class ITimerHandler : public FUnknown {
 public:
  // RunLoop::pump calls this for a due timer.
  virtual void PLUGIN_API onTimer() = 0;
  VST_DECLARE_IID(10BDD94F, 41424774, 821FAD8F, ECA72CA9);
};

class IRunLoop : public FUnknown {
 public:
  virtual tresult PLUGIN_API registerEventHandler(IEventHandler* handler, FileDescriptor fd) = 0;
  virtual tresult PLUGIN_API unregisterEventHandler(IEventHandler* handler) = 0;
  virtual tresult PLUGIN_API registerTimer(ITimerHandler* handler, TimerInterval milliseconds) = 0;
  virtual tresult PLUGIN_API unregisterTimer(ITimerHandler* handler) = 0;
  VST_DECLARE_IID(18C35366, 97764F1A, 9C5B8385, 7A871389);
};

}  // namespace Linux
}  // namespace Vst
