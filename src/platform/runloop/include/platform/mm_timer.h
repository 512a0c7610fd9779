#pragma once
// The multimedia timer: each periodic timer is a thread of its own ("mm timer") that calls its
// callback every `delay` milliseconds of real time. timeKillEvent stops a timer synchronously: when
// it returns, the callback is not running and will not run again. Called from inside the timer's own
// callback it only marks the timer stopped; the thread ends when the callback returns.
//
// Tests: SetMultimediaTimersManualForTests(true) makes timers created afterwards thread-less; they
// fire only when the test calls FireMultimediaTimersForTests, on the test's thread.
#include <cstdint>

using LPTIMECALLBACK = void (*)(uint32_t timerId, uint32_t message, uintptr_t user, uintptr_t dw1, uintptr_t dw2);

constexpr uint32_t TIME_ONESHOT = 0x0000;
constexpr uint32_t TIME_PERIODIC = 0x0001;
constexpr uint32_t TIME_CALLBACK_FUNCTION = 0x0000;
constexpr uint32_t MMSYSERR_NOERROR = 0;
constexpr uint32_t MMSYSERR_INVALPARAM = 11;
constexpr uint32_t TIMERR_NOCANDO = 97;

// Returns the timer id, 0 on failure (no callback, delay 0, or the thread could not start).
uint32_t timeSetEvent(uint32_t delayMs, uint32_t resolutionMs, LPTIMECALLBACK callback, uintptr_t user,
                      uint32_t flags);
// MMSYSERR_NOERROR, or MMSYSERR_INVALPARAM for an id that is not (any more) a timer.
uint32_t timeKillEvent(uint32_t timerId);

namespace plat {

void SetMultimediaTimersManualForTests(bool manual);
// One tick of every live manual timer, in creation order; returns the number of callbacks run.
int FireMultimediaTimersForTests();
// Live timers (threaded and manual).
int MultimediaTimerCount();

}  // namespace plat
