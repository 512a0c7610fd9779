#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <vector>

#include "engine/listeners.h"
#include "engine/path_text.h"
#include "engine/run_state.h"
#include "engine/runtime_registry.h"
#include "engine/synth.h"

namespace {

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
  EXPECT_FALSE(r.AddTimedObject(nullptr));
  EXPECT_FALSE(r.RemoveTimedObject(nullptr));
  leaves.done = true;
  stays.onTick = [&] { r.RemoveTimedObject(&removed); };  // from inside a tick
  for (Timed* t : {&stays, &leaves, &removed}) EXPECT_TRUE(r.AddTimedObject(t));
  r.TickTimedObjects();
  r.TickTimedObjects();
  EXPECT_EQ(stays.ticks, 2);
  EXPECT_EQ(leaves.ticks, 1);
  EXPECT_EQ(removed.ticks, 0);
  EXPECT_EQ(r.CountTimedObjects(), 1u);
  r.AddTimedObject(&stays);
  EXPECT_TRUE(r.RemoveTimedObject(&stays));  // every entry
  EXPECT_EQ(r.CountTimedObjects(), 0u);
}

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
  r.Reset();
  EXPECT_FALSE(r.IsPlaying() || r.m_programChange || r.m_holdGoalUpdates);
  EXPECT_EQ(r.m_scriptComponentCount, 0);
  EXPECT_GT(r.GetStartTime(), 0);
}

TEST(RuntimeRegistryDlls, LoadsByNameOrFromTheModuleFolderAndCaches) {
  const std::string host = QX_USER_DLL;
  const std::string stored = plat::FromHostPath(host);
  const std::string file = GetPathFileName(stored);
  CRuntimeRegistry r;
  bool loaded = false;
  EXPECT_NE(r.LoadDll(stored, "qx_user_answer", loaded), nullptr);
  EXPECT_TRUE(loaded);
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
  EXPECT_EQ(r.CountCachedDlls(), 2u);
  EXPECT_FALSE(r.UnloadDll("elsewhere\\" + file, nullptr));  // plug-ins keep their DLLs
  EXPECT_EQ(r.CountCachedDlls(), 2u);
  ResetRunStateForTests();
  EXPECT_FALSE(r.UnloadDll("elsewhere\\" + file, nullptr));
  EXPECT_EQ(r.CountCachedDlls(), 1u);
}

namespace {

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
