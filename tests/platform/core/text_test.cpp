/*
 * Tests text helpers of the platform layer. A single-byte code page converts to and from UTF-8 and
 * UTF-16, with characters it cannot hold and malformed input turned into question marks, and has
 * its own upper/lower mapping. Format, Atoi, Strtod, Atof and Strtol must give the C library's
 * results in the "C" locale whatever locale the process has set. AllBytes feeds every byte value
 * through the conversions.
 */
#include <gtest/gtest.h>

#include <unistd.h>

#include <climits>
#include <clocale>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <string>

#include "platform/ansi.h"
#include "platform/crt.h"

namespace {

// This makes 256 bytes from 0 to 255 in order, with an embedded NUL first; std::string keeps its
// length, so no byte is lost.
std::string AllBytes() {
  std::string s;
  for (int i = 0; i < 256; ++i) s += static_cast<char>(i);
  return s;
}

TEST(Ansi, RoundTripsEveryByte) {
  const std::string all = AllBytes();
  // Both round trips return the input only if every byte, undefined ones included, maps to its own
  // code point and back.
  EXPECT_EQ(plat::AnsiFromUtf8(plat::Utf8FromAnsi(all)), all);
  EXPECT_EQ(plat::AnsiFromUtf16(plat::Utf16FromAnsi(all)), all);

  // The euro sign, an undefined byte, a letter of the upper half, plain ASCII.
  EXPECT_EQ(plat::Utf8FromAnsi("\x80"), "\xE2\x82\xAC");
  EXPECT_EQ(plat::Utf16FromAnsi("\x80"), u"\u20AC");
  EXPECT_EQ(plat::AnsiFromUtf8("\xE2\x82\xAC"), "\x80");
  EXPECT_EQ(plat::AnsiFromUtf16(u"\u20AC"), "\x80");
  // As the expected values show, the undefined bytes become the code points with the same number.
  EXPECT_EQ(plat::Utf16FromAnsi("\x81\x8D\x8F\x90\x9D"), u"\u0081\u008D\u008F\u0090\u009D");
  EXPECT_EQ(plat::Utf8FromAnsi("\x9F\xE9z"), "\xC5\xB8\xC3\xA9z");
  EXPECT_EQ(plat::Utf16FromAnsi("\x99\x85"), u"\u2122\u2026");
}

TEST(Ansi, UnmappableAndMalformedBecomeQuestionMarks) {
  struct Case {
    const char* utf8;
    const char* ansi;
  } cases[] = {
      {"\xC4\x80", "?"},                // U+0100, not in the code page
      {"\xC2\x80", "?"},                // U+0080: 0x80 is the euro sign, not this
      {"\xF0\x9F\x8E\xB5!", "?!"},      // a 4-byte character
      {"\xE2\x82" "A", "?A"},           // cut short
      {"\xFF" "a", "?a"},               // never a lead byte
      {"\xC0\xAF", "??"},               // overlong form
      {"\xED\xA0\x80", "???"},          // an encoded surrogate
      {"caf\xC3\xA9", "caf\xE9"},
  };
  // The counts differ by case: the cut-short sequence gives one '?', the overlong form two and the
  // encoded surrogate three, while a valid 4-byte character outside the page gives a single '?'.
  for (const auto& c : cases) EXPECT_EQ(plat::AnsiFromUtf8(c.utf8), c.ansi) << c.utf8;

  std::u16string pair = u"\U0001F3B5";
  // A surrogate pair is one character and becomes one '?', while a lone high surrogate becomes its
  // own '?' and the following "x" survives.
  EXPECT_EQ(plat::AnsiFromUtf16(u"a" + pair + u"b"), "a?b");
  EXPECT_EQ(plat::AnsiFromUtf16(std::u16string(1, char16_t(0xD800)) + u"x"), "?x");
  EXPECT_EQ(plat::AnsiFromUtf16(u"\u03A9\u0153"), "?\x9C");
}

TEST(Ansi, CaseMappingOfTheCodePage) {
  struct Case {
    unsigned char lower, upper;
  } pairs[] = {{'a', 'A'}, {'z', 'Z'}, {0xE0, 0xC0}, {0xE9, 0xC9}, {0xFE, 0xDE},
               {0x9A, 0x8A}, {0x9C, 0x8C}, {0x9E, 0x8E}, {0xFF, 0x9F}};
  // The mapping is a table, not a fixed offset: 'a'/'A' differ by 0x20, 0x9A/0x8A by 0x10 and
  // 0xFF/0x9F by 0x60.
  for (auto p : pairs) {
    EXPECT_EQ(plat::AnsiToUpper(static_cast<char>(p.lower)), static_cast<char>(p.upper)) << int(p.lower);
    EXPECT_EQ(plat::AnsiToLower(static_cast<char>(p.upper)), static_cast<char>(p.lower)) << int(p.upper);
  }
  // Without a partner in the code page: sharp s, micro sign, division and multiplication signs.
  for (unsigned char c : std::string("\xDF\xB5\xF7\xD7\x83" "1@[")) {
    EXPECT_EQ(plat::AnsiToUpper(static_cast<char>(c)), static_cast<char>(c)) << int(c);
    EXPECT_EQ(plat::AnsiToLower(static_cast<char>(c)), static_cast<char>(c)) << int(c);
  }
  // The string forms apply the byte mapping to each character, upper-half letters included.
  EXPECT_EQ(plat::AnsiUpper("Bold italic \xE9t\xE9"), "BOLD ITALIC \xC9T\xC9");
  EXPECT_EQ(plat::AnsiLower("DASHDOT \x8A"), "dashdot \x9A");
}

TEST(Crt, FormatsAsTheCLibrary) {
  int x = 0;
  struct Case {
    std::string got;
    const char* expected;
  } cases[] = {
      {plat::Format("%g", 1.0 / 3), "0.333333"},
      {plat::Format("%g", 1.0), "1"},
      {plat::Format("%g", 0.5), "0.5"},
      {plat::Format("%g", static_cast<double>(3.14159265f)), "3.14159"},
      {plat::Format("%g", 1e20), "1e+20"},
      {plat::Format("%g", 0.00001), "1e-05"},
      {plat::Format("%g", 123456789.0), "1.23457e+08"},
      {plat::Format("%.8g", static_cast<double>(0.1f)), "0.1"},
      {plat::Format("%.8g", static_cast<double>(3.14159265f)), "3.1415927"},
      {plat::Format("%.8g\r\n", 2.5), "2.5\r\n"},
      {plat::Format("%d", -42), "-42"},
      {plat::Format("%08d", 42), "00000042"},
      {plat::Format("%X", 255u), "FF"},
      {plat::Format("%02x", 5u), "05"},
      {plat::Format("%02X", 0xABu), "AB"},
      {plat::Format("%.6f", 1.5), "1.500000"},
      {plat::Format("%0.2f", 2.346), "2.35"},
      {plat::Format("%.05f", 1.0), "1.00000"},
      {plat::Format("%-4d|%5s|", 7, "ab"), "7   |   ab|"},
      {plat::Format("%*d|%.*f", 5, 42, 1, 0.25), "   42|0.2"},
      {plat::Format("%hhd %hu", 300, 70000), "44 4464"},
      {plat::Format("0x%lx", 0x80000000ul), "0x80000000"},
      {plat::Format("0x%llx", 0xFFF0000000000000ull), "0xfff0000000000000"},
      {plat::Format("%s=%c", "key", 'v'), "key=v"},
      {plat::Format("Assembler Exception at 0x%p", reinterpret_cast<void*>(0x7F00DEADBEEFull)),
       "Assembler Exception at 0x00007F00DEADBEEF"},
      {plat::Format("100%% %n", &x), "100% "},
      {plat::Format("Schematic Load: Type (%d) not found", 9), "Schematic Load: Type (9) not found"},
  };
  for (const auto& c : cases) EXPECT_EQ(c.got, c.expected);
  EXPECT_EQ(x, 0);  // %n wrote nothing
  // A 1000-character argument must come back whole, so the output is not cut at any small fixed
  // length.
  std::string longText(1000, 'q');
  EXPECT_EQ(plat::Format("<%s>", longText.c_str()), "<" + longText + ">");
}

TEST(Crt, ParsesPrefixes) {
  struct IntCase {
    const char* text;
    int32_t value;
  } ints[] = {{"12abc", 12}, {"  -7", -7}, {"+3", 3}, {"abc", 0}, {"", 0}, {"\t\n5", 5}, {"0x1A", 0},
              {"- 1", 0},    {"99999999999", INT32_MAX}, {"-99999999999", INT32_MIN}, {"2147483647", INT32_MAX}};
  // Atoi skips leading whitespace, reads an optional sign only when a digit follows at once, stops
  // at the first non-digit, reads no hex prefix, and clamps overflow to INT32_MAX or INT32_MIN.
  for (auto c : ints) EXPECT_EQ(plat::Atoi(c.text), c.value) << '"' << c.text << '"';

  struct DoubleCase {
    const char* text;
    double value;
    int used;  // characters taken
  } doubles[] = {{"  3.5x", 3.5, 5}, {"abc", 0.0, 0}, {"1e3", 1000.0, 3},  {"-.5", -0.5, 3},
                 {"1,5", 1.0, 1},    {"2.", 2.0, 2},  {"1e", 1.0, 1},      {"0.333333", 0.333333, 8}};
  for (auto c : doubles) {
    const char* end = nullptr;
    EXPECT_EQ(plat::Strtod(c.text, &end), c.value) << c.text;
    // The count includes leading whitespace ("  3.5x" takes 5). It stops at a comma ("1,5" takes
    // 1) and leaves out an exponent marker with no digits ("1e" takes 1).
    EXPECT_EQ(end - c.text, c.used) << c.text;
    EXPECT_EQ(plat::Atof(c.text), c.value) << c.text;
  }
  EXPECT_EQ(plat::Strtol("ff", nullptr, 16), 255);
  // Base 16 accepts an optional 0x prefix, and base 0 takes the base from the prefix.
  EXPECT_EQ(plat::Strtol("0x1A", nullptr, 16), 26);
  EXPECT_EQ(plat::Strtol("0x1A", nullptr, 0), 26);
}

// Whatever locale the host sets, numbers keep the C library's "C" form. The test makes a German
// locale (decimal comma) of its own when none is installed.
TEST(Crt, IgnoresTheProcessLocale) {
  const char* name = "de_DE.UTF-8";
  std::filesystem::path dir = std::filesystem::temp_directory_path() / ("qx_locale_" + std::to_string(::getpid()));
  const char* set = std::setlocale(LC_ALL, name);
  if (!set) {
    std::filesystem::create_directories(dir);
    // If the locale is not installed, one is compiled with localedef into a per-process temporary
    // directory, and LOCPATH is pointed there before setlocale is tried again.
    std::string cmd = "localedef -i de_DE -f UTF-8 '" + (dir / name).string() + "' >/dev/null 2>&1";
    if (std::system(cmd.c_str()) == 0) {
      ::setenv("LOCPATH", dir.c_str(), 1);
      set = std::setlocale(LC_ALL, name);
    }
  }
  if (set) {
    char plain[32];
    std::snprintf(plain, sizeof plain, "%g", 0.5);
    EXPECT_STREQ(plain, "0,5");  // the locale is really in force
    EXPECT_EQ(plat::Format("%g|%.2f", 0.5, 1.25), "0.5|1.25");
    EXPECT_EQ(plat::Atof("3.5"), 3.5);
    const char* end;
    // The comma is not taken as a decimal point, so parsing stops before it.
    EXPECT_EQ(plat::Strtod("2.25,5", &end), 2.25);
    EXPECT_STREQ(end, ",5");
  }
  // The locale, LOCPATH and the temporary directory are restored before the skip, because
  // GTEST_SKIP returns from the test and later tests must not run under the German locale.
  std::setlocale(LC_ALL, "C");
  ::unsetenv("LOCPATH");
  std::filesystem::remove_all(dir);
  if (!set) GTEST_SKIP() << "no locale with a decimal comma could be made (localedef and the locales package)";
}

}  // namespace
