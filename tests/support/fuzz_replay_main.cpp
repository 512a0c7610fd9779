// Replays every file of the given folders (or the given files) through FuzzOne.
#include <algorithm>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <vector>

#include "fuzz_target.h"

// Each argument is either a folder, whose regular files are taken without descending into
// subfolders, or a path taken as given.
int main(int argc, char** argv) {
  std::vector<std::filesystem::path> files;
  for (int i = 1; i < argc; ++i) {
    const std::filesystem::path p(argv[i]);
    if (std::filesystem::is_directory(p)) {
      for (const auto& e : std::filesystem::directory_iterator(p))
        if (e.is_regular_file()) files.push_back(e.path());
    } else {
      files.push_back(p);
    }
  }
  // Sorting fixes the replay order whatever order directory iteration yields.
  std::sort(files.begin(), files.end());
  if (files.empty()) {
    std::fprintf(stderr, "no inputs\n");
    // An empty list of inputs ends the run with status 1.
    return 1;
  }
  for (const auto& f : files) {
    std::ifstream in(f, std::ios::binary);
    // The whole file is read as bytes. A file that fails to open gives zero bytes and is still
    // replayed, and FuzzOne's result is ignored.
    const std::vector<uint8_t> bytes{std::istreambuf_iterator<char>(in), {}};
    FuzzOne(bytes.data(), bytes.size());
  }
  std::printf("replayed %zu inputs\n", files.size());
  return 0;
}
