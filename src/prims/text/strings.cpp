// The string components.
#include "prims/strings.h"

#include "model/connector.h"
#include "platform/ansi.h"
#include "prims/element_protocols.h"
#include "prims/forward_trigger.h"
#include "text_pulls.h"

namespace prims {

int32_t FindInString(const std::string& text, const std::string& sought, bool matchCase, bool fromEnd) {
  // An empty sought string returns -1 rather than the 0 that find would give.
  if (sought.empty()) return -1;
  const std::string t = matchCase ? text : plat::AnsiUpper(text);
  const std::string s = matchCase ? sought : plat::AnsiUpper(sought);
  // Without matchCase both strings are upper-cased, so "Hello" searched for "L" finds 2, or 3 with
  // fromEnd.
  const size_t at = fromEnd ? t.rfind(s) : t.find(s);
  // A position beyond INT32_MAX is reported as -1, like no match.
  return at == std::string::npos || at > INT32_MAX ? -1 : static_cast<int32_t>(at);
}

std::string OverwriteString(const std::string& text, int32_t position, const std::string& replacement) {
  // A position outside the text returns the text unchanged, which also covers an empty text.
  if (position < 0 || static_cast<size_t>(position) >= text.size()) return text;
  std::string out = text;
  const size_t p = static_cast<size_t>(position);
  // The text never grows: the replacement is cut to the bytes left after the position. For
  // example, "abcdef" at 4 with "XYZ" gives "abcdXY", and at 1 with "Q" gives "aQcdef".
  out.replace(p, std::min(replacement.size(), text.size() - p), replacement, 0, text.size() - p);
  return out;
}

std::string SubString(const std::string& text, int32_t start, int32_t count) {
  // An out-of-range start or a count of 0 or less gives an empty string. substr clamps a long
  // count, so "abcdef" from 4 with a count of 10 gives "ef".
  if (start < 0 || static_cast<size_t>(start) >= text.size() || count <= 0) return std::string();
  return text.substr(static_cast<size_t>(start), static_cast<size_t>(count));
}

}  // namespace prims

using namespace prims;

// The answer is always CR LF, whatever the stamp or index.
void CInstStringNewLine::R2L_GetString(std::string& out, int32_t, int16_t) { out = "\r\n"; }

void CInstStringFind::L2R_TriggerId(int32_t stamp, int16_t) { ForwardTrigger(*this, stamp); }

int32_t CInstStringFind::R2L_GetInt(int32_t stamp, int16_t) {
  const std::string text = PullString(*this, 0, stamp);
  const std::string sought = PullString(*this, 1, stamp);
  const bool matchCase = PullBool(*this, 2, stamp);
  const bool fromEnd = PullBool(*this, 3, stamp);
  return FindInString(text, sought, matchCase, fromEnd);
}

void CInstStringReplace::L2R_TriggerId(int32_t stamp, int16_t) { ForwardTrigger(*this, stamp); }

void CInstStringReplace::R2L_GetString(std::string& out, int32_t stamp, int16_t) {
  const std::string text = PullString(*this, 0, stamp);
  const int32_t position = PullInt(*this, 1, stamp);
  out = OverwriteString(text, position, PullString(*this, 2, stamp));
}

// Both outputs are sent: 0 is the left part and 1 the right.
void CInstStringSplit::L2R_TriggerId(int32_t stamp, int16_t) { SendOutputs(*this, stamp, {0, 1}); }

// Inputs are pulled again for each output. Output 0 holds the first p bytes: empty when p < 1, and
// the whole text when p is past the end. Any other index holds the text from p on, the whole text
// when p is negative. So "abcdef" with p = 2 gives "ab" and "cdef".
void CInstStringSplit::R2L_GetString(std::string& out, int32_t stamp, int16_t index) {
  const std::string text = PullString(*this, 0, stamp);
  const int32_t p = PullInt(*this, 1, stamp);
  if (index == 0) {
    out = p < 1 ? std::string() : text.substr(0, static_cast<size_t>(p));
  } else {
    const size_t from = p < 0 ? 0 : static_cast<size_t>(p);
    out = from >= text.size() ? std::string() : text.substr(from);
  }
}

void CInstStringSubStr::L2R_TriggerId(int32_t stamp, int16_t) { ForwardTrigger(*this, stamp); }

void CInstStringSubStr::R2L_GetString(std::string& out, int32_t stamp, int16_t) {
  const std::string text = PullString(*this, 0, stamp);
  const int32_t start = PullInt(*this, 1, stamp);
  out = SubString(text, start, PullInt(*this, 2, stamp));
}
