// Push and pop of timed events in a heap of 10,000 (goal: at least 10 million events a second), and
// the dispatch of a 512-sample host block with 100 due events.
#include <benchmark/benchmark.h>

#include <random>
#include <vector>

#include "engine/scheduler.h"
#include "engine/time_calls.h"
#include "platform/mm_timer.h"

namespace {

void BM_HeapPushPop(benchmark::State& state) {
  const int size = static_cast<int>(state.range(0));
  std::mt19937 random(7);
  std::uniform_real_distribution<double> times(0.0, 10.0);
  std::vector<CTimedEventBase*> events;
  for (int i = 0; i < size + 1; ++i) events.push_back(new CTimedEventBase(nullptr, times(random)));
  TimedEventHeap heap;
  for (int i = 0; i < size; ++i) heap.Push(events[i]);
  CTimedEventBase* spare = events[size];
  for (auto _ : state) {
    heap.Push(spare);
    spare = heap.Pop();
    benchmark::DoNotOptimize(spare);
  }
  // One event in and one out per iteration.
  state.SetItemsProcessed(state.iterations() * 2);
  for (CTimedEventBase* e : heap.TakeAll()) delete e;
  delete spare;
}
BENCHMARK(BM_HeapPushPop)->Arg(10000);

// Through the scheduler: push and pop under its heap mutex (the GUI pass pops).
void BM_SchedulerPushDispatch(benchmark::State& state) {
  plat::SetMultimediaTimersManualForTests(true);
  TimeCalls calls;
  calls.releaseEvent = [](CTimedEventBase*, bool) {};  // the events are reused
  SetTimeCalls(calls);
  {
    CTimedEventScheduler scheduler(nullptr);
    std::vector<CTimedEventBase*> events;
    for (int i = 0; i < 10000; ++i) events.push_back(new CTimedEventBase(nullptr, 1e9 + i));
    for (CTimedEventBase* e : events) scheduler.PushAudioEvent(e);
    CTimedEventBase due(nullptr, -1.0);
    float* outputs[2] = {nullptr, nullptr};
    for (auto _ : state) {
      scheduler.PushAudioEvent(&due);
      scheduler.DispatchHostBlock(outputs, 0, 0, true);  // pops the one due event
    }
    state.SetItemsProcessed(state.iterations() * 2);
    scheduler.Flush();
    for (CTimedEventBase* e : events) delete e;
  }
  ResetTimeCallsForTests();
  plat::SetMultimediaTimersManualForTests(false);
}
BENCHMARK(BM_SchedulerPushDispatch);

float g_sink;
void RenderSome(CSynth*, const CBlockTarget& target, int first, int count) {
  first += target.firstSample;
  float* out = target.hostOutputs[0];
  for (int i = first; i < first + count; ++i) out[i] = out[i] * 0.5f + 1.0f;
  g_sink += out[first];
}

void BM_HostBlockWith100Events(benchmark::State& state) {
  plat::SetMultimediaTimersManualForTests(true);
  TimeCalls calls;
  calls.sampleRate = [](CSynth*) { return 48000.0f; };
  calls.renderBlock = RenderSome;
  SetTimeCalls(calls);
  {
    CTimedEventScheduler scheduler(nullptr);
    std::vector<float> left(512);
    float* outputs[1] = {left.data()};
    std::mt19937 random(3);
    for (auto _ : state) {
      state.PauseTiming();
      double start = scheduler.GetClock();
      std::uniform_int_distribution<int> sample(0, 511);
      for (int i = 0; i < 100; ++i) scheduler.PushAudioEvent(new CTimedEventBase(nullptr, start + sample(random) / 48000.0));
      state.ResumeTiming();
      scheduler.DispatchHostBlock(outputs, 0, 512, true);
    }
    benchmark::DoNotOptimize(g_sink);
  }
  ResetTimeCallsForTests();
  plat::SetMultimediaTimersManualForTests(false);
}
BENCHMARK(BM_HostBlockWith100Events);

}  // namespace
