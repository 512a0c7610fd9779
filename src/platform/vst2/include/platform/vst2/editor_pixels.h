#pragma once
// The project's own editor calls for VST2 hosts without a display, through effVendorSpecific
// (index kQxVendorEditor, the call in value). A host that has no window of its own asks the
// plug-in for a host window of the plug-in's headless window layer, opens the editor in it with
// effEditOpen as usual, and reads the painted pixels back. Other hosts never send this index; an
// effect without an editor answers 0 to every call.
#include <cstdint>

#include "platform/vst2/aeffect.h"

// 'QxEd'.
inline constexpr VstInt32 kQxVendorEditor = 0x51784564;

enum QxVendorEditorCall : VstIntPtr {
  // Answers the host window (a window handle as VstIntPtr, 0 when none can be made) that the
  // editor makes for the host, sized to the editor's rectangle; the same window on every call
  // while the editor lives, destroyed with the editor. ptr is not read.
  kQxEditorHeadlessHost = 1,
  // ptr: a QxEditorPixels. Paints the open editor and copies its client area. Answers 1 when
  // copied; 0 when the editor is not open, shows nothing, `pixels` is null (the size is still
  // reported: a null buffer asks the size only) or `capacity` is too small.
  kQxEditorPixels = 2,
};

struct QxEditorPixels {
  uint32_t* pixels;  // width x height premultiplied-ARGB values, top row first
  int32_t capacity;  // values `pixels` holds
  int32_t width;     // out
  int32_t height;    // out
};
