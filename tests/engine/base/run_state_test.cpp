#include <gtest/gtest.h>

#include "engine/run_state.h"

TEST(RunState, ModeQueries) {
  ResetRunStateForTests();
  struct Case { int mode; bool vst; bool callback; };
  for (Case c : {Case{0, false, false}, Case{1, false, false}, Case{2, true, false}, Case{3, true, false},
                 Case{4, false, true}, Case{5, false, true}}) {
    SetRunMode(c.mode);
    EXPECT_EQ(IsVstRunMode(), c.vst) << c.mode;
    EXPECT_EQ(IsHostCallbackRunMode(), c.callback) << c.mode;
  }
  ResetRunStateForTests();
  EXPECT_EQ(GetRunMode(), 0);
  EXPECT_TRUE(GetModulePath().empty());
}
