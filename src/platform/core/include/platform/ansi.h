#pragma once
// 8-bit text in the Windows ANSI code page (Windows-1252), as the system keeps all its text.
// The five bytes that Windows-1252 leaves undefined (0x81, 0x8D, 0x8F, 0x90, 0x9D) map to the
// code points of the same value, as Windows maps them. Code points that Windows-1252 cannot hold,
// and malformed input, become '?'.
#include <string>
#include <string_view>

namespace plat {

// The code point of one byte.
char32_t AnsiCharToCodePoint(unsigned char c);
// The byte of one code point, or '?' when there is none.
char CodePointToAnsiChar(char32_t cp);

std::string Utf8FromAnsi(std::string_view ansi);
std::string AnsiFromUtf8(std::string_view utf8);
std::u16string Utf16FromAnsi(std::string_view ansi);
std::string AnsiFromUtf16(std::u16string_view utf16);

// Case mapping of the ANSI code page as Windows does it (letters of Windows-1252 with a case
// partner inside the code page, e.g. 'a' <-> 'A', 0xE9 <-> 0xC9, 0x9A <-> 0x8A, 0xFF <-> 0x9F).
char AnsiToUpper(char c);
char AnsiToLower(char c);
std::string AnsiUpper(std::string_view s);
std::string AnsiLower(std::string_view s);
void AnsiMakeUpper(std::string& s);
void AnsiMakeLower(std::string& s);

}  // namespace plat
