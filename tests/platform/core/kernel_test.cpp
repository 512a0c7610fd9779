/*
 * Exercises a layer that answers Windows-style calls. Message boxes and OutputDebugString are
 * recorded rather than shown, and an answer hook and stderr echo flags can be set. The layer also
 * covers events, named threads with priorities and suspension, reentrant critical sections,
 * Interlocked operations and the tick and performance counters. The diagnostics recorder, its hook
 * and its echo flags are process-wide, so each diagnostics test calls ResetDiagnostics before and
 * after its checks. Likewise, SetClock swaps the one clock behind GetTickCount, timeGetTime,
 * GetTickCount64 and QueryPerformanceCounter until ResetClock puts the real one back.
 */
#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <thread>
#include <vector>

#include "platform/clock.h"
#include "platform/diagnostics.h"
#include "platform/kernel.h"

namespace {

using namespace std::chrono_literals;

TEST(Diagnostics, RecordsWithoutBlocking) {
  plat::ResetDiagnostics();
  // No box waits for a user: each returns its default button, which is IDYES for MB_YESNO, IDNO
  // once MB_DEFBUTTON2 moves the default to the second button, and IDOK for AfxMessageBox.
  EXPECT_EQ(MessageBox(nullptr, "Really?", "Question", MB_YESNO | MB_ICONQUESTION), IDYES);
  EXPECT_EQ(MessageBox(nullptr, "Sure?", "Q", MB_YESNO | MB_DEFBUTTON2), IDNO);
  EXPECT_EQ(AfxMessageBox("Failed to create Ruby interpreter thread"), IDOK);
  OutputDebugString("ASM Code Error near: mov\r\n");
  OutputDebugString("second");

  auto boxes = plat::RecordedMessageBoxes();
  ASSERT_EQ(boxes.size(), 3u);
  EXPECT_EQ(boxes[0].text, "Really?");
  EXPECT_EQ(boxes[0].caption, "Question");
  EXPECT_EQ(boxes[0].type, MB_YESNO | MB_ICONQUESTION);
  EXPECT_EQ(boxes[1].answer, IDNO);
  EXPECT_EQ(boxes[2].text, "Failed to create Ruby interpreter thread");
  // Each OutputDebugString call stays a separate entry, while RecordedDebugText joins the entries
  // with nothing in between.
  EXPECT_EQ(plat::RecordedDebugOutput(), (std::vector<std::string>{"ASM Code Error near: mov\r\n", "second"}));
  EXPECT_EQ(plat::RecordedDebugText(), "ASM Code Error near: mov\r\nsecond");

  plat::ResetDiagnostics();
  EXPECT_TRUE(plat::RecordedMessageBoxes().empty());
  EXPECT_TRUE(plat::RecordedDebugOutput().empty());
}

TEST(Diagnostics, ScriptedAnswersKeepToTheBoxButtonsAndTheOwnerIsRecorded) {
  plat::ResetDiagnostics();
  int owner = 0;
  std::vector<std::string> seen;
  // The hook's return value replaces the default answer only when it is a button the box has;
  // returning 0 keeps the default.
  plat::SetMessageBoxAnswerHook([&](const plat::MessageBoxRecord& box) {
    seen.push_back(box.text);
    EXPECT_EQ(box.answer, IDOK);  // the hook sees the default first
    return box.text == "yes" ? IDYES : box.text == "cancel" ? IDCANCEL : 0;
  });
  struct Case {
    const char* text;
    unsigned type;
    int answer;
  } cases[] = {
      {"yes", MB_OK, IDOK},              // a button the box lacks keeps the default
      {"cancel", MB_OKCANCEL, IDCANCEL},  // scripted
      {"other", MB_OKCANCEL, IDOK},      // 0: the default
  };
  // The first argument is recorded as the box's owner, which boxes[1].owner checks.
  for (const Case& c : cases) EXPECT_EQ(MessageBoxA(&owner, c.text, "t", c.type), c.answer) << c.text;
  EXPECT_EQ(seen.size(), 3u);
  auto boxes = plat::RecordedMessageBoxes();
  ASSERT_EQ(boxes.size(), 3u);
  EXPECT_EQ(boxes[1].owner, &owner);
  EXPECT_EQ(boxes[1].answer, IDCANCEL);
  plat::ResetDiagnostics();  // removes the hook
  // With the hook gone, "cancel" no longer gets IDCANCEL but falls back to the MB_OKCANCEL
  // default, IDOK.
  EXPECT_EQ(MessageBox(nullptr, "cancel", "t", MB_OKCANCEL), IDOK);
  plat::ResetDiagnostics();
}

TEST(Diagnostics, EchoesToStderrWhenAsked) {
  plat::ResetDiagnostics();
  testing::internal::CaptureStderr();
  // Echo starts off, so this box must not reach stderr; the echoed form is "caption: text", as the
  // "Plug-in: loud" search shows.
  MessageBox(nullptr, "quiet", "t", MB_OK);
  plat::SetMessageBoxEcho(true);
  MessageBox(nullptr, "loud", "Plug-in", MB_OK);
  plat::SetDebugOutputEcho(true);
  OutputDebugString("debug line\n");
  std::string err = testing::internal::GetCapturedStderr();
  EXPECT_EQ(err.find("quiet"), std::string::npos);
  EXPECT_NE(err.find("Plug-in: loud"), std::string::npos);
  EXPECT_NE(err.find("debug line"), std::string::npos);
  plat::ResetDiagnostics();
}

TEST(Diagnostics, ThreadSafeAndKeepsTheLastOnes) {
  plat::ResetDiagnostics();
  std::vector<std::thread> threads;
  for (int t = 0; t < 4; ++t)
    threads.emplace_back([] {
      for (int i = 0; i < 50; ++i) OutputDebugString("x");
    });
  for (auto& t : threads) t.join();
  // Four threads writing 50 entries each must leave all 200 entries, none lost to a race.
  EXPECT_EQ(plat::RecordedDebugOutput().size(), 200u);

  // Writing kDiagnosticsKeep + 10 more entries overflows the store: only the newest
  // kDiagnosticsKeep remain, and the last one is the value kDiagnosticsKeep + 9.
  for (size_t i = 0; i < plat::kDiagnosticsKeep + 10; ++i) OutputDebugString(std::to_string(i).c_str());
  auto kept = plat::RecordedDebugOutput();
  ASSERT_EQ(kept.size(), plat::kDiagnosticsKeep);
  EXPECT_EQ(kept.back(), std::to_string(plat::kDiagnosticsKeep + 9));
  plat::ResetDiagnostics();
}

TEST(Event, TimesOutAndSignals) {
  // As the later waits show, the arguments are manual-reset and initially-set: this one resets on
  // its own and starts unset, while manual below starts set and stays set.
  plat::Event autoReset(false, false);
  auto t0 = std::chrono::steady_clock::now();
  EXPECT_EQ(WaitForSingleObject(&autoReset, 30), WAIT_TIMEOUT);
  // A timed-out wait must have lasted at least its timeout.
  EXPECT_GE(std::chrono::steady_clock::now() - t0, 30ms);

  autoReset.Set();
  EXPECT_EQ(autoReset.Wait(0), WAIT_OBJECT_0);
  EXPECT_EQ(autoReset.Wait(0), WAIT_TIMEOUT);  // taken by the first wait

  plat::Event manual(true, true);
  EXPECT_EQ(manual.Wait(0), WAIT_OBJECT_0);
  EXPECT_EQ(manual.Wait(0), WAIT_OBJECT_0);
  manual.Reset();
  EXPECT_EQ(manual.Wait(10), WAIT_TIMEOUT);

  // A manual-reset event releases every waiter; an auto-reset one exactly one per Set.
  std::atomic<int> released{0};
  std::vector<std::thread> waiters;
  for (int i = 0; i < 3; ++i)
    waiters.emplace_back([&] {
      if (manual.Wait(INFINITE) == WAIT_OBJECT_0) ++released;
    });
  manual.Set();
  for (auto& w : waiters) w.join();
  EXPECT_EQ(released.load(), 3);

  released = 0;
  waiters.clear();
  for (int i = 0; i < 2; ++i)
    waiters.emplace_back([&] {
      if (autoReset.Wait(2000) == WAIT_OBJECT_0) ++released;
    });
  autoReset.Set();
  // This polls for up to 400 × 5 ms = 2 s for the first release, then gives 30 ms more in which a
  // wrong second release would show.
  for (int i = 0; i < 400 && released.load() == 0; ++i) std::this_thread::sleep_for(5ms);
  std::this_thread::sleep_for(30ms);
  EXPECT_EQ(released.load(), 1);  // the other waiter is still waiting
  // The second Set frees the remaining waiter well within its 2000 ms timeout, so join returns.
  autoReset.Set();
  for (auto& w : waiters) w.join();
  EXPECT_EQ(released.load(), 2);

  // A null handle fails at once rather than waiting.
  EXPECT_EQ(WaitForSingleObject(nullptr, 0), WAIT_FAILED);
}

TEST(Thread, NameSuspendPriorityAndWait) {
  std::string seen;
  std::atomic<bool> ran{false};
  // The arguments are the body, the name, the priority and a flag that creates the thread
  // suspended, so the body cannot run before Resume.
  plat::Thread t(
      [&] {
        seen = plat::GetCurrentThreadName();
        ran = true;
      },
      "ruby interpreter thread", THREAD_PRIORITY_BELOW_NORMAL, true);
  EXPECT_EQ(t.Wait(20), WAIT_TIMEOUT);  // suspended
  EXPECT_FALSE(ran.load());
  EXPECT_TRUE(t.SetPriority(THREAD_PRIORITY_TIME_CRITICAL));  // never refused
  EXPECT_EQ(t.GetPriority(), THREAD_PRIORITY_TIME_CRITICAL);
  EXPECT_TRUE(t.Resume());
  // Resume reports true only for the call that actually starts the thread.
  EXPECT_FALSE(t.Resume());
  EXPECT_EQ(WaitForSingleObject(&t, INFINITE), WAIT_OBJECT_0);
  t.Join();
  EXPECT_TRUE(ran.load());
  EXPECT_EQ(seen, "ruby interprete");  // the system keeps 15 bytes

  // A thread never resumed does not run its body.
  std::atomic<bool> ranSuspended{false};
  { plat::Thread never([&] { ranSuspended = true; }, "never", THREAD_PRIORITY_NORMAL, true); }
  EXPECT_FALSE(ranSuspended.load());
  // This resets the test thread's own priority and checks the call succeeds.
  EXPECT_TRUE(plat::SetCurrentThreadPriority(THREAD_PRIORITY_NORMAL));
}

TEST(CriticalSection, ReentrantForOwner) {
  CCriticalSection cs;
  cs.Lock();
  cs.Lock();
  std::atomic<bool> other{true};
  // Another thread's try_lock fails while the owner holds the section at any depth; after the
  // first Unlock one level is still held.
  std::thread([&] { other = cs.try_lock(); }).join();
  EXPECT_FALSE(other.load());
  cs.Unlock();
  std::thread([&] { other = cs.try_lock(); }).join();
  EXPECT_FALSE(other.load());
  cs.Unlock();
  std::thread([&] {
    other = cs.try_lock();
    // A successful try_lock in the helper thread must be released there, or the section would stay
    // owned by a thread that has ended.
    if (other) cs.unlock();
  }).join();
  EXPECT_TRUE(other.load());
}

TEST(Interlocked, ResultsAndAtomicity) {
  int32_t v = 5;
  // Increment and Decrement return the new value, while Exchange, ExchangeAdd and CompareExchange
  // return the value held before the call.
  EXPECT_EQ(InterlockedIncrement(&v), 6);
  EXPECT_EQ(InterlockedDecrement(&v), 5);
  EXPECT_EQ(InterlockedExchange(&v, 9), 5);
  EXPECT_EQ(InterlockedExchangeAdd(&v, 3), 9);
  // The comparand 0 does not match the held 12, so v is left alone and the old 12 is returned; the
  // next call matches 12 and stores 1.
  EXPECT_EQ(InterlockedCompareExchange(&v, 1, 0), 12);  // no match: unchanged
  EXPECT_EQ(v, 12);
  EXPECT_EQ(InterlockedCompareExchange(&v, 1, 12), 12);
  EXPECT_EQ(v, 1);
  int a = 0, b = 0;
  int* p = &a;
  EXPECT_EQ(InterlockedExchangePointer(&p, &b), &a);
  EXPECT_EQ(InterlockedCompareExchangePointer(&p, &a, &b), &b);
  EXPECT_EQ(p, &a);

  int64_t counter = 0;
  std::vector<std::thread> threads;
  for (int t = 0; t < 4; ++t)
    threads.emplace_back([&] {
      // The 64-bit overload must also be atomic: 4 threads × 10000 increments must total exactly
      // 40000.
      for (int i = 0; i < 10000; ++i) InterlockedIncrement(&counter);
    });
  for (auto& t : threads) t.join();
  EXPECT_EQ(counter, 40000);
}

TEST(Clock, ManualClockDrivesEveryTimeBase) {
  plat::ManualClock manual;
  plat::SetClock(&manual);
  EXPECT_EQ(GetTickCount(), 0u);
  // The manual clock starts at 0. After 1500 ms the performance counter at 10,000,000 ticks per
  // second reads 1500 × 10,000 = 15,000,000.
  manual.AdvanceMilliseconds(1500);
  EXPECT_EQ(GetTickCount(), 1500u);
  EXPECT_EQ(timeGetTime(), 1500u);
  LARGE_INTEGER count, freq;
  ASSERT_TRUE(QueryPerformanceCounter(&count));
  ASSERT_TRUE(QueryPerformanceFrequency(&freq));
  EXPECT_EQ(freq.QuadPart, 10000000);
  EXPECT_EQ(count.QuadPart, 15000000);

  // 32-bit millisecond clocks wrap; the 64-bit one does not.
  manual.SetNanoseconds(((1ull << 32) + 5) * 1000000u);
  EXPECT_EQ(GetTickCount(), 5u);
  EXPECT_EQ(timeGetTime(), 5u);
  EXPECT_EQ(GetTickCount64(), (1ull << 32) + 5);
  manual.Reset();
  EXPECT_EQ(GetTickCount64(), 0u);

  plat::ResetClock();
  LARGE_INTEGER a, b;
  QueryPerformanceCounter(&a);
  uint32_t t0 = GetTickCount();
  std::this_thread::sleep_for(20ms);
  QueryPerformanceCounter(&b);
  EXPECT_GE(b.QuadPart - a.QuadPart, 190000);  // at least 19 ms at 10 MHz
  // The difference is taken in uint32_t, so it stays right even if the tick count wraps between
  // the two reads.
  EXPECT_GE(GetTickCount() - t0, 19u);
}

}  // namespace
