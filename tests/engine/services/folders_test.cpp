/*
 * Checks the engine's folder and file services inside the temporary user world from the shared
 * ServicesTest fixture. It covers install-derived paths per run mode, folders below home, the
 * module-library scan and module file naming, folder trees, copies and listings, unique file
 * names, file reads and zip checks, and child processes. Arguments to the services use the stored
 * backslash form from Stored(), while setup and checks on disk use host paths built from m_root.
 * UseInstallFolder must run before any expectation that needs an install folder, since it both
 * writes the machine key and switches to run mode 4.
 */
#include "platform/file.h"

#include "services_fixture.h"

namespace fs = std::filesystem;

// Adds the one setup step that several tests share: giving run mode 4 an install folder.
class FoldersTest : public ServicesTest {
 protected:
  // Run mode 4 takes the install folder from the machine key: point it at `relative`.
  void UseInstallFolder(const std::string& relative) {
    // Created first so that the path the key names is a real folder below the temporary root.
    fs::create_directories(m_root + "/" + relative);
    CRegistryKey key;
    key.SetRoot(HKEY_LOCAL_MACHINE);
    // The machine root is chosen just above; the key is opened so that it is created if it is
    // missing, as it is in a fresh world.
    ASSERT_TRUE(key.Open("Software\\Brenavoltix\\Vantrelle", true, false));
    ASSERT_TRUE(key.WriteString("Install Folder", Stored(relative)));
    // The mode is switched last, so it reads a key that already holds the value.
    SetRunMode(4);
  }
};

// Run mode 3 has no install folder, so every install-derived path and the library scan come back
// empty. Run mode 4 reads the folder from the machine key, and run mode 0 uses the running
// program's own folder.
TEST_F(FoldersTest, InstallDerivedPathsAreEmptyWithoutInstallFolder) {
  SetRunMode(3);
  EXPECT_EQ(GetInstallFolder(), "");
  // An empty install folder must not turn into a Modules folder at the root.
  EXPECT_EQ(GetModulesFolder(), "") << "not a folder of the file-system root";
  EXPECT_EQ(GetIconPath(), "");
  EXPECT_EQ(GetVst3RuntimeTemplatePath(true), "");
  EXPECT_TRUE(ScanModuleLibrary().empty());
  // Even the System category gets no module path while there is no install folder.
  EXPECT_EQ(MakeModuleFilePath("Amp", "System"), "");

  SetRunMode(4);
  // Mode 4 also gives an empty folder until the machine key exists.
  EXPECT_EQ(GetInstallFolder(), "") << "no machine key";
  UseInstallFolder("inst");
  EXPECT_EQ(GetInstallFolder(), Stored("inst"));
  EXPECT_EQ(GetModulesFolder(), Stored("inst") + "\\Modules");
  // The bool picks the runtime template file: false gives the _32 name and true the _64 name.
  EXPECT_EQ(GetVst2RuntimeTemplatePath(false), Stored("inst") + "\\bemmo_32.dll");
  EXPECT_EQ(GetExeRuntimeTemplatePath(true), Stored("inst") + "\\dravel_64.dll");
  EXPECT_EQ(GetUpxPath(), Stored("inst") + "\\upx.exe");

  SetRunMode(0);
  EXPECT_FALSE(GetInstallFolder().empty()) << "the folder of the running program";
  // The program's folder comes back in stored form, with no forward slashes.
  EXPECT_EQ(GetInstallFolder().find('/'), std::string::npos);
}

// Documents and the product folder below .config are created when they are missing. A
// special-folder id the service does not know gives an empty path.
TEST_F(FoldersTest, UserFoldersBelowHome) {
  EXPECT_EQ(GetDocumentsFolder(), Stored("Documents"));
  EXPECT_TRUE(fs::is_directory(m_root + "/Documents")) << "created when missing";
  EXPECT_EQ(GetAppDataFolder(), Stored(".config"));
  EXPECT_EQ(GetProductDataFolder(), Stored(".config/Vantrelle"));
  EXPECT_TRUE(fs::is_directory(m_root + "/.config/Vantrelle"));
  // Sub-paths are joined onto the stored folder with a backslash.
  EXPECT_EQ(GetUserModulesFolder(), Stored(".config/Vantrelle") + "\\Modules");
  EXPECT_EQ(GetSpecialFolderPath(9999), "");
}

// Builds a library of category folders, some with "(n) " order prefixes. It then checks the order
// of the scan and the lookups built on it.
TEST_F(FoldersTest, ModuleLibraryScanAndModulePaths) {
  UseInstallFolder("inst");
  // Only folders count: loose.hom at the top is a file and does not appear. Deleted Modules is
  // left out of the scan, which leaves 4 categories.
  for (const char* d : {"inst/Modules/(2) Effects/(1) Delay", "inst/Modules/(2) Effects/Reverb",
                        "inst/Modules/(2) Effects/(1) Chorus", "inst/Modules/(1) Synths/Pads",
                        "inst/Modules/Deleted Modules/Old", "inst/Modules/Zed/Pads", "inst/Modules/System"})
    fs::create_directories(m_root + "/" + d);
  WriteFile("inst/Modules/loose.hom", "x");
  WriteFile("inst/Modules/(1) Synths/Pads/Amp.hom", "x");

  // Worked order: categories sort by prefix number, so (1) Synths comes before (2) Effects.
  // Unprefixed folders get order 9999 and follow, sorted by name, so System comes before Zed.
  // Inside Effects, Chorus and Delay share order 1 and sort by name, and Reverb with 9999 comes
  // last.
  auto cats = ScanModuleLibrary();
  ASSERT_EQ(cats.size(), 4u);
  EXPECT_EQ(cats[0].name, "Synths");
  EXPECT_EQ(cats[1].name, "Effects");
  EXPECT_EQ(cats[1].order, 2);
  ASSERT_EQ(cats[1].subFolders.size(), 3u);
  EXPECT_EQ(cats[1].subFolders[0].name, "Chorus");
  EXPECT_EQ(cats[1].subFolders[1].name, "Delay");
  EXPECT_EQ(cats[1].subFolders[2].name, "Reverb");
  EXPECT_EQ(cats[1].subFolders[2].order, 9999);
  EXPECT_EQ(cats[2].name, "System");
  EXPECT_EQ(cats[3].name, "Zed");

  // Pads exists under Synths and under Zed. The lookup returns the one the scan puts first, and
  // the prefix stays in the returned path.
  EXPECT_EQ(FindModuleLibraryFolder("Pads"), Stored("inst/Modules/(1) Synths/Pads")) << "first in sorted order";
  EXPECT_EQ(FindModuleLibraryFolder("Effects"), "") << "categories are not matched";
  // Amp.hom already exists in Pads, so the new name gets the suffix -1.
  EXPECT_EQ(MakeModuleFilePath("Amp", "Pads"), Stored("inst/Modules/(1) Synths/Pads") + "\\Amp-1.hom");
  // An empty name becomes noname, and a folder that is not found falls back to the modules root.
  EXPECT_EQ(MakeModuleFilePath("", "Nowhere"), Stored("inst/Modules") + "\\noname.hom");
  // User maps to the Modules folder below the product data folder; System maps to the install
  // library.
  EXPECT_EQ(MakeModuleFilePath("A", "User"), Stored(".config/Vantrelle/Modules/User") + "\\A.hom");
  EXPECT_EQ(MakeModuleFilePath("A", "System"), Stored("inst/Modules/System") + "\\A.hom");
}

// ParseOrderPrefix takes the number from a leading bracket and removes that prefix from the name.
TEST_F(FoldersTest, ParseOrderPrefix) {
  struct Case {
    const char* in;
    int order;
    const char* name;
  };
  // Worked cases: "(2) Filters" gives 2 and Filters, and text with no prefix gives 9999 and is
  // left unchanged. A prefix with nothing after it, or empty brackets, is not taken. "(x) Y" is
  // stripped with order 0, and "(12)Z" shows that the space after the bracket is optional.
  for (Case c : {Case{"(2) Filters", 2, "Filters"}, Case{"Filters", 9999, "Filters"}, Case{"(7)", 9999, "(7)"},
                 Case{"() Filters", 9999, "() Filters"}, Case{"(x) Y", 0, "Y"}, Case{"(12)Z", 12, "Z"}}) {
    std::string name = c.in;
    // Starts at -1 so that each case shows the order is always written.
    int order = -1;
    ParseOrderPrefix(name, order);
    EXPECT_EQ(order, c.order) << c.in;
    EXPECT_EQ(name, c.name) << c.in;
  }
}

// Covers folder creation, existence checks, recursive copies with and without overwrite, and the
// subfolder listing, including a link that points back up the tree.
TEST_F(FoldersTest, FolderTreeCopyAndListing) {
  std::string tree = Stored("a\\b\\c");
  // CreateFolderTree returns false when it had to create folders and true when the whole tree
  // already existed.
  EXPECT_FALSE(CreateFolderTree(tree));
  EXPECT_TRUE(FolderExists(tree));
  EXPECT_TRUE(CreateFolderTree(tree)) << "existing: nothing created";
  WriteFile("a/f.txt", "one");
  WriteFile("a/b/g.txt", "two");
  EXPECT_TRUE(FileExists(Stored("a/f.txt")));
  // FileExists is false for a folder, and FolderExists is false for a file.
  EXPECT_FALSE(FileExists(Stored("a")));
  EXPECT_FALSE(FolderExists(Stored("a/f.txt")));

  fs::create_directories(m_root + "/copy");
  WriteFile("copy/f.txt", "old");
  // The copy is recursive: files and subfolders come across, empty ones too (copy/b/c). With
  // overwrite false, an existing target file keeps its content.
  CopyFolderFiles(Stored("a"), Stored("copy"), false);
  std::string text;
  ReadTextFile(Stored("copy/f.txt"), text);
  EXPECT_EQ(text, "old") << "no overwrite";
  text.clear();
  ReadTextFile(Stored("copy/b/g.txt"), text);
  EXPECT_EQ(text, "two");
  EXPECT_TRUE(FolderExists(Stored("copy/b/c")));
  CopyFolderFiles(Stored("a"), Stored("copy"), true);
  text.clear();
  ReadTextFile(Stored("copy/f.txt"), text);
  EXPECT_EQ(text, "one");

  std::vector<std::string> paths;
  std::vector<int> depths;
  int depth = 0;
  // The listing is depth-first with each path's depth counted from the start folder. The caller's
  // depth variable ends at -1 once the recursion returns.
  ListSubfolders(Stored("a"), paths, depths, depth);
  EXPECT_EQ(paths, (std::vector<std::string>{Stored("a/b"), Stored("a/b/c")}));
  EXPECT_EQ(depths, (std::vector<int>{1, 2}));
  EXPECT_EQ(depth, -1);

  // A link to a folder above is listed and copied as a folder, not entered.
  fs::create_directory_symlink(m_root + "/a", m_root + "/a/b/c/up");
  paths.clear();
  depths.clear();
  depth = 0;
  ListSubfolders(Stored("a"), paths, depths, depth);
  // The link is listed once at depth 3 and is not followed, so the listing does not loop back into
  // a.
  EXPECT_EQ(paths, (std::vector<std::string>{Stored("a/b"), Stored("a/b/c"), Stored("a/b/c/up")}));
  EXPECT_EQ(depths, (std::vector<int>{1, 2, 3}));
  EXPECT_EQ(depth, -1);
  fs::create_directories(m_root + "/copy2");
  CopyFolderFiles(Stored("a"), Stored("copy2"), false);
  EXPECT_TRUE(FolderExists(Stored("copy2/b/c/up")));
  // The link arrives as an empty folder; none of a is copied into it.
  EXPECT_FALSE(FolderExists(Stored("copy2/b/c/up/b")));
}

// MakeUniqueFilePath cleans the name in place, then adds -n until the name plus extension is free
// in the folder.
TEST_F(FoldersTest, UniqueFileNames) {
  std::string name = "a:b";
  // The cleaned name, with the colon removed, is also the return value.
  EXPECT_EQ(MakeUniqueFilePath(Stored(), name, ".hom"), "ab");
  EXPECT_EQ(name, "ab");
  WriteFile("Amp.hom", "");
  WriteFile("Amp-1.hom", "");
  name = "Amp";
  MakeUniqueFilePath(Stored(), name, ".hom");
  // Amp.hom and Amp-1.hom both exist, so the first free number is 2.
  EXPECT_EQ(name, "Amp-2");
  name = "..\\..";
  MakeUniqueFilePath(Stored(), name, "");
  // Backslashes are removed, so the name cannot reach another folder; the dots remain.
  EXPECT_EQ(name, "....") << "no separator survives";
  name = "<>";
  MakeUniqueFilePath(Stored(), name, ".x");
  // A name with nothing left after cleaning becomes noname.
  EXPECT_EQ(name, "noname");
}

TEST_F(FoldersTest, FileReads) {
  WriteFile("four.bin", "abcd");
  uint8_t buf[10] = {};
  int size = 10;
  // size is both input and output: the buffer capacity on entry and the bytes read on return, here
  // 4 for a 4-byte file in a 10-byte buffer.
  ReadFileIntoBuffer(Stored("four.bin"), buf, size);
  EXPECT_EQ(size, 4);
  size = 2;
  ReadFileIntoBuffer(Stored("four.bin"), buf, size);
  // A capacity of 2 limits the read to 2 bytes.
  EXPECT_EQ(size, 2);
  size = 10;
  ReadFileIntoBuffer(Stored("missing"), buf, size);
  // -1 marks failure: a missing file, a capacity of zero, or a null buffer.
  EXPECT_EQ(size, -1);
  size = 0;
  ReadFileIntoBuffer(Stored("four.bin"), buf, size);
  EXPECT_EQ(size, -1);
  size = 4;
  ReadFileIntoBuffer(Stored("four.bin"), nullptr, size);
  EXPECT_EQ(size, -1);

  // Every byte is appended, NULs included.
  std::string content = std::string("ab\0cd", 5) + std::string(5000, 'x') + "tail";
  WriteFile("nul.txt", content);
  std::string text = "pre:";
  // ReadTextFile appends to the text the string already holds rather than replacing it, and
  // returns false for a missing file.
  EXPECT_TRUE(ReadTextFile(Stored("nul.txt"), text));
  EXPECT_EQ(text, "pre:" + content);
  EXPECT_FALSE(ReadTextFile(Stored("missing"), text));

  WriteFile("z.zip", "PK\3\4rest");
  WriteFile("one", "P");
  // The zip check looks at the leading bytes; a file shorter than those bytes, or a missing file,
  // is not a zip.
  EXPECT_TRUE(IsZipFile(Stored("z.zip")));
  EXPECT_FALSE(IsZipFile(Stored("one")));
  EXPECT_FALSE(IsZipFile(Stored("missing")));
  uint8_t one[] = {'P'}, zip[] = {'P', 'K', 'x', 'x'};
  CMemFile shortFile(one, 1), zipFile(zip, 4);
  EXPECT_FALSE(IsZipStream(&shortFile));
  EXPECT_EQ(shortFile.GetPosition(), 0u);
  // The stream check reads from the start whatever the current position is. Afterwards it sets the
  // position to 0, also when the stream is too short.
  zipFile.Seek(3, CFile::begin);
  EXPECT_TRUE(IsZipStream(&zipFile));
  EXPECT_EQ(zipFile.GetPosition(), 0u);
  EXPECT_FALSE(IsZipStream(nullptr));

  EXPECT_TRUE(CanOpenFileForReading(Stored("four.bin")));
  // A missing file is reported by throwing a C string, not by returning false.
  EXPECT_THROW(CanOpenFileForReading(Stored("missing")), const char*);
  try {
    // A folder is not a file, so it throws the same message as a missing file.
    CanOpenFileForReading(Stored());
    ADD_FAILURE() << "a folder is no file";
  } catch (const char* text) {
    EXPECT_STREQ(text, "Assumed existing file, actually doesn't exist");
  }

  int32_t kb = 0, mb = 0;
  float gb = 0;
  ASSERT_TRUE(GetFreeDiskSpace(Stored(), kb, mb, gb));
  // mb is kb divided by 1024 in integer arithmetic.
  EXPECT_EQ(mb, kb / 1024);
  // The query fails for a path that does not exist.
  EXPECT_FALSE(GetFreeDiskSpace(Stored("missing/deeper"), kb, mb, gb));
}

// RunChildProcess starts the program with each argument passed as it is, with no shell in between.
// It collects the program's output and returns whether the program could be started.
TEST_F(FoldersTest, ChildProcessTakesArgumentsVerbatim) {
  std::string out;
  // Shell syntax in an argument stays text: nothing but the program runs.
  ASSERT_TRUE(RunChildProcess(out, "\\bin\\echo", {"a b", "$(touch pwned); `x` | ;"}, "", false));
  EXPECT_EQ(out, "a b $(touch pwned); `x` | ;\n");
  EXPECT_FALSE(fs::exists("pwned"));

  fs::create_directories(m_root + "/work");
  // The fourth argument sets the working folder. With the last argument true, standard error is
  // captured into the same output. Standard input gives no data, so read fails and the script
  // prints noinput.
  ASSERT_TRUE(RunChildProcess(out, "\\bin\\sh", {"-c", "pwd; echo err >&2; read x || echo noinput"}, Stored("work"),
                              true));
  EXPECT_EQ(out, m_root + "/work\nerr\nnoinput\n");

  EXPECT_FALSE(RunChildProcess(out, "\\no\\such\\program", {}, "", false));
  // A program that cannot be started returns false and leaves the output empty.
  EXPECT_EQ(out, "");
  // The limit applies to the whole command line: as the message states, the 1014-character
  // argument brings it to 1024 characters, and that is refused, while one character less still
  // runs.
  EXPECT_FALSE(RunChildProcess(out, "\\bin\\echo", {std::string(1014, 'x')}, "", false)) << "1024 characters";
  EXPECT_TRUE(RunChildProcess(out, "\\bin\\echo", {std::string(1013, 'x')}, "", false));
  // The output is 1013 x's plus the line feed that echo adds.
  EXPECT_EQ(out.size(), 1014u);
}
