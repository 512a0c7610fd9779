#pragma once
// A module GUI that a test shows on a module's box: a front panel, or with `wide` a properties
// panel, with a fixed panel rectangle.
#include <vector>

#include "model/module_gui.h"

struct FakeModuleGui : IModuleGui {
  explicit FakeModuleGui(bool wideVariant = false) : wide(wideVariant) {}
  bool wide;
  bool margin = true;
  CRectF panel{1.0f, 2.0f, 30.0f, 20.0f};
  CInst* GetGuiComponent() override { return nullptr; }
  bool IsWideVariant() override { return wide; }
  bool HasMargin() override { return margin; }
  bool CollectGuiItems(CGuiItemList&) override { return false; }
  bool FindWirelessOut(std::vector<CInstWirelessIn*>&, CInstWirelessOut*&) override { return false; }
  void SetInnerRect(const CRectF&, bool) override {}
  void ApplyAnchors() override {}
  CMousePositionInfo* GetMousePositionInfo(const CPointF&) override { return nullptr; }
  CRectF GetPanelRect() override { return panel; }
  float GetPanelWidth() const override { return panel.w + 2.0f; }
  float GetPanelHeight() const override { return panel.h + 2.0f; }
  void SetPanelWidth(float) override {}
  void SetPanelHeight(float) override {}
  uint8_t GetEditorFlag() const override { return 0; }
  void SetEditorFlag(uint8_t) override {}
  uint8_t GetEdgeFlags() const override { return 0; }
  bool IsProxyGui() const override { return false; }
  void SetProxyGui(bool) override {}
};
