// The string array components.
#include "prims/string_arrays.h"

#include "engine/utilities.h"
#include "platform/ansi.h"
#include "prims/forward_trigger.h"
#include "text_pulls.h"

namespace prims {

// Case is ignored by upper-casing the sought string once and each element at every comparison with
// plat::AnsiUpper. Returns the index of the first match, or of the last match with fromEnd, and -1
// when nothing matches, including on an empty array. Only the first INT32_MAX elements are
// searched, so every index fits the int32_t result.
int32_t FindInStringArray(const CStringArray& items, const std::string& sought, bool matchCase, bool fromEnd) {
  const std::string s = matchCase ? sought : plat::AnsiUpper(sought);
  auto equal = [&](const std::string& e) { return matchCase ? e == s : plat::AnsiUpper(e) == s; };
  const size_t n = std::min(items.size(), static_cast<size_t>(INT32_MAX));
  if (fromEnd) {
    // The i-- > 0 form walks from n - 1 down to 0 without the unsigned index wrapping; with n = 0
    // the body never runs.
    for (size_t i = n; i-- > 0;)
      if (equal(items[i])) return static_cast<int32_t>(i);
  } else {
    for (size_t i = 0; i < n; ++i)
      if (equal(items[i])) return static_cast<int32_t>(i);
  }
  return -1;
}

namespace {

// Appends `part` whole, or in pieces of n bytes when 0 < n < its length; false at the cap.
bool AppendPieces(const std::string& part, int32_t n, CStringArray& out) {
  if (n < 1 || static_cast<size_t>(n) >= part.size()) {
    if (out.size() >= kMaxArrayElements) return false;
    out.push_back(part);
    return true;
  }
  // substr clamps the last piece, so "abcde" with n = 2 gives "ab", "cd", "e". The cap is checked
  // before each push, so out never exceeds kMaxArrayElements, and a part cut short at the cap
  // keeps the pieces already pushed.
  for (size_t at = 0; at < part.size(); at += static_cast<size_t>(n)) {
    if (out.size() >= kMaxArrayElements) return false;
    out.push_back(part.substr(at, static_cast<size_t>(n)));
  }
  return true;
}

}  // namespace

// out is always emptied first. Without a separator, the whole text is cut only by length.
// Otherwise the parts from SplitString are cut one after another, and the cutting stops at the
// first part that reaches the element cap.
void CutString(const std::string& text, const std::string& separator, int32_t pieceLength, CStringArray& out) {
  out.clear();
  if (separator.empty()) {
    // An empty text still yields one empty element, because AppendPieces pushes a part whole when
    // the length is at least its size.
    AppendPieces(text, pieceLength, out);
    return;
  }
  std::vector<std::string> parts;
  SplitString(text, parts, separator, true, false);
  for (const std::string& part : parts)
    if (!AppendPieces(part, pieceLength, out)) return;
}

}  // namespace prims

using namespace prims;

void CInstStringArrayFind::L2R_TriggerId(int32_t stamp, int16_t) { ForwardTrigger(*this, stamp); }

// A missing array on input 0 returns -1, the same value as "not found".
int32_t CInstStringArrayFind::R2L_GetInt(int32_t stamp, int16_t) {
  const CStringArray* items = PullStringArray(*this, 0, stamp);
  if (!items) return -1;
  // The array is copied before the other pulls, which may change the source's array.
  const CStringArray copy = *items;
  const std::string sought = PullString(*this, 1, stamp);
  const bool matchCase = PullBool(*this, 2, stamp);
  const bool fromEnd = PullBool(*this, 3, stamp);
  return FindInStringArray(copy, sought, matchCase, fromEnd);
}

// The event stamp is renewed before both outputs, head 0 and tail 1, are sent.
void CInstStringArraySplit::L2R_TriggerId(int32_t stamp, int16_t) {
  RenewEventStamp(stamp);
  SendOutputs(*this, stamp, {0, 1});
}

// Cuts by count: a negative n gives an empty head, and an n past the size gives the whole array as
// head and an empty tail. For example, 5 elements with n = 2 give a head of 2 and a tail of 3.
// Index 0 answers the head and any other index the tail, each rebuilt in its member on every call.
CStringArray* CInstStringArraySplit::R2L_GetStringArray(int32_t stamp, int16_t index) {
  const CStringArray* items = PullStringArray(*this, 0, stamp);
  if (!items) return nullptr;
  // The array is copied before the count on input 1 is pulled, as in CInstStringArrayFind.
  const CStringArray copy = *items;
  const int32_t n = PullInt(*this, 1, stamp);
  const size_t cut = n < 0 ? 0 : std::min(static_cast<size_t>(n), copy.size());
  if (index == 0) {
    m_head.assign(copy.begin(), copy.begin() + static_cast<long>(cut));
    return &m_head;
  }
  m_tail.assign(copy.begin() + static_cast<long>(cut), copy.end());
  return &m_tail;
}

void CInstStringArrayToString::L2R_TriggerId(int32_t stamp, int16_t) { ForwardTrigger(*this, stamp); }

void CInstStringArrayToString::R2L_GetString(std::string& out, int32_t stamp, int16_t) {
  out.clear();
  // The elements are joined with an empty separator; a missing array leaves the result empty.
  if (const CStringArray* items = PullStringArray(*this, 0, stamp)) JoinStrings(*items, out, std::string(), false);
}

void CInstStringArrayToString2::L2R_TriggerId(int32_t stamp, int16_t) {
  ForwardTriggerOnce(*this, stamp, m_lastStamp);
}

void CInstStringArrayToString2::R2L_GetString(std::string& out, int32_t stamp, int16_t) {
  out.clear();
  const CStringArray* items = PullStringArray(*this, 0, stamp);
  if (!items) return;
  // The array is copied before the separator on input 1 is pulled.
  const CStringArray copy = *items;
  JoinStrings(copy, out, PullString(*this, 1, stamp), false);
}

void CInstStringToStringArray::L2R_TriggerId(int32_t stamp, int16_t) { ForwardTrigger(*this, stamp); }

// Makes one element per byte of the text, capped at kMaxArrayElements, so "abc" gives "a", "b",
// "c" and an empty text gives an empty array. m_answer is reused and cleared on each call.
CStringArray* CInstStringToStringArray::R2L_GetStringArray(int32_t stamp, int16_t) {
  const std::string text = PullString(*this, 0, stamp);
  m_answer.clear();
  const size_t n = std::min(text.size(), kMaxArrayElements);
  m_answer.reserve(n);
  for (size_t i = 0; i < n; ++i) m_answer.emplace_back(1, text[i]);
  return &m_answer;
}

void CInstStringToStringArray2::L2R_TriggerId(int32_t stamp, int16_t) {
  ForwardTriggerOnce(*this, stamp, m_lastStamp);
}

CStringArray* CInstStringToStringArray2::R2L_GetStringArray(int32_t stamp, int16_t) {
  const std::string text = PullString(*this, 0, stamp);
  const std::string separator = PullString(*this, 1, stamp);
  // A missing length input reads 0, so the parts are kept whole.
  CutString(text, separator, PullInt(*this, 2, stamp), m_answer);
  return &m_answer;
}
