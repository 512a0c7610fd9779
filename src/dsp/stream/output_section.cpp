// The mono output section: layout, block and init functions, the per-block run.
#include "dsp/output_section.h"

#include <cstring>

#include "asm/compiled_code.h"
#include "asm/snippets.h"
#include "dsp/stream_base.h"
#include "engine/run_state.h"
#include "engine/host_transport.h"
#include "engine/runtime_registry.h"
#include "engine/sound_process.h"
#include "engine/stream_code_call.h"
#include "engine/synth.h"
#include "model/connector.h"
#include "model/inst.h"
#include "platform/diagnostics.h"
#include "platform/engine_lock.h"

namespace {
constexpr int kPrologue = 0, kEpilogue = 1, kAnalyser = 2;
constexpr int kSnippetStage = 1;

void AppendSnippet(int number, uint8_t* buffer, int32_t& position) {
  AppendStageCode(GetBuiltinSnippet(number), kSnippetStage, buffer, position);
}
}  // namespace

struct CMonoOutputSection::BlockRun {
  IAudioOutputProcessing* face;
  uint8_t* data;
  int first;
  int channelArgument;
  bool playing;
  int64_t frame;
  double beatsPerSample;
};

CMonoOutputSection::CMonoOutputSection(IAudioOutputProcessing* face, CInst* component)
    : m_face(face), m_component(component) {}

CMonoOutputSection::~CMonoOutputSection() { ReleaseCode(); }

// Components skip a pass number they have already seen, so each one reached through several inputs
// lays out, builds and inits once here. The cursor starts at kFirstOffset and ends as the total
// data size, so the sound process is created only after the layout. BuildCode returns early
// without a process, and InitData registers variables with it. The init code must then run on the
// data that InitData prepared.
void CMonoOutputSection::Compile() {
  // Without a component or engine, nothing is laid out, built or run.
  CSynth* engine = m_component ? m_component->GetSynth() : nullptr;
  if (!engine) return;
  CEngineLock lock;
  const int32_t pass = engine->GetEventStampCounter();
  int32_t cursor = kFirstOffset;
  for (CConnectorIn* in : m_component->Inputs()) in->R2L_AllocateOffsets(pass, cursor);
  engine->LayoutEndPoints(pass, cursor);
  m_laidOutSize = cursor;
  CreateSoundProcess(cursor);
  m_sampleIndex = 0;
  ResetLanes();
  m_face->BuildCode(pass);
  m_face->InitData(pass);
  m_face->RunInitCode();
}

// A process is always released with ReleaseAll, never deleted (see ReleaseCode). The component is
// always given the current pointer, which is null when there is no engine, and the same possibly
// null pointer is returned.
CSoundProcess* CMonoOutputSection::CreateSoundProcess(int32_t size) {
  CEngineLock lock;
  if (m_process) {
    m_process->ReleaseAll(nullptr);
    m_process = nullptr;
  }
  CSynth* engine = m_component ? m_component->GetSynth() : nullptr;
  if (engine) {
    m_process = new CSoundProcess(engine, size);
    engine->NotifyMainSoundProcessListeners(m_process);
  }
  if (m_component) m_component->SetSoundProcess(m_process);
  return m_process;
}

void CMonoOutputSection::ResetLanes() {
  // Fills the 16 bytes at kMaskOffset with all-one bits. It does nothing before a process exists.
  if (m_process) std::memset(m_process->GetDataMemory() + kMaskOffset, 0xFF, 16);
}

// Compiles into a zeroed staging buffer and copies the result into a fresh executable buffer only
// when it fits. For stages {2, 1, 3}, the order is: the prologue, then stage 2 of all inputs and
// end points, then stage 1, then stage 3, the analyser in run mode 0, and the epilogue. The target
// buffer is released and size zeroed before the overflow test, so a failed build leaves no old
// code behind.
bool CMonoOutputSection::BuildFunction(int32_t pass, const int* stages, int stageCount, plat::CodeBuffer& buffer,
                                       int32_t& size) {
  CSynth* engine = m_component->GetSynth();
  const int32_t capacity = GetCodeBufferSize();
  if (capacity <= 0) return false;
  m_staging.assign(static_cast<size_t>(capacity) + kStagingMargin, 0);
  uint8_t* staging = m_staging.data();
  int32_t position = 0;
  bool overflow = false;
  {
    // The bound counts only capacity bytes. Every AppendStageCode on the staging buffer in this
    // scope, nested component code included, is checked against it, and leaving the scope restores
    // any outer bound.
    CStreamCodeBound bound(staging, capacity);
    AppendSnippet(kPrologue, staging, position);
    for (int s = 0; s < stageCount; ++s) {
      for (CConnectorIn* in : m_component->Inputs()) {
        // The overflow flag stays set once raised, so the remaining inputs and stages are skipped
        // cheaply. The epilogue is also refused by Fits.
        if (CStreamCodeBound::HasOverflowed(staging, position)) break;
        in->R2L_Compile(pass, stages[s], staging, position);
      }
      if (!CStreamCodeBound::HasOverflowed(staging, position)) engine->EmitEndPointCode(pass, stages[s], staging, position);
    }
    if (GetRunMode() == 0) AppendSnippet(kAnalyser, staging, position);
    AppendSnippet(kEpilogue, staging, position);
    // Either the bound saw a write past capacity, or position ended beyond it.
    overflow = bound.Overflowed() || position > capacity;
  }
  buffer.Release();
  size = 0;
  if (overflow) return false;
  // The executable buffer is sized to the bytes actually emitted, not to the capacity.
  AllocExecutableBuffer(&buffer, &size, position);
  std::memcpy(buffer.Data(), staging, static_cast<size_t>(position));
  buffer.Seal();
  return true;
}

void CMonoOutputSection::BuildCode(int32_t pass) {
  CEngineLock lock;
  // Cleared first so that a failed or skipped build leaves ProcessBlock returning early.
  m_built = false;
  if (!m_process || !m_component || !m_component->GetSynth()) return;
  // Counts only the attempts that got past the checks above.
  ++m_buildCount;
  // The block function emits stages 2, 1 and 3 in that order, and the init function emits only
  // stage 0.
  static constexpr int kBlockStages[] = {2, 1, 3};
  static constexpr int kInitStages[] = {0};
  if (!BuildFunction(pass, kBlockStages, 3, m_blockCode, m_blockSize)) {
    ::MessageBox(nullptr, "The stream code does not fit into the code buffer: the output stays silent.", "", MB_OK);
    // The block and init functions go away together, so the output is silent rather than running
    // half of a build.
    m_initCode.Release();
    m_initSize = 0;
    return;
  }
  if (!BuildFunction(pass, kInitStages, 1, m_initCode, m_initSize)) {
    ::MessageBox(nullptr, "The stream init code does not fit into the code buffer: the output stays silent.", "",
                 MB_OK);
    // BuildFunction already released the init buffer. Dropping the block code too keeps the pair
    // consistent.
    m_blockCode.Release();
    m_blockSize = 0;
    return;
  }
  m_built = true;
}

void CMonoOutputSection::InitData(int32_t pass) {
  if (!m_process) return;
  CSynth* engine = m_component->GetSynth();
  // Upstream components register their data first, then the engine's end points, once per pass.
  for (CConnectorIn* in : m_component->Inputs()) in->R2L_InitData(pass, m_process);
  if (engine) engine->InitEndPointData(pass, m_process);
}

void CMonoOutputSection::RunInitCode() {
  if (!m_process || !m_initCode.IsSealed()) return;
  // Runs the stage-0 function once on the process data, starting from the current sample index.
  CallStreamCode(m_component->GetSynth(), m_initCode.Entry(), m_initSize, m_sampleIndex, m_process->GetDataMemory());
}

// The block code calls this once per sample, with the index inside the block. The stored float
// frame position is what the next sample's code reads.
void CMonoOutputSection::Step(void* context, int index) {
  auto* run = static_cast<BlockRun*>(context);
  run->face->WriteSample(run->first + index, run->channelArgument);
  // The frame and host position move only while the transport plays.
  if (!run->playing) return;
  ++run->frame;
  AdvanceHostSamplePosition(run->beatsPerSample);
  const float frame = static_cast<float>(run->frame);
  std::memcpy(run->data + kFramePositionOffset, &frame, sizeof frame);
}

void CMonoOutputSection::ProcessBlock(int first, int count, int channelArgument) {
  CSynth* engine = m_component ? m_component->GetSynth() : nullptr;
  // These checks are taken before the lock, so empty blocks cost nothing.
  if (!engine || count <= 0) return;
  CEngineLock lock;
  // Checked under the lock because Compile and ReleaseCode change these fields under the same
  // lock.
  if (!m_built || !m_process || !m_blockCode.IsSealed()) return;
  // Transport state, frame and tempo are read once per block. Step then advances the copy sample
  // by sample.
  BlockRun run{m_face, m_process->GetDataMemory(), first, channelArgument, engine->GetRuntimeRegistry()->IsPlaying(),
               engine->GetFrameCounter(), engine->GetBeatsPerSample()};
  // Sample 0 needs the starting frame before the first Step has run.
  const float frame = static_cast<float>(run.frame);
  std::memcpy(run.data + kFramePositionOffset, &frame, sizeof frame);
  CallStreamCodeBlock(engine, m_blockCode.Entry(), m_blockSize, m_sampleIndex, count, run.data, &Step, &run);
  // Example: with the index 10 below kSampleIndexWrap and 64 samples, the sum is 54 past the wrap
  // and becomes 54. An index exactly equal to kSampleIndexWrap is kept.
  int64_t index = static_cast<int64_t>(m_sampleIndex) + count;
  while (index > kSampleIndexWrap) index -= kSampleIndexWrap;
  m_sampleIndex = static_cast<int32_t>(index);
  // Step only advanced the frame while playing, so only then is it written back.
  if (run.playing) engine->SetFrameCounter(run.frame);
}

// The destructor ends here too. Afterwards ProcessBlock and RunInitCode return early until the
// next Compile.
void CMonoOutputSection::ReleaseCode() {
  CEngineLock lock;
  if (m_process) {
    // Released, never deleted outright, also while the engine closes: the variables of the
    // components still alive leave it first.
    m_process->ReleaseAll(nullptr);
    m_process = nullptr;
    if (m_component) m_component->SetSoundProcess(nullptr);
  }
  m_blockCode.Release();
  m_initCode.Release();
  m_blockSize = m_initSize = 0;
  m_built = false;
}
