// The registrar of the data primitives.
#include "prims/data_components.h"

#include "model/factory.h"
#include "prims/areas.h"
#include "prims/array_builder.h"
#include "prims/float_arrays.h"
#include "prims/float_maths.h"
#include "prims/int_prims.h"
#include "prims/logic.h"

// Pairs each class name with the creator of the same class; the string and the template argument
// have to stay in step, or that name would make another class.
void RegisterDataComponentCreators(ComponentFactory& factory) {
  // CInstFloatMaths serves every function its Apply switch picks by type id.
  factory.Register("CInstFloatMaths", &CreateComponent<CInstFloatMaths>);
  factory.Register("CInstFloatLog", &CreateComponent<CInstFloatLog>);
  factory.Register("CInstFloatInv", &CreateComponent<CInstFloatInv>);
  factory.Register("CInstFloatInvert", &CreateComponent<CInstFloatInvert>);
  factory.Register("CInstFloatPow", &CreateComponent<CInstFloatPow>);
  factory.Register("CInstFloatToTrigger", &CreateComponent<CInstFloatToTrigger>);
  // The float array, element access and array extreme components.
  factory.Register("CInstFloatArray", &CreateComponent<CInstFloatArray>);
  factory.Register("CInstFloatArray2", &CreateComponent<CInstFloatArray2>);
  factory.Register("CInstFloatGetAt", &CreateComponent<CInstFloatGetAt>);
  factory.Register("CInstFloatArrayMax", &CreateComponent<CInstFloatArrayMax>);
  factory.Register("CInstFloatArrayMin", &CreateComponent<CInstFloatArrayMin>);
  // The boolean logic components.
  factory.Register("CInstBooleanAnd", &CreateComponent<CInstBooleanAnd>);
  factory.Register("CInstBooleanOr", &CreateComponent<CInstBooleanOr>);
  factory.Register("CInstBooleanXOr", &CreateComponent<CInstBooleanXOr>);
  factory.Register("CInstBoolNot", &CreateComponent<CInstBoolNot>);
  factory.Register("CInstBoolToTrue", &CreateComponent<CInstBoolToTrue>);
  factory.Register("CInstBoolToFalse", &CreateComponent<CInstBoolToFalse>);
  // Counters and the conditional choice.
  factory.Register("CInstCounter", &CreateComponent<CInstCounter>);
  factory.Register("CInstCounterUpDown", &CreateComponent<CInstCounterUpDown>);
  factory.Register("CInstIfThenElse", &CreateComponent<CInstIfThenElse>);
  // The area components.
  factory.Register("CInstAreaToFloat", &CreateComponent<CInstAreaToFloat>);
  factory.Register("CInstFloatToArea", &CreateComponent<CInstFloatToArea>);
  factory.Register("CInstAreaUnion", &CreateComponent<CInstAreaUnion>);
  // The integer bit operations, arrays and sequence components.
  factory.Register("CInstIntAnd", &CreateComponent<CInstIntAnd>);
  factory.Register("CInstIntOr", &CreateComponent<CInstIntOr>);
  factory.Register("CInstIntXOr", &CreateComponent<CInstIntXOr>);
  factory.Register("CInstIntNot", &CreateComponent<CInstIntNot>);
  factory.Register("CInstIntInv", &CreateComponent<CInstIntInv>);
  factory.Register("CInstIntShiftLeft", &CreateComponent<CInstIntShiftLeft>);
  factory.Register("CInstIntShiftRight", &CreateComponent<CInstIntShiftRight>);
  factory.Register("CInstIntArray", &CreateComponent<CInstIntArray>);
  factory.Register("CInstIntGetAt", &CreateComponent<CInstIntGetAt>);
  factory.Register("CInstIntQueue", &CreateComponent<CInstIntQueue>);
  factory.Register("CInstIntStack", &CreateComponent<CInstIntStack>);
  factory.Register("CInstIntLoop", &CreateComponent<CInstIntLoop>);
  factory.Register("CInstIntTransition", &CreateComponent<CInstIntTransition>);
  // The array builder and splitter; the builder class takes whatever type id reaches its
  // constructor.
  factory.Register("CInstAllArrayBuilder", &CreateComponent<CInstAllArrayBuilder>);
  factory.Register("CInstAllArraySplit", &CreateComponent<CInstAllArraySplit>);
}

// Hands the function to AddRegistrar instead of calling it here.
void InstallDataComponents() { ComponentFactory::AddRegistrar(&RegisterDataComponentCreators); }
