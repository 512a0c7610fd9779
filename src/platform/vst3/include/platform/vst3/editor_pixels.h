#pragma once
// The project's own view interface for hosts without a display: a view attached with the
// platform type kPlatformTypeHeadless draws into a host window of the plug-in's headless window
// layer, and hands its painted pixels out through IEditorPixels (queried from the view).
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

}  // namespace Vst
