/*
 * Lets a test run one template's assembled code on its own data memory, without an engine or a
 * schematic. Build assembles the text under the engine lock and binds each variable to an offset.
 * It then patches the given addresses, creates a sound process sized to the end of the layout, and
 * seals prologue, body and epilogue into an executable buffer. Step then runs that buffer once on
 * the process's memory; SetIn writes the input lanes before a step, and Out reads the output lanes
 * after it. Build must have returned true before Step, SetIn, Out or Data are called, since all of
 * them use process or buffer.
 */
#pragma once
// Runs one template's stage-1 code sample by sample on a data memory of its own: in0..in3 and
// out0..out3 bound to fixed 32-byte cells, every other variable to a cell of its own with its
// initial value, named addresses patched before the code is sealed.
#include <gtest/gtest.h>

#include <cstring>
#include <map>
#include <memory>
#include <string>

#include "asm/asm_compiler.h"
#include "asm/compiled_code.h"
#include "asm/snippets.h"
#include "engine/sound_process.h"
#include "platform/code_buffer.h"
#include "platform/code_call.h"
#include "platform/diagnostics.h"
#include "platform/engine_lock.h"

class TemplateRun {
 public:
  // There are four 32-byte input cells, then four output cells, then the private variables: kIn is
  // 12528, kOut 12656 and kPrivate 12784.
  static constexpr int32_t kIn = 12528, kOut = kIn + 4 * 32, kPrivate = kOut + 4 * 32;

  // False when the text does not assemble.
  bool Build(const std::string& text, const std::map<std::string, const void*>& addresses = {}) {
    CEngineLock lock;
    code = CAsmCompiler::Compile(text, CCompiledCode::BuildTarget());
    if (!code || code->Failed()) {
      // Each message the assembler reported becomes a test failure, so the reason shows up in the
      // test output.
      for (const auto& box : plat::RecordedMessageBoxes()) ADD_FAILURE() << box.text;
      return false;
    }
    int32_t cursor = kPrivate;
    for (auto& var : code->Vars()) {
      const std::string& name = var->Name();
      if (name.size() == 3 && name.rfind("in", 0) == 0) {
        // The digit after "in" picks the cell: in2 binds to kIn + 64.
        code->BindVarOffset(name, kIn + 32 * (name[2] - '0'));
      } else if (name.size() == 4 && name.rfind("out", 0) == 0) {
        code->BindVarOffset(name, kOut + 32 * (name[3] - '0'));
      } else {
        code->BindVarOffset(name, cursor);
        // Only the private variables get SetOffset, which is how the lane-initialising loop below,
        // testing Offset() >= kPrivate, skips the inputs and outputs.
        var->SetOffset(cursor);
        cursor += var->ByteSize();
      }
    }
    for (const auto& [name, address] : addresses) {
      const auto bits = reinterpret_cast<uint64_t>(address);
      // The 64-bit address is passed as its low and then its high 32 bits.
      code->PatchAddress(name, static_cast<uint32_t>(bits), static_cast<uint32_t>(bits >> 32));
    }
    // The cursor now stands at the end of the private variables, so the data memory is just large
    // enough for the whole layout.
    process = std::make_unique<CSoundProcess>(nullptr, cursor);
    for (auto& var : code->Vars())
      if (var->Offset() >= kPrivate)
        for (int lane = 0; lane < 4; ++lane) var->InitLane(0, lane, process.get());
    const int prologue = GetBuiltinSnippet(0)->GetStageSize(1);
    const int body = code->GetStageSize(1);
    const int epilogue = GetBuiltinSnippet(1)->GetStageSize(1);
    // The buffer holds exactly the three stage-1 pieces, copied in order at a running offset: the
    // prologue, the template's body, then the epilogue.
    buffer = std::make_unique<plat::CodeBuffer>(static_cast<size_t>(prologue + body + epilogue));
    int32_t at = 0;
    at += CopyBuiltinSnippetStage(0, buffer->Data() + at, 1);
    at += code->CopyStageCode(buffer->Data() + at, 1);
    CopyBuiltinSnippetStage(1, buffer->Data() + at, 1);
    // The buffer is sealed only after every copy, since the code must not be written once it can
    // run.
    buffer->Seal();
    return true;
  }
  // Each call runs the whole sequence once on the data memory, which makes one sample.
  void Step() { plat::CallCode(buffer->Entry(), 0, process->GetDataMemory()); }
  template <class T, size_t N>
  void SetIn(int index, const T (&lanes)[N]) {
    std::memcpy(process->GetDataMemory() + kIn + 32 * index, lanes, sizeof lanes);
  }
  template <class T>
  T Out(int index, int lane) const {
    T v;
    std::memcpy(&v, process->GetDataMemory() + kOut + 32 * index + sizeof(T) * lane, sizeof(T));
    return v;
  }
  uint8_t* Data() const { return process->GetDataMemory(); }

  std::unique_ptr<CCompiledCode> code;
  std::unique_ptr<CSoundProcess> process;
  std::unique_ptr<plat::CodeBuffer> buffer;
};
