#pragma once
// The removal notification: how whatever stores component handles (the editor's selection,
// bookmarks, module path, captures) learns that a component has left the schematic, so that no
// stored handle outlives its component.
//
// A component leaves the schematic in two ways, and the listeners of its engine hear of both:
// - its module takes it out (CModuleContents::RemoveChild): one notice for the component, which
//   stands for everything inside it when it is a module;
// - it is destroyed (CInst::~CInst, through CSynth::ForgetComponent, the one place where a
//   component leaves the engine's lists): a module's children are told one by one as they go,
//   then the module itself.
// Before the listeners are told, the engine's shown module moves up to the removed component's
// parent when it lies in the removed tree. Components without an engine tell nobody.
//
// Listeners join with CSynth::AddRemovalListener and leave with RemoveRemovalListener before
// they are destroyed; a listener may leave (or join) while it is told. Thread: the one that
// edits or destroys the schematic (the UI thread, or the host thread that destroys the engine).
class CInst;

class IComponentRemovalListener {
 public:
  // The component, and everything inside it, has left the schematic. During a destruction the
  // component is half destroyed: compare pointers and walk parents, call nothing on it.
  virtual void OnComponentRemoved(CInst* component) = 0;

 protected:
  ~IComponentRemovalListener() = default;
};
