#include <gtest/gtest.h>

#include <atomic>
#include <map>
#include <mutex>
#include <thread>
#include <vector>

#include "engine/folders.h"
#include "engine/sync_event.h"
#include "engine/time_calls.h"
#include "platform/clock.h"
#include "platform/engine_lock.h"
#include "platform/kernel.h"
#include "platform/run_loop.h"

namespace {

// A component fed by worker threads: owns the handle as CSyncInst does.
struct FakeSyncComponent {
  CSyncInstHandle* handle;
  std::vector<int32_t> received;  // UI thread only
  std::function<void(SyncEvent*)> onEvent;
  FakeSyncComponent() : handle(new CSyncInstHandle(reinterpret_cast<CSyncInst*>(this))) {}
  ~FakeSyncComponent() {
    handle->Detach();
    handle->Release();
  }
  void Post(SyncEvent* e) { PostSyncEvent(handle, e); }
};

class SyncEventTest : public ::testing::Test {
 protected:
  void SetUp() override {
    TimeCalls c;
    c.syncEvent = [](CSyncInst* component, SyncEvent* e) {
      auto* fake = reinterpret_cast<FakeSyncComponent*>(component);
      fake->received.push_back(*e->GetInt());
      if (fake->onEvent) fake->onEvent(e);
    };
    SetTimeCalls(c);
    g_syncEventQueue.ResetForTests();
  }
  void TearDown() override {
    g_syncEventQueue.ResetForTests();
    ResetTimeCallsForTests();
  }
};

}  // namespace

TEST(SyncEventPayload, EachKindAnswersOnlyItsOwnAccessor) {
  SyncEventFloat f(1.5f, 1);
  SyncEventInt i(int32_t{-7}, 2);
  SyncEventInt p(static_cast<intptr_t>(0x123456789abcLL), 3);
  SyncEventBool b(true, 4);
  std::string text = "port open";
  SyncEventString s(text, 5);
  uint32_t words[SyncEventSpatial::kWords];
  for (int n = 0; n < SyncEventSpatial::kWords; ++n) words[n] = 100 + n;
  SyncEventSpatial sp(words, 6);
  text = "changed";

  EXPECT_EQ(*f.GetFloat(), 1.5f);
  EXPECT_EQ(*i.GetInt(), -7);
  EXPECT_EQ(p.GetPointerValue(), 0x123456789abcLL);  // a pointer-sized value keeps all its bits
  EXPECT_TRUE(*b.GetBool());
  EXPECT_EQ(*s.GetString(), "port open");  // its own copy
  EXPECT_EQ(sp.GetSpatial()[19], 119u);
  EXPECT_EQ(i.GetFloat(), nullptr);
  EXPECT_EQ(f.GetInt(), nullptr);
  EXPECT_EQ(b.GetString(), nullptr);
  EXPECT_EQ(s.GetBool(), nullptr);
  EXPECT_EQ(sp.GetFloat(), nullptr);
  EXPECT_EQ(f.GetSpatial(), nullptr);
  EXPECT_EQ(sp.GetKind(), 6);
  EXPECT_EQ(f.GetHandle(), nullptr);
}

TEST_F(SyncEventTest, DrainHandsOutInPostingOrderAndSkipsDestroyedComponents) {
  FakeSyncComponent live;
  auto* doomed = new FakeSyncComponent;
  CSyncInstHandle* doomedHandle = doomed->handle;
  live.Post(new SyncEventInt(int32_t{1}, 0));
  for (int n = 0; n < 3; ++n) doomed->Post(new SyncEventInt(int32_t{10 + n}, 0));
  live.Post(new SyncEventInt(int32_t{2}, 0));
  PostSyncEvent(nullptr, new SyncEventInt(int32_t{3}, 0));  // no component at all: deleted unhandled
  EXPECT_EQ(doomedHandle->GetRefCount(), 4);
  delete doomed;  // its three events stay queued; the handle lives on for them
  EXPECT_EQ(doomedHandle->GetRefCount(), 3);
  EXPECT_EQ(g_syncEventQueue.GetCount(), 6);
  EXPECT_EQ(g_syncEventQueue.Drain(), 2);  // the handle is freed with the last event (AddressSanitizer)
  EXPECT_EQ(live.received, (std::vector<int32_t>{1, 2}));
  EXPECT_EQ(live.handle->GetRefCount(), 1);
  EXPECT_EQ(g_syncEventQueue.GetCount(), 0);
  delete new FakeSyncComponent;  // nothing queued: the handle goes at once
}

TEST_F(SyncEventTest, TheRunLoopDrainsEveryTenMilliseconds) {
  plat::ManualClock clock(1000000000);
  plat::SetClock(&clock);
  plat::UiRunLoop().KillTimer(nullptr, g_syncEventQueue.GetTimerId());
  g_syncEventQueue.ResetForTests();  // a new drain timer on the manual clock
  FakeSyncComponent c;
  c.Post(new SyncEventInt(int32_t{5}, 0));
  clock.AdvanceMilliseconds(9);
  plat::UiRunLoop().Pump();
  EXPECT_TRUE(c.received.empty());
  clock.AdvanceMilliseconds(1);
  plat::UiRunLoop().Pump();
  EXPECT_EQ(c.received, (std::vector<int32_t>{5}));
  plat::UiRunLoop().KillTimer(nullptr, g_syncEventQueue.GetTimerId());
  plat::ResetClock();
  g_syncEventQueue.ResetForTests();
}

TEST_F(SyncEventTest, HandlersMayPostAndTakeTheEngineLockWhileAPosterHoldsIt) {
  FakeSyncComponent c;
  plat::Event posterHoldsEngine(true);
  std::thread poster;
  c.onEvent = [&](SyncEvent* e) {
    if (*e->GetInt() != 1) return;
    c.Post(new SyncEventInt(int32_t{2}, 0));  // from inside the drain: handled at the next one
    // A device thread holds the engine lock and posts; this handler then needs the engine lock.
    poster = std::thread([&] {
      CEngineLock lock;
      posterHoldsEngine.Set();
      c.Post(new SyncEventInt(int32_t{3}, 0));
    });
    posterHoldsEngine.Wait(INFINITE);
    CEngineLock lock;
  };
  c.Post(new SyncEventInt(int32_t{1}, 0));
  EXPECT_EQ(g_syncEventQueue.Drain(), 1);
  poster.join();
  EXPECT_EQ(g_syncEventQueue.Drain(), 2);
  EXPECT_EQ(c.received, (std::vector<int32_t>{1, 2, 3}));
}

TEST_F(SyncEventTest, EightPostersWhileComponentsAreDestroyed) {
  constexpr int kThreads = 8;
  constexpr int kPerThread = 4;  // components per poster
  constexpr int kComponents = kThreads * kPerThread;
  std::vector<FakeSyncComponent*> components(kComponents);
  for (auto*& c : components) c = new FakeSyncComponent;

  // Each component's worker posts numbered events until the UI thread asks it to stop, as a
  // component stops its workers before it is destroyed.
  std::vector<std::atomic<bool>> stop(kComponents);
  std::vector<std::atomic<int>> posted(kComponents);
  std::vector<plat::Event> stopped(kComponents);
  std::atomic<bool> quit{false};
  std::vector<std::thread> threads;
  for (int t = 0; t < kThreads; ++t)
    threads.emplace_back([&, t] {
      int round = 0;
      while (!quit) {
        for (int k = 0; k < kPerThread; ++k) {
          int id = t * kPerThread + k;
          if (stop[id]) {
            stopped[id].Set();
            continue;
          }
          components[id]->Post(new SyncEventInt(int32_t{posted[id]++}, 0));
        }
        if (++round % 64 == 0) std::this_thread::yield();
      }
    });

  // The UI thread: drain, and destroy every second component after stopping its worker.
  std::vector<int> expectAll;
  for (int id = 0; id < kComponents; id += 2) {
    g_syncEventQueue.Drain();
    stop[id] = true;
    stopped[id].Wait(INFINITE);
    delete components[id];
    components[id] = nullptr;
  }
  quit = true;
  for (auto& th : threads) th.join();
  g_syncEventQueue.Drain();

  for (int id = 1; id < kComponents; id += 2) {
    const auto& got = components[id]->received;
    ASSERT_EQ(static_cast<int>(got.size()), posted[id].load()) << "component " << id;
    for (size_t n = 0; n < got.size(); ++n) ASSERT_EQ(got[n], static_cast<int32_t>(n));  // in posting order
    delete components[id];
  }
  EXPECT_EQ(g_syncEventQueue.GetCount(), 0);
}

TEST_F(SyncEventTest, MessagePumpRunsOnlyForTheThreadInsideTheRunLoop) {
  int ran = 0;
  plat::UiRunLoop().Post(0x0100, [&] { ++ran; });
  plat::PumpThreadMessages(0x0112);  // not inside the run loop: nothing
  EXPECT_EQ(ran, 0);
  {
    plat::UiLock lock;
    plat::PumpThreadMessages(0x0112);
  }
  EXPECT_EQ(ran, 1);
}
