#pragma once
// A stream end point whose code is a text of the test's: its variables get cells from the
// section's layout, its stages join the block and init functions, its cells can be read back.
#include <cstring>
#include <memory>
#include <string>

#include "asm/asm_compiler.h"
#include "asm/code_var.h"
#include "asm/compiled_code.h"
#include "dsp/stream_base.h"
#include "engine/listeners.h"
#include "engine/sound_process.h"
#include "platform/engine_lock.h"

class CodeEndPoint : public IStreamEndPoint {
 public:
  CodeEndPoint(CSynth* engine, const std::string& text) : IStreamEndPoint(engine) {
    CEngineLock lock;
    code = CAsmCompiler::Compile(text, CCompiledCode::BuildTarget());
    Register();
  }
  ~CodeEndPoint() override { Unregister(); }
  void AllocateOffsets(int32_t pass, int32_t& cursor) override {
    if (pass == layoutPass) return;
    layoutPass = pass;
    for (auto& var : code->Vars()) {
      code->BindVarOffset(var->Name(), cursor);
      cursor += var->ByteSize();
    }
  }
  void Compile(int32_t pass, int32_t stage, uint8_t* buffer, int32_t& position) override {
    if (pass == compilePass[stage]) return;
    compilePass[stage] = pass;
    AppendStageCode(code.get(), stage, buffer, position);
  }
  void InitData(int32_t, CSoundProcess* p) override {
    process = p;
    for (auto& var : code->Vars())
      for (int lane = 0; lane < 4; ++lane) var->InitLane(0, lane, p);
  }
  template <class T>
  T Read(const char* name, int lane = 0) const {
    T value{};
    std::memcpy(&value, process->GetDataMemory() + code->FindVar(name)->Offset() + lane * sizeof(T), sizeof(T));
    return value;
  }

  std::unique_ptr<CCompiledCode> code;
  CSoundProcess* process = nullptr;
  int32_t layoutPass = -1;
  int32_t compilePass[4] = {-1, -1, -1, -1};
};
