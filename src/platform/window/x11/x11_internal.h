// Private to the X11 back end: the X keysym to virtual-key table.
#pragma once

namespace plat::x11 {

// The virtual key of an X keysym (level 0 of the key), 0 for none.
int VirtualKeyOfKeysym(unsigned long keysym);

}  // namespace plat::x11
