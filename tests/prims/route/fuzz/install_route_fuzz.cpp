// Puts the host, stream and routing components into the factory before the schematic fuzz
// target runs.
#include "dsp/stream_components.h"
#include "host/host_io_components.h"
#include "model/factory.h"
#include "prims/route_components.h"

namespace {
const bool g_installed = [] {
  ComponentFactory::AddRegistrar(&RegisterHostIoComponentCreators);
  ComponentFactory::AddRegistrar(&RegisterStreamComponentCreators);
  InstallRoutingComponents();
  return true;
}();
}  // namespace
