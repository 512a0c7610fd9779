#pragma once
// The component factory's registrar of the stream components built in this library.
class ComponentFactory;

// Registers the creators of the lane-function classes, the float and float-array end points, the
// envelope, the mono-to-poly converter and the lane conversions
// (ComponentFactory::AddRegistrar).
void RegisterStreamComponentCreators(ComponentFactory& factory);
// Adds the registrar once per process.
void InstallStreamComponents();
