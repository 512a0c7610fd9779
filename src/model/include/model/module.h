#pragma once
// The module component as far as components, connectors and links need it: the contents (child
// list and link list), the list of active children, the error-inside mark and the engine that a
// root module answers for its whole tree.
#include <vector>

#include "model/inst.h"

class CModuleContents {
 public:
  CModuleContents() = default;
  CModuleContents(const CModuleContents&) = delete;
  CModuleContents& operator=(const CModuleContents&) = delete;
  // Deletes the links still listed, then the children.
  ~CModuleContents();

  // Appends the component and stores its index in it.
  void AppendChild(CInst* c);
  bool ContainsChild(const CInst* c) const;
  const std::vector<CInst*>& GetChildren() const { return m_children; }
  size_t GetChildCount() const { return m_children.size(); }
  // Appends a link unless it is listed already.
  void AddLink(CLink* link);
  void RemoveLink(CLink* link);
  const std::vector<CLink*>& GetLinks() const { return m_links; }
  void Clear();

 private:
  std::vector<CInst*> m_children;
  std::vector<CLink*> m_links;
};

// Creates the component of a type id; the component factory installs itself here. Without one,
// type 1 makes a module and every other id a plain component with the id's symbol.
using ComponentCreator = CInst* (*)(int typeId, CSynth* engine, CInstCustom* parent, int x, int y);
void SetComponentCreator(ComponentCreator creator);

class CInstCustom : public CInst {
 public:
  // A module without parent is a root module and answers the engine for its tree.
  CInstCustom(int typeId, CSynth* engine, CInstCustom* parent, int x, int y);
  ~CInstCustom() override;

  CSynth* GetSynth() override;
  bool IsModule() override { return true; }
  bool HasError() override { return m_errorMark; }

  CModuleContents& GetContents() { return m_contents; }
  // Creates a component in this module (not yet appended to the contents).
  CInst* CreateChild(int typeId, CSynth* engine, int x, int y);
  // Creates, positions and appends a child.
  CInst* AddChild(int typeId, int x, int y);
  // Adds a link between two children; nothing for indices out of range.
  CLink* ConnectChildren(CInst* source, CInst* target, int outputIndex, int inputIndex);

  // The error-inside mark: set on this module and its ancestors; cleared when no link of the
  // module overflows and no child reports an error, then re-evaluated on the parent.
  void SetErrorMark();
  void ClearErrorMark();
  bool GetErrorMark() const { return m_errorMark; }
  // Excluded from export (the mark of a module record).
  bool IsExcluded() const { return m_excluded; }
  void SetExcluded(bool on) { m_excluded = on; }

  void AddActiveChild(CInst* c);
  void RemoveActiveChild(CInst* c);
  const std::vector<CInst*>& GetActiveChildren() const { return m_activeChildren; }

 private:
  void ErrorMarkChanged();

  CSynth* m_ownEngine;
  CModuleContents m_contents;
  std::vector<CInst*> m_activeChildren;
  bool m_errorMark = false;
  bool m_excluded = false;
};
