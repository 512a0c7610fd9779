#pragma once
// The string components: the line end (249), find (435), overwrite (437), split (436), sub-string
// (433), and the string queue and stack (589, 590). Strings are 8-bit and may hold zero bytes;
// positions and lengths count bytes. Run on the caller's thread, under its lock; nothing here locks.
#include <cstdint>
#include <string>

#include "model/inst.h"
#include "prims/element_components.h"

namespace prims {

// The position of `sought` in `text`, -1 when absent or when `sought` is empty; with matchCase
// false both are compared in upper case (Windows-1252).
int32_t FindInString(const std::string& text, const std::string& sought, bool matchCase, bool fromEnd);
// `text` overwritten from `position` on by `replacement`, its length kept.
std::string OverwriteString(const std::string& text, int32_t position, const std::string& replacement);
// The `count` bytes from `start` on (fewer at the end); empty outside the text or for count <= 0.
std::string SubString(const std::string& text, int32_t start, int32_t count);

}  // namespace prims

// CR LF on every pull.
class CInstStringNewLine final : public CInst {
 public:
  using CInst::CInst;
  void R2L_GetString(std::string& out, int32_t stamp, int16_t index) override;
};

class CInstStringFind final : public CInst {
 public:
  using CInst::CInst;
  void L2R_TriggerId(int32_t stamp, int16_t index) override;
  int32_t R2L_GetInt(int32_t stamp, int16_t index) override;
};

class CInstStringReplace final : public CInst {
 public:
  using CInst::CInst;
  void L2R_TriggerId(int32_t stamp, int16_t index) override;
  void R2L_GetString(std::string& out, int32_t stamp, int16_t index) override;
};

// Output 0 the bytes before the position, output 1 the rest; a trigger sends both.
class CInstStringSplit final : public CInst {
 public:
  using CInst::CInst;
  void L2R_TriggerId(int32_t stamp, int16_t index) override;
  void R2L_GetString(std::string& out, int32_t stamp, int16_t index) override;
};

class CInstStringSubStr final : public CInst {
 public:
  using CInst::CInst;
  void L2R_TriggerId(int32_t stamp, int16_t index) override;
  void R2L_GetString(std::string& out, int32_t stamp, int16_t index) override;
};

// The string queue and stack: the value pulled with a new stamp, the stamp renewed before the
// sends, a missing array on input 4 changes nothing; records in every version.
inline constexpr prims::QueueForm kStringQueueForm{false, prims::Renewal::kBeforeSending, false, false};

class CInstStringQueue final : public prims::CInstElementQueue<std::string> {
 public:
  CInstStringQueue(int typeId, CSynth* engine, CInstCustom* parent, int x, int y)
      : CInstElementQueue(typeId, engine, parent, x, y, kStringQueueForm, prims::kEveryVersion) {}
};

class CInstStringStack final : public prims::CInstElementQueue<std::string> {
 public:
  CInstStringStack(int typeId, CSynth* engine, CInstCustom* parent, int x, int y)
      : CInstElementQueue(typeId, engine, parent, x, y, StackForm(), prims::kEveryVersion) {}

 private:
  static constexpr prims::QueueForm StackForm() {
    prims::QueueForm form = kStringQueueForm;
    form.stack = true;
    return form;
  }
};
