/*
 * Gives plug-ins a ready-made IPlugView. CPluginView stores the rectangle, the host's IPlugFrame
 * and the parent handle, and routes attached() and removed() into the attachedToParent and
 * removedFromParent hooks. EditorView adds a pointer to its EditController so that those hooks can
 * reach the controller when the editor is opened and closed.
 */
#pragma once
// Plug-in side view helpers: a view with its rectangle, frame and parent, and the editor view
// that keeps its controller informed.
#include "platform/vst3/fobject.h"
#include "platform/vst3/view.h"

namespace Vst {

// Only declared here, since EditorView holds nothing but a pointer to it.
class EditController;

class CPluginView : public FObject, public IPlugView {
 public:
  explicit CPluginView(const ViewRect* rect = nullptr);
  ~CPluginView() override;

  tresult PLUGIN_API queryInterface(const TUID queryIid, void** obj) override;
  VST_REFCOUNT_METHODS

  tresult PLUGIN_API isPlatformTypeSupported(FIDString type) override;
  tresult PLUGIN_API attached(void* parent, FIDString type) override;
  tresult PLUGIN_API removed() override;
  tresult PLUGIN_API onWheel(float distance) override;
  tresult PLUGIN_API onKeyDown(char16 key, int16 keyCode, int16 modifiers) override;
  tresult PLUGIN_API onKeyUp(char16 key, int16 keyCode, int16 modifiers) override;
  tresult PLUGIN_API getSize(ViewRect* size) override;
  tresult PLUGIN_API onSize(ViewRect* newSize) override;
  tresult PLUGIN_API onFocus(TBool state) override;
  tresult PLUGIN_API setFrame(IPlugFrame* frame) override;
  tresult PLUGIN_API canResize() override;
  tresult PLUGIN_API checkSizeConstraint(ViewRect* rect) override;

  // Hooks of attached() and removed().
  virtual void attachedToParent() {}
  virtual void removedFromParent() {}

  const ViewRect& getRect() const { return rect; }
  // Replaces the stored rectangle directly, without calling onSize and without asking the frame.
  void setRect(const ViewRect& r) { rect = r; }
  // Attachment is judged only by systemWindow being non-null.
  bool isAttached() const { return systemWindow != nullptr; }
  void* getSystemWindow() const { return systemWindow; }
  IPlugFrame* getFrame() const { return plugFrame; }

 protected:
  ViewRect rect;
  void* systemWindow = nullptr;
  IPlugFrame* plugFrame = nullptr;
};

class EditorView : public CPluginView {
 public:
  explicit EditorView(EditController* controller, ViewRect* size = nullptr);
  ~EditorView() override;

  EditController* getController() const { return controller; }
  void attachedToParent() override;
  void removedFromParent() override;

 protected:
  EditController* controller;
};

}  // namespace Vst
