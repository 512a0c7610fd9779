// The registrar of the routing components.
#include "prims/route_components.h"

#include "model/factory.h"
#include "prims/bus.h"
#include "prims/generic_switches.h"
#include "prims/mod_matrix.h"
#include "prims/routing.h"

// Registers the creator of each of the nine routing component classes with the factory under its
// class name, and InstallRoutingComponents adds this function to the factory's registrars.
void RegisterRoutingComponentCreators(ComponentFactory& factory) {
  factory.Register("CInstSelector", &CreateComponent<CInstSelector>);
  factory.Register("CInstMultiplexer", &CreateComponent<CInstMultiplexer>);
  factory.Register("CInstBusGroup", &CreateComponent<CInstBusGroup>);
  factory.Register("CInstBusEnd", &CreateComponent<CInstBusEnd>);
  factory.Register("CInstModMatrix", &CreateComponent<CInstModMatrix>);
  factory.Register("CInstAllLSwitch", &CreateComponent<CInstAllLSwitch>);
  factory.Register("CInstAllSelect", &CreateComponent<CInstAllSelect>);
  factory.Register("CInstAllTriggerBlocker", &CreateComponent<CInstAllTriggerBlocker>);
  factory.Register("CInstAllTriggerSwitch", &CreateComponent<CInstAllTriggerSwitch>);
}

void InstallRoutingComponents() { ComponentFactory::AddRegistrar(&RegisterRoutingComponentCreators); }
