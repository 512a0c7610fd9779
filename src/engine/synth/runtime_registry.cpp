#include "engine/runtime_registry.h"

#include "engine/model_settings.h"

int32_t g_linkDepthLimit = 20;
int32_t g_linkDepthAllowance = 1;

CRuntimeRegistry::CRuntimeRegistry() { Reset(); }

void CRuntimeRegistry::Reset() {
  SetTriggerLimitMode(GetModelSettings().triggerLimit);
  m_propertyBuilding = false;
}

void CRuntimeRegistry::SetTriggerLimitMode(int32_t mode) {
  m_triggerLimitMode = mode;
  if (mode == 1) {
    g_linkDepthLimit = 1000;
    g_linkDepthAllowance = 10;
  } else {
    g_linkDepthLimit = 20;
    g_linkDepthAllowance = 1;
  }
}

void ResetLinkDepthLimitsForTests() {
  g_linkDepthLimit = 20;
  g_linkDepthAllowance = 1;
}
