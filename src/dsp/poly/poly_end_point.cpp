// The poly-section end point base: poly layout and code, voice set-up, lane values with the note
// table, lane and process init, the process table, the mono side and the diagnostic text.
#include "dsp/poly_end_point.h"

#include <algorithm>
#include <bit>
#include <cmath>
#include <cstring>
#include <optional>

#include "asm/compiled_code.h"
#include "asm/disassembler.h"
#include "asm/snippets.h"
#include "asm/template_cache.h"
#include "engine/host_transport.h"
#include "engine/run_state.h"
#include "engine/runtime_registry.h"
#include "engine/sound_process.h"
#include "engine/stream_code_call.h"
#include "engine/synth.h"
#include "model/connector.h"
#include "platform/crt.h"
#include "platform/diagnostics.h"
#include "platform/engine_lock.h"

namespace {

// Snippet numbers for the built-in entry and exit code that BuildFunction puts around both poly
// functions.
constexpr int kPrologue = 0, kEpilogue = 1;
// Of each cached or built-in code object, only stage 1 is appended to the function being built.
constexpr int kSnippetStage = 1;
constexpr int32_t kListingLimit = 400;
// Space past the code-buffer size in the staging buffer (link code copied between two checks).
constexpr int32_t kStagingMargin = 64 * 1024;

// The head of the block function: the sample index made relative to the process's start sample.
std::string BlockHeadText() {
  // The x86_32 and x86_64 markers pick the load for each architecture. The word read at 4144 is
  // the one WriteSamplePosition stores, so ecx becomes the sample index minus that stored counter.
  // ecx is pushed first and restored by kBlockTailText.
  return plat::Format("push ecx;x86_32;mov eax,[ebp+%d];x86_64;mov eax,[rbp+%d];x86;sub ecx,eax;",
                      CInstStreamPolyToMonoBase::kSamplePositionOffset,
                      CInstStreamPolyToMonoBase::kSamplePositionOffset);
}
const char kBlockTailText[] = "pop ecx;";

// The text is both the cache key and the source, so each distinct snippet text is compiled once
// and reused after that.
void AppendCached(const std::string& text, uint8_t* buffer, int32_t& position) {
  CCompiledCode* code = FindCachedCode(text);
  if (!code) code = CompileAndCacheCode(text, text);
  AppendStageCode(code, kSnippetStage, buffer, position);
}

void AppendSnippet(int number, uint8_t* buffer, int32_t& position) {
  AppendStageCode(GetBuiltinSnippet(number), kSnippetStage, buffer, position);
}

// Each 16-byte cell holds four 4-byte lanes. For example, lane 2 of a cell at offset 100 is
// written at bytes 108 to 111.
void StoreLaneWord(uint8_t* data, int32_t offset, int lane, uint32_t bits) {
  std::memcpy(data + offset + 4 * lane, &bits, 4);
}

}  // namespace

// Each step rounds to float before the next multiply or divide, so the error builds up away from
// 69. Note 70 is about 466.16 and note 57 about 220.
const std::array<float, 128>& GetNoteFrequencyTable() {
  static const std::array<float, 128> table = [] {
    std::array<float, 128> t{};
    const double step = std::pow(2.0, 1.0 / 12.0);
    t[69] = 440.0f;
    for (int i = 70; i < 128; ++i) t[i] = static_cast<float>(static_cast<double>(t[i - 1]) * step);
    for (int i = 68; i >= 0; --i) t[i] = static_cast<float>(static_cast<double>(t[i + 1]) / step);
    return t;
  }();
  return table;
}

// ---- construction ----

CInstStreamPolyToMonoBase::CInstStreamPolyToMonoBase(int typeId, CSynth* engine, CInstCustom* parent, int x, int y)
    : CInst(typeId, engine, parent, x, y), m_engine(GetSynth()), m_setup(std::make_unique<CPolyVoiceSetup>()) {
  // Forces the static table to be built here rather than on the first WriteVoiceValues lookup.
  GetNoteFrequencyTable();
  m_setup->Clear();
  RegisterInParent();
  RegisterInSynthList();
  // Activate and Deactivate repeat this registration and its removal as the instance enters and
  // leaves the schematic.
  if (m_engine) m_engine->AddPolyToMonoEndPoint(this);
}

CInstStreamPolyToMonoBase::~CInstStreamPolyToMonoBase() {
  // Under the lock, the instance unregisters and detaches from every listed process, so no process
  // calls back into it afterwards.
  CEngineLock lock;
  if (m_engine) m_engine->RemovePolyToMonoEndPoint(this);
  for (CSoundProcess* p : m_processes) p->RemoveListener(this);
  m_processes.clear();
  m_processCount = 0;
  m_blockEntry = nullptr;
}

// The key names the cache entry, and the text is compiled only when the key is missing. A failed
// compile leaves m_monoCode unchanged, and the patches below do nothing while it is null.
void CInstStreamPolyToMonoBase::SetMonoTemplate(const std::string& key, const std::string& text) {
  if (!m_engine) return;
  CEngineLock lock;
  CCompiledCode* cached = FindCachedCode(key);
  if (!cached) cached = CompileAndCacheCode(key, text);
  if (cached && !cached->Failed()) m_monoCode = cached->Clone();
  PatchMonoAddress("p_codeMem", &m_blockEntry);
  PatchMonoAddress("p_dataMems", m_dataTable.data());
  PatchMonoAddress("p_nProcesses", &m_processCount);
}

void CInstStreamPolyToMonoBase::PatchMonoAddress(const std::string& name, const void* address) {
  if (!m_monoCode) return;
  const auto bits = reinterpret_cast<uint64_t>(address);
  // The address is split into its low and high 32-bit halves; on a 32-bit build the high half is
  // 0.
  m_monoCode->PatchAddress(name, static_cast<uint32_t>(bits), static_cast<uint32_t>(bits >> 32));
}

void CInstStreamPolyToMonoBase::BindMonoVar(const std::string& name, int32_t offset) {
  // Names the template does not declare are skipped.
  if (m_monoCode && m_monoCode->FindVar(name)) m_monoCode->BindVarOffset(name, offset);
}

// ---- life in the schematic ----

void CInstStreamPolyToMonoBase::RemoveFromSchematic() {
  CInst::RemoveFromSchematic();
  Deactivate();
}

void CInstStreamPolyToMonoBase::InsertIntoSchematic() {
  CInst::InsertIntoSchematic();
  Activate();
}

void CInstStreamPolyToMonoBase::Deactivate() {
  if (m_engine) m_engine->RemovePolyToMonoEndPoint(this);
  CInst::Deactivate();
}

void CInstStreamPolyToMonoBase::Activate() {
  CInst::Activate();
  if (m_engine) m_engine->AddPolyToMonoEndPoint(this);
}

void CInstStreamPolyToMonoBase::ReLinkStreamInputs() {
  if (!m_engine) return;
  // One stamp serves both the relink of input 0 and the trigger of input 1.
  const int32_t stamp = NewEventStamp();
  L2R_ReLink(stamp, 0);
  L2R_TriggerId(stamp, 1);
}

// ---- IPolyStreamEndPoint ----

void CInstStreamPolyToMonoBase::SetStartPoint(IPolyStreamStartPoint* startPoint) {
  // While inactive, the call is ignored and any earlier start point stays.
  if (IsActive()) m_startPoint = startPoint;
}

bool CInstStreamPolyToMonoBase::IsActive() {
  // Without outputs the end point is never active.
  return !m_outputs.empty() && m_outputs[0]->L2R_StreamIsActive(NewEventStamp());
}

void CInstStreamPolyToMonoBase::Rebuild(int32_t stamp) {
  BuildPolyCode(stamp);
  // The first call clears the set-up and records the stamp; the second adds to it without
  // clearing.
  CollectVoiceSetup(NewEventStamp(), true);
  CollectVoiceSetup(NewEventStamp(), false);
}

void CInstStreamPolyToMonoBase::LayoutPolySection(int32_t pass, int32_t& cursor) {
  if (!m_inputs.empty()) m_inputs[0]->R2L_AllocateOffsets(pass, cursor);
  // The cursor's end after input 0 has laid out its poly data becomes the section size that RunsOn
  // checks process data sizes against.
  m_polyDataSize = cursor;
}

bool CInstStreamPolyToMonoBase::BuildFunction(int32_t pass, bool block, plat::CodeBuffer& buffer, int32_t& size) {
  const int32_t capacity = GetCodeBufferSize();
  // The buffer is released first, so on failure it is empty and size is 0.
  buffer.Release();
  size = 0;
  if (capacity <= 0) return false;
  // The margin keeps code written past the capacity, between two overflow checks, inside the
  // vector.
  std::vector<uint8_t> staging(static_cast<size_t>(capacity) + kStagingMargin, 0);
  uint8_t* code = staging.data();
  int32_t position = 0;
  bool overflow = false;
  {
    CStreamCodeBound bound(code, capacity);
    AppendSnippet(kPrologue, code, position);
    if (block) {
      AppendCached(BlockHeadText(), code, position);
      static constexpr int kStages[] = {2, 1, 3};
      // Stages run in the order 2, 1, 3 between the head and the tail. Once the bound has
      // overflowed, the later stages are skipped.
      for (int stage : kStages)
        if (!m_inputs.empty() && !CStreamCodeBound::HasOverflowed(code, position))
          m_inputs[0]->R2L_Compile(pass, stage, code, position);
      AppendCached(kBlockTailText, code, position);
    } else if (!m_inputs.empty()) {
      // The init function holds stage 0 only, with no sample-position head or tail.
      m_inputs[0]->R2L_Compile(pass, 0, code, position);
    }
    AppendSnippet(kEpilogue, code, position);
    overflow = bound.Overflowed() || position > capacity;
  }
  if (overflow) return false;
  // The executable buffer gets the exact size written, and is sealed only after the copy.
  AllocExecutableBuffer(&buffer, &size, position);
  std::memcpy(buffer.Data(), code, static_cast<size_t>(position));
  buffer.Seal();
  return true;
}

void CInstStreamPolyToMonoBase::BuildPolyCode(int32_t pass) {
  if (!m_engine) return;
  CEngineLock lock;
  // The entry read through p_codeMem is nulled while rebuilding and set again only when both
  // functions have been built.
  m_blockEntry = nullptr;
  m_polyCodeBuilt = false;
  if (!BuildFunction(pass, true, m_blockCode, m_blockCapacity)) {
    ::MessageBox(nullptr, "The poly code does not fit into the code buffer: the poly section stays silent.", "", MB_OK);
    // Both functions are needed: when one fails, the other is released too and its capacity set to
    // 0, and the table and scratch are not refreshed.
    m_initCode.Release();
    m_initCapacity = 0;
    return;
  }
  if (!BuildFunction(pass, false, m_initCode, m_initCapacity)) {
    ::MessageBox(nullptr, "The poly init code does not fit into the code buffer: the poly section stays silent.", "",
                 MB_OK);
    m_blockCode.Release();
    m_blockCapacity = 0;
    return;
  }
  m_blockEntry = m_blockCode.Entry();
  m_polyCodeBuilt = true;
  PrepareScratch();
  UpdateProcessTable();
  if (m_outputs.size() >= 2) m_outputs[1]->L2R_TriggerId(m_engine->GetEventStampCounter());
}

void CInstStreamPolyToMonoBase::CollectVoiceSetup(int32_t stamp, bool reset) {
  if (!m_engine) return;
  CEngineLock lock;
  if (reset) {
    m_setup->Clear();
    m_setup->collecting = true;
    m_setup->passStamp = stamp;
  }
  // The cast yields null when the start point is not an IPolyStartPoint.
  m_setup->startPoint = dynamic_cast<IPolyStartPoint*>(m_startPoint);
  m_setup->reset = reset;
  if (!m_inputs.empty()) m_inputs[0]->R2L_InitSound(stamp, m_setup.get());
  // The per-voice variables may have changed, so the lane widths are worked out again.
  PrepareScratch();
}

// The lane width of every 16-byte unit: a double variable's 32-byte cells hold lanes 0-1 in the
// first unit and 2-3 in the second, 8 bytes each.
void CInstStreamPolyToMonoBase::PrepareScratch() {
  const int32_t size = std::max(m_polyDataSize, CSoundProcess::kMinimumDataSize);
  // Rounded up: a size of 12530 gives 784 units.
  const size_t units = static_cast<size_t>(size + 15) / 16;
  m_unitLaneSize.assign(units, 4);
  for (CVar* v : m_setup->perVoiceVars) {
    if (v->LaneSize() != 8 || v->Offset() < 0) continue;
    const int64_t end = static_cast<int64_t>(v->Offset()) + v->ByteSize();
    // Each 32-byte cell marks two units. For example, an 8-byte-lane variable at 12544 of 64 bytes
    // marks units 784 and 786 as 8, and 785 and 787 as 0.
    for (int64_t cell = v->Offset(); cell + 32 <= end; cell += 32) {
      const size_t unit = static_cast<size_t>(cell / 16);
      // Marking stops at a cell not aligned to 16 bytes, or one whose second unit lies past the
      // table.
      if (cell % 16 != 0 || unit + 1 >= units) break;
      m_unitLaneSize[unit] = 8;
      m_unitLaneSize[unit + 1] = 0;
    }
  }
  // Scratch only grows. The 16 spare bytes let its start be moved up to a 16-byte boundary: an
  // address ending in 9 moves forward by 7.
  if (m_scratchSize < size) {
    m_scratchRaw.assign(static_cast<size_t>(size) + 16, 0);
    const auto address = reinterpret_cast<uintptr_t>(m_scratchRaw.data());
    m_scratch = m_scratchRaw.data() + ((16 - (address & 15)) & 15);
    m_scratchSize = size;
  }
}

bool CInstStreamPolyToMonoBase::RunsOn(const CSoundProcess* process) const {
  return process && process->GetDataSize() >= m_polyDataSize;
}

void CInstStreamPolyToMonoBase::WriteVoiceValues(CSoundProcess* process, int lane) {
  if (!process || lane < 0 || lane > 3) return;
  uint8_t* data = process->GetDataMemory();
  const int32_t size = process->GetDataSize();
  const CSoundProcess::Lane& l = process->GetLane(lane);
  const CPolyVoiceSetup& s = *m_setup;
  const float rate = m_engine ? m_engine->GetSampleRate() : 44100.0f;
  // The host's pitch is used only in run modes 4 and 5, and only with a voice component.
  const bool hostPitch = (GetRunMode() == 4 || GetRunMode() == 5) && m_engine && m_engine->GetVoiceComponent();
  auto put = [&](int32_t offset, uint32_t bits) {
    // A cell is written only when all 16 bytes lie inside the process data; a negative offset
    // means the set-up has no such variable.
    if (offset >= 0 && static_cast<int64_t>(offset) + 16 <= size) StoreLaneWord(data, offset, lane, bits);
  };
  float frequency;
  float note;
  if (hostPitch) {
    // Pitch 57 gives 440 Hz divided by the sample rate: about 0.009977 at 44100.
    frequency = static_cast<float>(440.0 * std::pow(2.0, (static_cast<double>(l.pitch) - 57.0) / 12.0) / rate);
    note = l.pitch;
  } else {
    // The lane record allows notes up to 255; the table has 128 entries.
    const int index = std::clamp<int>(l.note, 0, 127);
    // Table frequency over half the sample rate: note 69 at 44100 gives 440/22050, about 0.01995.
    frequency = GetNoteFrequencyTable()[static_cast<size_t>(index)] / (rate * 0.5f);
    note = static_cast<float>(l.note);
  }
  put(s.frequencyOffset, std::bit_cast<uint32_t>(frequency));
  put(s.noteOffset, std::bit_cast<uint32_t>(note));
  // A velocity of 127 gives 1.0 and 64 gives about 0.504.
  put(s.velocityOffset, std::bit_cast<uint32_t>(static_cast<float>(l.velocity) / 127.0f));
  put(s.valueAOffset, std::bit_cast<uint32_t>(l.value));
  put(s.valueBOffset, std::bit_cast<uint32_t>(l.second));
  put(s.voiceNumberOffset, std::bit_cast<uint32_t>(l.voiceIndex));
}

void CInstStreamPolyToMonoBase::WriteSamplePosition(CSoundProcess* process) {
  if (!process) return;
  const auto counter = static_cast<uint32_t>(m_engine ? m_engine->GetMainOutputSampleCounter() : 0);
  // The same counter goes into all four lanes, so a call for one lane resets the relative sample
  // index of the whole process.
  for (int lane = 0; lane < 4; ++lane) StoreLaneWord(process->GetDataMemory(), kSamplePositionOffset, lane, counter);
}

void CInstStreamPolyToMonoBase::SetLaneValues(int32_t, CSoundProcess* process, int lane) {
  if (!m_engine || !process) return;
  CEngineLock lock;
  WriteVoiceValues(process, lane);
  WriteSamplePosition(process);
}

void CInstStreamPolyToMonoBase::StartVoice(int32_t stamp, CSoundProcess* process, int lane) {
  if (!m_engine || !process || lane < 0 || lane > 3) return;
  CEngineLock lock;
  WriteVoiceValues(process, lane);
  // Unlike SetLaneValues, the sample position is not written here.
  m_setup->InitVariables(&m_varOwner, process, lane);
  m_setup->FireEnvelopes(stamp, process, lane);
}

void CInstStreamPolyToMonoBase::InitProcess(int32_t, CSoundProcess* process) {
  if (!process) return;
  CEngineLock lock;
  if (m_initCode.IsSealed() && RunsOn(process))
    CallStreamCode(m_engine, m_initCode.Entry(), m_initCapacity, 0, process->GetDataMemory());
  WriteSamplePosition(process);
}

// The init function runs on a copy; only the lane's part of each cell comes back, so the other
// three voices of the process keep their data. Nothing is allocated here.
void CInstStreamPolyToMonoBase::InitLane(int32_t, CSoundProcess* process, int lane) {
  if (!process || lane < 0 || lane > 3) return;
  CEngineLock lock;
  if (m_initCode.IsSealed() && RunsOn(process) && m_scratch && m_scratchSize >= m_polyDataSize) {
    uint8_t* data = process->GetDataMemory();
    const int32_t size = m_polyDataSize;
    std::memcpy(m_scratch, data, static_cast<size_t>(size));
    CallStreamCode(m_engine, m_initCode.Entry(), m_initCapacity, 0, m_scratch);
    // Only units lying wholly inside the section and covered by the width table are copied back.
    const size_t units = std::min(m_unitLaneSize.size(), static_cast<size_t>(size) / 16);
    for (size_t unit = 0; unit < units; ++unit) {
      const size_t base = unit * 16;
      switch (m_unitLaneSize[unit]) {
        case 4:
          std::memcpy(data + base + 4 * lane, m_scratch + base + 4 * lane, 4);
          break;
        // The first unit of a double cell copies the lane's 8 bytes across the whole 32-byte cell.
        // Lane 3, for example, takes bytes 24 to 31, so the width-0 unit after it needs no copy.
        case 8:
          std::memcpy(data + base + 8 * lane, m_scratch + base + 8 * lane, 8);
          break;
        default:
          break;
      }
    }
  }
  // The sample position is rewritten even when the init code did not run.
  WriteSamplePosition(process);
}

void CInstStreamPolyToMonoBase::AddProcess(CSoundProcess* process) {
  if (!process) return;
  CEngineLock lock;
  // A process already listed is not added twice, but the table is rebuilt and the listener added
  // on every call.
  if (std::find(m_processes.begin(), m_processes.end(), process) == m_processes.end()) m_processes.push_back(process);
  UpdateProcessTable();
  process->AddListener(this);
}

void CInstStreamPolyToMonoBase::UpdateProcessTable() {
  CEngineLock lock;
  int count = 0;
  bool full = false;
  for (CSoundProcess* p : m_processes) {
    // Processes with too little data are left out without counting towards the limit.
    if (!RunsOn(p)) continue;
    if (count == kMaxProcesses) {
      full = true;
      break;
    }
    m_dataTable[static_cast<size_t>(count++)] = p->GetDataMemory();
  }
  // Entries past the count are nulled, so the table never keeps an address from an earlier build.
  for (int i = count; i < kMaxProcesses; ++i) m_dataTable[static_cast<size_t>(i)] = nullptr;
  m_processCount = count;
  // The message appears once per instance, however often the table fills.
  if (full && !m_tableFullReported) {
    m_tableFullReported = true;
    OutputDebugString(plat::Format("A poly section runs at most %d sound processes: further voices stay silent.\r\n",
                                   kMaxProcesses)
                          .c_str());
  }
}

void CInstStreamPolyToMonoBase::ReleaseVoiceById(CSoundProcess* process) {
  CEngineLock lock;
  auto it = std::find(m_processes.begin(), m_processes.end(), process);
  if (it != m_processes.end()) m_processes.erase(it);
  UpdateProcessTable();
}

void CInstStreamPolyToMonoBase::FireOccupiedLanes(int32_t stamp) {
  CEngineLock lock;
  for (CSoundProcess* p : m_processes)
    for (int lane = 0; lane < 4; ++lane)
      if (!p->GetLane(lane).ended) m_setup->FireEnvelopes(stamp, p, lane);
}

void CInstStreamPolyToMonoBase::InitConnectorCells(uint8_t* image, int32_t size) {
  m_setup->InitConnectorCells(image, size);
}

// ---- mono side ----

void CInstStreamPolyToMonoBase::R2L_AllocateOffsets(int32_t pass, int32_t& cursor, int16_t) {
  // This runs once per pass. Cursor 100, for example, gives the 16-byte output cell at 100, and
  // the mono variables that are neither in- nor out- names follow from 116.
  if (!IsNewEventStamp(pass, m_layoutPass)) return;
  m_outputOffset = cursor;
  cursor += 16;
  if (!m_monoCode) return;
  BindMonoVar("outMono", m_outputOffset);
  BindExtraInputs(pass);
  for (auto& var : m_monoCode->Vars()) {
    const std::string& name = var->Name();
    if (name.compare(0, 2, "in") == 0 || name.compare(0, 3, "out") == 0) continue;
    m_monoCode->BindVarOffset(name, cursor);
    cursor += var->ByteSize();
  }
}

void CInstStreamPolyToMonoBase::R2L_Compile(int32_t pass, int32_t, uint8_t* code, int32_t& position, int16_t) {
  // This runs once per pass, and only with mono code and an input.
  if (!IsNewEventStamp(pass, m_compilePass) || !m_monoCode || m_inputs.empty()) return;
  // An unlinked input answers 0 as its offset: nothing to reduce.
  if (!m_inputs[0]->IsLinked()) return;
  const int32_t input = m_inputs[0]->R2L_GetOffset(pass);
  // An offset of -1 means input 0 has none, and no mono code is appended.
  if (input == -1) return;
  BindExtraInputs(pass);
  // The addresses are patched again before appending, so the code refers to this instance's entry,
  // table and count.
  PatchMonoAddress("p_codeMem", &m_blockEntry);
  PatchMonoAddress("p_dataMems", m_dataTable.data());
  PatchMonoAddress("p_nProcesses", &m_processCount);
  BindMonoVar("inPoly", input);
  AppendStageCode(m_monoCode.get(), 1, code, position);
}

void CInstStreamPolyToMonoBase::R2L_InitData(int32_t pass, CSoundProcess* process, int16_t) {
  // The sound process is recorded even when the pass was already handled.
  SetSoundProcess(process);
  if (!IsNewEventStamp(pass, m_dataPass) || !m_monoCode || !process) return;
  for (auto& var : m_monoCode->Vars()) {
    if (var->Name().compare(0, 2, "in") == 0) continue;
    // Each variable that is not an input is registered for all four lanes of the process.
    for (int lane = 0; lane < 4; ++lane) var->RegisterWithProcess(&m_varOwner, process, lane);
  }
}

int32_t CInstStreamPolyToMonoBase::R2L_GetOffset(int32_t, int16_t) { return m_outputOffset; }

void CInstStreamPolyToMonoBase::L2R_OffsetChange(int32_t pass, CInst*, int16_t index) {
  if (!m_monoCode || !IsNewEventStamp(pass, m_offsetChangePass)) return;
  // Only a change on input 0 rebinds inPoly; the extra inputs are rebound on every new pass.
  if (index == 0 && !m_inputs.empty() && m_inputs[0]->IsLinked()) {
    const int32_t input = m_inputs[0]->R2L_GetOffset(pass);
    if (input != -1) BindMonoVar("inPoly", input);
  }
  BindExtraInputs(pass);
}

void CInstStreamPolyToMonoBase::L2R_StreamReLink(int32_t pass, bool flag, int16_t) {
  // While the engine is closing, nothing is relinked or triggered.
  if (!m_engine || m_engine->IsClosing()) return;
  if (IsNewEventStamp(pass, m_reLinkPass)) {
    // The upstream code may have changed: the set-up drops what it listed from the old code.
    CollectVoiceSetup(NewEventStamp(), true);
    if (!m_outputs.empty()) m_outputs[0]->L2R_StreamReLink(pass, flag);
  }
  // Output 1 is triggered on every call, including calls repeating a pass.
  if (m_outputs.size() >= 2) m_outputs[1]->L2R_TriggerId(NewEventStamp());
}

void CInstStreamPolyToMonoBase::L2R_GetPolyStreamEndPoints(int32_t, CPolyEndPointList& list, int16_t index) {
  // Only input 0 reports this end point; AddUnique keeps it listed once.
  if (index == 0) list.AddUnique(this);
}

void CInstStreamPolyToMonoBase::R2L_GetString(std::string& out, int32_t, int16_t) {
  CEngineLock lock;
  // This text stays until a BuildPolyCode call has built both functions.
  if (!m_polyCodeBuilt) {
    out = "No compiled yet";
    return;
  }
  // The sizes are those of the last build; a failed build leaves the other function's size at 0.
  out = plat::Format("Data Size=%d\r\nInit Code Size=%d\r\nCode Size=%d\r\n", m_polyDataSize, m_initCapacity,
                     m_blockCapacity);
  out += "***** Init ***** \r\n";
  // Each listing is shown only for a sealed buffer, limited by kListingLimit.
  if (m_initCode.IsSealed())
    out += DisassembleListing(static_cast<const uint8_t*>(m_initCode.Entry()), m_initCapacity, 0, kListingLimit);
  out += "\r\n***** Sample Rate ***** \r\n";
  if (m_blockCode.IsSealed())
    out += DisassembleListing(static_cast<const uint8_t*>(m_blockCode.Entry()), m_blockCapacity, 0, kListingLimit);
}
