#pragma once
// The editor in a real X11 window: qxhost's own top-level window on the display in DISPLAY, the
// editor attached to it (VST3: the view as "X11EmbedWindowID"; VST2: effEditOpen with the window
// id), the host's loop pumped, the request's input script sent by XTest and the picture read back
// with XGetImage.
#include <functional>
#include <string>

#include "platform/vst3/host.h"
#include "platform/vst3/vst.h"
#include "plugin.h"

namespace qxhost {

// The plug-in format's side of an editor in qxhost's X11 window.
struct X11EditorCalls {
  std::function<bool(unsigned long window)> open;  // the editor into the X window; false: refused
  std::function<void()> idle;                      // one pass of the host's loop
  std::function<void(int& width, int& height)> size;  // the editor's size now (null: the window's)
  std::function<void()> close;                     // after the picture (only when opened)
  // Set while the window is open to a call that resizes it (the editor asked for a new size).
  std::function<void(int, int)>* resizer = nullptr;
};

// A window of width x height, the editor opened in it, the request's script sent and the picture
// taken. False with a one-line error (no display, a size of zero, refused, no picture).
bool RunX11Editor(int width, int height, const X11EditorCalls& calls, const EditorRequest& request,
                  EditorPicture& picture, std::string& error);

// `view` is a fresh view of the plug-in; the frame is made here on `runLoop`. False with a
// one-line error (no display, the view refuses X11, no size, no picture).
bool X11EditorPicture(Vst::IPlugView* view, plat::vst3::RunLoop& runLoop, const EditorRequest& request,
                      EditorPicture& picture, std::string& error);

}  // namespace qxhost
