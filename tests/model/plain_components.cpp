// Components of other subsystems that these tests place in modules: until their classes are
// built, the factory makes a plain component with the id's symbol for them.
#include <gtest/gtest.h>

#include "model/factory.h"
#include "model/inst.h"

namespace {

// Oscillator (27), mono-to-float (227), stream maths (522), the script component (1110) and the
// types that the contents reader substitutes by run mode.
constexpr int kPlainIds[] = {27, 227, 522, 1110, 144, 158, 160, 169, 365, 486, 487, 492, 500, 1019};

void RegisterPlainComponents(ComponentFactory& factory) {
  for (int id : kPlainIds) {
    const ComponentIdRow* row = FindComponentIdRow(id);
    if (!row || factory.GetCreator(id)) continue;
    factory.Register(ComponentClassRows()[row->classIndex].name, &CreateComponent<CInst>);
  }
}

class PlainComponents : public ::testing::Environment {
 public:
  void SetUp() override { ComponentFactory::AddRegistrar(&RegisterPlainComponents); }
};

const auto* const g_plainComponents = ::testing::AddGlobalTestEnvironment(new PlainComponents);

}  // namespace
