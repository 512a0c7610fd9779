// The creators of the schematic model's classes. Classes of the table that the model has not
// built yet have no line here, so their ids stay without creator.
#include "model/deprecated.h"
#include "model/factory.h"
#include "model/module.h"
#include "model/module_io.h"
#include "model/utility_components.h"
#include "model/wireless.h"

void RegisterModelComponentCreators(ComponentFactory& factory) {
  factory.Register("CInstCustom", &CreateComponent<CInstCustom>);
  factory.Register("CInstDeprecated", &CreateComponent<CInstDeprecated>);
  // These two also add the module connector and list the component in its module.
  factory.Register("CInstAllIn", &CInstAllIn::Create);
  factory.Register("CInstAllOut", &CInstAllOut::Create);
  // Wireless senders and receivers.
  factory.Register("CInstWirelessOut", &CreateComponent<CInstWirelessOut>);
  factory.Register("CInstWirelessIn", &CreateComponent<CInstWirelessIn>);
  // Module utility components and the tickers.
  for (const char* name : {"CInstMHelp", "CInstAboutToClose", "CInstAfterDuplicate", "CInstAfterLoad",
                           "CInstCustomTimer", "CInstLowLevel", "CInstTicker10", "CInstTicker25",
                           "CInstTicker40"}) {
    factory.Register(name, &CreateTimeComponent);
  }
}
