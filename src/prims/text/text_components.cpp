// The registrar of the text primitives.
#include "prims/text_components.h"

#include "model/factory.h"
#include "prims/hex_format.h"
#include "prims/parser_rules.h"
#include "prims/state_machine.h"
#include "prims/string_arrays.h"
#include "prims/strings.h"

// Maps each component's class name to CreateComponent for that class, so the factory can build the
// 38 text components by name. A lookup must match these strings exactly, so renaming a string
// changes which name builds that class. The order only affects the order of the Register calls.
void RegisterTextComponentCreators(ComponentFactory& factory) {
  // The hex and ASCII conversions and the format string, declared through hex_format.h.
  factory.Register("CInstIntToHex", &CreateComponent<CInstIntToHex>);
  factory.Register("CInstHexToInt", &CreateComponent<CInstHexToInt>);
  factory.Register("CInstHexToString", &CreateComponent<CInstHexToString>);
  factory.Register("CInstHexToBinary", &CreateComponent<CInstHexToBinary>);
  factory.Register("CInstStringToHex", &CreateComponent<CInstStringToHex>);
  factory.Register("CInstStringBinaryToHex", &CreateComponent<CInstStringBinaryToHex>);
  factory.Register("CInstAsciiToString", &CreateComponent<CInstAsciiToString>);
  factory.Register("CInstStringToAscii", &CreateComponent<CInstStringToAscii>);
  factory.Register("CInstFormatString", &CreateComponent<CInstFormatString>);
  // The string components implemented in strings.cpp.
  factory.Register("CInstStringNewLine", &CreateComponent<CInstStringNewLine>);
  factory.Register("CInstStringFind", &CreateComponent<CInstStringFind>);
  factory.Register("CInstStringReplace", &CreateComponent<CInstStringReplace>);
  factory.Register("CInstStringSplit", &CreateComponent<CInstStringSplit>);
  factory.Register("CInstStringSubStr", &CreateComponent<CInstStringSubStr>);
  factory.Register("CInstStringQueue", &CreateComponent<CInstStringQueue>);
  factory.Register("CInstStringStack", &CreateComponent<CInstStringStack>);
  factory.Register("CInstStringArray", &CreateComponent<CInstStringArray>);
  factory.Register("CInstStringGetAt", &CreateComponent<CInstStringGetAt>);
  // The string array components implemented in string_arrays.cpp.
  factory.Register("CInstStringArrayFind", &CreateComponent<CInstStringArrayFind>);
  factory.Register("CInstStringArraySplit", &CreateComponent<CInstStringArraySplit>);
  factory.Register("CInstStringArrayToString", &CreateComponent<CInstStringArrayToString>);
  factory.Register("CInstStringArrayToString2", &CreateComponent<CInstStringArrayToString2>);
  factory.Register("CInstStringToStringArray", &CreateComponent<CInstStringToStringArray>);
  factory.Register("CInstStringToStringArray2", &CreateComponent<CInstStringToStringArray2>);
  // The parser rules and the custom parser, declared through parser_rules.h.
  factory.Register("CInstRuleAlnum", &CreateComponent<CInstRuleAlnum>);
  factory.Register("CInstRuleAlpha", &CreateComponent<CInstRuleAlpha>);
  factory.Register("CInstRuleInt", &CreateComponent<CInstRuleInt>);
  factory.Register("CInstRuleReal", &CreateComponent<CInstRuleReal>);
  factory.Register("CInstRuleString", &CreateComponent<CInstRuleString>);
  factory.Register("CInstRuleRange", &CreateComponent<CInstRuleRange>);
  factory.Register("CInstRuleSequence", &CreateComponent<CInstRuleSequence>);
  factory.Register("CInstRuleOr", &CreateComponent<CInstRuleOr>);
  factory.Register("CInstRuleStar", &CreateComponent<CInstRuleStar>);
  factory.Register("CInstRulePlus", &CreateComponent<CInstRulePlus>);
  factory.Register("CInstRuleOptional", &CreateComponent<CInstRuleOptional>);
  factory.Register("CInstRuleAction", &CreateComponent<CInstRuleAction>);
  factory.Register("CInstCustomParser", &CreateComponent<CInstCustomParser>);
  factory.Register("CInstStateMachine", &CreateComponent<CInstStateMachine>);
}

// Hands the registrar to ComponentFactory rather than registering at once; ComponentFactory
// decides when RegisterTextComponentCreators runs against a factory.
void InstallTextComponents() { ComponentFactory::AddRegistrar(&RegisterTextComponentCreators); }
