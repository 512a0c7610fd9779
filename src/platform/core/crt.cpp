/*
 * printf-style formatting and number parsing bound to the C locale whatever the process locale is.
 * FormatV walks the format, rebuilds each conversion's flags, width and precision, reads the
 * argument with the type its length modifier names, and passes one value at a time to snprintf.
 * Integers are widened to long long first. Strtod and Strtol use the _l variants with a C locale
 * created once.
 */
#include "platform/crt.h"

#include <locale.h>
#include <sys/types.h>

#include <cerrno>
#include <cinttypes>
#include <climits>
#include <cstddef>
#include <cstdio>
#include <cstdlib>
#include <cwchar>

namespace plat {
namespace {

locale_t CLocale() {
  // Created on first use and kept for the process; it is null if newlocale fails, which callers
  // test.
  static const locale_t loc = newlocale(LC_ALL_MASK, "C", static_cast<locale_t>(nullptr));
  return loc;
}

// Switches the calling thread to the C locale for the scope.
class CLocaleScope {
 public:
  // The thread's previous locale is saved and restored on scope exit; nothing changes when the C
  // locale is unavailable.
  CLocaleScope() : m_old(CLocale() ? uselocale(CLocale()) : static_cast<locale_t>(nullptr)) {}
  ~CLocaleScope() {
    if (m_old) uselocale(m_old);
  }
  CLocaleScope(const CLocaleScope&) = delete;
  CLocaleScope& operator=(const CLocaleScope&) = delete;

 private:
  locale_t m_old;
};

template <class T>
void AppendOne(std::string& out, const std::string& spec, T value) {
  char buf[256];
  // A 256-byte stack attempt first; longer output is formatted again straight into the string with
  // room for the terminator, which is then trimmed.
  int n = std::snprintf(buf, sizeof buf, spec.c_str(), value);
  if (n < 0) return;
  if (static_cast<size_t>(n) < sizeof buf) {
    out.append(buf, static_cast<size_t>(n));
    return;
  }
  size_t old = out.size();
  out.resize(old + static_cast<size_t>(n) + 1);
  std::snprintf(out.data() + old, static_cast<size_t>(n) + 1, spec.c_str(), value);
  out.resize(old + static_cast<size_t>(n));
}

enum class Len { none, hh, h, l, ll, j, z, t, L };

// The apostrophe grouping flag is passed through as well.
bool IsFlag(char c) { return c == '-' || c == '+' || c == ' ' || c == '#' || c == '0' || c == '\''; }
bool IsDigit(char c) { return c >= '0' && c <= '9'; }

}  // namespace

std::string Format(const char* format, ...) {
  va_list args;
  va_start(args, format);
  std::string s = FormatV(format, args);
  va_end(args);
  return s;
}

// Each conversion is taken apart here and its argument fetched with the type it names, then
// written by the C library alone; so every argument is read exactly as the format says.
std::string FormatV(const char* format, va_list argsIn) {
  CLocaleScope cLocale;
  std::string out;
  if (!format) return out;
  va_list args;
  va_copy(args, argsIn);
  const char* p = format;
  while (*p) {
    if (*p != '%') {
      const char* q = p;
      while (*q && *q != '%') ++q;
      out.append(p, static_cast<size_t>(q - p));
      p = q;
      continue;
    }
    const char* start = p++;
    if (*p == '%') {
      out += '%';
      ++p;
      continue;
    }
    std::string spec = "%";
    while (*p && IsFlag(*p)) spec += *p++;
    if (*p == '*') {
      ++p;
      spec += std::to_string(va_arg(args, int));  // a negative width reads as '-' and the width
    } else {
      while (IsDigit(*p)) spec += *p++;
    }
    if (*p == '.') {
      ++p;
      if (*p == '*') {
        ++p;
        int prec = va_arg(args, int);
        // A negative precision from '*' is dropped, as if none had been given.
        if (prec >= 0) {
          spec += '.';
          spec += std::to_string(prec);
        }
      } else {
        spec += '.';
        while (IsDigit(*p)) spec += *p++;
      }
    }
    Len len = Len::none;
    switch (*p) {
      case 'h':
        ++p;
        len = Len::h;
        if (*p == 'h') ++p, len = Len::hh;
        break;
      case 'l':
        ++p;
        len = Len::l;
        if (*p == 'l') ++p, len = Len::ll;
        break;
      // 'q' is read like "ll".
      case 'q': ++p, len = Len::ll; break;
      case 'j': ++p, len = Len::j; break;
      case 'z': ++p, len = Len::z; break;
      case 't': ++p, len = Len::t; break;
      case 'L': ++p, len = Len::L; break;
      default: break;
    }
    char conv = *p;
    if (conv == '\0') {
      out.append(start);  // an unfinished conversion is kept as text
      break;
    }
    ++p;
    switch (conv) {
      case 'd':
      case 'i': {
        long long v;
        switch (len) {
          case Len::hh: v = static_cast<signed char>(va_arg(args, int)); break;
          case Len::h: v = static_cast<short>(va_arg(args, int)); break;
          case Len::l: v = va_arg(args, long); break;
          case Len::ll:
          case Len::L: v = va_arg(args, long long); break;
          case Len::j: v = va_arg(args, intmax_t); break;
          case Len::z: v = va_arg(args, ssize_t); break;
          case Len::t: v = va_arg(args, ptrdiff_t); break;
          default: v = va_arg(args, int); break;
        }
        // Every signed size prints through one "ll" form; hh and h values are first cut back to
        // their type, so %hhd with 300 prints 44.
        AppendOne(out, spec + "ll" + conv, v);
        break;
      }
      case 'u':
      case 'o':
      case 'x':
      case 'X': {
        unsigned long long v;
        switch (len) {
          case Len::hh: v = static_cast<unsigned char>(va_arg(args, unsigned)); break;
          case Len::h: v = static_cast<unsigned short>(va_arg(args, unsigned)); break;
          case Len::l: v = va_arg(args, unsigned long); break;
          case Len::ll:
          case Len::L: v = va_arg(args, unsigned long long); break;
          case Len::j: v = va_arg(args, uintmax_t); break;
          case Len::z: v = va_arg(args, size_t); break;
          // 't' on an unsigned conversion reads a ptrdiff_t and reinterprets it as unsigned.
          case Len::t: v = static_cast<unsigned long long>(va_arg(args, ptrdiff_t)); break;
          default: v = va_arg(args, unsigned); break;
        }
        AppendOne(out, spec + "ll" + conv, v);
        break;
      }
      case 'e':
      case 'E':
      case 'f':
      case 'F':
      case 'g':
      case 'G':
      case 'a':
      case 'A':
        if (len == Len::L) AppendOne(out, spec + 'L' + conv, va_arg(args, long double));
        else AppendOne(out, spec + conv, va_arg(args, double));
        break;
      case 'c':
        if (len == Len::l) AppendOne(out, spec + "lc", static_cast<wint_t>(va_arg(args, wint_t)));
        else AppendOne(out, spec + 'c', va_arg(args, int));
        break;
      case 's':
        if (len == Len::l) AppendOne(out, spec + "ls", va_arg(args, const wchar_t*));
        else AppendOne(out, spec + 's', va_arg(args, const char*));
        break;
      case 'p': {
        char hex[24];
        // Pointers print as 16 upper-case hex digits, zero padded, with no prefix.
        std::snprintf(hex, sizeof hex, "%016" PRIXPTR, reinterpret_cast<uintptr_t>(va_arg(args, void*)));
        // Flags and width still apply (as to a text); a precision does not.
        std::string textSpec;
        for (char c : spec) {
          if (c == '.') break;
          textSpec += c;
        }
        AppendOne(out, textSpec + 's', static_cast<const char*>(hex));
        break;
      }
      case 'n':
        (void)va_arg(args, void*);  // nothing is written through the pointer
        break;
      default:
        // The whole conversion is copied as written and no argument is consumed, so "%5k" stays
        // "%5k".
        out.append(start, static_cast<size_t>(p - start));  // unknown conversions stay as text
        break;
    }
  }
  va_end(args);
  return out;
}

double Strtod(const char* s, const char** end) {
  if (!s) {
    // A null string gives 0, with end set to null.
    if (end) *end = s;
    return 0.0;
  }
  char* e = nullptr;
  double v = strtod_l(s, &e, CLocale());
  if (end) *end = e;
  return v;
}

int32_t Strtol(const char* s, const char** end, int base) {
  if (!s) {
    if (end) *end = s;
    return 0;
  }
  char* e = nullptr;
  int saved = errno;
  errno = 0;
  long long v = strtoll_l(s, &e, base, CLocale());
  bool range = errno == ERANGE;
  errno = saved;
  if (end) *end = e;
  // Out-of-range input clamps by sign and sets ERANGE. For example, "3000000000" gives INT32_MAX.
  // Otherwise the caller's errno is left as it was.
  if (range || v > INT32_MAX || v < INT32_MIN) {
    errno = ERANGE;
    return v < 0 ? INT32_MIN : INT32_MAX;
  }
  return static_cast<int32_t>(v);
}

int32_t Atoi(const char* s) { return Strtol(s, nullptr, 10); }
double Atof(const char* s) { return Strtod(s, nullptr); }

}  // namespace plat
