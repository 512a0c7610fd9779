// The voices-to-poly start point (366): voices into lanes of sound processes, the offsets of its
// outputs, the end points it feeds, the template data of new processes and the diagnostic text;
// the voice filter layer (488); the registrar.
#include "engine/voices_to_poly.h"

#include <algorithm>
#include <cstring>
#include <optional>

#include "engine/sound_process.h"
#include "engine/synth.h"
#include "model/connector.h"
#include "model/factory.h"
#include "platform/crt.h"
#include "platform/diagnostics.h"
#include "platform/engine_lock.h"

namespace {

// Release cells reserved per lane and bank of a new process (one per envelope of the section).
constexpr size_t kReleaseCellsPerBank = 16;
constexpr int kOutPitch = 0, kOutNote = 1, kOutVelocity = 2, kOutGate = 3, kOutTrigger = 4, kOutValue = 5,
              kOutSecond = 6, kOutVoiceIndex = 7, kOutStartNumber = 8;

// Writes the same 32-bit pattern into four consecutive 4-byte slots, one per lane, so a 16-byte
// cell holds one copy for each lane; with offset 32 it fills bytes 32 to 47, and the caller must
// make sure offset + 16 fits the buffer.
void FillLanes(uint8_t* data, int32_t offset, uint32_t bits) {
  for (int lane = 0; lane < 4; ++lane) std::memcpy(data + offset + 4 * lane, &bits, 4);
}

// Clamps to the 7-bit range, so 200 becomes 127 and 90 stays 90.
uint8_t Byte7(uint8_t v) { return v > 127 ? 127 : v; }

}  // namespace

// Room for 64 processes and 8 end points is reserved up front; the component is then registered
// both as a poly start point and in its parent.
CInstVoicesToPoly::CInstVoicesToPoly(int typeId, CSynth* engine, CInstCustom* parent, int x, int y)
    : CInst(typeId, engine, parent, x, y), IPolyStreamStartPoint(GetSynth()) {
  m_processes.reserve(64);
  m_endPoints.reserve(8);
  IPolyStreamStartPoint::Register();
  RegisterInParent();
}

// The engine lock covers the whole teardown; voices are released and the start point unregistered
// only while an engine exists, but the end points and the parent registration are dropped either
// way.
CInstVoicesToPoly::~CInstVoicesToPoly() {
  CEngineLock lock;
  if (GetSynth()) {
    ResetVoices();
    IPolyStreamStartPoint::Unregister();
  }
  m_endPoints.clear();
  UnregisterFromParent();
}

// Registers again, since Deactivate unregisters the start point.
void CInstVoicesToPoly::Activate() {
  CInst::Activate();
  IPolyStreamStartPoint::Register();
}

// Same steps as the destructor, but all of them are skipped without an engine, so the end-point
// list is left as it was in that case.
void CInstVoicesToPoly::Deactivate() {
  if (GetSynth()) {
    CEngineLock lock;
    ResetVoices();
    IPolyStreamStartPoint::Unregister();
    m_endPoints.clear();
  }
  CInst::Deactivate();
}

// ---- offsets ----

void CInstVoicesToPoly::R2L_AllocateOffsets(int32_t pass, int32_t& cursor, int16_t) {
  // Offsets are rebuilt only when IsNewEventStamp accepts this pass against m_offsetPass;
  // otherwise the table and the cursor are left as they are.
  if (!IsNewEventStamp(pass, m_offsetPass)) return;
  // Each output takes one 16-byte cell from the shared cursor: with cursor 100 and nine outputs
  // the offsets are 100, 116, ..., 228, and the cursor ends at 244.
  m_outOffsets.clear();
  for (size_t i = 0; i < m_outputs.size(); ++i) {
    m_outOffsets.push_back(cursor);
    cursor += 16;
  }
}

// Gate, trigger and start number are answered with fixed process offsets before the table is read,
// so they hold even before offsets are allocated; any other index comes from m_outOffsets, and an
// index outside the table shows a message box and yields -1.
int32_t CInstVoicesToPoly::R2L_GetOffset(int32_t, int16_t index) {
  switch (index) {
    case kOutGate:
      return CSoundProcess::kGateOffset;
    case kOutTrigger:
      return CSoundProcess::kTriggerOffset;
    case kOutStartNumber:
      return CSoundProcess::kGlobalIdOffset;
    default:
      break;
  }
  if (index >= 0 && static_cast<size_t>(index) < m_outOffsets.size()) return m_outOffsets[static_cast<size_t>(index)];
  ::MessageBox(nullptr,
               plat::Format("CInstMidiToPoly::R2L_GetOffset> m_outOffsets.GetSize()=%d outIndex=%d",
                            static_cast<int>(m_outOffsets.size()), static_cast<int>(index))
                   .c_str(),
               "", MB_OK);
  return -1;
}

// A section laid out before this component's offsets were: told once, and the set-up keeps
// no voice-value offsets from here.
void CInstVoicesToPoly::R2L_InitSound(int32_t, CPolyVoiceSetup* setup, int16_t) {
  if (!setup) return;
  // Indices kOutPitch through kOutVoiceIndex are read below, so at least kOutputCount - 1 offsets
  // are needed; with fewer, the set-up is left untouched and the notice is printed only once per
  // component.
  if (m_outOffsets.size() < static_cast<size_t>(kOutputCount) - 1) {
    if (!m_shortOffsetsReported) {
      m_shortOffsetsReported = true;
      OutputDebugString("CInstVoicesToPoly: the voice values have no offsets yet; the section gets none.\r\n");
    }
    return;
  }
  // Only six of the nine outputs are copied into the set-up; the other three have fixed offsets
  // inside the process.
  setup->frequencyOffset = m_outOffsets[kOutPitch];
  setup->noteOffset = m_outOffsets[kOutNote];
  setup->velocityOffset = m_outOffsets[kOutVelocity];
  setup->valueAOffset = m_outOffsets[kOutValue];
  setup->valueBOffset = m_outOffsets[kOutSecond];
  setup->voiceNumberOffset = m_outOffsets[kOutVoiceIndex];
}

// ---- end points and template ----

void CInstVoicesToPoly::CollectEndPoints(int32_t pass) {
  // The list is rebuilt from scratch: end points reachable through every output are gathered, only
  // active ones are kept, and each kept end point is pointed back at this start point.
  m_endPoints.clear();
  CPolyEndPointList found;
  for (CConnectorOut* out : m_outputs) out->L2R_GetPolyStreamEndPoints(pass, found);
  for (IPolyStreamEndPoint* e : found)
    if (e->IsActive()) m_endPoints.push_back(e);
  for (IPolyStreamEndPoint* e : m_endPoints) e->SetStartPoint(this);
}

// Under the lock, end points are collected and rebuilt (only when a main sound process exists),
// and then the template for new processes is rebuilt. Its size is the largest poly data size of
// the end points, raised to kMinimumDataSize. With no end points, or only zero sizes, the template
// stays null and NewVoice falls back to marking the lanes itself.
void CInstVoicesToPoly::Rebuild(int32_t passId) {
  CSynth* engine = GetSynth();
  if (!engine) return;
  CEngineLock lock;
  CollectEndPoints(passId);
  if (engine->GetMainSoundProcess())
    for (IPolyStreamEndPoint* e : m_endPoints) e->Rebuild(NewEventStamp());
  m_templateRaw.reset();
  m_template = nullptr;
  m_templateSize = 0;
  for (IPolyStreamEndPoint* e : m_endPoints) m_templateSize = std::max(m_templateSize, e->GetPolyDataSize());
  if (m_templateSize < 1) return;
  m_templateSize = std::max(m_templateSize, CSoundProcess::kMinimumDataSize);
  // Sixteen spare bytes let the pointer move up to the next 16-byte boundary and still leave
  // m_templateSize bytes; an address ending in 8 moves by (16 - 8) & 15 = 8, and an aligned one
  // moves by (16 - 0) & 15 = 0.
  m_templateRaw = std::make_unique<uint8_t[]>(static_cast<size_t>(m_templateSize) + 16);
  std::memset(m_templateRaw.get(), 0, static_cast<size_t>(m_templateSize) + 16);
  const auto address = reinterpret_cast<uintptr_t>(m_templateRaw.get());
  m_template = m_templateRaw.get() + ((16 - (address & 15)) & 15);
  // The poly-process cell is set to all ones in every lane before end points write their connector
  // cells into the zeroed template.
  FillLanes(m_template, kIsPolyProcessOffset, 0xFFFFFFFFu);
  for (IPolyStreamEndPoint* e : m_endPoints) e->InitConnectorCells(m_template, m_templateSize);
}

// Runs at most once per pass id. Order: collect end points, build poly code (only with a main
// process), gather voice set-ups with true and then false, empty the release-stage banks of every
// lane, let end points fire the occupied lanes, and finally force each lane's release stage.
void CInstVoicesToPoly::CompileVoices(int32_t passId) {
  CSynth* engine = GetSynth();
  if (!engine || passId == m_compilePass) return;
  CEngineLock lock;
  m_compilePass = passId;
  CollectEndPoints(passId);
  if (engine->GetMainSoundProcess())
    for (IPolyStreamEndPoint* e : m_endPoints) e->BuildPolyCode(passId);
  for (IPolyStreamEndPoint* e : m_endPoints) e->CollectVoiceSetup(NewEventStamp(), true);
  for (IPolyStreamEndPoint* e : m_endPoints) e->CollectVoiceSetup(NewEventStamp(), false);
  for (CSoundProcess* p : m_processes)
    for (int lane = 0; lane < 4; ++lane)
      for (auto& bank : p->GetLane(lane).stages) bank.clear();
  for (IPolyStreamEndPoint* e : m_endPoints) e->FireOccupiedLanes(NewEventStamp());
  for (CSoundProcess* p : m_processes)
    for (int lane = 0; lane < 4; ++lane) p->ForceReleaseStage(lane);
}

// The list is swapped out before ReleaseAll, so any removal from m_processes during the calls does
// not touch the vector being walked; the emptied vector is swapped back when nothing was added
// meanwhile, which keeps its reserved capacity.
void CInstVoicesToPoly::ResetVoices() {
  CEngineLock lock;
  std::vector<CSoundProcess*> processes;
  processes.swap(m_processes);
  for (CSoundProcess* p : processes) p->ReleaseAll(this);
  processes.clear();
  if (m_processes.empty()) m_processes.swap(processes);  // keep the reserved room
}

// Zero or negative offsets are refused with a message. The float's bits go into the cell at
// dataOffset of every process whose data holds the whole 16 bytes, and into the template so later
// processes start with the value; with offset 64 a size of 80 is written, a size of 79 is skipped.
void CInstVoicesToPoly::SetFloatOffset(int32_t dataOffset, float value) {
  if (dataOffset <= 0) {
    ::MessageBox(nullptr, "Error: undefined float offset, please report to Quavel", "", MB_OK);
    return;
  }
  uint32_t bits;
  std::memcpy(&bits, &value, 4);
  CEngineLock lock;
  for (CSoundProcess* p : m_processes)
    if (static_cast<int64_t>(dataOffset) + 16 <= p->GetDataSize()) FillLanes(p->GetDataMemory(), dataOffset, bits);
  if (m_template && static_cast<int64_t>(dataOffset) + 16 <= m_templateSize) FillLanes(m_template, dataOffset, bits);
}

bool CInstVoicesToPoly::OwnsProcess(CSoundProcess* process) {
  return std::find(m_processes.begin(), m_processes.end(), process) != m_processes.end();
}

// Only removes the pointer from the list; the process object is not deleted here.
void CInstVoicesToPoly::ReleaseVoiceById(CSoundProcess* process) {
  CEngineLock lock;
  std::erase(m_processes, process);
}

// Clears the owner link on processes of this start point only; the free function below applies it
// to every start point of an engine.
void CInstVoicesToPoly::ForgetVoiceOwner(const CInst* owner) {
  CEngineLock lock;
  for (CSoundProcess* p : m_processes)
    if (p->GetVoiceOwner() == owner) p->SetVoiceOwner(nullptr);
}

void ForgetVoiceOwnerInEngine(CSynth* engine, const CInst* owner) {
  if (!engine || !owner) return;
  CEngineLock lock;
  CEngineListeners* listeners = GetEngineListeners(engine);
  if (!listeners) return;
  // The dynamic_cast skips start points of other types.
  for (IPolyStreamStartPoint* p : listeners->polyStartPoints.Items())
    if (auto* voices = dynamic_cast<CInstVoicesToPoly*>(p)) voices->ForgetVoiceOwner(owner);
}

// ---- voices ----

int CInstVoicesToPoly::LaneOfVoice(const CSoundProcess* process, int32_t voice) {
  // Voice 0 never matches. Only lanes that have not ended are searched, and the first lane holding
  // the voice wins.
  if (voice == 0) return -1;
  for (int lane = 0; lane < 4; ++lane) {
    const CSoundProcess::Lane& l = process->GetLane(lane);
    if (!l.ended && l.voice == voice) return lane;
  }
  return -1;
}

// Lane 0's voice index marks the base of a process's block of four, since NewVoice sets lane
// indices to base + lane. The smallest multiple of 4 that no process uses is returned; with bases
// 0 and 8 in use it returns 4. The loop ends because there are finitely many processes.
int32_t CInstVoicesToPoly::NextVoiceIndexBase() const {
  for (int32_t base = 0;; base += 4) {
    const bool used = std::any_of(m_processes.begin(), m_processes.end(), [&](const CSoundProcess* p) {
      return static_cast<int32_t>(p->GetLane(0).voiceIndex) == base;
    });
    if (!used) return base;
  }
}

// Does nothing without end points. A free lane in an existing process is reused first: the lane
// gets the voice fields, is activated with false, and each end point sets lane values, initialises
// the lane and starts the voice. Otherwise a new process is created unless kMaxProcesses is
// reached, which is reported once. The lock is taken only when an engine exists.
template <class StoreLane>
void CInstVoicesToPoly::NewVoice(int32_t stamp, CInst* owner, StoreLane store) {
  CSynth* engine = GetSynth();
  if (m_endPoints.empty()) return;
  std::optional<CEngineLock> lock;
  if (engine) lock.emplace();
  for (CSoundProcess* p : m_processes) {
    const int lane = p->FindEndedLane();
    if (lane < 0) continue;
    store(p->GetLane(lane));
    p->ActivateLane(lane, false);
    if (engine) {
      for (IPolyStreamEndPoint* e : m_endPoints) {
        e->SetLaneValues(stamp, p, lane);
        e->InitLane(stamp, p, lane);
        e->StartVoice(stamp, p, lane);
      }
    }
    return;
  }
  if (m_processes.size() >= kMaxProcesses) {
    if (!m_processLimitReported) {
      m_processLimitReported = true;
      OutputDebugString(plat::Format("CInstVoicesToPoly: at most %d sound processes; further voices stay silent.\r\n",
                                     static_cast<int>(kMaxProcesses))
                            .c_str());
    }
    return;
  }
  int32_t size = 0;
  // The new process is sized from the end points directly, which can differ from m_templateSize,
  // so the template copy below is capped at the smaller size.
  for (IPolyStreamEndPoint* e : m_endPoints) size = std::max(size, e->GetPolyDataSize());
  const int32_t base = NextVoiceIndexBase();
  auto* process = new CSoundProcess(engine, size);
  if (m_template) {
    const int32_t bytes = std::min(m_templateSize, process->GetDataSize());
    std::memcpy(process->GetDataMemory(), m_template, static_cast<size_t>(bytes));
  } else {
    // Without a template, only the poly-process cell is marked; the rest of the data keeps
    // whatever the process constructor left.
    FillLanes(process->GetDataMemory(), kIsPolyProcessOffset, 0xFFFFFFFFu);
  }
  // The four lanes get consecutive voice indices from the base; base 4 gives 4, 5, 6 and 7.
  for (int lane = 0; lane < 4; ++lane) {
    process->SetVoiceIndex(lane, static_cast<float>(base + lane));
    // Room for the envelopes' release cells, so that a later voice in this lane registers its
    // cells without allocating on the audio thread.
    for (auto& bank : process->GetLane(lane).stages) bank.reserve(kReleaseCellsPerBank);
  }
  // The new voice always goes into lane 0, activated with true, where a reused lane gets false.
  store(process->GetLane(0));
  process->ActivateLane(0, true);
  process->SetVoiceOwner(owner);
  m_processes.push_back(process);
  process->AddListener(this);
  // Without an engine the process is kept and owned, but no end point learns of it.
  if (!engine) return;
  // Each loop finishes over all end points before the next begins: lane values and AddProcess
  // first, then InitProcess on all, then StartVoice on lane 0.
  for (IPolyStreamEndPoint* e : m_endPoints) {
    for (int lane = 0; lane < 4; ++lane) e->SetLaneValues(stamp, process, lane);
    e->AddProcess(process);
  }
  for (IPolyStreamEndPoint* e : m_endPoints) e->InitProcess(stamp, process);
  for (IPolyStreamEndPoint* e : m_endPoints) e->StartVoice(stamp, process, 0);
}

void CInstVoicesToPoly::L2R_VoiceNew(int32_t stamp, int32_t voice, uint8_t note, uint8_t velocity, int32_t value,
                                     CInst* owner, int16_t) {
  // Note and velocity are clamped to 0..127, and the integer value is kept as a float.
  NewVoice(stamp, owner, [&](CSoundProcess::Lane& l) {
    l.voice = voice;
    l.note = Byte7(note);
    l.velocity = Byte7(velocity);
    l.value = static_cast<float>(value);
  });
}

void CInstVoicesToPoly::L2R_PolyVoiceAssign(int32_t stamp, int32_t voice, float pitch, float second, int32_t value,
                                            uint8_t velocity, CInst* owner, int16_t) {
  // Pitch-based voices set pitch and second; the lane's note field is not written here.
  NewVoice(stamp, owner, [&](CSoundProcess::Lane& l) {
    l.voice = voice;
    l.pitch = pitch;
    l.second = second;
    l.value = static_cast<float>(value);
    l.velocity = Byte7(velocity);
  });
}

void CInstVoicesToPoly::L2R_VoiceAttack(int32_t stamp, int32_t voice, uint8_t note, uint8_t velocity, int32_t value,
                                        int16_t) {
  // There is no break, so every process with a live lane holding this voice is restarted; pitch
  // and second are passed as zero for note-based starts.
  for (CSoundProcess* p : m_processes) {
    const int lane = LaneOfVoice(p, voice);
    if (lane < 0) continue;
    p->StartLane(lane, Byte7(note), Byte7(velocity), value, 0.0f, 0.0f);
    if (GetSynth())
      for (IPolyStreamEndPoint* e : m_endPoints) e->StartVoice(stamp, p, lane);
  }
}

void CInstVoicesToPoly::L2R_PolyVoiceStart(int32_t stamp, int32_t voice, float pitch, float second, int32_t value,
                                           uint8_t velocity, int16_t) {
  for (CSoundProcess* p : m_processes) {
    const int lane = LaneOfVoice(p, voice);
    if (lane < 0) continue;
    p->StartLane(lane, 0, Byte7(velocity), value, pitch, second);
    if (GetSynth())
      for (IPolyStreamEndPoint* e : m_endPoints) e->StartVoice(stamp, p, lane);
  }
}

void CInstVoicesToPoly::L2R_VoiceUpdate(int32_t stamp, int32_t voice, uint8_t note, uint8_t velocity, int32_t value,
                                        int16_t) {
  for (CSoundProcess* p : m_processes) {
    const int lane = LaneOfVoice(p, voice);
    if (lane < 0) continue;
    p->UpdateLane(lane, Byte7(note), Byte7(velocity), value, 0.0f, 0.0f);
    // The raw velocity is tested, so an update with velocity 0 changes the lane values without
    // starting the voice again at the end points.
    if (GetSynth() && velocity != 0)
      for (IPolyStreamEndPoint* e : m_endPoints) e->StartVoice(stamp, p, lane);
  }
}

void CInstVoicesToPoly::L2R_PolyVoiceRetrigger(int32_t stamp, int32_t voice, float pitch, float second, int32_t value,
                                               uint8_t velocity, int16_t) {
  for (CSoundProcess* p : m_processes) {
    const int lane = LaneOfVoice(p, voice);
    if (lane < 0) continue;
    p->UpdateLane(lane, 0, Byte7(velocity), value, pitch, second);
    if (GetSynth())
      for (IPolyStreamEndPoint* e : m_endPoints) e->StartVoice(stamp, p, lane);
  }
}

void CInstVoicesToPoly::L2R_VoiceRelease(int32_t, int32_t voice, uint8_t, uint8_t, int32_t, int16_t) {
  // A release only gates the lane off; the lane stays assigned until it ends, and end points are
  // not called.
  for (CSoundProcess* p : m_processes) {
    const int lane = LaneOfVoice(p, voice);
    if (lane >= 0) p->GateOffLane(lane);
  }
}

void CInstVoicesToPoly::L2R_PolyVoiceEnd(int32_t, int32_t voice, int16_t) {
  for (CSoundProcess* p : m_processes) {
    const int lane = LaneOfVoice(p, voice);
    if (lane >= 0) p->GateOffLane(lane);
  }
}

// ---- diagnostic text ----

void CInstVoicesToPoly::R2L_GetString(std::string& out, int32_t, int16_t) {
  // Lanes that have not ended count as notes; the releases column is the size of each lane's first
  // stage bank.
  CEngineLock lock;
  if (m_processes.empty()) {
    out = "No Sound Processes";
    return;
  }
  out = plat::Format("Sound Processes = %u\r\n", static_cast<unsigned>(m_processes.size()));
  int number = 1;
  for (const CSoundProcess* p : m_processes) {
    int notes = 0;
    for (int lane = 0; lane < 4; ++lane)
      if (!p->GetLane(lane).ended) ++notes;
    out += plat::Format("\r\n***** Process %d : ", number++);
    out += plat::Format("Notes = %d ****\r\n\r\n", notes);
    for (int lane = 0; lane < 4; ++lane) {
      const CSoundProcess::Lane& l = p->GetLane(lane);
      out += plat::Format("Channel %d ", lane + 1);
      out += plat::Format("midi=%d ", static_cast<int>(l.note));
      out += plat::Format("note=%s ", l.active ? "On" : "Off");
      out += plat::Format("tag=%f ", static_cast<double>(l.value));
      out += plat::Format("chanId=%f ", static_cast<double>(l.voiceIndex));
      out += plat::Format("channel=%s ", l.ended ? "Free" : "Used");
      out += plat::Format("releases=%d\r\n", static_cast<int>(l.stages[0].size()));
    }
  }
}

// ---- the voice filter layer ----

CInstVoiceFilterLayer::CInstVoiceFilterLayer(int typeId, CSynth* engine, CInstCustom* parent, int x, int y)
    : CInst(typeId, engine, parent, x, y) {
  RegisterInParent();
}

void CInstVoiceFilterLayer::L2R_TriggerId(int32_t stamp, int16_t index) {
  // Inputs 1 to 5 fill m_arrays[0..4]; any other index, or one beyond the inputs present, is
  // ignored, and a missing array empties the slot.
  if (index < 1 || index > 5 || static_cast<size_t>(index) >= m_inputs.size()) return;
  CEngineLock lock;
  auto& array = m_arrays[index - 1];
  const CIntArray* values = m_inputs[static_cast<size_t>(index)]->R2L_GetIntArray(stamp);
  if (values) {
    array.assign(values->begin(), values->end());
  } else {
    array.clear();
  }
  // The layer count is the longest of the four bound arrays; changing input 5, which fills array
  // 4, leaves the count as it was.
  if (index <= 4) {
    size_t count = 0;
    for (int i = 0; i < 4; ++i) count = std::max(count, m_arrays[i].size());
    m_layerCount = static_cast<int32_t>(count);
  }
}

void CInstVoiceFilterLayer::ReLinkStreamInputs() {
  // All five inputs are read again under one fresh stamp.
  const int32_t stamp = NewEventStamp();
  for (int16_t input = 1; input <= 5; ++input) L2R_TriggerId(stamp, input);
}

// Arrays 0 and 1 give each layer's lowest and highest note, and arrays 2 and 3 its velocity
// bounds; a bound missing for a layer always passes. The first layer that fits is returned, mapped
// through array 4 when it has an entry. With lows {0, 60}, highs {59, 127} and note 64, layer 0
// fails the high bound and layer 1 passes, giving m_arrays[4][1] or else 1. No layers, or no fit,
// gives -1.
int32_t CInstVoiceFilterLayer::LayerOf(float note, int32_t velocity) const {
  if (m_layerCount == 0) return -1;
  auto within = [&](int array, size_t i, bool low, float value) {
    const auto& a = m_arrays[array];
    if (i >= a.size()) return true;
    return low ? value >= static_cast<float>(a[i]) : value <= static_cast<float>(a[i]);
  };
  const auto v = static_cast<float>(velocity);
  for (size_t i = 0; i < static_cast<size_t>(m_layerCount); ++i) {
    if (within(0, i, true, note) && within(1, i, false, note) && within(2, i, true, v) && within(3, i, false, v))
      return i < m_arrays[4].size() ? m_arrays[4][i] : static_cast<int32_t>(i);
  }
  return -1;
}

void CInstVoiceFilterLayer::L2R_VoiceNew(int32_t stamp, int32_t voice, uint8_t note, uint8_t velocity, int32_t,
                                         CInst* owner, int16_t) {
  // The incoming value is replaced by the layer found, and only the first output receives the
  // event.
  if (!m_outputs.empty())
    m_outputs[0]->L2R_VoiceNew(stamp, voice, note, velocity, LayerOf(note, velocity), owner);
}

void CInstVoiceFilterLayer::L2R_VoiceAttack(int32_t stamp, int32_t voice, uint8_t note, uint8_t velocity, int32_t,
                                            int16_t) {
  if (!m_outputs.empty()) m_outputs[0]->L2R_VoiceAttack(stamp, voice, note, velocity, LayerOf(note, velocity));
}

void CInstVoiceFilterLayer::L2R_VoiceUpdate(int32_t stamp, int32_t voice, uint8_t note, uint8_t velocity, int32_t,
                                            int16_t) {
  if (!m_outputs.empty()) m_outputs[0]->L2R_VoiceUpdate(stamp, voice, note, velocity, LayerOf(note, velocity));
}

void CInstVoiceFilterLayer::L2R_VoiceRelease(int32_t stamp, int32_t voice, uint8_t note, uint8_t velocity, int32_t,
                                             int16_t) {
  if (!m_outputs.empty()) m_outputs[0]->L2R_VoiceRelease(stamp, voice, note, velocity, LayerOf(note, velocity));
}

void CInstVoiceFilterLayer::L2R_PolyVoiceAssign(int32_t stamp, int32_t voice, float pitch, float second, int32_t,
                                                uint8_t velocity, CInst* owner, int16_t) {
  // Pitch-based events test the pitch against the note bounds.
  if (!m_outputs.empty())
    m_outputs[0]->L2R_PolyVoiceAssign(stamp, voice, pitch, second, LayerOf(pitch, velocity), velocity, owner);
}

void CInstVoiceFilterLayer::L2R_PolyVoiceStart(int32_t stamp, int32_t voice, float pitch, float second, int32_t,
                                               uint8_t velocity, int16_t) {
  if (!m_outputs.empty())
    m_outputs[0]->L2R_PolyVoiceStart(stamp, voice, pitch, second, LayerOf(pitch, velocity), velocity);
}

void CInstVoiceFilterLayer::L2R_PolyVoiceRetrigger(int32_t stamp, int32_t voice, float pitch, float second, int32_t,
                                                   uint8_t velocity, int16_t) {
  if (!m_outputs.empty())
    m_outputs[0]->L2R_PolyVoiceRetrigger(stamp, voice, pitch, second, LayerOf(pitch, velocity), velocity);
}

void CInstVoiceFilterLayer::L2R_PolyVoiceEnd(int32_t stamp, int32_t voice, int16_t) {
  // An end carries no value, so it is passed on unchanged.
  if (!m_outputs.empty()) m_outputs[0]->L2R_PolyVoiceEnd(stamp, voice);
}

// ---- registrar ----

void RegisterVoiceComponentCreators(ComponentFactory& factory) {
  // Both component types are registered under their class names.
  factory.Register("CInstVoicesToPoly", &CreateComponent<CInstVoicesToPoly>);
  factory.Register("CInstVoiceFilterLayer", &CreateComponent<CInstVoiceFilterLayer>);
}
