// The window tests' fixture: a manual clock, a fresh run loop and window layer for each test, and
// probe windows whose procedure logs the messages of interest as short lines ("a LBUTTONDOWN 10,5").
#pragma once

#include <gtest/gtest.h>

#include <functional>
#include <map>
#include <string>
#include <vector>

#include "platform/clock.h"
#include "platform/run_loop.h"
#include "platform/window.h"
#include "platform/window_backend.h"
#include "platform/window_headless.h"

namespace wintest {

// Lines of the logged messages, and what each probe does on a message (by window name).
struct Probe {
  std::vector<std::string> log;
  std::map<HWND, std::string> names;
  std::map<std::string, std::function<LRESULT(HWND, UINT, WPARAM, LPARAM)>> reactions;  // "a WM_LBUTTONDOWN" style keys
  bool logMoves = true;
};
Probe& TheProbe();

// "Probe" (no double clicks) and "ProbeDbl" (CS_DBLCLKS).
LRESULT ProbeProc(HWND hwnd, UINT message, WPARAM wParam, LPARAM lParam);
void RegisterProbeClasses();
std::string MessageName(UINT message);

class WindowTest : public ::testing::Test {
 protected:
  void SetUp() override;
  void TearDown() override;
  // A probe window named `name`; a null parent makes a top-level popup.
  HWND Make(const std::string& name, HWND parent, RECT rect, DWORD style = WS_VISIBLE, bool doubleClicks = false);
  std::vector<std::string> Log() const { return TheProbe().log; }
  void ClearLog() { TheProbe().log.clear(); }
  // Screen point of a client point.
  static POINT At(HWND hwnd, int x, int y);
  int Pump() { return plat::HeadlessWindowBackend::PumpAll(); }

  plat::ManualClock clock{1'000'000'000'000ull};
  plat::HeadlessWindowBackend& headless = plat::Headless();
};

}  // namespace wintest
