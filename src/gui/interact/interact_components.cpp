// The registrar of the mouse, key and redraw components.
#include "gui/interact_components.h"
#include "model/factory.h"

// Each name is mapped to the creator template of the class that serves it; where names share a
// class, the class tells its kind apart by the type id it is created with.
void RegisterInteractComponentCreators(ComponentFactory& factory) {
  // All six button names create CInstMouseButton, whose constructor picks its button kind from the
  // type id through ButtonKind.
  for (const char* name : {"CInstMouseLDown", "CInstMouseLUp", "CInstMouseRDown", "CInstMouseRUp",
                           "CInstMouseLDoubleClick", "CInstMouseRDoubleClick"})
    factory.Register(name, &CreateComponent<CInstMouseButton>);
  factory.Register("CInstMouseMove", &CreateComponent<CInstMouseMove>);
  factory.Register("CInstMouseOver", &CreateComponent<CInstMouseOver>);
  factory.Register("CInstMouseWheel", &CreateComponent<CInstMouseWheel>);
  factory.Register("CInstMouseArea", &CreateComponent<CInstMouseArea>);
  factory.Register("CInstMouseDropFiles", &CreateComponent<CInstMouseDropFiles>);
  // Key down and key up share CInstKeyComponent; IsKeyUp is true only for type id 211, which picks
  // the engine list it joins.
  factory.Register("CInstKeyDown", &CreateComponent<CInstKeyComponent>);
  factory.Register("CInstKeyUp", &CreateComponent<CInstKeyComponent>);
  factory.Register("CInstIsKeyPressed", &CreateComponent<CInstIsKeyPressed>);
  factory.Register("CInstDrawInvalidate", &CreateComponent<CInstDrawInvalidate>);
  factory.Register("CInstDrawInvalidateArea", &CreateComponent<CInstDrawInvalidateArea>);
  factory.Register("CInstRedrawLimiter", &CreateComponent<CInstRedrawLimiter>);
  factory.Register("CInstRedrawsSuspended", &CreateComponent<CInstRedrawsSuspended>);
  factory.Register("CInstViewArea", &CreateComponent<CInstViewArea>);
  factory.Register("CInstViewSize", &CreateComponent<CInstViewSize>);
  factory.Register("CInstViewScale", &CreateComponent<CInstViewScale>);
  factory.Register("CInstViewSection", &CreateComponent<CInstViewSection>);
  factory.Register("CInstViewResize", &CreateComponent<CInstViewResize>);
}
