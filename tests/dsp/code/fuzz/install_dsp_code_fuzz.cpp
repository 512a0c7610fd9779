// Puts the host, stream, poly and DSP code components into the factory before the schematic fuzz
// target runs.
#include "dsp/poly_end_point.h"
#include "dsp/stream_code.h"
#include "dsp/stream_components.h"
#include "host/host_io_components.h"
#include "model/factory.h"

namespace {
const bool g_installed = [] {
  ComponentFactory::AddRegistrar(&RegisterHostIoComponentCreators);
  ComponentFactory::AddRegistrar(&RegisterStreamComponentCreators);
  ComponentFactory::AddRegistrar(&RegisterPolyComponentCreators);
  ComponentFactory::AddRegistrar(&RegisterCodeComponentCreators);
  return true;
}();
}  // namespace
