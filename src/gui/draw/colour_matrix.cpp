// The colour matrix and the matrix entry setter.
#include "gui/colour_matrix.h"

#include <cctype>

#include "colour_matrix_grammar.h"
#include "draw_pulls.h"

CInstColourMatrix::CInstColourMatrix(int typeId, CSynth* engine, CInstCustom* parent, int x, int y)
    : CInst(typeId, engine, parent, x, y) {
  RegisterInSynthList();
}

// Trims white space from both ends and adds a trailing comma, so that the last number also matches
// the grammar's "number," form. The grammar has to take all 25 entries and use up the whole body.
// Values are copied out even when the parse fails: entries that were never read keep the identity
// matrix. For example, 24 numbers leave the 25th entry at identity and return false. With 26
// numbers, 25 are stored but the match is not full, so the result is false.
bool CInstColourMatrix::ParseText(const std::string& text, draw::ColourMatrixValues& values) {
  size_t first = 0, last = text.size();
  while (first < last && std::isspace(static_cast<unsigned char>(text[first]))) ++first;
  while (last > first && std::isspace(static_cast<unsigned char>(text[last - 1]))) --last;
  std::string body = text.substr(first, last - first);
  // An empty or all-blank text stays empty and then fails the 25-entry grammar.
  if (!body.empty() && body.back() != ',') body += ',';
  // The parse reads a NUL-terminated copy: a NUL inside the text ends it there.
  body.reserve(10000);
  draw::ColourMatrixTable table;
  draw::calculator grammar(table);
  const char* begin = body.c_str();
  const char* end = begin + std::char_traits<char>::length(begin);
  const auto info = boost::spirit::classic::parse(begin, end, grammar, boost::spirit::classic::space_p);
  values = table.values;
  // The parse does not move begin, so end - begin is the length up to the first NUL. When a NUL
  // comes before the end of body, this test fails even if the part before it parsed.
  return info.full && end - begin == static_cast<ptrdiff_t>(body.size());
}

bool CInstColourMatrix::Parse(const std::string& text) {
  m_parsedOk = ParseText(text, m_matrix);
  // Downstream matrix setters write into the array that R2L_GetColourMatrix hands out, so they
  // change only this copy, never m_matrix.
  m_pullCopy = m_matrix;
  draw::Send(*this, 1, NewEventStamp());
  return m_parsedOk;
}

void CInstColourMatrix::PullAndParse(int32_t stamp) {
  // The text comes from input 0 when it is linked; older schematics link it to the trigger input.
  Parse(draw::PullString(*this, draw::IsLinked(*this, 0) ? 0 : 1, stamp));
}

void CInstColourMatrix::L2R_TriggerId(int32_t stamp, int16_t index) {
  if (index == 1) PullAndParse(stamp);
}

void CInstColourMatrix::ReLinkStreamInputs() { PullAndParse(NewEventStamp()); }

float* CInstColourMatrix::R2L_GetColourMatrix(int32_t, int16_t) {
  m_pullCopy = m_matrix;
  return m_pullCopy.data();
}

// Output 1 tells whether the last parse succeeded.
bool CInstColourMatrix::R2L_GetBoolean(int32_t, int16_t index) { return index == 1 && m_parsedOk; }

float* CInstColourMatrixSet::R2L_GetColourMatrix(int32_t stamp, int16_t) {
  float* matrix = draw::PullMatrix(*this, 0, stamp);
  const int32_t row = draw::PullInt(*this, 1, stamp);
  const int32_t column = draw::PullInt(*this, 2, stamp);
  const float value = draw::PullFloat(*this, 3, stamp);
  // Row and column must each be 0 to 4. Row 2, column 3 writes entry 13. Any other index leaves
  // the pulled matrix untouched. The write lands in the upstream component's buffer.
  if (matrix && row >= 0 && row <= 4 && column >= 0 && column <= 4) matrix[row * 5 + column] = value;
  return matrix;
}
