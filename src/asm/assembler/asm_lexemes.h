#pragma once
// Lexemes of the assembler language as plain functions over [p, e): each returns the end of
// its match or nullptr. Nothing is skipped inside a lexeme.
#include <cmath>
#include <cstdint>
#include <string>
#include <string_view>

#include "asm/literals.h"

namespace asm_lex {

inline bool IsLetter(char c) { return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z'); }
inline bool IsDigit(char c) { return c >= '0' && c <= '9'; }
inline bool IsIdentStart(char c) { return IsLetter(c) || c == '_'; }
inline bool IsIdentChar(char c) { return IsIdentStart(c) || IsDigit(c); }
inline bool IsHexDigit(char c) { return IsDigit(c) || (c >= 'a' && c <= 'f') || (c >= 'A' && c <= 'F'); }
inline bool IsSpace(char c) { return c == ' ' || c == '\t' || c == '\n' || c == '\r' || c == '\v' || c == '\f'; }

// One unit of the skip grammar: white space, a "//" line comment or a "/* */" block comment.
inline const char* SkipOne(const char* p, const char* e) {
  if (p == e) return nullptr;
  if (IsSpace(*p)) {
    while (p != e && IsSpace(*p)) ++p;
    return p;
  }
  if (*p == '/' && e - p >= 2) {
    if (p[1] == '/') {
      p += 2;
      while (p != e && *p != '\n') ++p;
      return p != e ? p + 1 : p;
    }
    if (p[1] == '*') {
      for (const char* q = p + 2; e - q >= 2; ++q) {
        if (q[0] == '*' && q[1] == '/') return q + 2;
      }
    }
  }
  return nullptr;
}

inline const char* Skip(const char* p, const char* e) {
  while (const char* q = SkipOne(p, e)) p = q;
  return p;
}

// The next character after skipping, or 0 at the end.
inline char Peek(const char* p, const char* e) {
  p = Skip(p, e);
  return p != e ? *p : '\0';
}

inline const char* Ident(const char* p, const char* e) {
  if (p == e || !IsIdentStart(*p)) return nullptr;
  ++p;
  while (p != e && IsIdentChar(*p)) ++p;
  return p;
}

// A keyword matches when the identifier at p is exactly the keyword (the tail test).
inline const char* Keyword(const char* p, const char* e, std::string_view kw) {
  const char* q = Ident(p, e);
  return q && std::string_view(p, q - p) == kw ? q : nullptr;
}

inline bool IsOneOf(std::string_view s, std::initializer_list<std::string_view> list) {
  for (std::string_view k : list) {
    if (s == k) return true;
  }
  return false;
}

inline bool IsReg32(std::string_view s) { return IsOneOf(s, {"eax", "ebx", "ecx", "edx", "ebp", "edi", "esi", "esp"}); }
inline bool IsReg64(std::string_view s) { return IsOneOf(s, {"rax", "rbx", "rcx", "rdx", "rbp", "rdi", "rsi", "rsp"}); }

inline const char* Reg32(const char* p, const char* e) {
  const char* q = Ident(p, e);
  return q && IsReg32(std::string_view(p, q - p)) ? q : nullptr;
}
inline const char* Reg64(const char* p, const char* e) {
  const char* q = Ident(p, e);
  return q && IsReg64(std::string_view(p, q - p)) ? q : nullptr;
}
// "xmm" and one digit 0..7, without a tail test.
inline const char* Xmm(const char* p, const char* e) {
  if (e - p < 4 || p[0] != 'x' || p[1] != 'm' || p[2] != 'm' || p[3] < '0' || p[3] > '7') return nullptr;
  return p + 4;
}
// Index registers; the base registers add esp. rsp is neither.
inline bool IsIndexReg(std::string_view s) {
  return IsOneOf(s, {"eax", "ebx", "ecx", "edx", "ebp", "edi", "esi", "rax", "rbx", "rcx", "rdx", "rbp", "rdi", "rsi"});
}
inline const char* IndexReg(const char* p, const char* e) {
  const char* q = Ident(p, e);
  return q && IsIndexReg(std::string_view(p, q - p)) ? q : nullptr;
}
// A base is not followed by "*" (then it is a scaled index).
inline const char* BaseReg(const char* p, const char* e) {
  const char* q = Ident(p, e);
  if (!q) return nullptr;
  std::string_view s(p, q - p);
  if (!IsIndexReg(s) && s != "esp") return nullptr;
  return Peek(q, e) == '*' ? nullptr : q;
}

// "0x" and 1..maxDigits hexadecimal digits; *value receives them.
inline const char* Hex(const char* p, const char* e, int maxDigits, uint64_t* value = nullptr) {
  if (e - p < 3 || p[0] != '0' || p[1] != 'x' || !IsHexDigit(p[2])) return nullptr;
  p += 2;
  uint64_t v = 0;
  for (int n = 0; n < maxDigits && p != e && IsHexDigit(*p); ++n, ++p) {
    const char c = *p;
    v = v * 16 + static_cast<uint64_t>(IsDigit(c) ? c - '0' : (c | 0x20) - 'a' + 10);
  }
  if (value) *value = v;
  return p;
}

enum class Sign { Optional, Required, None };

// A decimal integer (all its digits) whose value lies in [lo, hi].
inline const char* Decimal(const char* p, const char* e, Sign sign, int64_t lo, int64_t hi) {
  bool negative = false;
  if (p != e && (*p == '+' || *p == '-') && sign != Sign::None) {
    negative = *p == '-';
    ++p;
  } else if (sign == Sign::Required) {
    return nullptr;
  }
  if (p == e || !IsDigit(*p)) return nullptr;
  uint64_t v = 0;
  for (; p != e && IsDigit(*p); ++p) {
    const uint64_t d = static_cast<uint64_t>(*p - '0');
    if (v > (UINT64_MAX - d) / 10) return nullptr;  // beyond every range
    v = v * 10 + d;
  }
  if (negative) {
    const uint64_t limit = lo < 0 ? static_cast<uint64_t>(-(lo + 1)) + 1 : 0;
    return v <= limit ? p : nullptr;
  }
  if (hi < 0 || v > static_cast<uint64_t>(hi)) return nullptr;
  return lo <= 0 || v >= static_cast<uint64_t>(lo) ? p : nullptr;
}

// Optional sign, digits with an optional fraction or a leading or trailing point, optional exponent.
inline const char* Real(const char* p, const char* e) {
  if (p != e && (*p == '+' || *p == '-')) ++p;
  const char* q = p;
  while (q != e && IsDigit(*q)) ++q;
  const bool intDigits = q != p;
  if (q != e && *q == '.') {
    const char* f = q + 1;
    while (f != e && IsDigit(*f)) ++f;
    if (!intDigits && f == q + 1) return nullptr;
    q = f;
  } else if (!intDigits) {
    return nullptr;
  }
  if (q != e && (*q == 'e' || *q == 'E')) {
    const char* x = q + 1;
    if (x != e && (*x == '+' || *x == '-')) ++x;
    if (x != e && IsDigit(*x)) {
      while (x != e && IsDigit(*x)) ++x;
      q = x;
    }
  }
  return q;
}

inline const char* TrueFalse(const char* p, const char* e) {
  const char* q = Keyword(p, e, "true");
  return q ? q : Keyword(p, e, "false");
}

inline const char* IntValue(const char* p, const char* e) {
  if (const char* q = Hex(p, e, 8)) return q;
  if (const char* q = Decimal(p, e, Sign::Optional, INT32_MIN, INT32_MAX)) return q;
  return TrueFalse(p, e);
}
inline const char* Int64Value(const char* p, const char* e) {
  if (const char* q = Hex(p, e, 16)) return q;
  if (const char* q = Decimal(p, e, Sign::Optional, INT64_MIN, INT64_MAX)) return q;
  return TrueFalse(p, e);
}
// A decimal real beyond the largest finite value of its type (1e99999, or 1e39 for a float) is
// not a value: the text fails there instead of reading infinity.
inline const char* FloatValue(const char* p, const char* e) {
  if (const char* q = Hex(p, e, 8)) return q;
  if (const char* q = Real(p, e)) return std::isfinite(ParseFloatLiteral(std::string(p, q))) ? q : nullptr;
  return TrueFalse(p, e);
}
inline const char* DoubleValue(const char* p, const char* e) {
  if (const char* q = Hex(p, e, 16)) return q;
  if (const char* q = Real(p, e)) return std::isfinite(ParseDoubleLiteral(std::string(p, q))) ? q : nullptr;
  return TrueFalse(p, e);
}
inline const char* ArraySize(const char* p, const char* e) {
  uint64_t v = 0;
  if (const char* q = Hex(p, e, 8, &v)) return v >= 1 && v <= INT32_MAX ? q : nullptr;
  return Decimal(p, e, Sign::Optional, 1, INT32_MAX);
}
// A displacement: hexadecimal, or a decimal int32 with an optional sign.
inline const char* Displacement(const char* p, const char* e) {
  if (const char* q = Hex(p, e, 8)) return q;
  return Decimal(p, e, Sign::Optional, INT32_MIN, INT32_MAX);
}
// A decimal int32 whose sign stands directly before the digits.
inline const char* SignedDecimal(const char* p, const char* e) {
  return Decimal(p, e, Sign::Required, INT32_MIN, INT32_MAX);
}
inline const char* Imm8(const char* p, const char* e) {
  if (const char* q = Hex(p, e, 2)) return q;
  return Decimal(p, e, Sign::None, 0, 255);
}
// Optionally "0x", then one character of the set.
inline const char* DigitOf(const char* p, const char* e, std::string_view set) {
  if (e - p >= 2 && p[0] == '0' && p[1] == 'x') p += 2;
  return p != e && set.find(*p) != std::string_view::npos ? p + 1 : nullptr;
}
inline const char* Pred(const char* p, const char* e) { return DigitOf(p, e, "01234567"); }
inline const char* Scale(const char* p, const char* e) { return DigitOf(p, e, "1248"); }
inline const char* Digit(const char* p, const char* e, char lo, char hi) {
  return p != e && *p >= lo && *p <= hi ? p + 1 : nullptr;
}

}  // namespace asm_lex
