// Lock order between a pull and a redraw: an input that sums two FloatArray links of generic Adds
// (whose builds take the engine lock) pulled on one thread while another thread holds the engine
// lock and redraws (which takes the view mutex). Neither may wait for the other.
#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <thread>

#include "engine/view_faces.h"
#include "generic_fixture.h"
#include "platform/engine_lock.h"

namespace {

class VisibleWindow : public IRuntimeWindow {
 public:
  void RedrawAll() override { ++redraws; }
  void InvalidateLayers() override {}
  void RedrawComponent(CInst*, const CRectF&) override {}
  void RedrawRect(CInst*, const PixelRect&) override {}
  void RefreshNavigator(bool) override {}
  bool IsVisible() override { return true; }
  void SetKeyboardFocus() override {}
  void CaptureMouse() override {}
  std::atomic<int> redraws{0};
};

TEST(GenericLockOrder, APullOfSummedArraysAndARedrawUnderTheEngineLockBothFinish) {
  GenericFixture f;
  VisibleWindow window;
  f.synth.SetRuntimeWindow(&window);
  Probe* sink = f.Add({kFloatArray}, {});
  for (int n = 0; n < 2; ++n) {
    CInst* add = f.Make(1042);
    for (int in = 0; in < 2; ++in) {
      Probe* src = f.Source(add, in, kFloatArray);
      src->floats = {1.0f, 2.0f};
      src->hasFloats = true;
    }
    f.Link(add, 0, sink, 0);
  }
  ASSERT_EQ(sink->In(0)->GetLinkCount(), 2u);

  std::atomic<int> phase{0};
  std::atomic<int> finished{0};
  CFloatArray result;
  std::thread redraw([&] {
    LockEngine();
    phase = 1;
    while (phase.load() != 2) std::this_thread::yield();
    // Let the pull reach the point where it waits for the engine lock.
    std::this_thread::sleep_for(std::chrono::milliseconds(50));
    f.synth.InvalidateView(nullptr, false, nullptr, false, false);
    UnlockEngine();
    ++finished;
  });
  std::thread pull([&] {
    while (phase.load() != 1) std::this_thread::yield();
    phase = 2;
    const CFloatArray* sum = sink->In(0)->R2L_GetFloatArray(f.Stamp());
    if (sum) result = *sum;
    ++finished;
  });
  const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(20);
  while (finished.load() < 2 && std::chrono::steady_clock::now() < deadline) {
    std::this_thread::sleep_for(std::chrono::milliseconds(5));
  }
  if (finished.load() < 2) {
    std::fprintf(stderr, "deadlock: the pull and the redraw wait for each other\n");
    std::_Exit(1);
  }
  redraw.join();
  pull.join();
  EXPECT_EQ(window.redraws.load(), 1);
  EXPECT_EQ(result, (CFloatArray{4.0f, 8.0f}));
  f.synth.SetRuntimeWindow(nullptr);
}

}  // namespace
