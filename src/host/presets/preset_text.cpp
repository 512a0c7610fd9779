// The field operations of the plain-text preset table.
#include "host/preset_text.h"

#include <cfloat>
#include <cmath>
#include <limits>

#include "engine/utilities.h"
#include "platform/crt.h"
#include "preset_io.h"

namespace {

// A line break right after the blanks is what tells TakeField that a field is missing, as opposed
// to holding a value.
bool IsLineBreak(char c) { return c == '\r' || c == '\n'; }

// Removes the run of the given characters at the front and returns it.
std::string TakeToken(std::string& text, const char* characters) {
  // Only blanks, not line breaks, are skipped, so a token never reaches onto the next row. The
  // character set only bounds the run, and the parser decides what it means: from " -12\tx" the
  // token is "-12" and "\tx" is left. When npos is found, the whole rest becomes the token and
  // text is emptied.
  SkipBlanks(text, false);
  const size_t end = text.find_first_not_of(characters);
  std::string token = text.substr(0, end);
  text.erase(0, end == std::string::npos ? text.size() : end);
  return token;
}

// A double as the nearest float; beyond the float range it becomes an infinity of its sign.
float ToFloat(double value) {
  // A finite double beyond FLT_MAX is mapped by hand, because converting an out-of-range double to
  // float is undefined: 1e39 gives +inf and -1e39 gives -inf. NaN and infinities go through the
  // cast.
  if (std::isfinite(value) && std::fabs(value) > static_cast<double>(FLT_MAX)) {
    return std::copysign(std::numeric_limits<float>::infinity(), static_cast<float>(value < 0 ? -1 : 1));
  }
  return static_cast<float>(value);
}

}  // namespace

void SkipBlanks(std::string& text, bool lineBreaks) {
  // With lineBreaks false the scan stops at CR or LF, so field readers stay on their own row.
  const size_t end = text.find_first_not_of(lineBreaks ? " \t\r\n" : " \t");
  text.erase(0, end == std::string::npos ? text.size() : end);
}

void TakeLine(std::string& text, std::string& out, const std::string& fallback) {
  // The line break itself stays in text. An empty line gives the fallback and takes nothing. A
  // rest with no line break at all also gives the fallback, and that rest is dropped.
  const size_t end = text.find_first_of("\r\n");
  if (end == std::string::npos) {
    out = fallback;
    text.clear();
  } else if (end == 0) {
    out = fallback;
  } else {
    out = text.substr(0, end);
    text.erase(0, end);
  }
}

void TakeField(std::string& text, std::string& out, const std::string& fallback) {
  // The TAB after a field stays in text, and the next call's SkipBlanks removes it. From "a
  // b\tc\n" this gives "a b", then "c", then the fallback. Because SkipBlanks also skips tabs,
  // "\t\tx" yields "x".
  SkipBlanks(text, false);
  if (!text.empty() && IsLineBreak(text[0])) {
    out = fallback;
    return;
  }
  const size_t end = text.find_first_of("\t\r\n");
  if (end == std::string::npos) {
    // The moved-from string is unspecified, so clear() makes it empty.
    out = std::move(text);
    text.clear();
  } else {
    out = text.substr(0, end);
    text.erase(0, end);
  }
  UnescapeControlChars(out);
}

void ParseIntField(std::string& text, int32_t& out, int32_t fallback) {
  const std::string token = TakeToken(text, "0123456789-+");
  const char* end = nullptr;
  // If end is still token.c_str(), nothing was parsed (an empty token, "-" or "+"), so the
  // fallback is used. Letters after digits stay in text.
  const int32_t value = plat::Strtol(token.c_str(), &end, 10);
  out = end == token.c_str() ? fallback : value;
}

void ParseFloatField(std::string& text, float& out, float fallback) {
  // "1.5e3" gives 1500, while "e" or "." alone gives the fallback.
  const std::string token = TakeToken(text, "0123456789-+eE.");
  const char* end = nullptr;
  const double value = plat::Strtod(token.c_str(), &end);
  out = end == token.c_str() ? fallback : ToFloat(value);
}

void ReadStringFields(std::string& text, std::vector<std::string>& strings, const std::string& fallback) {
  // The size of strings sets how many fields are read. Once the line ends, every remaining entry
  // gets the fallback, because the line break is never consumed.
  for (std::string& s : strings) TakeField(text, s, fallback);
}

// Six fixed decimals: 0.1f is written as "0.100000", and 1e-7f as "0.000000".
void AppendFloatText(std::string& text, float value) { text += plat::Format("%.6f", static_cast<double>(value)); }

void AppendFloatListText(std::string& text, const std::vector<float>& values) {
  for (size_t i = 0; i < values.size(); ++i) {
    // TABs go only between values, so an empty list appends nothing.
    if (i > 0) text += '\t';
    AppendFloatText(text, values[i]);
  }
}

void AppendEscapedText(std::string& text, const std::string& value) {
  std::string escaped = value;
  EscapeControlChars(escaped);
  text += escaped;
}

void AppendEscapedListText(std::string& text, const std::vector<std::string>& values) {
  for (size_t i = 0; i < values.size(); ++i) {
    if (i > 0) text += '\t';
    AppendEscapedText(text, values[i]);
  }
}

int32_t TakeArrayRowCount(std::string& text) {
  SkipBlanks(text, false);
  // Expects "(N)" after blanks: "(3)" gives 3, "( 3)" also works, and "()" gives 0. "(3 )" and
  // "(x)" fail because ')' must follow the number directly.
  if (text.empty() || text[0] != '(') FailPresetRead();
  text.erase(0, 1);
  int32_t rows = 0;
  ParseIntField(text, rows, 0);
  if (text.empty() || text[0] != ')') FailPresetRead();
  text.erase(0, 1);
  return rows;
}

void BeginArrayElementLine(std::string& text) {
  // Moves onto the next non-empty line and drops its leading element number.
  SkipBlanks(text, true);
  int32_t element;
  ParseIntField(text, element, 0);
}

void SkipArrayElementLines(std::string& text, int64_t lines) {
  std::string dropped;
  // Each pass drops one row: its element number, then the rest of the line. It stops early once
  // text is empty, and a count of 0 or less skips nothing.
  for (int64_t i = 0; i < lines && !text.empty(); ++i) {
    BeginArrayElementLine(text);
    TakeLine(text, dropped, {});
  }
}
