#pragma once
// The plug-in's editor: the run-time window showing the exported module's front panel, made as a
// child of a window the host gives, sized to the panel times the display scale. CVstEditorBase is
// shared by both plug-in faces; CVst3Editor is the VST3 view built on it.
//
// Threads: everything on the host's UI thread (the UI lock held), which also owns the window and
// its timers. The engine's size change may come from any thread; the instance posts it to the UI
// run loop before it reaches ResizeHostView.
#include <cstdint>
#include <memory>

#include "platform/vst3/editor_pixels.h"
#include "platform/vst3/plugview.h"
#include "platform/win_types.h"

class CInstCustom;
class CSchematicWnd;
class CSynth;

class CVstEditorBase {
 public:
  CVstEditorBase(CSynth* engine, CInstCustom* module);
  // Destroys the window (its handle first), then gives the host window back (ReleaseHost).
  virtual ~CVstEditorBase();
  CVstEditorBase(const CVstEditorBase&) = delete;
  CVstEditorBase& operator=(const CVstEditorBase&) = delete;

  // Width and height in pixels: the front panel times the display scale, truncated, each held to
  // 1 .. the window's largest side; 0 x 0 without an engine or a front panel.
  void GetSize(int32_t& width, int32_t& height) const;
  // Creates the window in `parent` (again on the same object when it was opened before); false
  // when no window could be made.
  bool Open(HWND parent);
  // Hides the window and takes it out of its parent; the components hear that the editor closed.
  void Close();
  // The host's new size in pixels: the panel follows in grid units, the window in pixels.
  void Resize(int32_t width, int32_t height);
  // The engine goes before the editor: the window stops its GUI timer and forgets the engine.
  void DetachEngine();
  CSchematicWnd* GetWindow() const { return m_window.get(); }
  // Paints the window and copies its client area into `pixels` (`capacity` values, premultiplied
  // ARGB, top row first). width x height: the picture's size whenever the window shows one, else
  // 0 x 0. kNoRoom for a null or too small buffer (the size is still given).
  enum class PixelCopy { kCopied, kNothing, kNoRoom };
  PixelCopy CopyPixels(uint32_t* pixels, int64_t capacity, int32_t& width, int32_t& height);

 protected:
  // The root module's zoom; a value that is not finite or not above 0 counts as 1.
  float GetZoom() const;

  // The window the editor's window is made in when the host gives no window of the layer: a
  // headless host window at the editor's size (with the keyboard focus, as a host's editor window
  // has it), or the host's X window `xid` attached through the X11 back end. Either becomes
  // m_ownHost, the one held before given back. Null, and m_ownHost kept, when none can be made
  // (X11: no display, or `xid` is no window of it).
  HWND MakeHeadlessHost();
  HWND AttachX11Host(std::uintptr_t xid);
  // Gives m_ownHost back: the X window detached (the layer's windows still in it destroyed), the
  // headless window destroyed. Nothing without one.
  void ReleaseHost();
  bool HasX11Host() const { return m_ownHost && m_x11Host; }

  std::unique_ptr<CSchematicWnd> m_window;
  CInstCustom* m_module;
  CSynth* m_synth;
  HWND m_ownHost = nullptr;  // the host window made by MakeHeadlessHost or AttachX11Host
  bool m_x11Host = false;    // m_ownHost is the host's X window
};

class CVst3Editor : public Vst::EditorView,
                    public CVstEditorBase,
                    public Vst::IEditorPixels,
                    public Vst::IEditorInput {
 public:
  // Measures the editor: opened on the desktop and closed again.
  CVst3Editor(Vst::EditController* controller, CSynth* engine, CInstCustom* module);
  ~CVst3Editor() override;

  Vst::tresult PLUGIN_API queryInterface(const Vst::TUID queryIid, void** obj) override;
  VST_REFCOUNT_METHODS

  // "HWND" (a window of the plug-in's window layer), the headless type and "X11EmbedWindowID" (a
  // window of the host's X display, through the X11 back end); anything else kInvalidArgument.
  Vst::tresult PLUGIN_API isPlatformTypeSupported(Vst::FIDString type) override;
  // kResultFalse when attached already, for an unsupported type or a parent that is no window.
  Vst::tresult PLUGIN_API attached(void* parent, Vst::FIDString type) override;
  // kResultFalse when not attached.
  Vst::tresult PLUGIN_API removed() override;
  void attachedToParent() override;
  void removedFromParent() override;
  Vst::tresult PLUGIN_API onSize(Vst::ViewRect* newSize) override;
  Vst::tresult PLUGIN_API canResize() override;
  Vst::tresult PLUGIN_API checkSizeConstraint(Vst::ViewRect* rect) override;
  Vst::tresult PLUGIN_API getPixels(Vst::uint32* pixels, Vst::int32 capacity, Vst::int32* width, Vst::int32* height) override;
  // The host's thread (the UI lock is taken); the synthetic input of the window layer.
  Vst::tresult PLUGIN_API sendInput(const Vst::EditorInputEvent* event) override;
  Vst::tresult PLUGIN_API parentHasFocus() override;

  // UI thread: the window changed its size; the host frame hears of it unless onSize runs.
  void ResizeHostView();
  const Vst::ViewRect& GetRequestedRect() const { return m_requestedRect; }
  bool IsPumpAttached() const { return m_pump != nullptr; }

 private:
  class Pump;
  void SetViewRectFromSize();
  // Gives the run loop back and closes the window (removed, or released while attached).
  void Detach();

  Vst::ViewRect m_requestedRect;
  bool m_inOnSize = false;
  Pump* m_pump = nullptr;
  bool m_hostPumps = false;
  Vst::Linux::IRunLoop* m_runLoop = nullptr;
};
