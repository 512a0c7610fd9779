#pragma once
// The text primitives' test helpers on the data primitives' fixture: pulls of one output.
#include <string>

#include "data_fixture.h"

struct TextFixture : DataFixture {
  std::string Str(CInst* c, int out = 0) {
    std::string s;
    c->R2L_GetString(s, Stamp(), static_cast<int16_t>(out));
    return s;
  }
  int32_t Int(CInst* c, int out = 0) { return c->R2L_GetInt(Stamp(), static_cast<int16_t>(out)); }
  // A string source on input `in` with the text.
  Probe* Text(CInst* to, int in, const std::string& text) {
    return Source(to, in, kString, [&](Probe& p) { p.stringValue = text; });
  }
  Probe* Number(CInst* to, int in, int32_t v) {
    return Source(to, in, kInt, [&](Probe& p) { p.intValue = v; });
  }
  Probe* Flag(CInst* to, int in, bool v) {
    return Source(to, in, kBoolean, [&](Probe& p) { p.boolValue = v; });
  }
  Probe* Strings(CInst* to, int in, std::vector<std::string> items) {
    return Source(to, in, kStringArray, [&](Probe& p) {
      p.hasStrings = true;
      p.strings = std::move(items);
    });
  }
};
