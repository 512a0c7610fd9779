// The registrar of the array and utility components.
#include "prims/array_components.h"

#include "model/factory.h"
#include "prims/array_transforms.h"
#include "prims/biquad.h"
#include "prims/float_sequences.h"
#include "prims/sources.h"
#include "prims/spectra.h"
#include "prims/system_utils.h"
#include "prims/trigger_utils.h"

// Adds 28 creators, each under the name of the class that CreateComponent is instantiated with.
void RegisterArrayComponentCreators(ComponentFactory& factory) {
  // Each string must be spelled exactly as its class, so renaming a class here changes the name it
  // is registered under.
  factory.Register("CInstFloatArrayFFT", &CreateComponent<CInstFloatArrayFFT>);
  factory.Register("CInstFloatArrayIFFT", &CreateComponent<CInstFloatArrayIFFT>);
  factory.Register("CInstFloatArrayToMagPhase", &CreateComponent<CInstFloatArrayToMagPhase>);
  factory.Register("CInstFloatArrayFromMagPhase", &CreateComponent<CInstFloatArrayFromMagPhase>);
  factory.Register("CInstFloatQueue", &CreateComponent<CInstFloatQueue>);
  factory.Register("CInstFloatStack", &CreateComponent<CInstFloatStack>);
  factory.Register("CInstFloatArrayHistory", &CreateComponent<CInstFloatArrayHistory>);
  factory.Register("CInstFloatSlide", &CreateComponent<CInstFloatSlide>);
  factory.Register("CInstFloatRand", &CreateComponent<CInstFloatRand>);
  factory.Register("CInstFloatPitchToFreq", &CreateComponent<CInstFloatPitchToFreq>);
  factory.Register("CInstFloatToPoly", &CreateComponent<CInstFloatToPoly>);
  factory.Register("CInstBiquadFreq", &CreateComponent<CInstBiquadFreq>);
  factory.Register("CInstBiquadPhase", &CreateComponent<CInstBiquadPhase>);
  // These five are the transforms defined in array_transforms.cpp.
  factory.Register("CInstFloatArrayNorm", &CreateComponent<CInstFloatArrayNorm>);
  factory.Register("CInstFloatArrayDecibel", &CreateComponent<CInstFloatArrayDecibel>);
  factory.Register("CInstFloatArraySection", &CreateComponent<CInstFloatArraySection>);
  factory.Register("CInstFloatArrayShift", &CreateComponent<CInstFloatArrayShift>);
  factory.Register("CInstFloatArrayResample", &CreateComponent<CInstFloatArrayResample>);
  // The trigger, system, text and web components follow, still one name to one class.
  factory.Register("CInstTriggerDiv", &CreateComponent<CInstTriggerDiv>);
  factory.Register("CInstTriggerThread", &CreateComponent<CInstTriggerThread>);
  factory.Register("CInstTriggerToIndex", &CreateComponent<CInstTriggerToIndex>);
  factory.Register("CInstSync", &CreateComponent<CInstSync>);
  factory.Register("CInstSystemFolders", &CreateComponent<CInstSystemFolders>);
  factory.Register("CInstSystemFonts", &CreateComponent<CInstSystemFonts>);
  factory.Register("CInstSystemTime", &CreateComponent<CInstSystemTime>);
  factory.Register("CInstTextLoad", &CreateComponent<CInstTextLoad>);
  factory.Register("CInstTextSave", &CreateComponent<CInstTextSave>);
  factory.Register("CInstWebURL", &CreateComponent<CInstWebURL>);
}

// Passes the registrar function itself to ComponentFactory::AddRegistrar; it is not called here.
void InstallArrayComponents() { ComponentFactory::AddRegistrar(&RegisterArrayComponentCreators); }
