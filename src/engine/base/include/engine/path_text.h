#pragma once
// Path texts: stored paths are 8-bit texts with backslashes as separators and carry no trailing
// backslash. One pair of functions maps them to and from the host's paths.
#include <string>

#include "platform/host_path.h"

// The text before the last backslash; empty when the path is empty or has none.
std::string GetPathFolder(const std::string& path);
// The text after the last backslash (the whole path when there is none); empty for a path that
// ends in a backslash.
std::string GetPathFileName(const std::string& path);
// Cuts the path before its last "." (anywhere in the path, also inside a folder name) and returns
// the cut-off text with the dot; returns empty text and leaves the path alone when there is no dot.
std::string SplitOffExtension(std::string& path);
