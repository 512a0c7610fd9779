#pragma once
// The generic-typed components of this library, as the component factory makes them: the
// arithmetic (prims/generic_arith.h), compare, change detector and T-switch
// (prims/generic_compare.h), the teaching goal and the goal-progress display
// (prims/teaching_goal.h).

class ComponentFactory;

// The factory's registrar for these classes (ComponentFactory::AddRegistrar).
void RegisterGenericComponentCreators(ComponentFactory& factory);
// Adds the registrar to the factory; the plug-in's start-up calls it once, on the loading thread,
// before the first schematic is read. Calling it again does nothing more.
void InstallGenericComponents();
