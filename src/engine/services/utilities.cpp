/*
 * Plain helpers for the engine: string splitting, joining, prefix tests and escaping built on the
 * shared TrimBoth and ReplaceAll, colour blending and brightness on packed 32-bit colours, GUID
 * text conversion, and a CPU load meter. The string functions write into out-parameters or edit
 * their argument in place; SplitString and JoinStrings append to `out` without clearing it.
 * CCpuLoadMeter gathers timings block by block through AddBlock and publishes a load figure only
 * once enough block time has built up.
 */
#include "engine/utilities.h"

#include <unistd.h>

#include <cctype>
#include <cstdio>
#include <cstring>

namespace {

// The six ASCII white-space characters, tested directly so the result never depends on the locale.
bool IsBlank(char c) { return c == ' ' || c == '\t' || c == '\r' || c == '\n' || c == '\v' || c == '\f'; }

std::string TrimBoth(const std::string& s) {
  size_t b = 0, e = s.size();
  while (b < e && IsBlank(s[b])) ++b;
  while (e > b && IsBlank(s[e - 1])) --e;
  return s.substr(b, e - b);
}

// Replaces every occurrence, left to right without rescanning; returns whether any was found.
bool ReplaceAll(std::string& text, const std::string& from, const std::string& to) {
  if (from.empty()) return false;
  bool any = false;
  // The search resumes after the inserted text, so text brought in by `to` is never matched again:
  // replacing "a" with "aa" in "aa" gives "aaaa" and stops.
  for (size_t pos = text.find(from); pos != std::string::npos; pos = text.find(from, pos + to.size())) {
    text.replace(pos, from.size(), to);
    any = true;
  }
  return any;
}

int Channel(uint32_t c, int shift) { return static_cast<int>((c >> shift) & 0xFF); }

}  // namespace

// Each of the four bytes, the top one included, is interpolated on its own and clamped to 0..255,
// then truncated: channels 0x00 and 0xFF at t = 0.5 give 127.5, stored as 127. t = 0 gives a, t =
// 1 gives b.
void BlendColours(uint32_t& out, uint32_t a, uint32_t b, float t) {
  uint32_t result = 0;
  for (int shift = 0; shift < 32; shift += 8) {
    float ca = static_cast<float>(Channel(a, shift)), cb = static_cast<float>(Channel(b, shift));
    float v = ca + (cb - ca) * t;
    uint32_t channel = v > 255.0f ? 255u : (v > 0.0f ? static_cast<uint32_t>(v) : 0u);
    result |= channel << shift;
  }
  out = result;
}

// Weights 0.3, 0.59 and 0.11 apply to bits 16-23, 8-15 and 0-7, and the top byte is ignored, so
// 0xFFFFFF gives 1.0 and black gives 0.
float ColourBrightness(uint32_t colour) {
  return (0.3f * static_cast<float>(Channel(colour, 16)) + 0.59f * static_cast<float>(Channel(colour, 8)) +
          0.11f * static_cast<float>(Channel(colour, 0))) /
         255.0f;
}

// Works on a copy: optionally trims its end, optionally turns line breaks into separators (a
// separator already followed by CR LF keeps one separator), trims both ends, then appends every
// part between separators, trimmed; nothing for an empty text.
void SplitString(const std::string& text, std::vector<std::string>& out, const std::string& separator,
                 bool trimEndFirst, bool lineBreaksSeparate) {
  std::string work = text;
  if (trimEndFirst) {
    size_t e = work.size();
    while (e > 0 && IsBlank(work[e - 1])) --e;
    work.resize(e);
  }
  // When the separator is CR LF itself, the line breaks already split the text. Folding "separator
  // + CR LF" first keeps a line that already ends in the separator from giving an empty part:
  // "a,\r\nb" with "," becomes "a,b", giving "a" and "b".
  if (lineBreaksSeparate && separator != "\r\n") {
    ReplaceAll(work, separator + "\r\n", separator);
    ReplaceAll(work, "\r\n", separator);
  }
  work = TrimBoth(work);
  if (work.empty()) return;
  // Without a separator, the whole trimmed text is the one part.
  if (separator.empty()) {
    out.push_back(work);
    return;
  }
  size_t pos = 0;
  while (true) {
    size_t next = work.find(separator, pos);
    // Adjacent separators give empty parts that are kept: "a,,b" gives "a", "" and "b".
    out.push_back(TrimBoth(work.substr(pos, next == std::string::npos ? std::string::npos : next - pos)));
    if (next == std::string::npos) break;
    pos = next + separator.size();
  }
}

// With skipEmpty, an empty string adds neither itself nor a separator, so {"a", "", "b"} with ","
// gives "a,b" rather than "a,,b".
void JoinStrings(const std::vector<std::string>& list, std::string& out, const std::string& separator, bool skipEmpty) {
  bool first = true;
  for (const auto& s : list) {
    if (skipEmpty && s.empty()) continue;
    if (!first) out += separator;
    out += s;
    first = false;
  }
}

void SplitKeyValue(const std::string& text, const std::string& separator, std::string& key, std::string& value) {
  // With no separator, or none found, the whole text is the key and the value is empty; with "=",
  // "k=v" gives key "k" and value "v".
  size_t pos = separator.empty() ? std::string::npos : text.find(separator);
  if (pos == std::string::npos) {
    key = text;
    value.clear();
  } else {
    key = text.substr(0, pos);
    value = text.substr(pos + 1);
  }
}

void SplitAtSubstring(std::string& head, std::string& text, const std::string& separator) {
  // The head is taken off `text`, which keeps only what follows; when no separator is found,
  // `text` is left empty.
  size_t pos = separator.empty() ? std::string::npos : text.find(separator);
  if (pos == std::string::npos) {
    head = text;
    text.clear();
  } else {
    head = text.substr(0, pos);
    text = text.substr(pos + 1);
  }
}

bool StartsWith(const std::string& text, const std::string& prefix) {
  // An empty prefix never matches; compare copes with a text shorter than the prefix.
  return !prefix.empty() && text.compare(0, prefix.size(), prefix) == 0;
}

bool StartsWithNoCase(const std::string& text, const std::string& prefix) {
  if (prefix.empty() || text.size() < prefix.size()) return false;
  for (size_t i = 0; i < prefix.size(); ++i)
    if (std::tolower(static_cast<unsigned char>(text[i])) != std::tolower(static_cast<unsigned char>(prefix[i])))
      return false;
  return true;
}

void RemoveCharacters(std::string& text, const std::string& characters) {
  std::erase_if(text, [&](char c) { return characters.find(c) != std::string::npos; });
}

bool EscapeControlChars(std::string& text) {
  // Backslashes are doubled first so that the backslashes brought in for tab, CR and LF are not
  // doubled again. Putting `|| any` after each call keeps every replacement running.
  bool any = ReplaceAll(text, "\\", "\\\\");
  any = ReplaceAll(text, "\t", "\\t") || any;
  any = ReplaceAll(text, "\r", "\\r") || any;
  any = ReplaceAll(text, "\n", "\\n") || any;
  return any;
}

bool UnescapeControlChars(std::string& text) {
  // The reverse order of EscapeControlChars: the doubled backslash is undone last.
  bool any = ReplaceAll(text, "\\t", "\t");
  any = ReplaceAll(text, "\\r", "\r") || any;
  any = ReplaceAll(text, "\\n", "\n") || any;
  any = ReplaceAll(text, "\\\\", "\\") || any;
  return any;
}

std::string GuidToString(const GUID& g) {
  // 38 characters plus the terminator.
  char buf[39];
  std::snprintf(buf, sizeof buf, "{%08X-%04X-%04X-%02X%02X-%02X%02X%02X%02X%02X%02X}", g.Data1, g.Data2, g.Data3,
                g.Data4[0], g.Data4[1], g.Data4[2], g.Data4[3], g.Data4[4], g.Data4[5], g.Data4[6], g.Data4[7]);
  return buf;
}

bool StringToGuid(const std::string& text, GUID& guid) {
  // Cleared first, so every failure leaves an all-zero GUID behind.
  guid = GUID{};
  // {XXXXXXXX-XXXX-XXXX-XXXX-XXXXXXXXXXXX}: exactly 38 characters, hexadecimal digits of any case.
  static const char kLayout[] = "{########-####-####-####-############}";
  // Hyphens must stand at 9, 14, 19 and 24 and braces at the two ends; every other place must hold
  // a hexadecimal digit.
  if (text.size() != 38) return false;
  for (size_t i = 0; i < 38; ++i) {
    bool digit = std::isxdigit(static_cast<unsigned char>(text[i])) != 0;
    if (kLayout[i] == '#' ? !digit : text[i] != kLayout[i]) return false;
  }
  // Reads `count` digits at `pos`; the check above has already proved each one is a hexadecimal
  // digit.
  auto hex = [&](size_t pos, size_t count) {
    uint32_t v = 0;
    for (size_t i = 0; i < count; ++i) {
      char c = text[pos + i];
      v = v * 16 + static_cast<uint32_t>(std::isdigit(static_cast<unsigned char>(c)) ? c - '0'
                                                                                     : std::tolower(c) - 'a' + 10);
    }
    return v;
  };
  GUID g;
  g.Data1 = hex(1, 8);
  g.Data2 = static_cast<uint16_t>(hex(10, 4));
  g.Data3 = static_cast<uint16_t>(hex(15, 4));
  g.Data4[0] = static_cast<uint8_t>(hex(20, 2));
  g.Data4[1] = static_cast<uint8_t>(hex(22, 2));
  // The last group starts at 25 and gives six bytes from two digits each.
  for (size_t i = 0; i < 6; ++i) g.Data4[2 + i] = static_cast<uint8_t>(hex(25 + 2 * i, 2));
  guid = g;
  return true;
}

bool operator==(const GUID& a, const GUID& b) {
  // Compared field by field rather than as one block of memory.
  return a.Data1 == b.Data1 && a.Data2 == b.Data2 && a.Data3 == b.Data3 && std::memcmp(a.Data4, b.Data4, 8) == 0;
}

CCpuLoadMeter::CCpuLoadMeter() {
  // Online processors; when sysconf fails, one processor is assumed.
  long n = ::sysconf(_SC_NPROCESSORS_ONLN);
  m_reciprocalProcessorCount = 1.0f / static_cast<float>(n > 0 ? n : 1);
}

void CCpuLoadMeter::Reset() {
  m_processingTime = 0.0f;
  m_blockTime = 0.0f;
  m_load = -1.0f;
}

// Times build up until more than half a second of block time has passed, and then the load is
// processing / block / processors: 0.3 s over 0.6 s on 2 processors gives 0.25. Until that first
// window is full after Reset, the load stays -1.
void CCpuLoadMeter::AddBlock(float processingSeconds, float blockSeconds) {
  m_processingTime += processingSeconds;
  m_blockTime += blockSeconds;
  if (m_blockTime > 0.5f) {
    m_load = m_reciprocalProcessorCount * m_processingTime / m_blockTime;
    m_processingTime = 0.0f;
    m_blockTime = 0.0f;
  }
}
