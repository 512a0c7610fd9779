// The parse driver: the only source file that instantiates the grammar.
#include "dsp/dsp_translator.h"
#include "dsp_grammar.h"

struct CDspTranslator::Parser {
  explicit Parser(CDspTranslator& t) : grammar(t) {}
  dsplang::CDspBase<CDspTranslator> grammar;
  std::string buffer;
};

CDspTranslator::CDspTranslator() {
  for (bool& f : freeXmm_) f = true;
}

CDspTranslator::~CDspTranslator() = default;

bool CDspTranslator::Parse(const std::string& text) {
  if (!parser_) parser_ = std::make_unique<Parser>(*this);
  compatibilityMode_ = 0;
  errorPosition_ = -1;
  // A private copy: the actions read positions into it while the parse runs.
  parser_->buffer = text;
  const char* first = parser_->buffer.data();
  const char* last = first + parser_->buffer.size();
  sourceStart_ = first;
  long stop = parser_->grammar.Parse(first, last);
  sourceStart_ = nullptr;
  if (stop < 0) return true;
  errorPosition_ = static_cast<int>(stop);
  return false;
}
