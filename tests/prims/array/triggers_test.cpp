// The trigger divider (231), the trigger thread (262) and trigger to index (1085).
#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <thread>

#include "data_fixture.h"
#include "platform/diagnostics.h"
#include "platform/engine_lock.h"
#include "prims/trigger_utils.h"

namespace {

struct TriggersTest : ::testing::Test, DataFixture {};

// Waits until every trigger worker of the process has ended (at most 10 s).
void WaitForWorkers() {
  for (int i = 0; i < 10000 && CountTriggerWorkers() > 0; ++i) std::this_thread::sleep_for(std::chrono::milliseconds(1));
  ASSERT_EQ(CountTriggerWorkers(), 0);
}

TEST_F(TriggersTest, DividerLetsEveryNthTriggerThrough) {
  struct Case {
    int32_t divisor;
    const char* pattern;  // per trigger: 1 sent, 0 not
  };
  const Case cases[] = {{3, "001001"}, {1, "111"}, {0, "111"}, {-4, "111"}, {2, "0101"}};
  for (const Case& k : cases) {
    CInst* d = Make(231);
    Source(d, 1, kInt, [&](Probe& p) { p.intValue = k.divisor; });  // the link reads the divisor
    Probe* sink = Sink(d, 0, kTrigger);
    std::string got;
    for (const char* p = k.pattern; *p; ++p) {
      const int32_t s = Stamp();
      sink->triggers.clear();
      d->L2R_TriggerId(s, 0);
      got += sink->triggers.empty() ? '0' : '1';
      if (!sink->triggers.empty()) {
        EXPECT_EQ(sink->triggers[0].stamp, s);  // not renewed
      }
    }
    EXPECT_EQ(got, k.pattern) << k.divisor;
  }
  // A divisor change restarts the count.
  CInst* d = Make(231);
  Source(d, 1, kInt, [](Probe& p) { p.intValue = 3; });
  Probe* sink = Sink(d, 0, kTrigger);
  Fire(d, 0);
  Fire(d, 0);
  Fire(d, 1);
  Fire(d, 0);
  Fire(d, 0);
  EXPECT_TRUE(sink->triggers.empty());
  Fire(d, 0);
  EXPECT_EQ(sink->triggers.size(), 1u);
}

TEST_F(TriggersTest, ThreadSendsFromAnotherThread) {
  CInst* t = Make(262);
  Probe* sink = Sink(t, 0, kTrigger);
  std::atomic<int> arrived{0};
  std::thread::id where;
  sink->onTrigger = [&](int32_t, int16_t) {
    where = std::this_thread::get_id();
    ++arrived;
  };
  const int32_t s = Stamp();
  t->L2R_TriggerId(s, 0);
  WaitForWorkers();
  ASSERT_EQ(arrived.load(), 1);
  EXPECT_NE(where, std::this_thread::get_id());
  ASSERT_EQ(sink->triggers.size(), 1u);
  EXPECT_NE(sink->triggers[0].stamp, s);  // a stamp of its own
}

TEST_F(TriggersTest, ThreadBoundsItsWorkersAndOutlivesNoComponent) {
  plat::ResetDiagnostics();
  CInst* t = Make(262);
  Probe* sink = Sink(t, 0, kTrigger);
  std::atomic<int> arrived{0};
  sink->onTrigger = [&](int32_t, int16_t) { ++arrived; };
  {
    // The workers wait for the engine lock while 1000 triggers arrive; at most 64 are pending.
    CEngineLock lock;
    for (int i = 0; i < 1000; ++i) t->L2R_TriggerId(Stamp(), 0);
    EXPECT_EQ(static_cast<CInstTriggerThread*>(t)->PendingWorkers(), CInstTriggerThread::kMaxPendingWorkers);
    // Deleting the component with its workers pending: none of them touches it afterwards.
    module->GetContents().RemoveChild(t);
    delete t;
  }
  WaitForWorkers();
  EXPECT_EQ(arrived.load(), 0);
  int drops = 0;
  for (const std::string& line : plat::RecordedDebugOutput()) drops += line.find("Trigger thread") != std::string::npos;
  EXPECT_EQ(drops, 1);
  plat::ResetDiagnostics();
}

TEST_F(TriggersTest, IndexInputsGrowAndShrinkWithTheLinks) {
  auto* c = static_cast<CInstTriggerToIndex*>(Make(1085));
  Probe* sink = Sink(c, 0, kInt);
  EXPECT_EQ(c->GetInputCount(), 1u);
  Probe* a = Add({}, {kTrigger});
  Probe* b = Add({}, {kTrigger});
  Link(a, 0, c, 0);
  EXPECT_EQ(c->GetInputCount(), 2u);
  CLink* second = Link(b, 0, c, 1);
  EXPECT_EQ(c->GetInputCount(), 3u);
  sink->triggers.clear();
  const int32_t s = Stamp();
  c->L2R_TriggerId(s, 1);
  EXPECT_EQ(c->R2L_GetInt(Stamp(), 0), 1);
  ASSERT_EQ(sink->triggers.size(), 1u);
  EXPECT_EQ(sink->triggers[0].stamp, s);
  second->Disconnect(true);
  EXPECT_EQ(c->GetInputCount(), 2u);
  EXPECT_EQ(c->GetSpareInputs().size(), 1u);
  second->Reconnect();
  EXPECT_EQ(c->GetInputCount(), 3u);

  // Inputs 1 and 2 lose their links: both go to the pool; relinking input 2 (as an undo does)
  // takes it back with its identity, and the free one after it.
  Probe* e = Add({}, {kTrigger});
  CLink* third = Link(e, 0, c, 2);
  CConnectorIn* two = c->Inputs()[2];
  third->Disconnect(true);
  second->Disconnect(true);
  EXPECT_EQ(c->GetInputCount(), 2u);
  third->Reconnect();
  ASSERT_EQ(c->GetInputCount(), 4u);
  EXPECT_EQ(c->Inputs()[2], two);
  EXPECT_EQ(two->GetIndex(), 2);
  delete second;  // still disconnected
  // Asking for an index makes it exist with one free input after it; never beyond the cap.
  EXPECT_NE(c->GetInputConnector(5), nullptr);
  EXPECT_EQ(c->GetInputCount(), 7u);
  EXPECT_EQ(c->GetInputConnector(255), nullptr);
  EXPECT_EQ(c->GetInputConnector(-1), nullptr);
  EXPECT_EQ(c->GetInputConnector(32767), nullptr);
}

TEST_F(TriggersTest, IndexRecordsByVersion) {
  struct Case {
    int version;
    Rec record;
    size_t inputs;
  };
  const Case cases[] = {
      {157, Rec().i32(4), 5},
      {130, Rec().u8(1).i32(9).i32(4).i32(9), 5},
      {127, Rec().i32(4).i32(0).i32(0), 6},
      {157, Rec().i32(-3), 1},
      {157, Rec().i32(INT32_MAX), 256},
      {100, Rec().i32(INT32_MAX).i32(0).i32(0), 256},
  };
  for (const Case& k : cases) {
    CInst* c = Make(1085);
    LoadDataBytes(c, k.record.b, k.version);
    EXPECT_EQ(c->GetInputCount(), k.inputs) << k.version;
    EXPECT_EQ(SaveDataBytes(c), Rec().i32(static_cast<int32_t>(k.inputs - 1)).b);
  }
}

}  // namespace
