/*
 * Checks how CParsePath splits a path into drive, folder, name and extension, its folder mode and
 * its length limit. It also covers resolving relative paths against a base, and
 * AddTrailingBackslash. One CParsePath is reused across all cases, so each SetPath must replace
 * every part left from the previous path.
 */
#include <gtest/gtest.h>

#include "engine/parse_path.h"

TEST(ParsePath, Parts) {
  struct Case {
    const char* text;
    bool folderMode;
    const char* drive;
    const char* folder;
    const char* name;
    const char* ext;
    bool relative;
  };
  // Worked cases: quotes are stripped and slashes become backslashes. Only the last dot splits
  // name from extension, so b.c.d gives b.c and d. Only a folder part that does not start at a
  // root counts as relative, so a bare file name is not. In folder mode the whole text becomes the
  // folder, with a trailing backslash.
  const Case cases[] = {
      {"C:\\a\\b.txt", false, "C:", "\\a\\", "b", "txt", false},
      {"\"C:\\a b\\c.wav\"", false, "C:", "\\a b\\", "c", "wav", false},
      {"C:/x/y/z.sfz", false, "C:", "\\x\\y\\", "z", "sfz", false},
      {"sub\\a.txt", false, "", "sub\\", "a", "txt", true},
      {"a.txt", false, "", "", "a", "txt", false},
      {"C:a.txt", false, "C:", "", "a", "txt", false},
      {"..\\a", false, "", "..\\", "a", "", true},
      {"C:\\a\\.hidden", false, "C:", "\\a\\", "", "", false},
      {"C:\\a\\b.c.d", false, "C:", "\\a\\", "b.c", "d", false},
      {"C:\\a\\b", true, "C:", "\\a\\b\\", "", "", false},
      {"C:\\a\\b.c", true, "C:", "\\a\\b.c\\", "", "", false},
      {"C:\\a\\", true, "C:", "\\a\\", "", "", false},
      {"", false, "", "", "", "", false},
      {"\"\"", false, "", "", "", "", false},
  };
  CParsePath p;
  for (const Case& c : cases) {
    p.SetPath(c.text, c.folderMode, false);
    EXPECT_EQ(p.m_drive, c.drive) << c.text;
    EXPECT_EQ(p.m_folder, c.folder) << c.text;
    EXPECT_EQ(p.m_name, c.name) << c.text;
    EXPECT_EQ(p.m_extension, c.ext) << c.text;
    EXPECT_EQ(p.IsRelative(), c.relative) << c.text;
  }
  p.SetPath("C:/x/y/z.sfz");
  EXPECT_EQ(p.GetFolder(), "C:\\x\\y\\");
  EXPECT_EQ(p.GetFullPath(), "C:\\x\\y\\z.sfz");
  EXPECT_EQ(p.GetFileName(), "z.sfz");
  p.SetPath("C:\\x\\noext");
  EXPECT_EQ(p.GetFileName(), "noext");
  p.SetPath(std::string(259, 'a'));
  // 259 characters still parse; 260 leave the whole result empty.
  EXPECT_EQ(p.m_name, std::string(259, 'a'));
  p.SetPath(std::string(260, 'a'));
  EXPECT_EQ(p.GetFullPath(), "") << "longer than the platform's path length";
}

TEST(ParsePath, ResolveRelative) {
  struct Case {
    const char* path;
    const char* base;
    const char* resolved;
  };
  // Resolution applies . and .. against the base, and stops at the drive root when the .. steps
  // run out. The result is empty when the path is not relative or the base is empty.
  for (Case c : {Case{"sub\\a.txt", "C:\\p", "C:\\p\\sub\\a.txt"}, Case{"..\\a.txt", "C:\\p\\q", "C:\\p\\a.txt"},
                 Case{".\\x\\..\\y\\a.txt", "C:\\p\\", "C:\\p\\y\\a.txt"},
                 Case{"..\\..\\..\\a.txt", "C:\\p", "C:\\a.txt"}, Case{"sub/a.txt", "\\home\\u", "\\home\\u\\sub\\a.txt"},
                 Case{"C:\\a.txt", "C:\\p", ""}, Case{"a.txt", "C:\\p", ""}, Case{"sub\\a.txt", "", ""}}) {
    CParsePath p(c.path);
    EXPECT_EQ(p.ResolveRelative(c.base), c.resolved) << c.path << " in " << c.base;
  }
  CParsePath p("sub\\a.txt");
  // A result that would grow too long also comes back empty.
  EXPECT_EQ(p.ResolveRelative("C:\\" + std::string(255, 'b')), "");
  EXPECT_EQ(AddTrailingBackslash(""), "");
  // Either separator counts as a trailing one, and an empty string stays empty.
  EXPECT_EQ(AddTrailingBackslash("a/"), "a/");
  EXPECT_EQ(AddTrailingBackslash("a"), "a\\");
}
