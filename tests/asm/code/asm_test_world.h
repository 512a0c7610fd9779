#pragma once
// The compiled-code tests run in the shared user world and build old records by hand.
#include <cstdint>
#include <string>
#include <vector>

#include "user_world.h"

using AsmWorldTest = UserWorldTest;

// A record written field by field, as older versions stored it.
struct RecordBytes {
  std::vector<uint8_t> b;
  template <class T>
  RecordBytes& operator<<(T v) {
    const uint8_t* p = reinterpret_cast<const uint8_t*>(&v);
    b.insert(b.end(), p, p + sizeof(T));
    return *this;
  }
  RecordBytes& Str(const std::string& s) {
    b.push_back(static_cast<uint8_t>(s.size()));
    b.insert(b.end(), s.begin(), s.end());
    return *this;
  }
  RecordBytes& Raw(size_t n, uint8_t value) {
    b.insert(b.end(), n, value);
    return *this;
  }
};
