#pragma once
// The C library's number formatting and parsing as the system relies on it: always in the C
// locale, whatever locale the process or the host has set.
#include <cstdarg>
#include <cstdint>
#include <string>

namespace plat {

// printf-style formatting ("%g", "%.8g", "%d", "%08d", "%X", "%s", ...). Integer length modifiers
// follow this platform (%ld and %lx take a long, i.e. 64 bits). "%p" is
// written as the Windows library writes it: 16 upper-case hexadecimal digits without a prefix.
// "%n" writes nothing.
std::string Format(const char* format, ...) __attribute__((format(printf, 1, 2)));
std::string FormatV(const char* format, va_list args);

// Prefix parsing as atoi/atof/strtod/strtol do it: leading white space, an optional sign, then as
// much of a number as there is ("12abc" -> 12, "  3.5x" -> 3.5, "abc" -> 0).
// Integers are 32-bit like the Windows long; out-of-range values clamp to INT32_MIN/INT32_MAX.
int32_t Atoi(const char* s);
inline int32_t Atoi(const std::string& s) { return Atoi(s.c_str()); }
double Atof(const char* s);
inline double Atof(const std::string& s) { return Atof(s.c_str()); }
// end (when given) points past the number, or at s when there is none.
double Strtod(const char* s, const char** end = nullptr);
int32_t Strtol(const char* s, const char** end = nullptr, int base = 10);

}  // namespace plat
