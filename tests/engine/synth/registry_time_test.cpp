/*
 * Covers the run-time registry's timed objects, playing flag and DLL cache, and the engine's
 * listener lists. The DLL tests depend on the process-wide run mode, module path and
 * g_embeddedDlls, which each test sets and then clears with ResetRunStateForTests. LoadDll reports
 * through `loaded` whether the library itself was found, separately from whether the function was.
 * In run mode 3 it also searches the module's folder. The listener tests check that registration
 * skips duplicates and keeps its order, and that destroying an object takes it out of every list.
 */
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <iterator>
#include <memory>
#include <string>
#include <vector>

#include "engine/dll_loader.h"
#include "engine/listeners.h"
#include "engine/path_text.h"
#include "engine/run_state.h"
#include "engine/runtime_registry.h"
#include "engine/startup.h"
#include "engine/synth.h"

namespace {

// Counts its ticks and runs an optional callback. Returning `done` as true asks the registry to
// drop it after the tick.
struct Timed : ITimerCallback {
  int ticks = 0;
  bool done = false;
  std::function<void()> onTick;
  bool OnTimer() override {
    ++ticks;
    if (onTick) onTick();
    return done;
  }
};

}  // namespace

TEST(RuntimeRegistryTimers, TimedObjectsTickUntilTheyAnswerTrue) {
  CRuntimeRegistry r;
  Timed stays, leaves, removed;
  // A null object is neither added nor removed.
  EXPECT_FALSE(r.AddTimedObject(nullptr));
  EXPECT_FALSE(r.RemoveTimedObject(nullptr));
  leaves.done = true;
  // `stays` is added first, so it removes `removed` before the first tick reaches it. That is why
  // `removed` ticks zero times.
  stays.onTick = [&] { r.RemoveTimedObject(&removed); };  // from inside a tick
  for (Timed* t : {&stays, &leaves, &removed}) EXPECT_TRUE(r.AddTimedObject(t));
  r.TickTimedObjects();
  r.TickTimedObjects();
  EXPECT_EQ(stays.ticks, 2);
  // `leaves` answers true on its first tick and is not ticked again.
  EXPECT_EQ(leaves.ticks, 1);
  EXPECT_EQ(removed.ticks, 0);
  EXPECT_EQ(r.CountTimedObjects(), 1u);
  // Adds a duplicate entry, and RemoveTimedObject must remove every copy.
  r.AddTimedObject(&stays);
  EXPECT_TRUE(r.RemoveTimedObject(&stays));  // every entry
  EXPECT_EQ(r.CountTimedObjects(), 0u);
}

// SetPlaying returns true only when the flag actually changes, and a change to playing clears
// m_allSoundOffDone.
TEST(RuntimeRegistryTimers, PlayingStateAndReset) {
  CRuntimeRegistry r;
  r.m_allSoundOffDone = true;
  EXPECT_FALSE(r.SetPlaying(false));  // no change
  EXPECT_TRUE(r.m_allSoundOffDone);
  EXPECT_TRUE(r.SetPlaying(true));
  EXPECT_FALSE(r.m_allSoundOffDone);
  EXPECT_FALSE(r.SetPlaying(true));  // many playing blocks: one change only
  r.m_programChange = r.m_holdGoalUpdates = true;
  r.m_scriptComponentCount = 3;
  // Reset clears the playing flag, both update flags and the script component count, and leaves a
  // positive start time.
  r.Reset();
  EXPECT_FALSE(r.IsPlaying() || r.m_programChange || r.m_holdGoalUpdates);
  EXPECT_EQ(r.m_scriptComponentCount, 0);
  EXPECT_GT(r.GetStartTime(), 0);
}

// Checks the results of plain loads by stored path, then the plug-in fallback to the module's
// folder, and that cached handles are reused.
TEST(RuntimeRegistryDlls, LoadsByNameOrFromTheModuleFolderAndCaches) {
  const std::string host = QX_USER_DLL;
  const std::string stored = plat::FromHostPath(host);
  const std::string file = GetPathFileName(stored);
  CRuntimeRegistry r;
  bool loaded = false;
  // The stored form of the host path, as returned by FromHostPath, is what the registry takes.
  EXPECT_NE(r.LoadDll(stored, "qx_user_answer", loaded), nullptr);
  EXPECT_TRUE(loaded);
  // The library loads while the function is missing, so `loaded` stays true and the result is
  // null.
  EXPECT_EQ(r.LoadDll(stored, "no_such_function", loaded), nullptr);
  EXPECT_TRUE(loaded);
  EXPECT_EQ(r.LoadDll("nowhere\\missing.so", "qx_user_answer", loaded), nullptr);
  EXPECT_FALSE(loaded);
  EXPECT_TRUE(r.DllFileExists(stored));
  EXPECT_FALSE(r.DllFileExists("nowhere\\" + file));  // editor mode: no fall-back to the bare name
  EXPECT_TRUE(r.DllHasFunction(stored, "qx_user_answer"));
  EXPECT_FALSE(r.DllHasFunction(stored, "no_such_function"));

  // In a plug-in a DLL not found by its name is looked for beside the module, and cached under the
  // name as asked.
  SetRunMode(3);
  SetModulePath(GetPathFolder(stored) + "\\plugin.so");
  auto answer = reinterpret_cast<int (*)()>(r.LoadDll("elsewhere\\" + file, "qx_user_answer", loaded));
  ASSERT_NE(answer, nullptr);
  EXPECT_EQ(answer(), 42);
  SetModulePath("\\no\\folder\\plugin.so");  // the second request never looks at the disk
  EXPECT_NE(r.LoadDll("elsewhere\\" + file, "qx_user_answer", loaded), nullptr);
  // Two entries: the stored path and the "elsewhere" name under which the second library was
  // found.
  EXPECT_EQ(r.CountCachedDlls(), 2u);
  EXPECT_FALSE(r.UnloadDll("elsewhere\\" + file, nullptr));  // plug-ins keep their DLLs
  EXPECT_EQ(r.CountCachedDlls(), 2u);
  // Outside plug-in mode, UnloadDll still returns false here but drops the cache entry, bringing
  // the count from 2 to 1.
  ResetRunStateForTests();
  EXPECT_FALSE(r.UnloadDll("elsewhere\\" + file, nullptr));
  EXPECT_EQ(r.CountCachedDlls(), 1u);
}

// Runs the same checks in editor mode 0 and in plug-in mode 3.
TEST(RuntimeRegistryDlls, BareNamesNeverReachTheSystemSearchPath) {
  const std::string stored = plat::FromHostPath(QX_USER_DLL);
  const std::string file = GetPathFileName(stored);
  SetModulePath("\\no\\folder\\plugin.so");
  for (int mode : {0, 3}) {
    SetRunMode(mode);
    CRuntimeRegistry r;
    bool loaded = true;
    // The system's math library is on its search path, but neither embedded nor beside the module.
    EXPECT_EQ(r.LoadDll("libm.so.6", "cos", loaded), nullptr) << mode;
    EXPECT_FALSE(loaded) << mode;
    EXPECT_FALSE(r.DllHasFunction("libm.so.6", "cos")) << mode;
    EXPECT_FALSE(r.DllFileExists("libm.so.6")) << mode;
    EXPECT_EQ(r.CountCachedDlls(), 0u) << mode;
  }
  // Beside the module a bare name is found.
  SetModulePath(GetPathFolder(stored) + "\\plugin.so");
  CRuntimeRegistry r;
  bool loaded = false;
  EXPECT_NE(r.LoadDll(file, "qx_user_answer", loaded), nullptr);
  EXPECT_TRUE(r.DllFileExists(file));
  // Restores the run mode and module path for the tests that follow.
  ResetRunStateForTests();
}

// Loads the user DLL's image from memory and reaches it both through the registry's cache and
// through the container's g_embeddedDlls map.
TEST(RuntimeRegistryDlls, ModulesHeldInMemoryAreLookedUpAsModulesHeldInMemory) {
  std::ifstream in(QX_USER_DLL, std::ios::binary);
  const std::vector<char> image((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
  HMEMORYMODULE module = LoadDllFromMemory(image.data(), image.size());
  ASSERT_NE(module, nullptr);
  SetModulePath("\\no\\folder\\plugin.so");
  g_embeddedDlls["embedded.dll"] = module;
  {
    CRuntimeRegistry r;
    r.CacheMemoryDll("cached.dll", module);
    bool loaded = false;
    for (const char* name : {"cached.dll", "embedded.dll"}) {
      auto answer = reinterpret_cast<int (*)()>(r.LoadDll(name, "qx_user_answer", loaded));
      ASSERT_NE(answer, nullptr) << name;
      EXPECT_EQ(answer(), 42);
      EXPECT_EQ(r.LoadDll(name, "no_such_function", loaded), nullptr);
      EXPECT_TRUE(loaded);
    }
    EXPECT_TRUE(r.DllHasFunction("embedded.dll", "qx_user_answer"));
    EXPECT_TRUE(r.DllFileExists("embedded.dll"));
    // Unloading drops the cache entry only: the module belongs to the container.
    EXPECT_FALSE(r.UnloadDll("cached.dll", nullptr));
    EXPECT_EQ(r.CountCachedDlls(), 1u);
    EXPECT_NE(GetDllExportFromMemory(module, "qx_user_answer"), nullptr);
  }
  // The map entry is erased before FreeDllFromMemory, so the map never holds a freed module.
  g_embeddedDlls.erase("embedded.dll");
  FreeDllFromMemory(module);
  ResetRunStateForTests();
}

namespace {

// Counts AfterLoad calls and can run a callback during the notification.
struct LoadListener : IAfterLoadListener {
  using IAfterLoadListener::IAfterLoadListener;
  int told = 0;
  std::function<void()> onTold;
  void AfterLoad() override {
    ++told;
    if (onTold) onTold();
  }
};

struct Buffered : IBufferedInput {
  using IBufferedInput::IBufferedInput;
};

}  // namespace

// Registration ignores duplicates and keeps first-come order, and a listener without an engine
// registers nowhere.
TEST(Listeners, RegisterOnceInOrderAndUnregisterSafelyDuringANotification) {
  CSynth synth;
  LoadListener first(&synth), second(&synth), third(&synth), orphan(nullptr);
  first.Register();
  second.Register();
  first.Register();  // already there
  third.Register();
  orphan.Register();  // no engine: nothing
  CEngineListeners* lists = GetEngineListeners(&synth);
  ASSERT_NE(lists, nullptr);
  EXPECT_EQ(lists->afterLoad.Items(), (std::vector<IAfterLoadListener*>{&first, &second, &third}));
  // `first` is notified before `second` and unregisters it, so only `first` and `third` are told:
  // a total of 2.
  first.onTold = [&] { second.Unregister(); };
  NotifyAfterLoad(&synth);
  EXPECT_EQ(first.told + second.told + third.told, 2);
  EXPECT_EQ(second.told, 0);
  orphan.Unregister();
  EXPECT_EQ(GetEngineListeners(nullptr), nullptr);

  Buffered input(&synth);
  input.Register();
  EXPECT_EQ(lists->bufferedInputs.Size(), 1u);
  input.Unregister();  // takes the engine lock
  EXPECT_EQ(lists->bufferedInputs.Size(), 0u);
}

// Destructors must take objects off the listener lists and the timed list, so that the later
// notify, buffered-input and tick calls reach no freed object.
TEST(Listeners, ListenersAndTimedObjectsLeaveTheirListsWhenDestroyed) {
  CSynth synth;
  CRuntimeRegistry& r = *synth.GetRuntimeRegistry();
  CEngineListeners* lists = GetEngineListeners(&synth);
  auto* load = new LoadListener(&synth);
  auto* buffered = new Buffered(&synth);
  auto* timed = new Timed;
  load->Register();
  buffered->Register();
  r.AddTimedObject(timed);
  delete load;
  delete buffered;
  delete timed;
  EXPECT_EQ(lists->afterLoad.Size(), 0u);
  EXPECT_EQ(lists->bufferedInputs.Size(), 0u);
  EXPECT_EQ(r.CountTimedObjects(), 0u);
  NotifyAfterLoad(&synth);
  synth.NotifyBufferedInputs(8);
  r.TickTimedObjects();

  // A registry that goes first leaves the object nothing to reach.
  Timed outlives;
  {
    // The registry is destroyed before `outlives`, whose destructor at the end of the test must
    // then find no registry to leave.
    CRuntimeRegistry gone;
    gone.AddTimedObject(&outlives);
  }
}
