#pragma once
// A small host audio output section for the engine tests: its block code is assembler text
// assembled by the real assembler for x86_64, copied into an executable buffer and called once per
// sample under the fault guard; each sample writes lane 0 of its output value to every channel.
#include <cstring>
#include <memory>
#include <string>

#include "asm/asm_compiler.h"
#include "asm/compiled_code.h"
#include "engine/host_transport.h"
#include "engine/sound_process.h"
#include "engine/stream_code_call.h"
#include "engine/synth.h"
#include "platform/code_call.h"
#include "platform/engine_lock.h"

// The section's output value and the step that the adding snippet adds to it each sample.
constexpr int32_t kOutOffset = CSynth::kFirstDataOffset;
constexpr int32_t kStepOffset = CSynth::kFirstDataOffset + 16;

// out += step, four lanes.
inline const char* kAddingSnippet =
    "movaps xmm0,[rdx+12528]; addps xmm0,[rdx+12544]; movaps [rdx+12528],xmm0; ret;";
// Reads address 8.
inline const char* kFaultingSnippet = "mov rax,8; movaps xmm0,[rax]; ret;";

class TestOutputSection : public IHostAudioOutput {
 public:
  // Guarded: every call runs under the fault guard (the editor's way); otherwise the code is
  // called directly, as the plug-ins do.
  TestOutputSection(CSynth* engine, std::string text, bool guarded = true, int channels = 2)
      : m_engine(engine), m_text(std::move(text)), m_channels(channels), m_guarded(guarded) {}
  ~TestOutputSection() override {
    if (m_process) m_process->ReleaseAll(nullptr);
  }

  void Reserved() override {}
  void CreateSoundProcess() override {
    if (m_process) return;
    m_process = new CSoundProcess(m_engine, kStepOffset + 16);
    std::memset(m_process->GetDataMemory() + CSoundProcess::kMaskOffset, 0xFF, 16);
    m_engine->NotifyMainSoundProcessListeners(m_process);
  }
  CSoundProcess* GetSoundProcess() override { return m_process; }
  void ResetLanes() override {}
  bool IsCodeReady() override { return m_ready; }
  void BuildCode(int32_t) override {
    CEngineLock lock;
    std::unique_ptr<CCompiledCode> code = CAsmCompiler::Compile(m_text, 2);
    m_ready = false;
    if (!code || code->Failed() || code->GetStageSize(1) == 0) return;
    m_codeSize = code->GetStageSize(1);
    AllocExecutableBuffer(&m_code, &m_bufferSize, GetCodeBufferSize());
    code->CopyStageCode(m_code.Data(), 1);
    m_code.Seal();
    m_ready = true;
  }
  void Compile() override {
    ++compiles;
    CreateSoundProcess();
    BuildCode(0);
    InitData(0);
  }
  void InitData(int32_t passId) override {
    ++initData;
    lastInitPass = passId;
    float zero[4] = {}, step[4] = {m_step, m_step, m_step, m_step};
    std::memcpy(m_process->GetDataMemory() + kOutOffset, zero, 16);
    std::memcpy(m_process->GetDataMemory() + kStepOffset, step, 16);
  }
  int64_t GetSampleCounter() override { return m_counter; }
  void RunInitCode() override { ++initRuns; }
  void ProcessBlock(int firstSample, int count, int channelCount) override {
    CEngineLock lock;
    for (int i = firstSample; i < firstSample + count; ++i) {
      const bool ran = m_guarded ? CallStreamCode(m_engine, m_code.Entry(), m_codeSize, i, m_process->GetDataMemory())
                                 : (plat::CallCode(m_code.Entry(), i, m_process->GetDataMemory()), true);
      if (ran) {
        WriteSample(i, channelCount);
      } else {
        ++failedCalls;
      }
      ++m_counter;
    }
  }
  void WriteSample(int sampleIndex, int channelCount) override {
    float v;
    std::memcpy(&v, m_process->GetDataMemory() + kOutOffset, 4);
    for (int c = 0; c < channelCount; ++c) {
      if (m_replace)
        m_outputs[c][sampleIndex] = v;
      else
        m_outputs[c][sampleIndex] += v;
    }
  }
  CInst* GetOutputComponent() override { return nullptr; }
  void SetHostBuffers(float** outputs, bool replace) override {
    m_outputs = outputs;
    m_replace = replace;
  }
  int GetChannelCount() override { return m_channels; }

  void SetStep(float step) { m_step = step; }
  int compiles = 0, initData = 0, initRuns = 0, failedCalls = 0;
  int32_t lastInitPass = -1;

 private:
  CSynth* m_engine;
  std::string m_text;
  int m_channels;
  bool m_guarded;
  CSoundProcess* m_process = nullptr;
  plat::CodeBuffer m_code;
  int32_t m_bufferSize = 0;
  int32_t m_codeSize = 0;
  bool m_ready = false;
  int64_t m_counter = 0;
  float** m_outputs = nullptr;
  bool m_replace = true;
  float m_step = 0.25f;
};
