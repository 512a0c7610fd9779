/*
 * Defines the process-wide recursive engine mutex and its plain lock and unlock calls.
 */
#include "platform/engine_lock.h"

std::recursive_mutex g_engineMutex;

void LockEngine() { g_engineMutex.lock(); }
void UnlockEngine() { g_engineMutex.unlock(); }
