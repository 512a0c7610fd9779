// Translator from the DSP code language to the run-time assembler's text.
//
// One CDspTranslator object is the whole state of a translation. Nothing is shared between
// objects, so every caller (or thread) uses its own object; an object runs one translation
// at a time.
#pragma once

#include <memory>
#include <stdexcept>
#include <string>

// A failure raised by a code generator; it ends the translation. Code() is 42 for a value
// read or written on an operand that is not a constant, and 0 for every other failure.
class CDspError : public std::runtime_error {
 public:
  explicit CDspError(const std::string& text, int code = 0) : std::runtime_error(text), code_(code) {}
  int Code() const { return code_; }

 private:
  int code_;
};

class CDspGenerator;

class CDspTranslator {
 public:
  CDspTranslator();
  ~CDspTranslator();
  CDspTranslator(const CDspTranslator&) = delete;
  CDspTranslator& operator=(const CDspTranslator&) = delete;

  // DSP code -> assembler text. A text that does not parse gives the header text alone.
  // Generator failures throw CDspError.
  std::string Translate(std::string text);
  // True when the whole text parsed; otherwise GetErrorPosition() tells where it stopped.
  bool Parse(const std::string& text);
  // The offset in the text where the last parse stopped, -1 after a full parse.
  int GetErrorPosition() const;

 private:
  std::unique_ptr<CDspGenerator> generator_;
};
