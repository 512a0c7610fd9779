#pragma once
// The text primitives of this library, as the component factory makes them: the hex, ASCII and
// format converters (prims/hex_format.h), the string components (prims/strings.h), the string
// arrays (prims/string_arrays.h), the parser rule components and the custom parser
// (prims/parser_rules.h) and the state machine (prims/state_machine.h).

class ComponentFactory;

// The factory's registrar for these classes (ComponentFactory::AddRegistrar).
void RegisterTextComponentCreators(ComponentFactory& factory);
// Adds the registrar to the factory; the plug-in's start-up calls it once, on the loading thread,
// before the first schematic is read. Calling it again does nothing more.
void InstallTextComponents();
