#pragma once
// The component factory's registrar of the stream components built in this library.
class ComponentFactory;

// Registers the creators of the lane-function classes and the float and float-array end points
// (ComponentFactory::AddRegistrar).
void RegisterStreamComponentCreators(ComponentFactory& factory);
// Adds the registrar once per process.
void InstallStreamComponents();
