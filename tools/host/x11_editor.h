#pragma once
// The editor in a real X11 window: qxhost's own top-level window on the display in DISPLAY, the
// view attached to it as "X11EmbedWindowID", the host's run loop pumped, the request's input
// script sent by XTest and the picture read back with XGetImage.
#include <string>

#include "platform/vst3/host.h"
#include "platform/vst3/vst.h"
#include "plugin.h"

namespace qxhost {

// `view` is a fresh view of the plug-in; the frame is made here on `runLoop`. False with a
// one-line error (no display, the view refuses X11, no size, no picture).
bool X11EditorPicture(Vst::IPlugView* view, plat::vst3::RunLoop& runLoop, const EditorRequest& request,
                      EditorPicture& picture, std::string& error);

}  // namespace qxhost
