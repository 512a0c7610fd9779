// The parse driver, the only source file that instantiates the grammar, and the translator's public face.
#include "dsp_generator.h"
#include "dsp_grammar.h"

struct CDspGenerator::Parser {
  explicit Parser(CDspGenerator& t) : grammar(t) {}
  dsplang::CDspBase<CDspGenerator> grammar;
  std::string buffer;
};

CDspGenerator::CDspGenerator() {
  for (bool& f : freeXmm_) f = true;
}

CDspGenerator::~CDspGenerator() = default;

bool CDspGenerator::Parse(const std::string& text) {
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

// ---------------------------------------------------------------------------------------
// The public face

CDspTranslator::CDspTranslator() : generator_(std::make_unique<CDspGenerator>()) {}
CDspTranslator::~CDspTranslator() = default;
std::string CDspTranslator::Translate(std::string text) { return generator_->Translate(std::move(text)); }
bool CDspTranslator::Parse(const std::string& text) { return generator_->Parse(text); }
int CDspTranslator::GetErrorPosition() const { return generator_->GetErrorPosition(); }
