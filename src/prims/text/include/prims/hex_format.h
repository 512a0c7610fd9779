#pragma once
// The hex, binary and ASCII converters (510, 511, 593, 1001, 592, 1000, 431, 432) and the format
// component (407). Text is 8-bit and may hold zero bytes; hex digits are written in upper case
// without a prefix. The converters keep no state but the last stamp they passed on; they answer
// pulls and pass triggers on on the caller's thread.
#include <cstdint>
#include <mutex>
#include <string>

#include "model/inst.h"

namespace prims {

// The value in "%X" digits, a "0" in front when their count is odd.
std::string IntToHex(int32_t v);
// The text read as "%X" reads it: white space, an optional sign and 0x prefix, then hex digits
// (the low 32 bits of a longer number); 0 when no digit comes.
int32_t HexToInt(const std::string& text);
// The value of one pair of the pair-wise converters: 0 when its first byte is no hex digit, the
// first digit alone when the second is none.
int HexPairValue(char first, char second);
// Pairs to bytes (an odd last byte is ignored).
std::string HexToString(const std::string& text);
// Pairs to eight binary digits each.
std::string HexToBinary(const std::string& text);
// Every byte as two hex digits.
std::string StringToHex(const std::string& text);
// Groups of eight binary digits from the end, each to "%02X" of its weighted digit sum.
std::string BinaryToHex(const std::string& text);

// One number formatted with a printf-style format taken from a schematic. The format may hold
// literal text, "%%" and at most one conversion of d i u x X o c e E f g G a with flags, a width
// and a precision of at most three digits each; anything else (a second conversion, "*", a
// length modifier, s, n, p, ...) gives the empty text. `isFloat` picks a double value, else the
// value is taken as an integer truncated toward zero.
std::string FormatNumber(const std::string& format, double value, bool isFloat);

}  // namespace prims

// The converters that pass a trigger on once per stamp.
class CInstHexConverter : public CInst {
 public:
  void L2R_TriggerId(int32_t stamp, int16_t index) override;

 protected:
  using CInst::CInst;

 private:
  int32_t m_lastStamp = -1;
};

class CInstIntToHex final : public CInstHexConverter {
 public:
  using CInstHexConverter::CInstHexConverter;
  void R2L_GetString(std::string& out, int32_t stamp, int16_t index) override;
};
class CInstHexToInt final : public CInstHexConverter {
 public:
  using CInstHexConverter::CInstHexConverter;
  int32_t R2L_GetInt(int32_t stamp, int16_t index) override;
};
class CInstHexToString final : public CInstHexConverter {
 public:
  using CInstHexConverter::CInstHexConverter;
  void R2L_GetString(std::string& out, int32_t stamp, int16_t index) override;
};
class CInstHexToBinary final : public CInstHexConverter {
 public:
  using CInstHexConverter::CInstHexConverter;
  void R2L_GetString(std::string& out, int32_t stamp, int16_t index) override;
};
class CInstStringToHex final : public CInstHexConverter {
 public:
  using CInstHexConverter::CInstHexConverter;
  void R2L_GetString(std::string& out, int32_t stamp, int16_t index) override;
};
class CInstStringBinaryToHex final : public CInstHexConverter {
 public:
  using CInstHexConverter::CInstHexConverter;
  void R2L_GetString(std::string& out, int32_t stamp, int16_t index) override;
};
// One byte: the low 8 bits of the value (0 gives the zero byte).
class CInstAsciiToString final : public CInstHexConverter {
 public:
  using CInstHexConverter::CInstHexConverter;
  void R2L_GetString(std::string& out, int32_t stamp, int16_t index) override;
};
// The first byte as 0 to 255; 0 for the empty text. Passes every trigger on.
class CInstStringToAscii final : public CInst {
 public:
  using CInst::CInst;
  void L2R_TriggerId(int32_t stamp, int16_t index) override;
  int32_t R2L_GetInt(int32_t stamp, int16_t index) override;
};

// Formats the value of input 0 with the format of input 1 and keeps the text until the next
// trigger. The mutex guards only the cached text: the inputs are pulled without it, so a pull that
// takes the engine lock, or a cycle through this component, cannot invert the lock order.
// Pulls and triggers come on any thread that runs the schematic.
class CInstFormatString final : public CInst {
 public:
  using CInst::CInst;
  void R2L_GetString(std::string& out, int32_t stamp, int16_t index) override;
  void L2R_TriggerId(int32_t stamp, int16_t index) override;

 private:
  // Pulls the inputs and formats; empty for a refused format or an unlinked value.
  std::string Compute(int32_t stamp);
  std::recursive_mutex m_mutex;
  std::string m_cached;
};
