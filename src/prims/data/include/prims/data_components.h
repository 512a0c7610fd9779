#pragma once
// The data primitives of this library, as the component factory makes them: the float maths
// (prims/float_maths.h), the float arrays (prims/float_arrays.h), the boolean and decision
// components (prims/logic.h), the areas (prims/areas.h), the integer components
// (prims/int_prims.h) and the array builder and splitter (prims/array_builder.h).

class ComponentFactory;

// The factory's registrar for these classes (ComponentFactory::AddRegistrar).
void RegisterDataComponentCreators(ComponentFactory& factory);
// Adds the registrar to the factory; the plug-in's start-up calls it once, on the loading thread,
// before the first schematic is read. Calling it again does nothing more.
void InstallDataComponents();
