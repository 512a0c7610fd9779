/*
 * Checks the run-state globals: which run modes count as VST or host-callback modes, that a reset
 * gives mode 0 and an empty module path, and how folder, file name and extension are split off
 * backslash paths and converted to and from the host's slash form.
 */
#include <gtest/gtest.h>

#include "engine/path_text.h"
#include "engine/run_state.h"

TEST(RunState, ModeQueries) {
  // The mode and module path are globals, so the test resets them before and after use.
  ResetRunStateForTests();
  struct Case { int mode; bool vst; bool callback; };
  // Modes 2 and 3 are VST modes, 4 and 5 are host-callback modes, and 0 and 1 are neither.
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

TEST(RunState, ModuleFolderAndPathTexts) {
  ResetRunStateForTests();
  SetModulePath("C:\\plugins\\x.vst3\\x.so");
  EXPECT_EQ(GetModuleFolder(), "C:\\plugins\\x.vst3");
  ResetRunStateForTests();
  EXPECT_EQ(GetModuleFolder(), "");

  struct Case {
    const char* path;
    const char* folder;
    const char* file;
  };
  // A lone leading backslash gives no folder ("\\root" gives "" and "root"), and a trailing
  // backslash leaves an empty file name.
  for (Case c : {Case{"C:\\a\\b.txt", "C:\\a", "b.txt"}, Case{"b.txt", "", "b.txt"}, Case{"C:\\a\\", "C:\\a", ""},
                 Case{"", "", ""}, Case{"\\root", "", "root"}}) {
    EXPECT_EQ(GetPathFolder(c.path), c.folder) << c.path;
    EXPECT_EQ(GetPathFileName(c.path), c.file) << c.path;
  }
  struct Ext {
    const char* path;
    const char* ext;
    const char* rest;
  };
  // The extension starts at the last dot even when that dot is in a folder name, so
  // "C:\\x.y\\file" loses ".y\\file"; with no dot the path is left as it is.
  for (Ext c : {Ext{"C:\\a\\b.wav", ".wav", "C:\\a\\b"}, Ext{"C:\\x.y\\file", ".y\\file", "C:\\x"},
                Ext{"C:\\a\\b", "", "C:\\a\\b"}, Ext{"a.tar.gz", ".gz", "a.tar"}}) {
    std::string path = c.path;
    EXPECT_EQ(SplitOffExtension(path), c.ext) << c.path;
    EXPECT_EQ(path, c.rest) << c.path;
  }
  EXPECT_EQ(plat::ToHostPath("\\home\\u\\a b"), "/home/u/a b");
  EXPECT_EQ(plat::FromHostPath("/home/u/x"), "\\home\\u\\x");
}
