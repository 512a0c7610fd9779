#pragma once
// Where a native control over a front panel goes: the window area a panel answers for a
// rectangle of its view (R2L_GetWndArea), in window pixels, with the factor the asker gave and the
// window that hosts the control. The run-time window offers its hosting face by also deriving
// from ISchematicControlParent.
#include "model/values.h"
#include "platform/win_types.h"

class CInstModuleGui;

// The window that hosts native controls of front panels.
class ISchematicControlParent {
 public:
  virtual ~ISchematicControlParent() = default;
  virtual HWND GetWnd() = 0;
};

class CSchematicControlArea {
 public:
  explicit CSchematicControlArea(CInstModuleGui* owner) : m_owner(owner) {}
  virtual ~CSchematicControlArea() = default;
  virtual CInstModuleGui* GetOwner() const { return m_owner; }
  virtual void SetRect(const CRectF& rect) { m_rect = rect; }
  virtual CRectF GetRect() const { return m_rect; }
  virtual void SetFactor(float factor) { m_factor = factor; }
  virtual float GetFactor() const { return m_factor; }
  virtual void SetWindow(ISchematicControlParent* window) { m_window = window; }
  virtual ISchematicControlParent* GetWindow() const { return m_window; }

 private:
  CInstModuleGui* m_owner;
  CRectF m_rect{};
  float m_factor = 0.0f;
  ISchematicControlParent* m_window = nullptr;
};
