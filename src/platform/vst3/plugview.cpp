/*
 * A plug-in view that keeps its size rectangle, the parent window pointer given by attached and a
 * counted reference to the host frame. attached and removed record or clear the parent, then call
 * the attachedToParent and removedFromParent hooks. EditorView turns those hooks into
 * notifications to its controller, and holds a controller reference from construction to
 * destruction.
 */
#include "platform/vst3/plugview.h"

#include "platform/vst3/controller.h"

namespace Vst {

CPluginView::CPluginView(const ViewRect* r) {
  if (r) rect = *r;
}

CPluginView::~CPluginView() {
  if (plugFrame) plugFrame->release();
}

tresult PLUGIN_API CPluginView::queryInterface(const TUID queryIid, void** obj) {
  if (!obj) return kInvalidArgument;
  VST_QUERY(IPlugView)
  VST_QUERY_VIA(FUnknown, IPlugView)
  *obj = nullptr;
  return kNoInterface;
}

tresult PLUGIN_API CPluginView::isPlatformTypeSupported(FIDString) { return kNotImplemented; }

tresult PLUGIN_API CPluginView::attached(void* parent, FIDString) {
  systemWindow = parent;
  attachedToParent();
  return kResultOk;
}

tresult PLUGIN_API CPluginView::removed() {
  systemWindow = nullptr;
  removedFromParent();
  return kResultOk;
}

tresult PLUGIN_API CPluginView::onWheel(float) { return kResultFalse; }
tresult PLUGIN_API CPluginView::onKeyDown(char16, int16, int16) { return kResultFalse; }
tresult PLUGIN_API CPluginView::onKeyUp(char16, int16, int16) { return kResultFalse; }

tresult PLUGIN_API CPluginView::getSize(ViewRect* size) {
  if (!size) return kInvalidArgument;
  *size = rect;
  return kResultTrue;
}

tresult PLUGIN_API CPluginView::onSize(ViewRect* newSize) {
  // A null size is ignored, yet the call still reports it as accepted.
  if (newSize) rect = *newSize;
  return kResultTrue;
}

tresult PLUGIN_API CPluginView::onFocus(TBool) { return kResultFalse; }

tresult PLUGIN_API CPluginView::setFrame(IPlugFrame* frame) {
  // The new frame gets its reference before the old one is released, so setting the frame already
  // held can't drop it to zero in between.
  if (frame) frame->addRef();
  if (plugFrame) plugFrame->release();
  plugFrame = frame;
  return kResultTrue;
}

tresult PLUGIN_API CPluginView::canResize() { return kResultFalse; }
tresult PLUGIN_API CPluginView::checkSizeConstraint(ViewRect*) { return kResultFalse; }

EditorView::EditorView(EditController* c, ViewRect* size) : CPluginView(size), controller(c) {
  if (controller) controller->refAdd();
}

EditorView::~EditorView() {
  if (controller) {
    // The controller is told first, while this view's reference still keeps it alive.
    controller->editorDestroyed(this);
    controller->refRelease();
  }
}

void EditorView::attachedToParent() {
  if (controller) controller->editorAttached(this);
}

void EditorView::removedFromParent() {
  if (controller) controller->editorRemoved(this);
}

}  // namespace Vst
