#pragma once
// The VST2 effect's editor: the kit's editor calls adapted to the editor host that the VST3 view
// uses too (host/vst_editor.h). The effect makes it when its exported module has a front panel;
// it makes itself the effect's editor (the has-editor flag) and is deleted with the effect.
//
// Threads: every call on the host's UI thread; each takes the UI lock. While the editor is open in
// a window of the layer the host drives the UI run loop through effEditIdle (the project's own
// pump thread rests); in the host's X window the own pump thread goes on (the ABI has no run
// loop) and effEditIdle pumps only when no such thread runs.
#include <atomic>
#include <cstdint>

#include "host/vst_editor.h"
#include "platform/vst2/audioeffectx.h"
#include "platform/vst2/editor_pixels.h"

class CVst2Editor : public AEffEditor, public CVstEditorBase {
 public:
  // Makes the window once on the desktop and closes it again, so that getRect has the panel's
  // size before the first open.
  CVst2Editor(AudioEffect* effect, CSynth* engine, CInstCustom* module);
  // Closes the editor when it is still open (the host's pump given back), destroys the window
  // and the host window made for a host without a display.
  ~CVst2Editor() override;

  // The panel times its zoom as top 0, left 0, bottom height, right width (each held to 32767).
  bool getRect(ERect** rect) override;
  // `parent`: a window of the plug-in's window layer (the headless host window), else the host's
  // X11 Window id. False when open already, or `parent` is neither (no display, no such window).
  bool open(void* parent) override;
  // Nothing when not open.
  void close() override;
  bool isOpen() override { return m_open; }
  // One pass of the UI run loop (when no other thread pumps it); then, in the host's X window,
  // the size the engine asked for since the last call reaches the host (sizeWindow).
  void idle() override;
  // Any thread: whether the editor is open in the host's X window, where the size goes to the
  // host in its idle call; and the request for that call.
  bool SizesOnIdle() const { return m_x11Open.load(); }
  void WantHostSize() { m_sizeWanted.store(true); }

  // The vendor-specific editor calls (platform/vst2/editor_pixels.h); 0 for an unknown call.
  VstIntPtr VendorCall(VstIntPtr call, void* ptr);

 private:
  ERect m_rect{};
  bool m_open = false;
  bool m_hostPumps = false;
  std::atomic<bool> m_x11Open{false};
  std::atomic<bool> m_sizeWanted{false};
};
