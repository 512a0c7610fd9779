#pragma once
// The one call that makes every component class of the binary known to the component factory.
//
// Each binary that loads schematics (the deliverable, the tools, tests) gets its own definition
// from CMake (qx_component_installer): it installs the registrar of every library the binary
// links, as data/startup/component_registrars.txt lists them, and puts the factory in place as
// the model's component creator. Repeated calls change nothing. The deliverable makes it the
// start-up's component installer (SetComponentInstaller), so it runs in the first start-up,
// before any instance is built.
void InstallBuiltComponents();
