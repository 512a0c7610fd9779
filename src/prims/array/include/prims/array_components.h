#pragma once
// The components of this library, as the component factory makes them: the spectral arrays
// (prims/spectra.h), the float queue, stack, history and slide (prims/float_sequences.h), random
// numbers, pitch to frequency and float to poly (prims/sources.h), the biquad response arrays
// (prims/biquad.h), the array transforms (prims/array_transforms.h), the trigger utilities
// (prims/trigger_utils.h) and the system and text-file components (prims/system_utils.h).

class ComponentFactory;

// The factory's registrar for these classes (ComponentFactory::AddRegistrar).
void RegisterArrayComponentCreators(ComponentFactory& factory);
// Adds the registrar to the factory; the plug-in's start-up calls it once, on the loading thread,
// before the first schematic is read. Calling it again does nothing more.
void InstallArrayComponents();
