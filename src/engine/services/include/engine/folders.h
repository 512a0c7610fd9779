#pragma once
// Folders, paths and small file jobs. Paths are stored texts with backslashes and no trailing
// backslash (see engine/path_text.h); each function maps them to host paths where it touches files.
#include <cstdint>
#include <string>
#include <vector>

#include "engine/path_text.h"
#include "engine/run_state.h"
#include "platform/home_folder.h"

class CFile;

#ifndef CSIDL_PERSONAL
#define CSIDL_PERSONAL 5
#define CSIDL_APPDATA 26
#define CSIDL_LOCAL_APPDATA 28
#define CSIDL_PROGRAM_FILES 38
#define CSIDL_PROGRAM_FILESX86 42
#define CSIDL_FLAG_CREATE 0x8000
#endif

// Folders. None ends with a backslash. The install folder is empty in the plug-in builds; every
// path derived from it is then empty too (no such path), never a folder of the file-system root.
std::string GetInstallFolder();
// The shell folder of a CSIDL (CSIDL_FLAG_CREATE may be or-ed in), created when missing; empty when
// there is none here or it cannot be created.
std::string GetSpecialFolderPath(int csidl);
std::string GetAppDataFolder();
std::string GetDocumentsFolder();
// App data + "\" + product name, created when missing.
std::string GetProductDataFolder();
std::string GetModulesFolder();
std::string GetUserModulesFolder();
std::string GetIconPath();
std::string GetUpxPath();
std::string GetExeRuntimeTemplatePath(bool is64);
std::string GetVst2RuntimeTemplatePath(bool is64);
std::string GetVst3RuntimeTemplatePath(bool is64);

// Module library (the category folders below the modules folder, in memory only).
struct ModuleLibraryFolder {
  std::string path;
  std::string name;
  int order = 9999;
};
struct ModuleLibraryCategory {
  std::string path;
  std::string name;
  int order = 9999;
  std::vector<ModuleLibraryFolder> subFolders;
};
// "(N) Name" gives order N and the name after the bracket; other names give order 9999.
void ParseOrderPrefix(std::string& name, int& order);
std::vector<ModuleLibraryCategory> ScanModuleLibrary();
// Path of the first sub-folder (sorted order) whose display name is `name`; empty when none.
std::string FindModuleLibraryFolder(const std::string& name);
// A unique ".hom" path for saving a module into the category; empty when there is no folder for it.
std::string MakeModuleFilePath(const std::string& name, const std::string& category);

// Files and folders.
bool FileExists(const std::string& path);
bool FolderExists(const std::string& path);
// Throws the text "Assumed existing file, actually doesn't exist" (a const char*) for a missing
// path or a folder; otherwise whether the file opens for reading.
bool CanOpenFileForReading(const std::string& path);
// True when an entry of that path existed already; otherwise creates the missing folders along
// the path and returns false.
bool CreateFolderTree(const std::string& path);
void CopyFolderFiles(const std::string& source, const std::string& target, bool overwrite);
// Appends every sub-folder, depth first, with its depth (`depth` + 1 for direct sub-folders).
void ListSubfolders(const std::string& folder, std::vector<std::string>& paths, std::vector<int>& depths, int& depth);
// Drops the characters \ / : * ? " < > | from the name ("noname" when nothing is left) and makes it
// unique in the folder with "-1", "-2", ...; returns the changed name.
std::string MakeUniqueFilePath(const std::string& folder, std::string& name, const std::string& extension);
// Reads at most `size` bytes; `size` becomes the count read, or -1 (null buffer, size 0, no file).
// Reads go through CFile, which throws CFileException on a read error after the file opened.
void ReadFileIntoBuffer(const std::string& path, uint8_t* buffer, int& size);
bool ReadTextFile(const std::string& path, std::string& text);
bool IsZipFile(const std::string& path);
// True when the file (disk or memory) begins with "PK"; the position is back at 0 afterwards.
bool IsZipStream(CFile* file);
bool GetFreeDiskSpace(const std::string& path, int32_t& kb, int32_t& mb, float& gb);
// Runs a program (never through a shell) with the given arguments and collects what it writes to
// its standard output and error. Runs in `workingFolder` unless that is empty; nothing runs when
// the command (program and arguments joined by spaces) has 1024 characters or more.
bool RunChildProcess(std::string& output, const std::string& program, const std::vector<std::string>& arguments,
                     const std::string& workingFolder, bool pumpMessages);
