// The one translation unit that instantiates the grammar for the assembler.
#include "asm/asm_compiler.h"
#include "asm_grammar.h"

template <>
bool RunAsmGrammar<CAsmCompiler>(const char* first, const char* last, const char** stop) {
  return asm_grammar::CAsmBase<CAsmCompiler>::Run(first, last, stop);
}
