// What the module and contents readers tell outside the model while a schematic loads: the
// host callback and the run-mode-1 notification at every module record, and the option toggle
// of a substituted DirectSound output.
#include <gtest/gtest.h>

#include <vector>

#include "engine/run_state.h"
#include "engine/synth.h"
#include "model/factory.h"
#include "model/module.h"
#include "model/records.h"
#include "probe.h"
#include "record_bytes.h"

namespace {

// A module record (type id included) of version 157 without GUI or proxies.
Rec ModuleRecord(const Rec& contents) {
  Rec r;
  r.u16(1).f32(8.0f).f32(0.0f).f32(0.0f).str("").u16(10).u16(10).add(contents);
  r.i32(5).i32(4).u8(0).u8(0).u8(0).u8(0).u8(0).u8(0);
  return r;
}

// Two module records: an outer one holding an inner one.
Bytes NestedModules() { return ModuleRecord(Rec().u8(1).add(ModuleRecord(Rec().u8(0).u16(0))).u16(0)).b; }

void LoadInto(CInstCustom* m, const Bytes& record) {
  ReadAll(record, [&](CArchive& ar) {
    uint16_t typeId;
    ar >> typeId;
    m->LoadFromArchive(ar, 157);
  });
}

struct HostCall {
  void* user;
  int32_t code;
  void* argument;
};
std::vector<HostCall> g_hostCalls;
intptr_t RecordHostCall(void* user, int32_t code, void* argument) {
  g_hostCalls.push_back({user, code, argument});
  return 0;
}

std::vector<CSynth*> g_notices;

TEST(ModuleReadNotices, HostCallbackAndRunModeOneNoticeAtEveryModuleRecord) {
  struct Case {
    int mode;
    bool user;
    size_t hostCalls, notices;
  };
  const Case cases[] = {{4, true, 2, 0}, {5, true, 2, 0}, {5, false, 0, 0}, {3, true, 0, 0}, {1, true, 0, 2},
                        {0, true, 0, 0}};
  SetModuleReadNotice([](CSynth* engine) { g_notices.push_back(engine); });
  int user = 0;
  for (const Case& c : cases) {
    SCOPED_TRACE(c.mode);
    SetRunMode(c.mode);
    g_hostCalls.clear();
    g_notices.clear();
    {
      ModelFixture f;
      f.synth.SetHostCallback(&RecordHostCall, c.user ? &user : nullptr);
      LoadInto(f.module, NestedModules());
      ASSERT_EQ(g_hostCalls.size(), c.hostCalls);
      for (const HostCall& call : g_hostCalls) {
        EXPECT_EQ(call.user, &user);
        EXPECT_EQ(call.code, 10);
        EXPECT_EQ(call.argument, nullptr);
      }
      EXPECT_EQ(g_notices, std::vector<CSynth*>(c.notices, &f.synth));
    }
    // Without an engine nobody is told.
    g_notices.clear();
    CInstCustom loose(1, nullptr, nullptr, 0, 0);
    LoadInto(&loose, NestedModules());
    EXPECT_TRUE(g_notices.empty());
  }
  SetModuleReadNotice(nullptr);
  ResetRunStateForTests();
}

// A DirectSound output with options: records the options clicked.
class OptionsStandIn : public CInst, public IOptionToggle {
 public:
  using CInst::CInst;
  void ToggleOption(int32_t option) override { toggled.push_back(option); }
  std::vector<int32_t> toggled;
};

TEST(ModuleReadNotices, SubstitutedDirectSoundOutputSelectsItsFirstOption) {
  SetComponentCreator([](int typeId, CSynth* engine, CInstCustom* parent, int x, int y) -> CInst* {
    if (typeId == 169) return new OptionsStandIn(typeId, engine, parent, x, y);
    return ComponentFactory::Create(typeId, engine, parent, x, y);
  });
  struct Case {
    int mode, stored, loaded;
    std::vector<int32_t> toggled;
  };
  const Case cases[] = {{3, 487, 169, {0}}, {2, 169, 169, {}}, {5, 169, 487, {}}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.stored);
    SetRunMode(c.mode);
    ModelFixture f;
    Rec contents;
    contents.u8(1).u16(static_cast<unsigned>(c.stored)).u16(7).u16(8).str("").u16(0);
    ReadAll(contents.b, [&](CArchive& ar) { f.module->GetContents().Load(ar, 157); });
    ASSERT_EQ(f.module->GetContents().GetChildCount(), 1u);
    CInst* child = f.module->GetContents().GetChildren()[0];
    EXPECT_EQ(child->GetTypeId(), c.loaded);
    auto* options = dynamic_cast<OptionsStandIn*>(child);
    EXPECT_EQ(options ? options->toggled : std::vector<int32_t>{}, c.toggled);
  }
  SetComponentCreator(nullptr);
  ResetRunStateForTests();
}

}  // namespace
