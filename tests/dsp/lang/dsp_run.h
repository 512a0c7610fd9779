#pragma once
// Runs DSP code the way a section does: translated, assembled for x86_64, its variables laid
// out in a zero-filled data block above the system area, the stage code copied into an
// executable buffer between a prologue that points rbp at the data and an epilogue, and called
// through the trampoline. Init code (stage 0) runs once, then the per-sample stages 1, 2 and 3
// run once per sample with the sample index 0, 1, 2 ...
#include <algorithm>
#include <array>
#include <cstdint>
#include <cstring>
#include <map>
#include <memory>
#include <stdexcept>
#include <string>
#include <vector>

#include "asm/asm_compiler.h"
#include "asm/code_var.h"
#include "asm/compiled_code.h"
#include "dsp/dsp_translator.h"
#include "platform/code_buffer.h"
#include "platform/code_call.h"
#include "platform/diagnostics.h"

namespace dsprun {

using Lanes = std::array<double, 4>;
using LaneInputs = std::map<std::string, Lanes>;

constexpr int32_t kFirstComponentOffset = 12528;
constexpr int32_t kChannelMaskOffset = 4176;

// One 16-byte cell of data memory; a vector of them is 16-byte aligned.
struct alignas(16) Cell {
  uint8_t bytes[16];
};

// One program, translated and assembled, ready to be run on a data block.
class DspProgram {
 public:
  explicit DspProgram(const std::string& program) {
    CDspTranslator translator;
    text_ = translator.Translate(program);
    if (translator.GetErrorPosition() != -1) {
      error_ = "syntax error at " + std::to_string(translator.GetErrorPosition());
      return;
    }
    plat::ResetDiagnostics();
    code_ = CAsmCompiler::Compile(text_, CAsmMem::kX86_64);
    if (code_->Failed()) {
      error_ = "does not assemble: " + plat::RecordedDebugText();
      return;
    }
    int32_t at = kFirstComponentOffset;
    for (const auto& v : code_->Vars()) {
      if (code_->FindVar(v->Name()) != v.get()) continue;  // a repeated name: the first one is used
      code_->BindVarOffset(v->Name(), at);
      at += (std::max(v->ByteSize(), 16) + 15) & ~15;
    }
    dataSize_ = static_cast<size_t>(at);
    // push rbp; mov rbp,rdx ... pop rbp; ret
    static const uint8_t kPrologue[] = {0x55, 0x48, 0x89, 0xD5};
    static const uint8_t kEpilogue[] = {0x5D, 0xC3};
    const size_t routine = sizeof kPrologue + sizeof kEpilogue;
    buffer_ = plat::CodeBuffer(2 * routine + code_->GetStageSize(0) + code_->GetStageSize(1) +
                               code_->GetStageSize(2) + code_->GetStageSize(3));
    size_t pos = 0;
    auto put = [&](const uint8_t* bytes, size_t n) {
      std::memcpy(buffer_.Data() + pos, bytes, n);
      pos += n;
    };
    auto routineOf = [&](std::initializer_list<int> buffers) {
      const size_t start = pos;
      put(kPrologue, sizeof kPrologue);
      for (int b : buffers) pos += static_cast<size_t>(code_->CopyStageCode(buffer_.Data() + pos, b));
      put(kEpilogue, sizeof kEpilogue);
      return start;
    };
    initEntry_ = routineOf({0});
    sampleEntry_ = routineOf({2, 1, 3});
    buffer_.Seal();
  }

  const std::string& Text() const { return text_; }
  const std::string& Error() const { return error_; }
  bool Ok() const { return error_.empty(); }
  const CCompiledCode& Code() const { return *code_; }

  // The data block after a run.
  class Result {
   public:
    Result(const CCompiledCode& code, std::vector<Cell> block) : code_(&code), block_(std::move(block)) {}
    // Lanes of a variable, or of element e of an array variable.
    Lanes Get(const std::string& name, int element = 0) const {
      const CVar* v = code_->FindVar(name);
      if (!v) throw std::invalid_argument("no variable " + name);
      const uint8_t* base = reinterpret_cast<const uint8_t*>(block_.data()) + v->Offset();
      Lanes l{};
      for (int lane = 0; lane < 4; ++lane) l[lane] = Load(*v, base, lane, element);
      return l;
    }

   private:
    const CCompiledCode* code_;
    std::vector<Cell> block_;
  };

  // Runs the init code once and the sample code `samples` times on a fresh data block whose
  // variables hold their declared initial values, then the given inputs (input names or any
  // other variable).
  Result Run(const LaneInputs& inputs, int samples = 1) const {
    if (!Ok()) throw std::logic_error(error_);
    // 16-byte aligned and zero-filled, as a sound process's data memory.
    std::vector<Cell> block((dataSize_ + 15) / 16);
    uint8_t* data = reinterpret_cast<uint8_t*>(block.data());
    std::memset(data + kChannelMaskOffset, 0xFF, 16);
    for (const auto& v : code_->Vars()) {
      if (code_->FindVar(v->Name()) == v.get()) InitialValues(*v, data + v->Offset());
    }
    for (const auto& [name, lanes] : inputs) {
      const CVar* v = code_->FindVar(name);
      if (!v) throw std::invalid_argument("no variable " + name);
      for (int lane = 0; lane < 4; ++lane) Store(*v, data + v->Offset(), lane, lanes[lane]);
    }
    const uint8_t* entry = static_cast<const uint8_t*>(buffer_.Entry());
    plat::CallCode(entry + initEntry_, 0, data);
    for (int i = 0; i < samples; ++i) plat::CallCode(entry + sampleEntry_, i, data);
    return Result(*code_, std::move(block));
  }

  // Lane `lane` of element `element` of a variable at base.
  static double Load(const CVar& v, const uint8_t* base, int lane, int element) {
    switch (v.VarType()) {
      case CVar::kFloat:
      case CVar::kFloatArray: {
        float f;
        std::memcpy(&f, base + 16 * element + 4 * lane, 4);
        return f;
      }
      case CVar::kInt:
      case CVar::kIntArray: {
        int32_t i;
        std::memcpy(&i, base + 16 * element + 4 * lane, 4);
        return i;
      }
      case CVar::kDouble:
      case CVar::kDoubleArray: {
        double d;
        std::memcpy(&d, base + 32 * element + 8 * lane, 8);
        return d;
      }
      default:
        return 0;
    }
  }

 private:
  static void Store(const CVar& v, uint8_t* base, int lane, double value, int element = 0) {
    switch (v.VarType()) {
      case CVar::kFloat:
      case CVar::kFloatArray: {
        const float f = static_cast<float>(value);
        std::memcpy(base + 16 * element + 4 * lane, &f, 4);
        break;
      }
      case CVar::kInt:
      case CVar::kIntArray: {
        const int32_t i = static_cast<int32_t>(value);
        std::memcpy(base + 16 * element + 4 * lane, &i, 4);
        break;
      }
      case CVar::kDouble:
      case CVar::kDoubleArray:
        std::memcpy(base + 32 * element + 8 * lane, &value, 8);
        break;
      default:
        throw std::invalid_argument("cannot set " + v.Name());
    }
  }

  // The declared initial values; arrays filled with one value per lane (random fills and
  // input-fed arrays are not used by these tests and stay zero).
  static void InitialValues(const CVar& v, uint8_t* base) {
    switch (v.VarType()) {
      case CVar::kFloat: {
        const auto& f = static_cast<const CVarFloat&>(v);
        for (int l = 0; l < 4; ++l) {
          const uint32_t bits = f.LaneBits(l);
          std::memcpy(base + 4 * l, &bits, 4);
        }
        break;
      }
      case CVar::kInt: {
        const auto& i = static_cast<const CVarInt&>(v);
        for (int l = 0; l < 4; ++l) {
          const int32_t x = i.Lane(l);
          std::memcpy(base + 4 * l, &x, 4);
        }
        break;
      }
      case CVar::kDouble: {
        const auto& d = static_cast<const CVarDouble&>(v);
        for (int l = 0; l < 4; ++l) {
          const uint64_t bits = d.LaneBits(l);
          std::memcpy(base + 8 * l, &bits, 8);
        }
        break;
      }
      case CVar::kFloatArray: FillArray(static_cast<const CVarFloatArray&>(v), base); break;
      case CVar::kIntArray: FillArray(static_cast<const CVarIntArray&>(v), base); break;
      case CVar::kDoubleArray: FillArray(static_cast<const CVarDoubleArray&>(v), base); break;
      default: break;
    }
  }

  template <class A>
  static void FillArray(const A& a, uint8_t* base) {
    if (a.Mode() != kInitLanes) return;
    for (int e = 0; e < a.Count(); ++e) {
      for (int l = 0; l < 4; ++l) Store(a, base, l, static_cast<double>(a.Lane(l)), e);
    }
  }

  std::string text_;
  std::string error_;
  std::unique_ptr<CCompiledCode> code_;
  plat::CodeBuffer buffer_;
  size_t dataSize_ = 0;
  size_t initEntry_ = 0;
  size_t sampleEntry_ = 0;
};

// The four lanes of `output` after one run of `program` on the given input lanes.
inline Lanes RunDsp(const std::string& program, const LaneInputs& inputs, const std::string& output,
                    int samples = 1) {
  DspProgram p(program);
  if (!p.Ok()) throw std::runtime_error(p.Error() + "\n" + p.Text());
  return p.Run(inputs, samples).Get(output);
}

}  // namespace dsprun
