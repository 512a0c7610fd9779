// The registrar of the generic-typed components.
#include "prims/generic_components.h"

#include "model/factory.h"
#include "prims/array_ops.h"
#include "prims/generic_arith.h"
#include "prims/generic_compare.h"
#include "prims/teaching_goal.h"

// Each creator is registered under its class name as a string, which is the key the factory
// resolves to that CreateComponent instantiation. The list includes the arithmetic, compare, array
// and goal components.
void RegisterGenericComponentCreators(ComponentFactory& factory) {
  factory.Register("CInstAllAdd", &CreateComponent<CInstAllAdd>);
  factory.Register("CInstAllSubtract", &CreateComponent<CInstAllSubtract>);
  factory.Register("CInstAllMultiply", &CreateComponent<CInstAllMultiply>);
  factory.Register("CInstAllDivide", &CreateComponent<CInstAllDivide>);
  factory.Register("CInstAllMax", &CreateComponent<CInstAllMax>);
  factory.Register("CInstAllMin", &CreateComponent<CInstAllMin>);
  factory.Register("CInstAllModulo", &CreateComponent<CInstAllModulo>);
  factory.Register("CInstAllAtan2", &CreateComponent<CInstAllAtan2>);
  factory.Register("CInstAllHypot", &CreateComponent<CInstAllHypot>);
  factory.Register("CInstAllAbs", &CreateComponent<CInstAllAbs>);
  factory.Register("CInstAllSum", &CreateComponent<CInstAllSum>);
  factory.Register("CInstAllCompare", &CreateComponent<CInstAllCompare>);
  factory.Register("CInstAllChanged", &CreateComponent<CInstAllChanged>);
  factory.Register("CInstAllTSwitch", &CreateComponent<CInstAllTSwitch>);
  factory.Register("CInstAllArrayAppend", &CreateComponent<CInstAllArrayAppend>);
  factory.Register("CInstAllLength", &CreateComponent<CInstAllLength>);
  factory.Register("CInstAllSort", &CreateComponent<CInstAllSort>);
  factory.Register("CInstAllTeachingGoal", &CreateComponent<CInstAllTeachingGoal>);
  factory.Register("CInstGoalProgress", &CreateComponent<CInstGoalProgress>);
}

// Nothing is registered here directly: RegisterGenericComponentCreators is handed to the factory
// as a registrar, and the factory decides when to call it.
void InstallGenericComponents() { ComponentFactory::AddRegistrar(&RegisterGenericComponentCreators); }
