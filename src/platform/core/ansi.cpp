#include "platform/ansi.h"

#include <array>
#include <cstdint>

namespace plat {
namespace {

// Code points of the bytes 0x80 to 0x9F; every other byte is its own code point.
constexpr char16_t kHigh[32] = {
    0x20AC, 0x0081, 0x201A, 0x0192, 0x201E, 0x2026, 0x2020, 0x2021,  // 80
    0x02C6, 0x2030, 0x0160, 0x2039, 0x0152, 0x008D, 0x017D, 0x008F,  // 88
    0x0090, 0x2018, 0x2019, 0x201C, 0x201D, 0x2022, 0x2013, 0x2014,  // 90
    0x02DC, 0x2122, 0x0161, 0x203A, 0x0153, 0x009D, 0x017E, 0x0178,  // 98
};

struct CaseTables {
  std::array<unsigned char, 256> upper{}, lower{};
  constexpr CaseTables() {
    for (int i = 0; i < 256; ++i) upper[i] = lower[i] = static_cast<unsigned char>(i);
    auto pair = [this](int lo, int up) {
      upper[lo] = static_cast<unsigned char>(up);
      lower[up] = static_cast<unsigned char>(lo);
    };
    for (int c = 'a'; c <= 'z'; ++c) pair(c, c - 32);
    for (int c = 0xE0; c <= 0xFE; ++c)
      if (c != 0xF7) pair(c, c - 32);  // not the division sign (its partner 0xD7 is the multiplication sign)
    pair(0x9A, 0x8A);  // s caron
    pair(0x9C, 0x8C);  // oe ligature
    pair(0x9E, 0x8E);  // z caron
    pair(0xFF, 0x9F);  // y diaeresis
  }
};
constexpr CaseTables kCase;

void AppendUtf8(std::string& out, char32_t cp) {
  if (cp < 0x80) {
    out += static_cast<char>(cp);
  } else if (cp < 0x800) {
    out += static_cast<char>(0xC0 | (cp >> 6));
    out += static_cast<char>(0x80 | (cp & 0x3F));
  } else {
    out += static_cast<char>(0xE0 | (cp >> 12));
    out += static_cast<char>(0x80 | ((cp >> 6) & 0x3F));
    out += static_cast<char>(0x80 | (cp & 0x3F));
  }
}

}  // namespace

char32_t AnsiCharToCodePoint(unsigned char c) { return c >= 0x80 && c < 0xA0 ? kHigh[c - 0x80] : c; }

char CodePointToAnsiChar(char32_t cp) {
  if (cp < 0x80 || (cp >= 0xA0 && cp <= 0xFF)) return static_cast<char>(cp);
  for (int i = 0; i < 32; ++i)
    if (kHigh[i] == cp) return static_cast<char>(0x80 + i);
  return '?';
}

std::string Utf8FromAnsi(std::string_view ansi) {
  std::string out;
  out.reserve(ansi.size());
  for (char c : ansi) AppendUtf8(out, AnsiCharToCodePoint(static_cast<unsigned char>(c)));
  return out;
}

std::string AnsiFromUtf8(std::string_view s) {
  std::string out;
  out.reserve(s.size());
  size_t i = 0, n = s.size();
  auto at = [&](size_t k) { return static_cast<unsigned char>(s[k]); };
  while (i < n) {
    unsigned char b = at(i);
    if (b < 0x80) {
      out += static_cast<char>(b);
      ++i;
      continue;
    }
    // Length and the allowed range of the second byte (no overlong forms, no surrogates,
    // nothing above U+10FFFF).
    int len;
    unsigned char lo = 0x80, hi = 0xBF;
    char32_t cp;
    if (b >= 0xC2 && b <= 0xDF) {
      len = 2, cp = b & 0x1F;
    } else if (b >= 0xE0 && b <= 0xEF) {
      len = 3, cp = b & 0x0F;
      if (b == 0xE0) lo = 0xA0;
      if (b == 0xED) hi = 0x9F;
    } else if (b >= 0xF0 && b <= 0xF4) {
      len = 4, cp = b & 0x07;
      if (b == 0xF0) lo = 0x90;
      if (b == 0xF4) hi = 0x8F;
    } else {
      out += '?';
      ++i;
      continue;
    }
    // A malformed sequence gives one '?' for its longest valid beginning.
    size_t k = i + 1;
    bool ok = true;
    for (int j = 1; j < len; ++j, ++k) {
      unsigned char c = k < n ? at(k) : 0;
      if (k >= n || c < (j == 1 ? lo : 0x80) || c > (j == 1 ? hi : 0xBF)) {
        ok = false;
        break;
      }
      cp = (cp << 6) | (c & 0x3F);
    }
    out += ok ? CodePointToAnsiChar(cp) : '?';
    i = k;
  }
  return out;
}

std::u16string Utf16FromAnsi(std::string_view ansi) {
  std::u16string out;
  out.reserve(ansi.size());
  for (char c : ansi) out += static_cast<char16_t>(AnsiCharToCodePoint(static_cast<unsigned char>(c)));
  return out;
}

std::string AnsiFromUtf16(std::u16string_view s) {
  std::string out;
  out.reserve(s.size());
  for (size_t i = 0; i < s.size(); ++i) {
    char16_t u = s[i];
    if (u >= 0xD800 && u <= 0xDBFF && i + 1 < s.size() && s[i + 1] >= 0xDC00 && s[i + 1] <= 0xDFFF) {
      ++i;  // a pair: one code point above U+FFFF, never in the code page
      out += '?';
    } else {
      out += CodePointToAnsiChar(u);  // a lone surrogate is not in the code page either
    }
  }
  return out;
}

char AnsiToUpper(char c) { return static_cast<char>(kCase.upper[static_cast<unsigned char>(c)]); }
char AnsiToLower(char c) { return static_cast<char>(kCase.lower[static_cast<unsigned char>(c)]); }

void AnsiMakeUpper(std::string& s) {
  for (char& c : s) c = AnsiToUpper(c);
}
void AnsiMakeLower(std::string& s) {
  for (char& c : s) c = AnsiToLower(c);
}
std::string AnsiUpper(std::string_view s) {
  std::string r(s);
  AnsiMakeUpper(r);
  return r;
}
std::string AnsiLower(std::string_view s) {
  std::string r(s);
  AnsiMakeLower(r);
  return r;
}

}  // namespace plat
