/*
 * Converts between UTF-8 and UTF-16 and copies strings into fixed-size buffers. Both converters
 * emit U+FFFD for input they can't decode and carry on, so neither fails. The copy helpers zero
 * the whole destination and copy at most size - 1 units, so the result is always terminated.
 */
#include <algorithm>
#include <cstring>

#include "platform/vst3/fobject.h"

namespace plat {

std::u16string Utf8ToUtf16(std::string_view text) {
  std::u16string out;
  out.reserve(text.size());
  for (size_t i = 0; i < text.size();) {
    const unsigned char c = static_cast<unsigned char>(text[i]);
    char32_t cp = 0xFFFD;
    size_t len = 1;
    if (c < 0x80) {
      cp = c;
    } else if ((c >> 5) == 6 && i + 1 < text.size()) {
      cp = ((c & 0x1F) << 6) | (text[i + 1] & 0x3F);
      len = 2;
    } else if ((c >> 4) == 14 && i + 2 < text.size()) {
      cp = ((c & 0x0F) << 12) | ((text[i + 1] & 0x3F) << 6) | (text[i + 2] & 0x3F);
      len = 3;
    } else if ((c >> 3) == 30 && i + 3 < text.size()) {
      cp = ((c & 0x07) << 18) | ((text[i + 1] & 0x3F) << 12) | ((text[i + 2] & 0x3F) << 6) | (text[i + 3] & 0x3F);
      len = 4;
    }
    i += len;
    // Code points past the BMP become a surrogate pair: U+1F600 leaves 0xF600, giving 0xD83D and
    // 0xDE00.
    if (cp >= 0x10000 && cp <= 0x10FFFF) {
      cp -= 0x10000;
      out.push_back(static_cast<char16_t>(0xD800 + (cp >> 10)));
      out.push_back(static_cast<char16_t>(0xDC00 + (cp & 0x3FF)));
    } else {
      // A four-byte lead can reach 0x1FFFFF; values above 0x10FFFF also become U+FFFD.
      out.push_back(cp > 0xFFFF ? u'\uFFFD' : static_cast<char16_t>(cp));
    }
  }
  return out;
}

std::string Utf16ToUtf8(std::u16string_view text) {
  std::string out;
  out.reserve(text.size());
  for (size_t i = 0; i < text.size(); ++i) {
    char32_t cp = text[i];
    // A high surrogate joins the next unit only if that unit is a low surrogate: D83D DE00 gives
    // 0x1F600. Any other surrogate becomes U+FFFD.
    if (cp >= 0xD800 && cp < 0xDC00 && i + 1 < text.size() && text[i + 1] >= 0xDC00 && text[i + 1] < 0xE000) {
      cp = 0x10000 + ((cp - 0xD800) << 10) + (text[i + 1] - 0xDC00);
      ++i;
    } else if (cp >= 0xD800 && cp < 0xE000) {
      cp = 0xFFFD;
    }
    if (cp < 0x80) {
      out.push_back(static_cast<char>(cp));
    } else if (cp < 0x800) {
      out.push_back(static_cast<char>(0xC0 | (cp >> 6)));
      out.push_back(static_cast<char>(0x80 | (cp & 0x3F)));
    } else if (cp < 0x10000) {
      out.push_back(static_cast<char>(0xE0 | (cp >> 12)));
      out.push_back(static_cast<char>(0x80 | ((cp >> 6) & 0x3F)));
      out.push_back(static_cast<char>(0x80 | (cp & 0x3F)));
    } else {
      out.push_back(static_cast<char>(0xF0 | (cp >> 18)));
      out.push_back(static_cast<char>(0x80 | ((cp >> 12) & 0x3F)));
      out.push_back(static_cast<char>(0x80 | ((cp >> 6) & 0x3F)));
      out.push_back(static_cast<char>(0x80 | (cp & 0x3F)));
    }
  }
  return out;
}

size_t Utf16Length(const char16_t* text, size_t limit) {
  size_t n = 0;
  if (!text) return 0;
  while (n < limit && text[n]) ++n;
  return n;
}

void CopyUtf16(char16_t* dst, size_t size, std::u16string_view text) {
  if (!dst || size == 0) return;
  // E.g. size 4 with "hello" copies "hel" and leaves dst[3] as the terminator.
  const size_t n = std::min(text.size(), size - 1);
  std::fill(dst, dst + size, u'\0');
  std::copy(text.begin(), text.begin() + n, dst);
}

void CopyAscii(char* dst, size_t size, std::string_view text) {
  if (!dst || size == 0) return;
  const size_t n = std::min(text.size(), size - 1);
  std::memset(dst, 0, size);
  std::memcpy(dst, text.data(), n);
}

}  // namespace plat
