#pragma once
// The answer of a position query down a View chain: the cursor to show and a tooltip text (shown
// when not empty). It belongs to the component that answers.
#include <string>

class CMousePositionInfo {
 public:
  int m_cursor = -1;
  std::string m_tooltip;
};
