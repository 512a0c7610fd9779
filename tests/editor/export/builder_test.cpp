// The schematic builder: what it refuses.
#include <gtest/gtest.h>

#include <stdexcept>

#include "../../host/presets/preset_fixture.h"
#include "editor/schematic_builder.h"
#include "model/module.h"

TEST(SchematicBuilder, RefusesTypesWithoutClassAndConnectorsThatDoNotExist) {
  InstallPresetComponents();
  CSynth engine;
  CSchematicBuilder root(*engine.GetRootModule());
  CSchematicBuilder m = root.AddModule(10, 10, "M");
  try {
    // An unknown type throws runtime_error with the type number in its text, rather than adding
    // anything.
    m.Add(1199);
    ADD_FAILURE() << "no class makes type 1199";
  } catch (const std::runtime_error& e) {
    EXPECT_STREQ(e.what(), "Schematic Build: Type (1199) not found");
  }
  CInst& storage = m.Add(190);
  CInst& value = m.Add(189, 0, 0, "Gain");
  EXPECT_EQ(value.GetLabel(), "Gain");
  // Connector index 9 does not exist on the storage component, so Link throws out_of_range.
  EXPECT_THROW(m.Link(storage, 9, value, 0), std::out_of_range);
  // The numeric form takes child positions in the module; there are only 2 children, so 7 throws,
  // while 0 and 1 (storage and value) link.
  EXPECT_THROW(m.Link(0, 0, 7, 0), std::out_of_range);
  m.Link(0, 0, 1, 0);
  EXPECT_EQ(m.Module().GetContents().GetLinks().size(), 1u);
  EXPECT_EQ(m.Module().GetContents().GetChildCount(), 2u);
}
