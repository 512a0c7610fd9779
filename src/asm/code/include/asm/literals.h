#pragma once
// Literal texts of the assembler language read into bit patterns, and constants written as
// literal texts. The readers never fail: they stop at the first character they cannot use.
#include <cstdint>
#include <string>

int32_t ParseIntLiteral(const std::string& text);
float ParseFloatLiteral(const std::string& text);
double ParseDoubleLiteral(const std::string& text);

std::string FormatIntOperand(int32_t value);
std::string FormatFloatConstant(uint32_t bits);
std::string FormatDoubleConstant(uint64_t bits);
