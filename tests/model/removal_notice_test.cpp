// The removal notification: a component taken out of its module or destroyed is announced to the
// listeners of its engine, and the engine's shown module never stays inside a removed tree.
#include <gtest/gtest.h>

#include <algorithm>
#include <memory>

#include "model/removal_notice.h"
#include "probe.h"

namespace {

// Records each notice with the module the engine shows at that moment (pointers only: during a
// destruction the component must not be touched).
struct Recorder : IComponentRemovalListener {
  struct Notice {
    CInst* component;
    CInstCustom* shown;
  };
  CSynth* synth = nullptr;
  std::vector<Notice> notices;
  bool leaveAtRoot = false;
  void OnComponentRemoved(CInst* c) override {
    notices.push_back({c, synth->GetShownModule()});
    if (leaveAtRoot && c == synth->GetRootModule()) synth->RemoveRemovalListener(this);
  }
  size_t Position(const CInst* c) const {
    for (size_t i = 0; i < notices.size(); ++i)
      if (notices[i].component == c) return i;
    return notices.size();
  }
};

CInstCustom* AddModule(CInstCustom* parent) { return static_cast<CInstCustom*>(parent->AddChild(1, 30, 30)); }

TEST(RemovalNotice, TakingAModuleOutTellsOnceForItsTreeAndTheShownModuleMovesUp) {
  ModelFixture f;
  Recorder r;
  r.synth = &f.synth;
  f.synth.AddRemovalListener(&r);
  f.synth.AddRemovalListener(&r);  // listed once
  CInstCustom* inner = AddModule(f.module);
  CInstCustom* deeper = AddModule(inner);
  new Probe(deeper, {}, {});
  f.synth.SetShownModule(deeper);

  f.module->GetContents().RemoveChild(inner);
  ASSERT_EQ(r.notices.size(), 1u);
  EXPECT_EQ(r.notices[0].component, inner);
  EXPECT_EQ(r.notices[0].shown, f.module);  // moved before the listeners are told

  // A component that does not hold the shown module leaves it where it is.
  Probe* other = f.Add({}, {});
  f.module->GetContents().RemoveChild(other);
  EXPECT_EQ(f.synth.GetShownModule(), f.module);
  delete other;

  f.synth.RemoveRemovalListener(&r);
  r.notices.clear();
  delete inner;  // out of the tree and no listener: nobody hears
  EXPECT_TRUE(r.notices.empty());
}

TEST(RemovalNotice, DestroyingTellsEachComponentAfterWhatItHoldsAndAListenerMayLeave) {
  Recorder r;
  CInst *a, *b, *leaf;
  const CInst* root;
  {
    CSynth synth;
    r.synth = &synth;
    r.leaveAtRoot = true;
    synth.AddRemovalListener(&r);
    root = synth.GetRootModule();
    CInstCustom* ma = AddModule(synth.GetRootModule());
    CInstCustom* mb = AddModule(ma);
    leaf = new Probe(mb, {}, {});
    a = ma;
    b = mb;
    synth.SetShownModule(mb);
  }
  const size_t pl = r.Position(leaf), pb = r.Position(b), pa = r.Position(a), pr = r.Position(root);
  ASSERT_LT(pr, r.notices.size());
  EXPECT_LT(pl, pb);
  EXPECT_LT(pb, pa);
  EXPECT_LT(pa, pr);
  EXPECT_EQ(pr, r.notices.size() - 1);
  // The shown module climbs out of each module as it goes, so it never names a destroyed one.
  EXPECT_EQ(r.notices[pb].shown, a);
  EXPECT_EQ(r.notices[pa].shown, root);
  EXPECT_EQ(r.notices[pr].shown, nullptr);
}

}  // namespace
