// The registrar of the drawing primitives.
#include "gui/draw_components.h"

#include "gui/colour_matrix.h"
#include "gui/colours.h"
#include "gui/drags.h"
#include "gui/draw_objects.h"
#include "gui/shapes.h"
#include "model/factory.h"

// Binds each drawing class's name to the creator template made for that class. The window colour
// chooser goes in before any class is registered, so the colour dialog component never runs with
// no chooser; with none installed, every dialog would be cancelled.
void RegisterDrawComponentCreators(ComponentFactory& factory) {
  draw::InstallWindowColourChooser();
  // Drawing objects: pens, fonts and string formats are made anew on each pull at the pulling
  // drawing's scale.
  factory.Register("CInstPen", &CreateComponent<CInstPen>);
  factory.Register("CInstFont", &CreateComponent<CInstFont>);
  factory.Register("CInstStringFormat", &CreateComponent<CInstStringFormat>);
  factory.Register("CInstMeasureText", &CreateComponent<CInstMeasureText>);
  // The colour dialog and the four converters between a colour and its integer or hue, saturation
  // and value readings.
  factory.Register("CInstColourDialog", &CreateComponent<CInstColourDialog>);
  factory.Register("CInstColourToInt", &CreateComponent<CInstColourToInt>);
  factory.Register("CInstIntToColour", &CreateComponent<CInstIntToColour>);
  factory.Register("CInstColourToHSV", &CreateComponent<CInstColourToHSV>);
  factory.Register("CInstHSVToColour", &CreateComponent<CInstHSVToColour>);
  // The eight shapes differ only in the ShapeKind that their CInstShapeOf base fixes, so all of
  // them run the same drawing code.
  factory.Register("CInstDrawLine", &CreateComponent<CInstDrawLine>);
  factory.Register("CInstViewDrawRect", &CreateComponent<CInstViewDrawRect>);
  factory.Register("CInstViewFillRect", &CreateComponent<CInstViewFillRect>);
  factory.Register("CInstDrawEllipse", &CreateComponent<CInstDrawEllipse>);
  factory.Register("CInstDrawFEllipse", &CreateComponent<CInstDrawFEllipse>);
  factory.Register("CInstDrawRRect", &CreateComponent<CInstDrawRRect>);
  factory.Register("CInstDrawFRRect", &CreateComponent<CInstDrawFRRect>);
  factory.Register("CInstDrawArc", &CreateComponent<CInstDrawArc>);
  factory.Register("CInstDrawText", &CreateComponent<CInstDrawText>);
  factory.Register("CInstDrawBitmap", &CreateComponent<CInstDrawBitmap>);
  factory.Register("CInstDrawBitmapArea", &CreateComponent<CInstDrawBitmapArea>);
  factory.Register("CInstDrawBitmapRC", &CreateComponent<CInstDrawBitmapRC>);
  factory.Register("CInstDrawCustom", &CreateComponent<CInstDrawCustom>);
  // The matrix built from a text of 25 numbers, then the setter of its entries.
  factory.Register("CInstColourMatrix", &CreateComponent<CInstColourMatrix>);
  factory.Register("CInstColourMatrixSet", &CreateComponent<CInstColourMatrixSet>);
  factory.Register("CInstMouseDrag", &CreateComponent<CInstMouseDrag>);
  factory.Register("CInstMouseDragAbs", &CreateComponent<CInstMouseDragAbs>);
  // The X and Y accumulating drags share CInstMouseDragAcu and differ only in the vertical flag
  // their constructors pass. The XY drag is a class of its own.
  factory.Register("CInstMouseDragAcuX", &CreateComponent<CInstMouseDragAcuX>);
  factory.Register("CInstMouseDragAcuY", &CreateComponent<CInstMouseDragAcuY>);
  factory.Register("CInstMouseDragAcuXY", &CreateComponent<CInstMouseDragAcuXY>);
  factory.Register("CInstMouseCapture", &CreateComponent<CInstMouseCapture>);
}
