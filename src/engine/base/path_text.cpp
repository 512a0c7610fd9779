/*
 * Splits backslash-separated path texts by searching from the end: the last backslash divides
 * folder from file name, and the last dot starts the extension.
 */
#include "engine/path_text.h"

#include <algorithm>

std::string GetPathFolder(const std::string& path) {
  size_t pos = path.rfind('\\');
  return pos == std::string::npos ? std::string() : path.substr(0, pos);
}

std::string GetPathFileName(const std::string& path) {
  size_t pos = path.rfind('\\');
  return pos == std::string::npos ? path : path.substr(pos + 1);
}

std::string SplitOffExtension(std::string& path) {
  // Example: a\b.c.txt keeps a\b.c and returns .txt.
  size_t pos = path.rfind('.');
  if (pos == std::string::npos) return {};
  std::string ext = path.substr(pos);
  path.resize(pos);
  return ext;
}
