// The shared objects export what Linux hosts look up: VSTPluginMain and main for VST2,
// ModuleEntry/ModuleExit/GetPluginFactory (plus InitDll/ExitDll) for VST3, with the module
// entry's counting.
#include <dlfcn.h>
#include <gtest/gtest.h>

#include "platform/vst2/aeffect.h"
#include "platform/vst3/base.h"

namespace {

VstIntPtr Host(AEffect*, VstInt32 opcode, VstInt32, VstIntPtr, void*, float) {
  return opcode == audioMasterVersion ? 2400 : 0;
}

VstIntPtr OldHost(AEffect*, VstInt32, VstInt32, VstIntPtr, void*, float) { return 0; }

struct Module {
  explicit Module(const char* path) : handle(dlopen(path, RTLD_NOW | RTLD_LOCAL)) {}
  ~Module() {
    if (handle) dlclose(handle);
  }
  template <class F>
  F get(const char* name) const {
    return reinterpret_cast<F>(dlsym(handle, name));
  }
  void* handle;
};

}  // namespace

TEST(ModuleExports, Vst2EntryUnderBothNames) {
  Module m(QXTEST_VST2_PLUGIN);
  ASSERT_NE(m.handle, nullptr) << dlerror();
  auto byNewName = m.get<VstPluginMainProc>("VSTPluginMain");
  auto byOldName = m.get<VstPluginMainProc>("main");
  ASSERT_NE(byNewName, nullptr);
  ASSERT_NE(byOldName, nullptr);
  for (VstPluginMainProc entry : {byNewName, byOldName}) {
    AEffect* e = entry(Host);
    ASSERT_NE(e, nullptr);
    EXPECT_EQ(e->magic, kEffectMagic);
    EXPECT_EQ(e->dispatcher(e, effGetVstVersion, 0, 0, nullptr, 0), 2400);
    e->dispatcher(e, effClose, 0, 0, nullptr, 0);
  }
  EXPECT_EQ(byOldName(OldHost), nullptr);  // a host that reports version 0 gets no effect
}

TEST(ModuleExports, Vst3EntryCountsAndFactory) {
  const std::string path = std::string(QXTEST_VST3_BUNDLE) + "/Contents/x86_64-linux/QxTestSynth.so";
  Module m(path.c_str());
  ASSERT_NE(m.handle, nullptr) << dlerror();
  auto entry = m.get<Vst::ModuleEntryFunc>("ModuleEntry");
  auto exit = m.get<Vst::ModuleExitFunc>("ModuleExit");
  auto factory = m.get<Vst::GetFactoryProc>("GetPluginFactory");
  ASSERT_TRUE(entry && exit && factory);
  EXPECT_NE(m.get<void*>("InitDll"), nullptr);
  EXPECT_NE(m.get<void*>("ExitDll"), nullptr);
  EXPECT_FALSE(exit());  // more exits than entries
  EXPECT_TRUE(entry(m.handle));
  EXPECT_TRUE(entry(m.handle));
  Vst::IPluginFactory* f1 = factory();
  Vst::IPluginFactory* f2 = factory();
  ASSERT_NE(f1, nullptr);
  EXPECT_EQ(f1, f2);  // one factory; the second call adds a reference
  EXPECT_EQ(f1->countClasses(), 3);
  f2->release();
  f1->release();
  EXPECT_TRUE(exit());
  EXPECT_TRUE(exit());
  EXPECT_FALSE(exit());
}
