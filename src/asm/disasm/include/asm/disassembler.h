#pragma once
// The disassembler of generated code: it reads exactly the instruction subset that the
// assembler emits and prints it in the assembler's own syntax ("add eax,ecx;").
#include <cstddef>
#include <cstdint>
#include <string>

// Decodes the instruction at code[position]; the bytes end at code[last] (inclusive). Writes
// its text and moves position past it. An operand that needs a byte after the last gives the
// mnemonic and "<-ERROR->"; an opcode outside the tables gives the error rows. After either
// failure position is last + 10.
void DisassembleInstruction(std::string& text, const uint8_t* code, std::ptrdiff_t& position, std::ptrdiff_t last);

// Lists the length bytes from first: one line "%-30s\t//%s\r\n" per instruction with its bytes
// as " %02x", at most lineLimit lines. Instructions that start within the first skip bytes are
// decoded but not listed and use no line. A decoding failure ends the listing with its error
// text; otherwise bytes left over are counted in "// there are %d more machine codes\r\n".
std::string DisassembleListing(const uint8_t* first, std::ptrdiff_t length, std::ptrdiff_t skip, int lineLimit);
