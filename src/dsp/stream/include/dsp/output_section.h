#pragma once
// The mono output section of an audio output component: the stream graph that ends in the
// component's inputs (and the engine's stream end points) laid out in one sound process and
// joined into one block function run once per sample, and an init function run after each build.
//
// The component (a CInst that implements IAudioOutputProcessing) owns one section and forwards
// the face's operations to it; its own BuildCode extends the section's. Compile, BuildCode,
// InitData and RunInitCode run on the compiling thread under g_engineMutex; ProcessBlock runs on
// the audio thread and takes g_engineMutex for the whole block. A block allocates nothing.
#include <cstdint>
#include <vector>

#include "platform/code_buffer.h"

class CInst;
class CSoundProcess;
class IAudioOutputProcessing;

class CMonoOutputSection {
 public:
  static constexpr int32_t kFirstOffset = 12528;
  static constexpr int32_t kFramePositionOffset = 4160;
  static constexpr int32_t kMaskOffset = 4176;
  // Reduced by this at a block's end once the sample index has passed it.
  static constexpr int32_t kSampleIndexWrap = 1000000000;
  // Space past the code-buffer size in the staging buffer: the link code that connectors copy
  // between two bound checks of the components lands there before the overflow is seen.
  static constexpr int32_t kStagingMargin = 64 * 1024;

  CMonoOutputSection(IAudioOutputProcessing* face, CInst* component);
  ~CMonoOutputSection();
  CMonoOutputSection(const CMonoOutputSection&) = delete;
  CMonoOutputSection& operator=(const CMonoOutputSection&) = delete;

  // Lays the section out from 12528 on (inputs, then the end points), makes a process of that
  // size, resets the lanes, then the face's BuildCode, InitData and RunInitCode.
  void Compile();
  // Releases the process there is and makes one of the size (none without an engine); the
  // engine's main-sound-process listeners are told.
  CSoundProcess* CreateSoundProcess(int32_t size);
  CSoundProcess* GetSoundProcess() const { return m_process; }
  int32_t GetLaidOutSize() const { return m_laidOutSize; }
  void ResetLanes();
  bool IsCodeBuilt() const { return m_built; }
  // Block function: prologue, stage buffers 2, 1, 3 of the inputs then of the end points, the
  // analyser in run mode 0, epilogue; init function likewise from buffer 0. Code that does not
  // fit the code-buffer size is never copied: the message box, no code, silence.
  void BuildCode(int32_t pass);
  void InitData(int32_t pass);
  int32_t GetSampleIndex() const { return m_sampleIndex; }
  void SetSampleIndex(int32_t index) { m_sampleIndex = index; }
  void RunInitCode();
  // Runs the block function count times under one code environment and fault guard, the face's
  // WriteSample after each call (from first on), keeping the frame position while the transport
  // plays. Nothing without built code.
  void ProcessBlock(int first, int count, int channelArgument);
  // Frees the process and both code buffers.
  void ReleaseCode();

  const void* GetBlockCode() const { return m_blockCode.IsSealed() ? m_blockCode.Entry() : nullptr; }
  int32_t GetBlockCodeSize() const { return m_blockSize; }
  int32_t GetInitCodeSize() const { return m_initSize; }
  // How often BuildCode has built code (for the re-link rule: one build per stamp).
  int32_t GetBuildCount() const { return m_buildCount; }

 private:
  struct BlockRun;
  static void Step(void* context, int index);
  // Copies the code of the given stage buffers into the staging buffer and from there into a
  // fresh executable buffer; false (buffer released) when it did not fit.
  bool BuildFunction(int32_t pass, const int* stages, int stageCount, plat::CodeBuffer& buffer, int32_t& size);

  IAudioOutputProcessing* m_face;
  CInst* m_component;
  CSoundProcess* m_process = nullptr;
  plat::CodeBuffer m_blockCode;
  plat::CodeBuffer m_initCode;
  int32_t m_blockSize = 0;
  int32_t m_initSize = 0;
  int32_t m_laidOutSize = 0;
  int32_t m_sampleIndex = 0;
  bool m_built = false;
  int32_t m_buildCount = 0;
  std::vector<uint8_t> m_staging;
};
