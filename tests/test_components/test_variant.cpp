// The test variant of the VST3 deliverable: cirrak_64's module code with the test components
// registered after the built ones. This file is linked after the deliverable's module file, so
// its start-up hook runs after that one's and replaces the component installer it set.
#include "engine/component_install.h"
#include "engine/startup.h"
#include "model/factory.h"
#include "red_fill.h"

namespace {

void InstallTestVariantComponents() {
  InstallBuiltComponents();
  ComponentFactory::AddRegistrar(&RegisterTestComponentCreators);
}

__attribute__((constructor)) void PrepareTestVariant() { SetComponentInstaller(&InstallTestVariantComponents); }

}  // namespace
