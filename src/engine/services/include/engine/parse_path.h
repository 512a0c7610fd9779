#pragma once
// Splits a path text into drive, folder, file name and extension, tells whether it is relative,
// resolves it against a base folder and builds the parts back into a path.
#include <string>
#include <vector>

class CParsePath {
 public:
  CParsePath() = default;
  // In folder mode the last component belongs to the folder; argument mode is not supported here
  // (no caller splits arguments off a path) and parses the whole text as the path.
  explicit CParsePath(const std::string& text, bool folderMode = false, bool argumentMode = false);
  virtual ~CParsePath() = default;

  void SetPath(const std::string& text, bool folderMode = false, bool argumentMode = false);
  bool IsRelative() const { return m_relative; }
  // The canonical absolute path of a relative path below `base`; empty for a path that is not
  // relative, an empty base or a result of 260 characters or more.
  std::string ResolveRelative(const std::string& base) const;
  std::string GetFolder() const { return m_drive + m_folder; }
  std::string GetFileName() const { return m_extension.empty() ? m_name : m_name + "." + m_extension; }
  std::string GetFullPath() const { return GetFolder() + GetFileName(); }

  std::string m_source;
  std::string m_drive;
  std::string m_folder;     // with its trailing backslash; "/" turned into "\"
  std::string m_name;
  std::string m_extension;  // without its dot
  bool m_relative = false;
  std::vector<std::string> m_folderList;
  std::string m_argumentText;
  std::vector<std::string> m_arguments;
};

// An empty text stays empty; a text ending in "\" or "/" stays; any other gets "\" appended.
std::string AddTrailingBackslash(const std::string& text);
