#pragma once
// Debugger output of the assembler and of the code-fault record. Every such line goes through
// AsmDebugOutput, so the whole subsystem reaches the diagnostics sink from this one place.
#include <string>

// Writes one finished line (it carries its own CR LF) to the debugger output.
void AsmDebugOutput(const std::string& text);
