// Private to the X11 back end: the X keysym to virtual-key table and the cursor table.
#pragma once

namespace plat::x11 {

// The virtual key of an X keysym (level 0 of the key), 0 for none.
int VirtualKeyOfKeysym(unsigned long keysym);
// The X font cursor shape (XC_*) of a cursor id of the layer; the arrow for ids without one.
unsigned FontCursorOf(int id);

}  // namespace plat::x11
