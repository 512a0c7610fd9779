#pragma once
// The routing components of this library, as the component factory makes them: the selector and
// the multiplexer (prims/routing.h), the bus group and bus end (prims/bus.h), the modulation matrix (prims/mod_matrix.h) and the generic switches (prims/generic_switches.h).

class ComponentFactory;

// The factory's registrar for these classes (ComponentFactory::AddRegistrar).
void RegisterRoutingComponentCreators(ComponentFactory& factory);
// Adds the registrar to the factory; the plug-in's start-up calls it once, on the loading thread,
// before the first schematic is read. Calling it again does nothing more.
void InstallRoutingComponents();
