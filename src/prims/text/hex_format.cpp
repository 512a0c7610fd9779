// The hex, binary and ASCII converters and the format component.
#include "prims/hex_format.h"

#include <cstdio>

#include "model/connector.h"
#include "platform/crt.h"
#include "prims/element_protocols.h"
#include "prims/forward_trigger.h"
#include "text_pulls.h"

namespace prims {

namespace {

// Gives the digit's value 0 to 15, or -1 for any other byte; every caller tests for a value of at
// least 0.
int HexDigit(char c) {
  if (c >= '0' && c <= '9') return c - '0';
  if (c >= 'a' && c <= 'f') return c - 'a' + 10;
  if (c >= 'A' && c <= 'F') return c - 'A' + 10;
  return -1;
}

// Covers the space and the control bytes tab through carriage return.
bool IsSpace(char c) { return c == ' ' || (c >= '\t' && c <= '\r'); }

}  // namespace

std::string IntToHex(int32_t v) {
  // The cast to unsigned prints a negative value in two's complement, so -1 gives "FFFFFFFF";
  // 0xABC gives "ABC" and then "0ABC".
  std::string s = plat::Format("%X", static_cast<unsigned>(v));
  if (s.size() % 2) s.insert(s.begin(), '0');
  return s;
}

int32_t HexToInt(const std::string& text) {
  size_t i = 0;
  while (i < text.size() && IsSpace(text[i])) ++i;
  bool negative = false;
  // Only one sign is read, and i moves past it.
  if (i < text.size() && (text[i] == '+' || text[i] == '-')) negative = text[i++] == '-';
  // A prefix counts only with a digit after it ("0x" alone reads as the digit 0).
  if (i + 2 < text.size() && text[i] == '0' && (text[i + 1] == 'x' || text[i + 1] == 'X') && HexDigit(text[i + 2]) >= 0)
    i += 2;
  uint32_t v = 0;
  // The digits are shifted into an unsigned value, so digits beyond the eighth push the high ones
  // out; "123456789" keeps 0x23456789.
  for (; i < text.size() && HexDigit(text[i]) >= 0; ++i) v = (v << 4) | static_cast<uint32_t>(HexDigit(text[i]));
  // Negating in unsigned arithmetic cannot overflow; "-1A" reads 26 and returns -26.
  if (negative) v = 0u - v;
  return static_cast<int32_t>(v);
}

int HexPairValue(char first, char second) {
  const int hi = HexDigit(first);
  if (hi < 0) return 0;
  const int lo = HexDigit(second);
  // Examples: ('4','1') gives 65, ('4','z') gives 4, and ('z','1') gives 0.
  return lo < 0 ? hi : hi * 16 + lo;
}

std::string HexToString(const std::string& text) {
  std::string out;
  out.reserve(text.size() / 2);
  // The loop stops when fewer than two bytes remain, so "414" gives only "A".
  for (size_t i = 0; i + 1 < text.size(); i += 2) out += static_cast<char>(HexPairValue(text[i], text[i + 1]));
  return out;
}

std::string HexToBinary(const std::string& text) {
  std::string out;
  out.reserve(text.size() * 4);
  for (size_t i = 0; i + 1 < text.size(); i += 2) {
    const int v = HexPairValue(text[i], text[i + 1]);
    // The most significant bit is written first, so "A5" gives "10100101".
    for (int bit = 7; bit >= 0; --bit) out += ((v >> bit) & 1) ? '1' : '0';
  }
  return out;
}

std::string StringToHex(const std::string& text) {
  static const char kDigits[] = "0123456789ABCDEF";
  std::string out;
  out.reserve(text.size() * 2);
  for (char c : text) {
    const auto b = static_cast<unsigned char>(c);
    // The high nibble comes first, so byte 0x0A gives "0A".
    out += kDigits[b >> 4];
    out += kDigits[b & 15];
  }
  return out;
}

std::string BinaryToHex(const std::string& text) {
  std::string out;
  size_t end = text.size();
  while (end > 0) {
    const size_t begin = end > 8 ? end - 8 : 0;
    int sum = 0, weight = 1;
    // The scan runs from the group's last byte with weights 1, 2, 4 and so on. A non-digit still
    // takes a weight but adds nothing, and digits 2 to 9 add their value times the weight. For
    // example, nine "1"s give "FF" for the last eight and "01" for the rest, which makes "01FF".
    for (size_t k = end; k-- > begin; weight *= 2) {
      const char c = text[k];
      if (c >= '0' && c <= '9') sum += weight * (c - '0');
    }
    // Groups are read from the end, so each new group goes in front; empty text gives empty text.
    out.insert(0, plat::Format("%02X", sum));
    end = begin;
  }
  return out;
}

namespace {

// The literal text of a format piece with "%%" read as "%"; false when a lone '%' is left.
bool AppendLiteral(const std::string& piece, std::string& out) {
  for (size_t i = 0; i < piece.size(); ++i) {
    if (piece[i] != '%') {
      out += piece[i];
    } else if (i + 1 < piece.size() && piece[i + 1] == '%') {
      out += '%';
      ++i;
    } else {
      return false;
    }
  }
  return true;
}

// At most three digits from i on; false for four or more.
bool SkipDigits(const std::string& f, size_t& i) {
  size_t n = 0;
  while (i < f.size() && f[i] >= '0' && f[i] <= '9') ++i, ++n;
  return n <= 3;
}

}  // namespace

std::string FormatNumber(const std::string& format, double value, bool isFloat) {
  // The check also catches "%s" inside a literal "%%s", so such a format is refused as well.
  if (format.find("%s") != std::string::npos || format.find("%n") != std::string::npos) return std::string();
  // Find the one conversion: a '%' not part of "%%".
  size_t start = std::string::npos;
  // Only the first real conversion is taken. A second one is left in the tail, where AppendLiteral
  // finds the lone '%' and the whole result becomes empty.
  for (size_t i = 0; i < format.size(); ++i) {
    if (format[i] != '%') continue;
    if (i + 1 < format.size() && format[i + 1] == '%') {
      ++i;
      continue;
    }
    start = i;
    break;
  }
  std::string out;
  // A format with no conversion is literal text only; "100%%" gives "100%".
  if (start == std::string::npos) return AppendLiteral(format, out) ? out : std::string();
  size_t i = start + 1;
  while (i < format.size() && std::string_view("-+ #0").find(format[i]) != std::string_view::npos) ++i;
  if (!SkipDigits(format, i)) return std::string();
  if (i < format.size() && format[i] == '.') {
    ++i;
    if (!SkipDigits(format, i)) return std::string();
  }
  // A format that ends after its flags, width or precision has no conversion character and is
  // refused.
  if (i >= format.size()) return std::string();
  const char conversion = format[i];
  if (std::string_view("diuxXoceEfgGa").find(conversion) == std::string_view::npos) return std::string();
  // For "Level: %5.2f dB", start is 7, the spec is "%5.2f", the head is "Level: " and the tail is
  // " dB".
  const std::string spec = format.substr(start, i + 1 - start);
  std::string tail;
  if (!AppendLiteral(format.substr(0, start), out) || !AppendLiteral(format.substr(i + 1), tail)) return std::string();
  // Width and precision are at most 999: the longest conversion (a double in %f) fits easily.
  char buffer[2048];
  int n = -1;
  const int32_t asInt = FloatToIntSaturating(value);
  switch (conversion) {
    case 'd':
    case 'i':
    case 'c': n = std::snprintf(buffer, sizeof buffer, spec.c_str(), asInt); break;
    case 'u':
    case 'x':
    case 'X':
    // The unsigned conversions take the bit pattern, so -1 with "%X" gives "FFFFFFFF".
    case 'o': n = std::snprintf(buffer, sizeof buffer, spec.c_str(), static_cast<unsigned>(asInt)); break;
    default: {
      // When the source is not a float, the float conversions show the integer form of the value.
      const double d = isFloat ? value : static_cast<double>(asInt);
      n = std::snprintf(buffer, sizeof buffer, spec.c_str(), d);
    }
  }
  if (n < 0) return std::string();
  // snprintf returns the length it would have written, so a longer result is cut to what the
  // buffer holds.
  out.append(buffer, static_cast<size_t>(n) < sizeof buffer ? static_cast<size_t>(n) : sizeof buffer - 1);
  return out + tail;
}

}  // namespace prims

using prims::InputOf;

// m_lastStamp is handed to the helper so that a repeated stamp is not passed on again.
void CInstHexConverter::L2R_TriggerId(int32_t stamp, int16_t) { ForwardTriggerOnce(*this, stamp, m_lastStamp); }

void CInstIntToHex::R2L_GetString(std::string& out, int32_t stamp, int16_t) {
  CConnectorIn* in = InputOf(*this, 0);
  // An unlinked input 0 reads as 0, which gives "00".
  out = prims::IntToHex(in ? in->R2L_GetInt(stamp) : 0);
}

int32_t CInstHexToInt::R2L_GetInt(int32_t stamp, int16_t) { return prims::HexToInt(prims::PullString(*this, 0, stamp)); }

void CInstHexToString::R2L_GetString(std::string& out, int32_t stamp, int16_t) {
  out = prims::HexToString(prims::PullString(*this, 0, stamp));
}

void CInstHexToBinary::R2L_GetString(std::string& out, int32_t stamp, int16_t) {
  out = prims::HexToBinary(prims::PullString(*this, 0, stamp));
}

void CInstStringToHex::R2L_GetString(std::string& out, int32_t stamp, int16_t) {
  out = prims::StringToHex(prims::PullString(*this, 0, stamp));
}

void CInstStringBinaryToHex::R2L_GetString(std::string& out, int32_t stamp, int16_t) {
  out = prims::BinaryToHex(prims::PullString(*this, 0, stamp));
}

void CInstAsciiToString::R2L_GetString(std::string& out, int32_t stamp, int16_t) {
  CConnectorIn* in = InputOf(*this, 0);
  // Only the low byte is kept, so 321 gives "A".
  out.assign(1, static_cast<char>(in ? in->R2L_GetInt(stamp) & 0xFF : 0));
}

void CInstStringToAscii::L2R_TriggerId(int32_t stamp, int16_t) { ForwardTrigger(*this, stamp); }

int32_t CInstStringToAscii::R2L_GetInt(int32_t stamp, int16_t) {
  const std::string s = prims::PullString(*this, 0, stamp);
  // The unsigned cast makes bytes above 127 read as 128 to 255 rather than negative.
  return s.empty() ? 0 : static_cast<unsigned char>(s[0]);
}

std::string CInstFormatString::Compute(int32_t stamp) {
  const std::string format = prims::PullString(*this, 1, stamp);
  // The format is checked before input 0 is pulled, so a refused format never pulls the value.
  if (format.find("%s") != std::string::npos || format.find("%n") != std::string::npos) return std::string();
  CConnectorIn* value = InputOf(*this, 0);
  if (!value || !value->IsLinked()) return std::string();
  const bool isFloat = value->GetSourceType() == 2;
  // The value always arrives as a float and is widened; the integer conversions then truncate it.
  const float v = value->R2L_GetFloat(stamp);
  return prims::FormatNumber(format, static_cast<double>(v), isFloat);
}

void CInstFormatString::R2L_GetString(std::string& out, int32_t stamp, int16_t) {
  {
    std::lock_guard<std::recursive_mutex> lock(m_mutex);
    // An empty cache means "not computed yet". A refused format or an unlinked value gives empty
    // text, so it is recomputed on every pull.
    if (!m_cached.empty()) {
      out = m_cached;
      return;
    }
  }
  // The text is computed outside the lock. Two threads may both compute it, and the last one to
  // store wins.
  std::string text = Compute(stamp);
  std::lock_guard<std::recursive_mutex> lock(m_mutex);
  m_cached = std::move(text);
  out = m_cached;
}

void CInstFormatString::L2R_TriggerId(int32_t stamp, int16_t) {
  {
    std::lock_guard<std::recursive_mutex> lock(m_mutex);
    // Clearing the cache forces the next pull to format anew.
    m_cached.clear();
  }
  std::string ignored;
  // The new text is cached before the trigger goes downstream, so the components that pull in
  // response read it.
  R2L_GetString(ignored, stamp, 0);
  if (CConnectorOut* out = GetOutputConnector(0)) out->L2R_TriggerId(stamp);
}
