#include <gtest/gtest.h>
#include <pthread.h>

#include <algorithm>
#include <cstdint>
#include <functional>
#include <utility>
#include <vector>

#include "engine/runtime_registry.h"
#include "model/mouse_event.h"
#include "platform/diagnostics.h"
#include "probe.h"

namespace {

// One component whose output feeds its own input; it resends every trigger with a fresh stamp
// while `resend` is on.
struct FeedbackLoop : ModelFixture {
  Probe* p;
  CLink* loop;
  bool resend = true;
  explicit FeedbackLoop(int triggerLimitMode) {
    synth.GetRuntimeRegistry()->SetTriggerLimitMode(triggerLimitMode);
    p = Add({kFloat}, {kFloat});
    loop = Connect(p, 0, p, 0);
    p->triggers.clear();
    p->onTrigger = [this](int32_t, int16_t) {
      if (resend) p->Out(0)->L2R_TriggerId(p->NewEventStamp());
    };
  }
  ~FeedbackLoop() { ResetLinkDepthLimitsForTests(); }
};

struct LoopCase {
  int mode;
  size_t passed;
};

class FeedbackTest : public ::testing::TestWithParam<LoopCase> {};

TEST_P(FeedbackTest, NestedPushesPassUpToTheLimitPlusAllowanceAndMarkTheModule) {
  FeedbackLoop f(GetParam().mode);
  f.p->Out(0)->L2R_TriggerId(f.p->NewEventStamp());
  EXPECT_EQ(f.p->triggers.size(), GetParam().passed);
  EXPECT_TRUE(f.loop->HasFlag(kLinkPushOverflow));
  EXPECT_TRUE(f.module->HasError());
  EXPECT_TRUE(f.synth.GetRootModule()->HasError());
  EXPECT_EQ(f.loop->GetPushDepth(), 0);

  // A later shallow push clears the link and the module.
  f.resend = false;
  f.p->triggers.clear();
  f.p->Out(0)->L2R_TriggerId(f.p->NewEventStamp());
  EXPECT_EQ(f.p->triggers.size(), 1u);
  EXPECT_FALSE(f.loop->HasFlag(kLinkPushOverflow));
  EXPECT_FALSE(f.module->HasError());
  EXPECT_FALSE(f.synth.GetRootModule()->HasError());
}

INSTANTIATE_TEST_SUITE_P(TriggerLimitModes, FeedbackTest,
                         ::testing::Values(LoopCase{0, 20}, LoopCase{1000, 20},
                                           LoopCase{1, static_cast<size_t>(kLinkNestingBudget)}));

// A ring of n components: each passes a trigger on to the next, or answers a pull with one more
// than what it pulls from the one before. Every call records the frame it runs in.
struct Ring : ModelFixture {
  std::vector<Probe*> members;
  std::vector<CLink*> links;
  std::vector<uintptr_t> frames;
  Ring(int n, int triggerLimitMode) {
    synth.GetRuntimeRegistry()->SetTriggerLimitMode(triggerLimitMode);
    for (int i = 0; i < n; ++i) members.push_back(Add({kFloat}, {kFloat}));
    for (int i = 0; i < n; ++i) links.push_back(Connect(members[static_cast<size_t>(i)], 0, members[static_cast<size_t>((i + 1) % n)], 0));
    for (Probe* p : members) {
      p->triggers.clear();
      p->onTrigger = [this, p](int32_t stamp, int16_t) {
        frames.push_back(reinterpret_cast<uintptr_t>(__builtin_frame_address(0)));
        p->Out(0)->L2R_TriggerId(stamp);
      };
      p->onFloat = [this, p](int32_t stamp, int16_t) {
        frames.push_back(reinterpret_cast<uintptr_t>(__builtin_frame_address(0)));
        return 1.0f + p->In(0)->R2L_GetFloat(stamp);
      };
    }
  }
  ~Ring() { ResetLinkDepthLimitsForTests(); }
  void Push() { members[0]->Out(0)->L2R_TriggerId(NewStamp()); }
  float Pull() { return members[0]->In(0)->R2L_GetFloat(NewStamp()); }
  int32_t NewStamp() { return members[0]->NewEventStamp(); }
  bool AnyOverflow(uint8_t flag) const {
    return std::any_of(links.begin(), links.end(), [flag](CLink* l) { return l->HasFlag(flag); });
  }
  // Stack bytes per nested call, from the frames of the outermost and the innermost call.
  double BytesPerLevel() const { return static_cast<double>(frames.front() - frames.back()) / static_cast<double>(frames.size() - 1); }
};

TEST(NestingBudget, ANestedTriggerOrPullFitsTheBudgetIn256KilobytesOfStack) {
  for (const bool pull : {false, true}) {
    SCOPED_TRACE(pull ? "pull" : "trigger");
    Ring ring(10, 1);
    if (pull) {
      EXPECT_EQ(ring.Pull(), static_cast<float>(kLinkNestingBudget));
    } else {
      ring.Push();
    }
    ASSERT_EQ(ring.frames.size(), static_cast<size_t>(kLinkNestingBudget));
    const double bytes = ring.BytesPerLevel();
    RecordProperty(pull ? "bytes_per_nested_pull" : "bytes_per_nested_trigger", static_cast<int>(bytes));
    EXPECT_LE(bytes * kLinkNestingBudget, 256.0 * 1024.0);
    EXPECT_TRUE(ring.AnyOverflow(pull ? kLinkPullOverflow : kLinkPushOverflow));
    EXPECT_TRUE(ring.module->HasError());
  }
}

// Runs the body on a thread with a stack of the given size.
void RunWithStack(size_t bytes, std::function<void()> body) {
  pthread_attr_t attr;
  pthread_attr_init(&attr);
  pthread_attr_setstacksize(&attr, bytes);
  pthread_t thread;
  ASSERT_EQ(pthread_create(&thread, &attr, [](void* b) -> void* {
              (*static_cast<std::function<void()>*>(b))();
              return nullptr;
            }, &body), 0);
  pthread_join(thread, nullptr);
  pthread_attr_destroy(&attr);
}

TEST(NestingBudget, AFeedbackRingOf50InTriggerLimitMode1RunsOnA512KilobyteStack) {
  Ring ring(50, 1);
  RunWithStack(512 * 1024, [&] {
    ring.Push();
    ring.Pull();
  });
  size_t triggers = 0;
  for (Probe* p : ring.members) triggers += p->triggers.size();
  EXPECT_EQ(triggers, static_cast<size_t>(kLinkNestingBudget));
  EXPECT_TRUE(ring.AnyOverflow(kLinkPushOverflow));
  EXPECT_TRUE(ring.AnyOverflow(kLinkPullOverflow));
  EXPECT_TRUE(ring.module->HasError());
  EXPECT_TRUE(ring.synth.GetRootModule()->HasError());
}

TEST(FeedbackPull, ADroppedPullAnswersTheNeutralValue) {
  FeedbackLoop f(0);
  // Every pull answers one more than what its own input pulls through the loop.
  f.p->onFloat = [&](int32_t stamp, int16_t) { return 1.0f + f.p->In(0)->R2L_GetFloat(stamp); };
  EXPECT_EQ(f.p->In(0)->R2L_GetFloat(1), 20.0f);  // the 21st pull answered 0
  EXPECT_TRUE(f.loop->HasFlag(kLinkPullOverflow));
  EXPECT_TRUE(f.module->HasError());
  // A string loop: each pull appends one character to what it pulls.
  Probe* text = f.Add({kString}, {kString});
  CLink* textLoop = f.Connect(text, 0, text, 0);
  text->onString = [&](std::string& out, int32_t stamp, int16_t) {
    text->In(0)->R2L_GetString(out, stamp);
    out += "x";
  };
  std::string s = "stale";
  text->In(0)->R2L_GetString(s, 2);
  EXPECT_EQ(s, std::string(20, 'x'));
  EXPECT_TRUE(textLoop->HasFlag(kLinkPullOverflow));

  // List pulls: the dropped one answers no list; the outermost call sets the flag.
  CFloatArray own{1.0f};
  int calls = 0;
  f.p->onFloatArray = [&](int32_t stamp) -> CFloatArray* {
    ++calls;
    CFloatArray* inner = f.p->In(0)->R2L_GetFloatArray(stamp);
    return inner ? inner : &own;
  };
  f.loop->SetOverflow(false, true);
  EXPECT_EQ(f.p->In(0)->R2L_GetFloatArray(3), &own);
  EXPECT_EQ(calls, 21);
  EXPECT_TRUE(f.loop->HasFlag(kLinkPullOverflow));
  EXPECT_EQ(f.loop->GetPullDepth(), 0);

  // A shallow pull clears the flag again.
  f.p->onFloat = nullptr;
  f.p->floatValue = 4.0f;
  EXPECT_EQ(f.p->In(0)->R2L_GetFloat(4), 4.0f);
  EXPECT_FALSE(f.loop->HasFlag(kLinkPullOverflow));
}

TEST(LinkDisconnect, AnOverflowedLinkReTriggersItsDestinationOnceAndClearsTheMark) {
  FeedbackLoop f(0);
  f.p->Out(0)->L2R_TriggerId(f.p->NewEventStamp());
  ASSERT_TRUE(f.module->HasError());
  f.resend = false;
  f.p->triggers.clear();
  f.loop->Disconnect(true);
  EXPECT_EQ(f.p->triggers.size(), 1u);
  EXPECT_FALSE(f.module->HasError());
  EXPECT_TRUE(f.loop->HasFlag(kLinkSuspendedAtSource | kLinkSuspendedAtDestination));
  EXPECT_FALSE(f.p->In(0)->IsLinked());
  EXPECT_FALSE(f.p->Out(0)->IsLinked());
  EXPECT_TRUE(f.module->GetContents().GetLinks().empty());

  // Undo: back on both ends, and the overflow mark with it.
  f.loop->Reconnect();
  EXPECT_TRUE(f.p->In(0)->IsLinked());
  EXPECT_EQ(f.module->GetContents().GetLinks().size(), 1u);
  EXPECT_TRUE(f.module->HasError());
}

TEST(LinkDisconnect, ACleanLinkDoesNotReTrigger) {
  ModelFixture f;
  Probe* a = f.Add({}, {kFloat});
  Probe* b = f.Add({kFloat}, {});
  CLink* l = f.Connect(a, 0, b, 0);
  b->triggers.clear();
  l->Disconnect(true);
  EXPECT_TRUE(b->triggers.empty());
  delete l;
}

TEST(LinkSuspension, RemovingAndReinsertingAComponentRestoresOrdersOnBothEnds) {
  ModelFixture f;
  Probe* a = f.Add({}, {kFloat});
  Probe* b = f.Add({}, {kFloat});
  Probe* c = f.Add({}, {kFloat});
  Probe* d = f.Add({kFloat}, {kFloat});
  Probe* e = f.Add({kFloat}, {});
  CLink* la = f.Connect(a, 0, d, 0);
  CLink* lb = f.Connect(b, 0, d, 0);
  CLink* lc = f.Connect(c, 0, d, 0);
  CLink* de = f.Connect(d, 0, e, 0);
  // A second link out of b so that b's output has an order to keep as well.
  CLink* be = f.Connect(b, 0, e, 0);
  ASSERT_EQ(lb->GetDestinationOrder(), 1);
  ASSERT_EQ(be->GetSourceOrder(), 1);

  b->RemoveFromSchematic();
  EXPECT_EQ(d->In(0)->GetLinkCount(), 2u);
  EXPECT_EQ(la->GetDestinationOrder(), 0);
  EXPECT_EQ(lc->GetDestinationOrder(), 1);
  EXPECT_EQ(f.module->GetContents().GetLinks().size(), 3u);
  EXPECT_EQ(b->Out(0)->GetLinkCount(), 2u);  // the source keeps its links

  b->InsertIntoSchematic();
  ASSERT_EQ(d->In(0)->GetLinkCount(), 3u);
  EXPECT_EQ(d->In(0)->GetLinks()[1], lb);
  EXPECT_EQ(lb->GetDestinationOrder(), 1);
  EXPECT_EQ(lc->GetDestinationOrder(), 2);
  EXPECT_EQ(e->In(0)->GetLinks()[1], be);
  EXPECT_EQ(f.module->GetContents().GetLinks().size(), 5u);

  // The same for a component whose inputs are linked.
  d->RemoveFromSchematic();
  EXPECT_EQ(a->Out(0)->GetLinkCount(), 0u);
  EXPECT_EQ(e->In(0)->GetLinkCount(), 1u);
  d->InsertIntoSchematic();
  EXPECT_EQ(a->Out(0)->GetLinks()[0], la);
  EXPECT_EQ(e->In(0)->GetLinks()[0], de);
  EXPECT_EQ(de->GetDestinationOrder(), 0);
}

TEST(LinkOrders, OrdersAreIntegersAndTheRecordByteIsTheirLowByte) {
  ModelFixture f;
  Probe* src = f.Add({}, {kTrigger});
  Probe* dst = f.Add({kTrigger}, {});
  std::vector<CLink*> links;
  for (int i = 0; i < 300; ++i) links.push_back(f.Connect(src, 0, dst, 0));
  EXPECT_EQ(links[299]->GetDestinationOrder(), 299);
  EXPECT_EQ(links[299]->GetSourceOrder(), 299);
  EXPECT_EQ(links[299]->GetDestinationOrderByte(), 299 % 256);
  // Removing one renumbers the rest beyond the byte range too.
  links[0]->Delete();
  EXPECT_EQ(links[299]->GetDestinationOrder(), 298);
}

TEST(LinkOrders, StoredOrdersSortOnlyWhatAByteCanNumber) {
  ModelFixture f;
  Probe* src = f.Add({}, {kTrigger});
  Probe* dst = f.Add({kTrigger, kTrigger}, {});
  // Links as a loader would attach them: stored orders 2, 0, 1.
  std::vector<CLink*> loaded;
  for (int order : {2, 0, 1}) {
    auto* l = new CLink(f.module);
    l->SetDestinationOrder(order);
    dst->In(0)->AddLink(l, false, true);
    loaded.push_back(l);
  }
  EXPECT_EQ(dst->In(0)->GetLinks()[0], loaded[1]);
  EXPECT_EQ(dst->In(0)->GetLinks()[1], loaded[2]);
  EXPECT_EQ(dst->In(0)->GetLinks()[2], loaded[0]);

  // Beyond 256 links the stored bytes repeat: the links keep their arrival order.
  std::vector<CLink*> many;
  for (int i = 0; i < 300; ++i) {
    auto* l = new CLink(f.module);
    l->SetDestinationOrder(i % 256);
    dst->In(1)->AddLink(l, false, true);
    many.push_back(l);
  }
  EXPECT_EQ(dst->In(1)->GetLinks()[256], many[256]);
  EXPECT_EQ(dst->In(1)->GetLinks()[299], many[299]);
  for (auto* l : loaded) {
    dst->In(0)->RemoveLink(l);
    delete l;
  }
  for (auto* l : many) {
    dst->In(1)->RemoveLink(l);
    delete l;
  }
  (void)src;
}

TEST(LinkMouse, CapturedEventsPassOnlyACapturingLink) {
  ModelFixture f;
  Probe* view = f.Add({}, {7});
  Probe* item = f.Add({7}, {});
  CLink* l = f.Connect(view, 0, item, 0);
  CMouseEvent move;
  move.m_kind = kMouseCapturedMove;
  view->Out(0)->L2R_Mouse(1, move);
  EXPECT_EQ(item->mouseEvents, 0);

  item->In(0)->R2L_CaptureMouse(2);
  EXPECT_TRUE(l->HasFlag(kLinkMouseCapture));
  EXPECT_EQ(view->captureLink, l);
  view->Out(0)->L2R_Mouse(3, move);
  EXPECT_EQ(item->mouseEvents, 1);

  // A left-button-down clears a stale capture on its way.
  CMouseEvent down;
  down.m_kind = kMouseLeftDown;
  view->Out(0)->L2R_Mouse(4, down);
  EXPECT_EQ(item->mouseEvents, 2);
  EXPECT_FALSE(l->HasFlag(kLinkMouseCapture));
  view->Out(0)->L2R_Mouse(5, move);
  EXPECT_EQ(item->mouseEvents, 2);
}

TEST(LinkConstruction, ANullModuleIsReportedWithoutBlocking) {
  plat::ResetDiagnostics();
  CLink l(nullptr);
  auto boxes = plat::RecordedMessageBoxes();
  ASSERT_EQ(boxes.size(), 1u);
  EXPECT_EQ(boxes[0].text, "CLink::CLink>pParentInstCustom==NULL");
  EXPECT_FALSE(l.SetOverflow(false, false));
}

TEST(LinkPointList, IndicesOutsideTheListAreIgnored) {
  CLinkPointList p;
  p.Add(1, 2);
  p.Add(0x12345, -3);  // low 16 bits
  EXPECT_EQ(p.GetX(1), 0x2345);
  p.InsertAt(1, 7, 8);  // before the last point
  ASSERT_EQ(p.GetCount(), 3);
  EXPECT_EQ(p.GetX(1), 7);
  EXPECT_EQ(p.GetY(2), -3);
  p.InsertAt(3, 9, 9);  // one past the last: nothing
  p.RemoveAt(-1);
  p.SetAt(5, 1, 1);
  EXPECT_EQ(p.GetCount(), 3);
  EXPECT_EQ(p.GetX(7), 0);
  p.MoveBy(1, 0x10000);  // 16-bit wrap
  EXPECT_EQ(p.GetX(0), 2);
  EXPECT_EQ(p.GetY(0), 2);
  p.RemoveAt(0);
  EXPECT_EQ(p.GetX(0), 8);

  CLinkPointList full;
  for (int i = 0; i < CLinkPointList::kMaxPoints + 5; ++i) full.Add(i, i);
  EXPECT_EQ(full.GetCount(), 16383);
  full.InsertAt(0, 1, 1);
  EXPECT_EQ(full.GetCount(), 16383);
  full.Clear();
  EXPECT_EQ(full.GetCount(), 0);
}

}  // namespace

// Deleting a component whose connectors still carry links deletes those links on both ends and in
// the module, without touching the deleted component afterwards.
TEST(LinkLifetime, AComponentThatDeletesThePushingSourceInItsTriggerEndsThePushSafely) {
  // A starter feeds the source, whose output feeds the deleting component first, then a witness.
  enum class Deletes { Source, Itself };
  for (const Deletes deletes : {Deletes::Source, Deletes::Itself}) {
    SCOPED_TRACE(deletes == Deletes::Source ? "the source" : "itself");
    ModelFixture f;
    Probe* starter = f.Add({}, {kTrigger});
    Probe* source = f.Add({kTrigger}, {kTrigger});
    Probe* deleter = f.Add({kTrigger}, {});
    Probe* witness = f.Add({kTrigger}, {});
    f.Connect(starter, 0, source, 0);
    f.Connect(source, 0, deleter, 0);
    f.Connect(source, 0, witness, 0);
    source->onTrigger = [source](int32_t stamp, int16_t) { source->Out(0)->L2R_TriggerId(stamp); };
    bool deleted = false;
    deleter->onTrigger = [&, deleter](int32_t, int16_t) {
      if (std::exchange(deleted, true)) return;
      CInst* gone = deletes == Deletes::Source ? static_cast<CInst*>(source) : deleter;
      f.module->GetContents().RemoveChild(gone);
      delete gone;
    };
    // Whether the witness got the push itself (not the triggers that a change of links sends).
    auto reached = [witness](int32_t stamp) {
      return std::any_of(witness->triggers.begin(), witness->triggers.end(),
                         [stamp](const Probe::Hit& h) { return h.stamp == stamp; });
    };
    const int32_t stamp = starter->NewEventStamp();
    starter->Out(0)->L2R_TriggerId(stamp);
    if (deletes == Deletes::Source) {
      EXPECT_FALSE(reached(stamp));
      EXPECT_FALSE(starter->Out(0)->IsLinked());
      // A push that starts at the deleted component's own output stops as well.
      Probe* pusher = f.Add({}, {kTrigger});
      Probe* second = f.Add({kTrigger}, {});
      f.Connect(pusher, 0, second, 0);
      f.Connect(pusher, 0, witness, 0);
      bool pusherDeleted = false;
      second->onTrigger = [&, pusher](int32_t, int16_t) {
        if (std::exchange(pusherDeleted, true)) return;
        f.module->GetContents().RemoveChild(pusher);
        delete pusher;
      };
      const int32_t pushStamp = pusher->NewEventStamp();
      pusher->Out(0)->L2R_TriggerId(pushStamp);
      EXPECT_FALSE(reached(pushStamp));
    } else {
      EXPECT_EQ(source->Out(0)->GetLinkCount(), 1u);
    }
    EXPECT_EQ(f.module->GetContents().GetLinks().size(), deletes == Deletes::Source ? 0u : 2u);
  }
}

TEST(LinkLifetime, DeletingALinkedComponentDeletesItsLinks) {
  ModelFixture f;
  Probe* a = f.Add({}, {kFloat});
  Probe* b = f.Add({kFloat}, {kFloat});
  Probe* c = f.Add({kFloat}, {});
  f.Connect(a, 0, b, 0);
  f.Connect(b, 0, c, 0);
  ASSERT_EQ(f.module->GetContents().GetLinks().size(), 2u);
  f.module->GetContents().RemoveChild(b);
  delete b;
  EXPECT_TRUE(f.module->GetContents().GetLinks().empty());
  EXPECT_FALSE(a->Out(0)->IsLinked());
  EXPECT_FALSE(c->In(0)->IsLinked());
}
