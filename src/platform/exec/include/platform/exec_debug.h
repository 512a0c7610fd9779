#pragma once
// Debugger output of the code-execution layer (fault reports). Written to stderr unless a
// sink is set; the process's diagnostics route it to their own sink.

namespace plat {

using ExecDebugSink = void (*)(const char* text);

// Passes text on unchanged (it carries its own line end).
void ExecDebugText(const char* text);
// Sets the sink and returns the one before; null restores stderr.
ExecDebugSink SetExecDebugSink(ExecDebugSink sink);

}  // namespace plat
