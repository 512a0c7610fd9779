/*
 * Checks the component factory and the creator table it is built from. The catalogue test counts
 * class and id rows per subsystem, finds ids without a row and compares rows with the primitive
 * symbol table. The factory tests cover creation by id, registration of a creator by class name,
 * registrars that rerun on every build, cleanup when a constructor throws, and a single build when
 * the first calls arrive concurrently. FactoryTest resets the factory's shared state before and
 * after each test, so registrations never leak from one test into another.
 */
#include <gtest/gtest.h>

#include <climits>
#include <cstdio>
#include <map>
#include <set>
#include <stdexcept>
#include <thread>

#include "engine/synth.h"
#include "model/connector.h"
#include "model/factory.h"
#include "platform/archive.h"
#include "model/module.h"
#include "model/module_io.h"
#include "symbols/primitive_symbol.h"

namespace {

struct FactoryTest : ::testing::Test {
  void SetUp() override { ComponentFactory::ResetForTests(); }
  void TearDown() override { ComponentFactory::ResetForTests(); }
};

// The ranges are inclusive, so {14, 14} gives one id and {69, 70} gives two.
std::set<int> Expand(std::initializer_list<std::pair<int, int>> ranges) {
  std::set<int> ids;
  for (auto [from, to] : ranges) {
    for (int i = from; i <= to; ++i) ids.insert(i);
  }
  return ids;
}

TEST(CreatorTable, ShapeOfTheCatalogue) {
  const auto classes = ComponentClassRows();
  const auto ids = ComponentIdRows();
  EXPECT_EQ(classes.size(), 501u);
  ASSERT_EQ(ids.size(), 760u);

  // Classes and ids per owning subsystem.
  std::map<int, std::pair<int, int>> perSubsystem;
  for (const auto& c : classes) ++perSubsystem[c.subsystem].first;
  std::map<int, int> idsPerClass;
  int borneElsewhere = 0, retired = 0;
  for (const auto& r : ids) {
    ++perSubsystem[classes[r.classIndex].subsystem].second;
    ++idsPerClass[r.classIndex];
    // A borne id different from the row's id means the component reports another type id.
    if (r.borneId != r.id) {
      ++borneElsewhere;
      if (std::string_view(classes[r.classIndex].name) == "CInstDeprecated") {
        EXPECT_EQ(r.borneId, 1);
        ++retired;
      }
      // A component bears an id that has a symbol of its own.
      EXPECT_NE(GetPrimitiveSymbol(r.borneId), nullptr) << r.id << " as " << r.borneId;
      EXPECT_EQ(GetPrimitiveSymbol(r.id), nullptr) << r.id;
    }
  }
  // The sums match the catalogue sizes: 12+9+16+75+137+100+1+78+73 gives 501 classes and
  // 123+9+16+127+227+104+1+78+75 gives 760 ids.
  const std::map<int, std::pair<int, int>> expected = {
      {1, {12, 123}}, {3, {9, 9}},     {4, {16, 16}}, {6, {75, 127}}, {7, {137, 227}},
      {8, {100, 104}}, {9, {1, 1}}, {10, {78, 78}}, {11, {73, 75}}};
  EXPECT_EQ(perSubsystem, expected);
  EXPECT_EQ(borneElsewhere, 203);
  EXPECT_EQ(retired, 77);
  int sharedCreators = 0, sharedIds = 0;
  // A class with more than one id row counts as a shared creator, and all its rows count as shared
  // ids.
  for (auto [cls, n] : idsPerClass) {
    if (n > 1) ++sharedCreators, sharedIds += n;
  }
  EXPECT_EQ(sharedCreators, 50);
  EXPECT_EQ(sharedIds, 309);

  // The ids from 1 to 1199 that no class makes.
  const std::set<int> none = Expand({{14, 14},   {21, 21},   {69, 70},   {140, 140}, {142, 143}, {150, 153},
                                     {155, 155}, {161, 161}, {285, 285}, {351, 354}, {369, 369}, {371, 371},
                                     {381, 399}, {429, 430}, {445, 445}, {462, 466}, {594, 594}, {609, 612},
                                     {614, 617}, {619, 620}, {622, 639}, {641, 643}, {651, 652}, {654, 656},
                                     {658, 659}, {663, 999}, {1018, 1018}, {1094, 1108}});
  // Id 0 and the listed gaps must have no row; every other slot must have one.
  for (int id = 0; id < ComponentFactory::kSlotCount; ++id) {
    EXPECT_EQ(FindComponentIdRow(id) == nullptr, id == 0 || none.count(id) > 0) << id;
  }

  // Against the symbol table: creator without symbol, symbol without creator.
  std::set<int> creatorNoSymbol, symbolNoCreator;
  for (int id = 1; id < ComponentFactory::kSlotCount; ++id) {
    const bool hasRow = FindComponentIdRow(id) != nullptr;
    const bool hasSymbol = GetPrimitiveSymbol(static_cast<uint32_t>(id)) != nullptr;
    if (hasRow && !hasSymbol) creatorNoSymbol.insert(id);
    if (!hasRow && hasSymbol) symbolNoCreator.insert(id);
  }
  EXPECT_EQ(creatorNoSymbol.size(), 205u);
  EXPECT_EQ(symbolNoCreator, (std::set<int>{429, 430, 462, 463, 594, 611, 651, 652, 654, 655, 656, 658, 1018}));

  // Remaps and variants the components rely on.
  EXPECT_EQ(ComponentBorneTypeId(302), 1166);
  EXPECT_EQ(ComponentBorneTypeId(542), 1);
  EXPECT_EQ(ComponentBorneTypeId(7), 1);
  EXPECT_EQ(ComponentBorneTypeId(322), 318);
  EXPECT_EQ(ComponentBorneTypeId(1166), 1166);
  EXPECT_EQ(ComponentBorneTypeId(14), 14);
  EXPECT_EQ(std::string_view(classes[FindComponentIdRow(1199)->classIndex].name), "CInstAllHypot");
  EXPECT_EQ(std::string_view(classes[FindComponentIdRow(647)->classIndex].name), "CInstNetworkClient");
  EXPECT_TRUE(classes[FindComponentIdRow(1191)->classIndex].variant);
  EXPECT_FALSE(classes[FindComponentIdRow(1)->classIndex].variant);
}

TEST_F(FactoryTest, IdsOutOfRangeOrWithoutCreatorGiveNothing) {
  // Covers zero, the first slot past the top, huge and negative ids, and gaps inside the range.
  // 1199 is also included: it has a row, but the model registers no creator for it.
  for (int id : {0, 1200, 1201, 65535, INT_MAX, -1, -1200, INT_MIN, 14, 1094, 1108, 429, 1199}) {
    EXPECT_EQ(ComponentFactory::Create(id, nullptr, nullptr, 0, 0), nullptr) << id;
  }
}

TEST_F(FactoryTest, ModelClassesAreMadeAndBearTheirIds) {
  // The retired front panel's module holds a front panel, and the retired spectra's modules a
  // spectral component, classes of other libraries: plain components stand in for them here (the
  // spectral ones read the two empty arrays of their records).
  struct SpectrumStandIn : CInst {
    using CInst::CInst;
    void LoadData(CArchive& ar, int32_t) override {
      int32_t count;
      ar >> count >> count;
    }
  };
  SetComponentCreator([](int typeId, CSynth* engine, CInstCustom* parent, int x, int y) -> CInst* {
    if (typeId == 1191) return new CInst(typeId, engine, parent, x, y);
    if (typeId >= 1195 && typeId <= 1198) return new SpectrumStandIn(typeId, engine, parent, x, y);
    return ComponentFactory::Create(typeId, engine, parent, x, y);
  });
  // Clears the hook even when an ASSERT leaves the test early.
  struct Restore {
    ~Restore() { SetComponentCreator(nullptr); }
  } restore;
  CSynth synth;
  CInstCustom* root = synth.GetRootModule();
  for (const ComponentIdRow& row : ComponentIdRows()) {
    // Ids whose class has no creator in the model are skipped.
    if (!ComponentFactory::Instance().GetCreator(row.id)) continue;
    CInst* c = ComponentFactory::Create(row.id, &synth, root, 3, 4);
    ASSERT_NE(c, nullptr) << row.id;
    // A component bears its borne id only if that id has a primitive symbol; otherwise it bears 0.
    const int expected = GetPrimitiveSymbol(row.borneId) ? row.borneId : 0;
    EXPECT_EQ(c->GetTypeId(), expected) << row.id;
    EXPECT_EQ(c->GetParent(), root);
    root->GetContents().AppendChild(c);  // the engine deletes it with its root module
  }
  // 542 and 543 are retired ids that still come back as modules bearing type id 1.
  for (int id : {542, 543}) {
    CInst* retired = ComponentFactory::Create(id, nullptr, nullptr, 0, 0);
    EXPECT_NE(dynamic_cast<CInstCustom*>(retired), nullptr) << id;
    EXPECT_EQ(retired->GetTypeId(), 1);
    delete retired;
  }
  CInst* module = ComponentFactory::Create(1, nullptr, nullptr, 0, 0);
  ASSERT_NE(module, nullptr);
  EXPECT_NE(dynamic_cast<CInstCustom*>(module), nullptr);
  // Each Create makes a new object, so two calls for id 1 never share an instance.
  CInst* again = ComponentFactory::Create(1, nullptr, nullptr, 0, 0);
  EXPECT_NE(again, module);
  delete module;
  delete again;
}

TEST_F(FactoryTest, ModuleInputsAndOutputsAddTheirModuleConnector) {
  CSynth synth;
  CInstCustom* module = static_cast<CInstCustom*>(ComponentFactory::Create(1, &synth, synth.GetRootModule(), 5, 5));
  synth.GetRootModule()->GetContents().AppendChild(module);
  // Two of each already; the third input is a typed one (2: String), the third output generic.
  for (int i = 0; i < 2; ++i) {
    // Two 138 and two 139 children take module inputs 0 and 1 and outputs 0 and 1.
    module->GetContents().AppendChild(ComponentFactory::Create(138, &synth, module, 0, 0));
    module->GetContents().AppendChild(ComponentFactory::Create(139, &synth, module, 0, 0));
  }
  auto* in = dynamic_cast<CInstAllIn*>(ComponentFactory::Create(2, &synth, module, 0, 0));
  auto* out = dynamic_cast<CInstAllOut*>(ComponentFactory::Create(139, &synth, module, 0, 0));
  ASSERT_NE(in, nullptr);
  ASSERT_NE(out, nullptr);
  module->GetContents().AppendChild(in);
  module->GetContents().AppendChild(out);

  // The new input gets index 2 because two inputs came before it, and the module's input count
  // grows to 3.
  EXPECT_EQ(in->GetInIndex(), 2);
  ASSERT_EQ(module->GetInputCount(), 3u);
  EXPECT_EQ(module->ModuleInputs().back(), in);
  const CConnectorIn* mi = module->Inputs()[2];
  EXPECT_EQ(mi->GetIndex(), 2);
  // At index 2 the input connector sits at x -1 and the output connector at x 5, both at y 6.
  EXPECT_EQ(mi->GetXOffset(), -1);
  EXPECT_EQ(mi->GetYOffset(), 6);
  EXPECT_EQ(mi->GetType(), in->Outputs()[0]->GetType());
  // The module input takes the type of the inner component's output connector, here 1.
  EXPECT_EQ(mi->GetType(), 1);

  EXPECT_EQ(out->GetOutIndex(), 2);
  ASSERT_EQ(module->GetOutputCount(), 3u);
  EXPECT_EQ(module->ModuleOutputs().back(), out);
  const CConnectorOut* mo = module->Outputs()[2];
  EXPECT_EQ(mo->GetIndex(), 2);
  EXPECT_EQ(mo->GetXOffset(), 5);
  EXPECT_EQ(mo->GetYOffset(), 6);
  EXPECT_EQ(mo->GetType(), out->Inputs()[0]->GetType());

  // Detached: no module connector anywhere, no index.
  for (int id : {138, 139}) {
    // Made without a parent, the component joins no module and keeps index -1, so the module
    // counts checked below stay at 3.
    CInst* loose = ComponentFactory::Create(id, nullptr, nullptr, 0, 0);
    ASSERT_NE(loose, nullptr);
    if (auto* i = dynamic_cast<CInstAllIn*>(loose)) {
      EXPECT_EQ(i->GetInIndex(), -1);
    } else {
      EXPECT_EQ(static_cast<CInstAllOut*>(loose)->GetOutIndex(), -1);
    }
    delete loose;
  }
  EXPECT_EQ(module->GetInputCount(), 3u);
  EXPECT_EQ(module->GetOutputCount(), 3u);
}

struct Recorded {
  int typeId;
  CSynth* engine;
  CInstCustom* parent;
  int x, y;
};
std::vector<Recorded> g_recorded;

// Records its arguments, then makes a plain CInst from them.
CInst* RecordingCreator(int typeId, CSynth* engine, CInstCustom* parent, int x, int y) {
  g_recorded.push_back({typeId, engine, parent, x, y});
  return new CInst(typeId, engine, parent, x, y);
}

TEST_F(FactoryTest, RegistrationFillsEveryIdOfTheClassAndNothingElse) {
  ComponentFactory& f = ComponentFactory::Instance();
  // Register fails for an unknown class name and for a null creator.
  EXPECT_FALSE(f.Register("CInstNoSuchClass", &RecordingCreator));
  EXPECT_FALSE(f.Register("CInstStreamCompare", nullptr));
  ASSERT_TRUE(f.Register("CInstStreamCompare", &RecordingCreator));
  for (int id = 0; id < ComponentFactory::kSlotCount; ++id) {
    // CInstStreamCompare owns ids 318 to 325 and 1123; only those slots may point at the recorder.
    const bool mine = (id >= 318 && id <= 325) || id == 1123;
    EXPECT_EQ(f.GetCreator(id) == &RecordingCreator, mine) << id;
  }

  // The five arguments reach the creator unchanged: the id asked for, not the id borne.
  CSynth synth;
  g_recorded.clear();
  // Negative x and a y above 65535 check that coordinates are passed through without being
  // narrowed.
  CInst* c = ComponentFactory::Create(322, &synth, synth.GetRootModule(), -7, 70000);
  delete c;
  ASSERT_EQ(g_recorded.size(), 1u);
  EXPECT_EQ(g_recorded[0].typeId, 322);
  EXPECT_EQ(g_recorded[0].engine, &synth);
  EXPECT_EQ(g_recorded[0].parent, synth.GetRootModule());
  EXPECT_EQ(g_recorded[0].x, -7);
  EXPECT_EQ(g_recorded[0].y, 70000);

  // A rebuild starts from the model's own classes again.
  f.Build();
  EXPECT_EQ(f.GetCreator(322), nullptr);
  EXPECT_NE(f.GetCreator(1), nullptr);
}

void RegisterCompare(ComponentFactory& f) { f.Register("CInstStreamCompare", &RecordingCreator); }

TEST_F(FactoryTest, RegistrarsTakePartInEveryBuild) {
  // Added after the reset and before any use, the registrar runs during the first build.
  ComponentFactory::AddRegistrar(&RegisterCompare);  // before the first use
  EXPECT_EQ(ComponentFactory::Instance().GetCreator(318), &RecordingCreator);
  ComponentFactory::Instance().Build();
  EXPECT_EQ(ComponentFactory::Instance().GetCreator(318), &RecordingCreator);
  // The reset also drops the registrar, since the next build leaves 318 empty.
  ComponentFactory::ResetForTests();
  EXPECT_EQ(ComponentFactory::Instance().GetCreator(318), nullptr);
  ComponentFactory::AddRegistrar(&RegisterCompare);  // after the build: applied at once
  EXPECT_EQ(ComponentFactory::Instance().GetCreator(325), &RecordingCreator);
}

// A component whose constructor throws; its allocations are counted.
struct Throwing : CInst {
  // Class-level allocation counters. When a constructor throws, the new-expression frees the
  // memory through the matching operator delete, so both counters rise together.
  static inline int allocated = 0;
  static inline int released = 0;
  Throwing(int typeId, CSynth* engine, CInstCustom* parent, int x, int y) : CInst(typeId, engine, parent, x, y) {
    throw std::runtime_error("no device");
  }
  static void* operator new(size_t n) {
    ++allocated;
    return ::operator new(n);
  }
  static void operator delete(void* p) {
    ++released;
    ::operator delete(p);
  }
};

TEST_F(FactoryTest, AThrowingConstructorReleasesItsAllocationAndLeavesTheTableWorking) {
  // Id 170 belongs to CInstMHelp, so creating it runs the throwing constructor.
  ComponentFactory::Instance().Register("CInstMHelp", &CreateComponent<Throwing>);
  for (int round = 0; round < 2; ++round) {
    EXPECT_THROW(ComponentFactory::Create(170, nullptr, nullptr, 0, 0), std::runtime_error);
    EXPECT_EQ(Throwing::allocated, round + 1);
    EXPECT_EQ(Throwing::released, round + 1);
    // The table must still make modules after the exception.
    CInst* module = ComponentFactory::Create(1, nullptr, nullptr, 0, 0);
    EXPECT_NE(module, nullptr);
    delete module;
  }
}

int g_builds = 0;
void CountBuilds(ComponentFactory&) { ++g_builds; }

TEST_F(FactoryTest, ConcurrentFirstCallsBuildOnce) {
  // Added after the reset in SetUp and before any use, so the only build happens inside the
  // threads.
  ComponentFactory::AddRegistrar(&CountBuilds);
  g_builds = 0;
  std::vector<std::thread> threads;
  std::atomic<int> made{0};
  for (int t = 0; t < 8; ++t) {
    threads.emplace_back([&] {
      // All eight threads race on the first Create; the registrar's count shows how many builds
      // ran.
      if (CInst* c = ComponentFactory::Create(1, nullptr, nullptr, 0, 0)) {
        ++made;
        delete c;
      }
    });
  }
  for (auto& t : threads) t.join();
  EXPECT_EQ(g_builds, 1);
  EXPECT_EQ(made.load(), 8);
}

// Lists the ids whose class has no creator yet; informative only.
TEST_F(FactoryTest, ListsIdsStillWithoutClass) {
  // Ids whose class has no creator yet. The printout is only for reading; only the final loop
  // checks anything.
  const auto missing = ComponentFactory::Instance().GetIdsWithoutCreator();
  std::map<int, std::map<std::string, std::vector<int>>> bySubsystem;
  for (int id : missing) {
    // Groups the ids by subsystem and then by class name.
    const ComponentClassRow& c = ComponentClassRows()[FindComponentIdRow(id)->classIndex];
    bySubsystem[c.subsystem][c.name].push_back(id);
  }
  std::printf("%zu of %zu ids have no class yet\n", missing.size(), ComponentIdRows().size());
  for (const auto& [subsystem, classes] : bySubsystem) {
    std::printf("subsystem %d: %zu classes\n", subsystem, classes.size());
    for (const auto& [name, ids] : classes) {
      std::printf("  %s:", name.c_str());
      for (int id : ids) std::printf(" %d", id);
      std::printf("\n");
    }
  }
  for (int id : missing) EXPECT_EQ(ComponentFactory::Instance().GetCreator(id), nullptr);
}

}  // namespace
