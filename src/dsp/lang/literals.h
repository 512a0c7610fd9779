// Literal parsers and constant formatters shared with the run-time assembler.
// The assembler reads back every constant text written here, so the formatters
// produce texts that convert back to the very same bits.
#pragma once

#include <cstdint>
#include <string>

// "true" -> all 32 bits set (a float NaN), widened; "false" -> 0; "0x..." -> the
// hexadecimal digits as the bits of a float, widened; otherwise the decimal value
// rounded to float precision.
double ParseFloatLiteral(const std::string& text);

// "true" -> all 64 bits set; "false" -> 0; "0x..." -> the digits as the bits of a
// double; otherwise the decimal value.
double ParseDoubleLiteral(const std::string& text);

// "true" -> -1; "false" -> 0; "0x..." -> the hexadecimal value (unsigned, 32 bits);
// otherwise the decimal value.
int32_t ParseIntLiteral(const std::string& text);

// Text of a float given by its bits: "0x%lx" for negative zero, infinities and NaNs,
// else the shortest "%g" text (6 to 9 significant digits) that reads back exactly.
std::string FormatFloatConstant(uint32_t bits);

// Text of a double given by its bits: "0x%llx" for negative zero, infinities and NaNs,
// else the shortest "%g" text (6 to 17 significant digits) that reads back exactly.
std::string FormatDoubleConstant(uint64_t bits);
