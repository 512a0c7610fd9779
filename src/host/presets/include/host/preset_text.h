#pragma once
// The field operations of the plain-text preset table. The table is 8-bit text with CR LF line
// ends and TAB between fields; names and String values are escaped (EscapeControlChars) when
// written and unescaped when taken. Every Take and Parse operation works on the front of the text
// and shortens it by what it consumed. Numbers are written and read in the C locale.
#include <cstdint>
#include <string>
#include <vector>

// Drops the rest of the current line: with a CR or LF past the front, out takes the characters
// before it and they leave the text (the line break stays); when the text starts with a line
// break, out = fallback and the text is unchanged; without any line break, out = fallback and the
// text becomes empty.
void TakeLine(std::string& text, std::string& out, const std::string& fallback);
// Leading spaces and tabs go; then, up to the first TAB, CR or LF: when the text starts with a
// line break, out = fallback and nothing more is taken; without a separator out takes the whole
// text; else out takes the characters before the separator (which stays). A field taken is
// unescaped.
void TakeField(std::string& text, std::string& out, const std::string& fallback);
// Leading spaces and tabs go; the token is the run of "0"-"9", "-" and "+" that follows, and the
// text loses everything up to its end. out = the token's decimal value (sign, then digits up to
// the first other character; clamped to the int32 range), or fallback when it holds no digits.
void ParseIntField(std::string& text, int32_t& out, int32_t fallback);
// The same with the characters "0"-"9", "-", "+", "e", "E" and "."; out = the token's value as
// a decimal floating-point number, or fallback when the token is not a number.
void ParseFloatField(std::string& text, float& out, float fallback);
// Takes one field per string of the list.
void ReadStringFields(std::string& text, std::vector<std::string>& strings, const std::string& fallback);

// "%.6f".
void AppendFloatText(std::string& text, float value);
// Each value as "%.6f", TAB between them.
void AppendFloatListText(std::string& text, const std::vector<float>& values);
void AppendEscapedText(std::string& text, const std::string& value);
// Each string escaped, TAB between them.
void AppendEscapedListText(std::string& text, const std::vector<std::string>& values);

// Removes leading spaces and tabs, and line breaks too when asked.
void SkipBlanks(std::string& text, bool lineBreaks);

// A Float Array row: "(N)" after optional blanks; the table reader's integer 42 when the brackets
// are missing. Returns N (0 when the number is missing).
int32_t TakeArrayRowCount(std::string& text);
// The start of one element line of a Float Array row: blanks and line breaks, then the element
// number, which is passed over.
void BeginArrayElementLine(std::string& text);
// Passes over what is left of the N element lines of a Float Array row (stops when the text ends).
void SkipArrayElementLines(std::string& text, int64_t lines);
