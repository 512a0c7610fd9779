/*
 * Splits a path text into drive, folder, name and extension, and resolves a relative path against
 * a base folder. SetPath clears the parts and fills them from SplitPathParts, normalising the
 * folder's separators. ResolveRelative joins the base with the stored path and removes dot
 * components through Canonicalize. Texts of 260 characters or more leave every part empty.
 */
#include "engine/parse_path.h"

#include <algorithm>

namespace {

constexpr size_t kMaxPath = 260;

struct SplitParts {
  std::string drive, folder, name, extension;
};

// Drive ("X:"), folder up to its last separator, name, and extension from the last dot of the
// file part (with the dot).
SplitParts SplitPathParts(const std::string& path) {
  SplitParts parts;
  size_t pos = 0;
  // Any character followed by a colon counts as a drive.
  if (path.size() >= 2 && path[1] == ':') {
    parts.drive = path.substr(0, 2);
    pos = 2;
  }
  size_t lastSep = path.find_last_of("\\/");
  // Example: "C:\dir\a.b.txt" gives the drive "C:", the folder "\dir\", the name "a.b" and the
  // extension ".txt".
  if (lastSep != std::string::npos && lastSep >= pos) {
    parts.folder = path.substr(pos, lastSep + 1 - pos);
    pos = lastSep + 1;
  }
  std::string file = path.substr(pos);
  size_t dot = file.rfind('.');
  if (dot == std::string::npos) {
    parts.name = file;
  } else {
    parts.name = file.substr(0, dot);
    parts.extension = file.substr(dot);
  }
  return parts;
}

// Removes "." and ".." components (".." never climbs above the root); both separators are
// accepted and backslashes written.
std::string Canonicalize(const std::string& path) {
  std::string prefix;
  size_t pos = 0;
  if (path.size() >= 2 && path[1] == ':') {
    prefix = path.substr(0, 2);
    pos = 2;
  }
  // A rooted path is never climbed above its root: "\..\x" becomes "\x". A path that is not rooted
  // keeps leading ".." parts: "..\x" stays "..\x".
  bool rooted = pos < path.size() && (path[pos] == '\\' || path[pos] == '/');
  if (rooted) prefix += '\\';
  std::vector<std::string> parts;
  std::string part;
  bool trailing = false;
  for (size_t i = pos; i <= path.size(); ++i) {
    if (i == path.size() || path[i] == '\\' || path[i] == '/') {
      // Records whether the last character was a separator; any character after it resets the
      // flag.
      trailing = i < path.size();
      if (part == "..") {
        if (!parts.empty() && parts.back() != "..") parts.pop_back();
        else if (!rooted) parts.push_back(part);
      } else if (!part.empty() && part != ".") {
        parts.push_back(part);
      }
      part.clear();
    } else {
      trailing = false;
      part += path[i];
    }
  }
  std::string out = prefix;
  for (size_t i = 0; i < parts.size(); ++i) {
    if (i) out += '\\';
    out += parts[i];
  }
  // Example: "C:\a\b\..\.\c\" becomes "C:\a\c\". When no parts are left, "C:\" is not given a
  // second backslash.
  if (trailing && !parts.empty()) out += '\\';
  return out;
}

}  // namespace

std::string AddTrailingBackslash(const std::string& text) {
  if (text.empty() || text.back() == '\\' || text.back() == '/') return text;
  return text + "\\";
}

CParsePath::CParsePath(const std::string& text, bool folderMode, bool argumentMode) {
  SetPath(text, folderMode, argumentMode);
}

void CParsePath::SetPath(const std::string& text, bool folderMode, bool argumentMode) {
  (void)argumentMode;
  m_drive.clear();
  m_folder.clear();
  m_name.clear();
  m_extension.clear();
  m_folderList.clear();
  m_argumentText.clear();
  m_arguments.clear();
  m_relative = false;
  m_source = text;
  // Texts that do not fit the platform's path length give empty parts.
  if (text.size() >= kMaxPath) return;
  std::string path = text;
  // Surrounding double quotes are removed before splitting.
  if (path.size() >= 2 && path.front() == '"' && path.back() == '"') path = path.substr(1, path.size() - 2);
  if (path.empty()) return;

  SplitParts parts = SplitPathParts(path);
  m_drive = parts.drive;
  m_folder = parts.folder;
  std::replace(m_folder.begin(), m_folder.end(), '/', '\\');
  // Only a folder that does not start with a backslash is relative, so a bare file name such as
  // "a.txt" is not.
  m_relative = !m_folder.empty() && m_folder[0] != '\\';
  if (folderMode) {
    // The last component is a folder: kept whole, with what the splitter took for an extension.
    std::string last = parts.name + parts.extension;
    // Example: "C:\a\b.c" in folder mode gives the folder "\a\b.c\" and no name.
    if (!last.empty()) m_folder += last + '\\';
    return;
  }
  m_name = parts.name;
  // A file part that is only an extension, such as ".hidden", leaves both the name and the
  // extension empty.
  if (m_name.empty()) return;
  m_extension = parts.extension.empty() ? std::string() : parts.extension.substr(1);
}

std::string CParsePath::ResolveRelative(const std::string& base) const {
  if (!m_relative || base.empty()) return {};
  // Example: the base "C:\proj" with "..\lib\x.dll" gives "C:\lib\x.dll".
  std::string canonical = Canonicalize(AddTrailingBackslash(base) + GetFullPath());
  return canonical.size() >= kMaxPath ? std::string() : canonical;
}
