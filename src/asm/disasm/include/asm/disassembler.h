#pragma once
// The disassembler of generated code: it reads exactly the instruction subset that the
// assembler emits, from the assembler's own instruction table, and prints it in the assembler's
// own syntax ("add eax,ecx;"). The target architecture (1 x86_32, 2 x86_64) names the registers
// of push, pop, call and jmp, whose operands have the stack's width ("push [rbp+8];" on x86_64).
#include <cstddef>
#include <cstdint>
#include <string>

// A target argument that stands for the target of the code this process runs.
constexpr int kDisassembleBuildTarget = 0;

// Decodes the instruction at code[position]; the bytes end at code[last] (inclusive). Writes
// its text and moves position past it. An operand that needs a byte after the last gives the
// mnemonic and "<-ERROR->"; an opcode outside the tables gives the error rows. After either
// failure position is last + 10.
void DisassembleInstruction(std::string& text, const uint8_t* code, std::ptrdiff_t& position, std::ptrdiff_t last,
                            int target = 1);

// Lists the length bytes from first: one line "%-30s\t//%s\r\n" per instruction with its bytes
// as " %02x", at most lineLimit lines. Instructions that start within the first skip bytes are
// decoded but not listed and use no line. A decoding failure ends the listing with its error
// text; otherwise bytes left over are counted in "// there are %d more machine codes\r\n".
// By default the code is read for the target that runs in this process (crash reports).
std::string DisassembleListing(const uint8_t* first, std::ptrdiff_t length, std::ptrdiff_t skip, int lineLimit,
                               int target = kDisassembleBuildTarget);
