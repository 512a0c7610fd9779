#pragma once
// Runs one template's main stage on four-lane cells: the text assembled for the build's target,
// in0..in2 and out0 bound to fixed cells and every other variable to a cell of its own, the code
// framed by the prologue and epilogue snippets in a sealed buffer and called once.
#include <gtest/gtest.h>

#include <cstdint>
#include <cstring>
#include <memory>
#include <string>

#include "asm/asm_compiler.h"
#include "asm/code_var.h"
#include "asm/compiled_code.h"
#include "asm/snippets.h"
#include "platform/code_buffer.h"
#include "platform/code_call.h"
#include "platform/engine_lock.h"

struct LaneCells {
  alignas(32) uint8_t in[3][32] = {};
  alignas(32) uint8_t out[32] = {};
};

inline bool RunLaneTemplate(const std::string& text, LaneCells& cells) {
  constexpr int32_t kIn = 12528, kOut = kIn + 3 * 32, kPrivate = kOut + 32;
  CEngineLock lock;
  std::unique_ptr<CCompiledCode> code = CAsmCompiler::Compile(text, CCompiledCode::BuildTarget());
  if (!code || code->Failed()) return false;
  for (int i = 0; i < 3; ++i) code->BindVarOffset("in" + std::to_string(i), kIn + 32 * i);
  code->BindVarOffset("out0", kOut);
  int32_t cursor = kPrivate;
  for (auto& var : code->Vars()) {
    if (var->Name().rfind("in", 0) == 0 || var->Name().rfind("out", 0) == 0) continue;
    code->BindVarOffset(var->Name(), cursor);
    var->SetOffset(cursor);
    cursor += var->ByteSize();
  }
  // Data memory with the privates' initial values.
  struct Memory : IVarProcess {
    explicit Memory(int32_t size) : bytes(new uint8_t[size + 16]()), size(size) {
      data = bytes.get() + ((16 - (reinterpret_cast<uintptr_t>(bytes.get()) & 15)) & 15);
    }
    uint8_t* VarDataMemory() override { return data; }
    int32_t VarDataSize() const override { return size; }
    void AddVar(CVar*) override {}
    void RemoveVar(CVar*) override {}
    std::unique_ptr<uint8_t[]> bytes;
    uint8_t* data;
    int32_t size;
  } memory(cursor);
  for (auto& var : code->Vars())
    if (var->Name().rfind("in", 0) != 0 && var->Name().rfind("out", 0) != 0)
      for (int lane = 0; lane < 4; ++lane) var->InitLane(0, lane, &memory);
  for (int i = 0; i < 3; ++i) std::memcpy(memory.data + kIn + 32 * i, cells.in[i], 32);

  const int prologue = GetBuiltinSnippet(0)->GetStageSize(1);
  const int body = code->GetStageSize(1);
  const int epilogue = GetBuiltinSnippet(1)->GetStageSize(1);
  plat::CodeBuffer buffer(static_cast<size_t>(prologue + body + epilogue));
  int32_t at = 0;
  at += CopyBuiltinSnippetStage(0, buffer.Data() + at, 1);
  at += code->CopyStageCode(buffer.Data() + at, 1);
  CopyBuiltinSnippetStage(1, buffer.Data() + at, 1);
  buffer.Seal();
  plat::CallCode(buffer.Entry(), 0, memory.data);
  std::memcpy(cells.out, memory.data + kOut, 32);
  return true;
}
