#pragma once
// The drawing primitives of this library, as the component factory makes them: pens, fonts,
// string formats and text measurement (gui/draw_objects.h), colours (gui/colours.h), shapes, text
// and bitmaps (gui/shapes.h), colour matrices (gui/colour_matrix.h), drags and capture
// (gui/drags.h).

class ComponentFactory;

// The factory's registrar for these classes (ComponentFactory::AddRegistrar).
void RegisterDrawComponentCreators(ComponentFactory& factory);
