#pragma once
// Runs the command-line host as a child process (argument array, no shell) and collects its
// exit status and output.
#include <string>
#include <utility>
#include <vector>

struct HostRun {
  int status = -1;
  std::string out;
  std::string err;
};

// `env` entries are NAME=VALUE pairs added to the child's environment; `cwd`, when given, is the
// child's working folder.
HostRun RunHost(const std::vector<std::string>& args, const std::vector<std::string>& env = {},
                const std::string& cwd = {});
