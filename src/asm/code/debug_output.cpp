/*
 * Sends text to the platform's debugger output through OutputDebugString.
 */
#include "asm/debug_output.h"

#include "platform/diagnostics.h"

void AsmDebugOutput(const std::string& text) { ::OutputDebugString(text.c_str()); }
