// The connectors' part in building stream code: data offsets, code, data and voice
// initialisation, bus members, the stream constants of data outputs and the stream probe.
#include <algorithm>
#include <atomic>
#include <bit>
#include <cstring>

#include "asm/code_var.h"
#include "asm/compiled_code.h"
#include "asm/snippets.h"
#include "asm/system_names.h"
#include "model/connector.h"
#include "model/inst.h"
#include "model/link.h"
#include "model/stream_walk.h"
#include "platform/engine_lock.h"
#include "symbols/connector_types.h"

namespace {

// Integer forms of the connector types, so that they compare directly with m_type and with link
// source types, which are held as ints.
constexpr int kString = static_cast<int>(ConnectorType::String);
constexpr int kFloat = static_cast<int>(ConnectorType::Float);
constexpr int kInt = static_cast<int>(ConnectorType::Int);
constexpr int kBoolean = static_cast<int>(ConnectorType::Boolean);
constexpr int kBus = static_cast<int>(ConnectorType::Bus);
constexpr int kValue = static_cast<int>(ConnectorType::Value);
constexpr int kTemplate = static_cast<int>(ConnectorType::Template);

constexpr int32_t kOwnBufferBytes = 64;  // the sum in bytes 0..31, a kind-conversion scratch in 32..63
// The conversion scratch starts here inside an own buffer; compile passes ownOffset + 32 to the
// read and add snippets and stores the sum at ownOffset itself.
constexpr int32_t kOwnScratch = 32;
// A summing bus input with two or more links takes one base slot plus one slot per distinct member
// name. For example, starting at 100 with members a and b, the base is 100, a is 132, b is 164,
// and the offset ends at 196.
constexpr int32_t kBusSlotBytes = 32;
// One stream constant is four 32-bit lanes, 4 × 4 = 16 bytes, which is the block StoreLanes
// writes.
constexpr int32_t kConstantBytes = 16;
// The probe history holds 256 records; ReadProbe needs the process data to reach
// kAnalyserHistoryOffset + 256 × entry bytes.
constexpr int kProbeEntries = 256;

// Outputs of these types keep their value in a StreamConstant of their own; outputs of any other
// type hand every stream step to their owner instance.
bool IsDataType(int t) { return t == kString || t == kFloat || t == kInt || t == kBoolean || t == kValue; }
bool IsStreamType(int t) { return IsTypeInCategory(static_cast<uint32_t>(t), ConnectorTypeCategory::AnyStream); }
// Type 0 and Template pass as well as the stream types, so inputs of those types join the offset
// and compile walk.
bool IsWalkInput(int t) { return t == 0 || t == kTemplate || IsStreamType(t); }
bool IsBusInput(int t) { return t == 0 || t == kTemplate || t == kBus; }
// A stage indexes m_lastCompileStamps and the snippet stages; an out-of-range stage makes every
// compile call here return at once.
bool IsStage(int32_t stage) { return stage >= 0 && stage < CCompiledCode::kStageBuffers; }

// Null until SetStreamEngine runs; while null, poly detection is false and no output joins a sound
// process.
std::atomic<IStreamEngine*> g_streamEngine{nullptr};
std::atomic<IStreamSnippets*> g_testSnippets{nullptr};

// Forwards each request to the library snippet builders unchanged; it is the default that
// Snippets() returns.
class CBuiltinSnippets final : public IStreamSnippets {
 public:
  std::unique_ptr<CCompiledCode> LinkRead(int32_t sourceType, int32_t targetType, int32_t sourceOffset,
                                          int32_t scratchOffset) override {
    return GetLinkReadSnippet(sourceType, targetType, sourceOffset, scratchOffset);
  }
  std::unique_ptr<CCompiledCode> LinkAdd(int32_t sourceType, int32_t targetType, int32_t sourceOffset,
                                         int32_t scratchOffset) override {
    return GetLinkAddSnippet(sourceType, targetType, sourceOffset, scratchOffset);
  }
  std::unique_ptr<CCompiledCode> LinkStore(int32_t type, int32_t offset) override {
    return GetLinkStoreSnippet(type, offset);
  }
};

IStreamSnippets& Snippets() {
  // A test set, once installed, replaces the built-in snippets for every later compile until it is
  // set back to null.
  if (IStreamSnippets* s = g_testSnippets.load(std::memory_order_acquire)) return *s;
  return BuiltinStreamSnippets();
}

// Appends one stage of a snippet to the code buffer; the snippet is freed by the caller's
// unique_ptr.
void AppendStage(const std::unique_ptr<CCompiledCode>& snippet, int32_t stage, uint8_t* code, int32_t& codeSize) {
  // A null snippet or a null code buffer appends nothing and leaves codeSize as it was.
  if (!snippet || !code) return;
  // codeSize grows by the byte count the snippet reports for this stage, so successive appends lie
  // end to end.
  codeSize += snippet->CopyStageCode(code + codeSize, stage);
}

// Four aligned 32-bit stores of the same value; nothing when the lanes do not lie inside the data.
void StoreLanes(uint8_t* data, int32_t size, int32_t offset, float value) {
  // The sum is taken in 64 bits so that an offset near INT32_MAX cannot wrap. With size 64, offset
  // 48 fits exactly (48 + 16 = 64), while offset 52 is rejected.
  if (!data || offset < 0 || static_cast<int64_t>(offset) + kConstantBytes > size) return;
  uint8_t* at = data + offset;
  // A misaligned address is skipped silently rather than written with a non-atomic store.
  if (reinterpret_cast<uintptr_t>(at) % alignof(uint32_t) != 0) return;
  const uint32_t bits = std::bit_cast<uint32_t>(value);
  for (int lane = 0; lane < 4; ++lane) {
    // Each lane is written through atomic_ref, so code reading the same memory at the same time
    // sees whole 32-bit words.
    std::atomic_ref<uint32_t>(*reinterpret_cast<uint32_t*>(at + 4 * lane)).store(bits, std::memory_order_relaxed);
  }
}

// True only when an engine is set, the owner has a synth, and the engine reports that poly code is
// being built for that synth; it decides between polyOffset and monoOffset.
bool IsBuildingPolyCode(CInst* owner) {
  IStreamEngine* engine = g_streamEngine.load(std::memory_order_acquire);
  CSynth* synth = owner ? owner->GetSynth() : nullptr;
  return engine && synth && engine->IsBuildingPolyCode(synth);
}

// memcpy reads from any byte offset without alignment or aliasing rules; the caller checks the
// bounds.
int32_t ReadInt(const uint8_t* data, int32_t offset) {
  int32_t v;
  std::memcpy(&v, data + offset, sizeof v);
  return v;
}

void WriteInt(uint8_t* data, int32_t offset, int32_t v) { std::memcpy(data + offset, &v, sizeof v); }

}  // namespace

// The release store pairs with the acquire loads below, so that a thread seeing the pointer also
// sees the engine it points to.
void SetStreamEngine(IStreamEngine* engine) { g_streamEngine.store(engine, std::memory_order_release); }
IStreamEngine* GetStreamEngine() { return g_streamEngine.load(std::memory_order_acquire); }

IStreamSnippets& BuiltinStreamSnippets() {
  // A function-local static is built once, on first use, and lives until exit.
  static CBuiltinSnippets snippets;
  return snippets;
}

IStreamSnippets& ActiveStreamSnippets() { return Snippets(); }

// Passing nullptr brings back the built-in snippets.
void SetStreamSnippetsForTests(IStreamSnippets* snippets) { g_testSnippets.store(snippets, std::memory_order_release); }

// Leaves the setup empty and not collecting. routed goes back to true, and passStamp and every
// offset field go back to -1.
void CPolyVoiceSetup::Clear() {
  envelopes.clear();
  perVoiceVars.clear();
  constantSources.clear();
  passStamp = -1;
  startPoint = nullptr;
  collecting = reset = false;
  selectedOnly = false;
  routed = true;
  frequencyOffset = noteOffset = velocityOffset = valueAOffset = valueBOffset = voiceNumberOffset = -1;
}

bool CPolyVoiceSetup::AddEnvelope(IPolyEnvelope* envelope) {
  // Returns false only when not collecting, so the caller knows the envelope was not taken; a null
  // or already listed envelope still returns true without being stored twice.
  if (!collecting) return false;
  if (envelope && std::find(envelopes.begin(), envelopes.end(), envelope) == envelopes.end())
    envelopes.push_back(envelope);
  return true;
}

void CPolyVoiceSetup::FireEnvelopes(int32_t stamp, CSoundProcess* process, int lane) {
  // Envelopes are started in the order they were first added.
  for (IPolyEnvelope* e : envelopes) e->OnVoiceStart(stamp, process, lane);
}

void CPolyVoiceSetup::InitVariables(IVarOwner* owner, IVarProcess* process, int lane) {
  if (!process) return;
  // Without a process nothing is registered; each per-voice variable otherwise registers for the
  // given lane.
  for (CVar* v : perVoiceVars) v->RegisterWithProcess(owner, process, lane);
}

void CPolyVoiceSetup::InitConnectorCells(uint8_t* data, int32_t size) const {
  // Passes poly = true, so each recorded output writes its value at its polyOffset.
  for (CConnectorOut* out : constantSources) out->WriteInitialLanes(data, size, true);
}

// ---- records ----

CConnectorIn::BusMembers& CConnectorIn::Members() {
  // Created on first use, so inputs that never carry bus members allocate nothing.
  if (!m_busMembers) m_busMembers = std::make_unique<BusMembers>();
  return *m_busMembers;
}

const int32_t* CConnectorIn::BusMembers::Find(const std::string& name) const {
  // A linear search returning the first match. The pointer points into the vector, so it is
  // invalid once offsets is cleared or grows.
  for (const auto& [n, offset] : offsets)
    if (n == name) return &offset;
  return nullptr;
}

CConnectorOut::StreamConstant& CConnectorOut::Constant() {
  StreamConstant* c = m_streamConstant.load(std::memory_order_acquire);
  if (c) return *c;
  auto* made = new StreamConstant;
  // If another thread created the record first, compare_exchange loads that record into c, and the
  // extra one is deleted so that every caller shares a single record.
  if (m_streamConstant.compare_exchange_strong(c, made, std::memory_order_acq_rel)) return *made;
  delete made;
  return *c;
}

// ---- input side ----

bool CConnectorBase::NeedsOwnStreamBuffer() const {
  // Outputs and unlinked inputs never own a buffer. Two or more links need one to hold their sum,
  // and a single link needs one only to convert between value kinds; for example, one link of a
  // matching kind passes its own offset straight through.
  if (!m_isInput || m_links.empty()) return false;
  if (m_links.size() >= 2) return true;
  return StreamValueKind(m_links[0]->GetSourceType()) != StreamValueKind(m_type);
}

void CConnectorBase::R2L_AllocateOffsets(int32_t stamp, int32_t& offset) {
  if (!m_isInput) return static_cast<CConnectorOut*>(this)->R2L_AllocateOffsets(stamp, offset);
  auto* in = static_cast<CConnectorIn*>(this);
  // When IsNewEventStamp rejects the stamp against m_lastAllocationStamp, the input returns, so
  // reaching it twice in one walk allocates nothing more.
  if (!IsWalkInput(m_type) || !CInst::IsNewEventStamp(stamp, in->m_lastAllocationStamp)) return;
  if (!NeedsOwnStreamBuffer()) {
    // A pass-through input takes no space; its offset is whatever its only link allocates.
    if (!m_links.empty()) m_links[0]->R2L_AllocateOffsets(stamp, offset);
    return;
  }
  // The own buffer is placed before the links' space. Starting at 200, ownOffset is 200 and the
  // links allocate from 264 on.
  in->Sums().ownOffset = offset;
  offset += kOwnBufferBytes;
  for (size_t i = 0; i < m_links.size(); ++i) m_links[i]->R2L_AllocateOffsets(stamp, offset);
}

int32_t CConnectorBase::R2L_GetOffset(int32_t stamp) {
  if (!m_isInput) return static_cast<CConnectorOut*>(this)->R2L_GetOffset(stamp);
  auto* in = static_cast<CConnectorIn*>(this);
  if (!IsWalkInput(m_type)) return 0;
  // Repeated queries with the same stamp answer from the cache without walking the links again.
  if (stamp == in->m_lastOffsetStamp) return in->m_cachedOffset;
  // The stamp goes first so that a loop back to this input answers instead of recursing.
  in->m_lastOffsetStamp = stamp;
  // Because the cached offset is 0 before recursing, a loop back to this input during the walk
  // reads 0.
  in->m_cachedOffset = 0;
  int32_t offset = 0;
  if (NeedsOwnStreamBuffer()) {
    offset = in->Sums().ownOffset;
  } else if (!m_links.empty()) {
    offset = m_links[0]->R2L_GetOffset(stamp);
  }
  in->m_cachedOffset = offset;
  return offset;
}

void CConnectorBase::R2L_Compile(int32_t stamp, int32_t stage, uint8_t* code, int32_t& codeSize) {
  if (!m_isInput) return static_cast<CConnectorOut*>(this)->R2L_Compile(stamp, stage, code, codeSize);
  auto* in = static_cast<CConnectorIn*>(this);
  if (!IsWalkInput(m_type) || !IsStage(stage)) return;
  // Each stage keeps its own stamp, so one input compiles once per stage per walk.
  if (!CInst::IsNewEventStamp(stamp, in->m_lastCompileStamps[stage])) return;
  if (!NeedsOwnStreamBuffer()) {
    if (!m_links.empty()) m_links[0]->R2L_Compile(stamp, stage, code, codeSize);
    return;
  }
  // The links are compiled first, so their values already exist when the read, add and store code
  // below runs.
  for (size_t i = 0; i < m_links.size(); ++i) m_links[i]->R2L_Compile(stamp, stage, code, codeSize);
  const int32_t own = in->Sums().ownOffset;
  IStreamSnippets& snippets = Snippets();
  for (size_t i = 0; i < m_links.size(); ++i) {
    CLink* link = m_links[i];
    const int32_t sourceType = link->GetSourceType();
    const int32_t sourceOffset = link->R2L_GetOffset(stamp);
    // The first link is read into the scratch and each later link is added to it, then one store
    // writes the sum to the own buffer. Three links produce read, add, add and store: four
    // snippets per stage.
    if (i == 0) {
      AppendStage(snippets.LinkRead(sourceType, m_type, sourceOffset, own + kOwnScratch), stage, code, codeSize);
    } else {
      AppendStage(snippets.LinkAdd(sourceType, m_type, sourceOffset, own + kOwnScratch), stage, code, codeSize);
    }
  }
  AppendStage(snippets.LinkStore(m_type, own), stage, code, codeSize);
}

void CConnectorBase::R2L_InitData(int32_t stamp, CSoundProcess* process) {
  if (!m_isInput) return static_cast<CConnectorOut*>(this)->R2L_InitData(stamp, process);
  if (!IsWalkInput(m_type)) return;
  // A pass-through input records no stamp of its own; the dedupe happens further along the link.
  if (!NeedsOwnStreamBuffer()) {
    if (!m_links.empty()) m_links[0]->R2L_InitData(stamp, process);
    return;
  }
  // The own-buffer stamp lives in the Sums record, so only inputs that own a buffer guard repeated
  // visits here.
  if (!CInst::IsNewEventStamp(stamp, static_cast<CConnectorIn*>(this)->Sums().lastInitDataStamp)) return;
  for (size_t i = 0; i < m_links.size(); ++i) m_links[i]->R2L_InitData(stamp, process);
}

void CConnectorBase::R2L_InitSound(int32_t stamp, CPolyVoiceSetup* setup) {
  if (!m_isInput) return static_cast<CConnectorOut*>(this)->R2L_InitSound(stamp, setup);
  if (!IsWalkInput(m_type)) return;
  if (!NeedsOwnStreamBuffer()) {
    if (!m_links.empty()) m_links[0]->R2L_InitSound(stamp, setup);
    return;
  }
  // As in R2L_InitData, the stamp is checked only after the pass-through branch, so pass-through
  // inputs forward every call.
  if (!CInst::IsNewEventStamp(stamp, static_cast<CConnectorIn*>(this)->Sums().lastInitSoundStamp)) return;
  for (size_t i = 0; i < m_links.size(); ++i) m_links[i]->R2L_InitSound(stamp, setup);
}

// ---- bus members on the input side ----

void CConnectorBase::R2L_BusAllocateOffsets(const std::string& name, int32_t stamp, int32_t& offset) {
  if (!m_isInput) return static_cast<CConnectorOut*>(this)->R2L_BusAllocateOffsets(name, stamp, offset);
  auto* in = static_cast<CConnectorIn*>(this);
  if (!IsBusInput(m_type)) return;
  // With fewer than two links nothing is summed; the members live wherever the single link's
  // source put them.
  if (m_links.size() < 2) {
    if (!m_links.empty()) m_links[0]->R2L_BusAllocateOffsets(name, stamp, offset);
    return;
  }
  if (!CInst::IsNewEventStamp(stamp, in->m_lastAllocationStamp)) return;
  CStringArray names;
  for (size_t i = 0; i < m_links.size(); ++i) {
    m_links[i]->R2L_BusAllocateOffsets(name, stamp, offset);
    // Each link reports its member names after it allocates, so the names cover every source of
    // this input.
    m_links[i]->R2L_BusGetNames(stamp, names);
  }
  CConnectorIn::BusMembers& members = in->Members();
  // The table is rebuilt on each allocation walk, so names left over from an older walk do not
  // keep slots.
  members.offsets.clear();
  // The base slot is the scratch that R2L_BusCompile passes to the read and add snippets for every
  // member.
  members.baseOffset = offset;
  offset += kBusSlotBytes;
  for (const std::string& member : names) {
    // A name reported by several links keeps the first slot given to it. Links giving a, b and a
    // produce two member slots, not three.
    if (members.Find(member)) continue;
    members.offsets.emplace_back(member, offset);
    offset += kBusSlotBytes;
  }
}

int32_t CConnectorBase::R2L_BusGetOffset(const std::string& name, int32_t stamp) {
  if (!m_isInput) return static_cast<CConnectorOut*>(this)->R2L_BusGetOffset(name, stamp);
  if (!IsBusInput(m_type) || m_links.empty()) return 0;
  // A lookup happens only when there are two or more links; an unknown name, or one link, falls
  // back to the first link's offset.
  if (m_links.size() >= 2) {
    if (const CConnectorIn::BusMembers* members = static_cast<CConnectorIn*>(this)->GetBusMembers()) {
      if (const int32_t* offset = members->Find(name)) return *offset;
    }
  }
  return m_links[0]->R2L_BusGetOffset(name, stamp);
}

void CConnectorBase::R2L_BusCompile(const std::string& name, int32_t stamp, int32_t stage, uint8_t* code,
                                    int32_t& codeSize) {
  if (!m_isInput) return static_cast<CConnectorOut*>(this)->R2L_BusCompile(name, stamp, stage, code, codeSize);
  // Unlike R2L_Compile, this keeps no per-stage stamp of its own; the links and owners it reaches
  // receive the stamp.
  if (!IsBusInput(m_type) || !IsStage(stage)) return;
  if (m_links.size() < 2) {
    if (!m_links.empty()) m_links[0]->R2L_BusCompile(name, stamp, stage, code, codeSize);
    return;
  }
  for (size_t i = 0; i < m_links.size(); ++i) m_links[i]->R2L_BusCompile(name, stamp, stage, code, codeSize);
  const CConnectorIn::BusMembers* members = static_cast<CConnectorIn*>(this)->GetBusMembers();
  const int32_t* target = members ? members->Find(name) : nullptr;
  // A member no link reported has no slot of its own: its readers take the first link's member,
  // and a sum stored anywhere else would overwrite data that is not this input's.
  if (!target) return;
  // The member's type comes from the owner's view of this input's index; without an owner it is 0.
  const int32_t type = m_owner ? m_owner->L2R_BusGetInputType(name, stamp, static_cast<int16_t>(m_index)) : 0;
  IStreamSnippets& snippets = Snippets();
  for (size_t i = 0; i < m_links.size(); ++i) {
    const int32_t sourceOffset = m_links[i]->R2L_BusGetOffset(name, stamp);
    if (i == 0) {
      // Source and target types are the same, so no conversion happens; the scratch is the input's
      // base slot.
      AppendStage(snippets.LinkRead(type, type, sourceOffset, members->baseOffset), stage, code, codeSize);
    } else {
      AppendStage(snippets.LinkAdd(type, type, sourceOffset, members->baseOffset), stage, code, codeSize);
    }
  }
  AppendStage(snippets.LinkStore(type, *target), stage, code, codeSize);
}

void CConnectorBase::R2L_BusInitData(const std::string& name, int32_t stamp, CSoundProcess* process) {
  if (!m_isInput) return static_cast<CConnectorOut*>(this)->R2L_BusInitData(name, stamp, process);
  if (!IsBusInput(m_type)) return;
  CConnectorIn::BusMembers& members = static_cast<CConnectorIn*>(this)->Members();
  // Only the last stamp and name pair is remembered, so a repeat of the same pair returns while
  // any new name walks the links again.
  if (members.lastStamp == stamp && members.lastName == name) return;
  members.lastStamp = stamp;
  members.lastName = name;
  for (size_t i = 0; i < m_links.size(); ++i) m_links[i]->R2L_BusInitData(name, stamp, process);
}

void CConnectorBase::R2L_BusInitSound(const std::string& name, int32_t stamp, CPolyVoiceSetup* setup) {
  if (!m_isInput) return static_cast<CConnectorOut*>(this)->R2L_BusInitSound(name, stamp, setup);
  if (!IsBusInput(m_type)) return;
  // There is no dedupe here: every call visits every link.
  for (size_t i = 0; i < m_links.size(); ++i) m_links[i]->R2L_BusInitSound(name, stamp, setup);
}

// ---- output side ----

void CConnectorOut::R2L_AllocateOffsets(int32_t stamp, int32_t& offset) {
  if (!CInst::IsNewEventStamp(stamp, m_lastAllocationStamp)) return;
  // Outputs of non-data types ask their owner, passing their own index.
  if (!IsDataType(m_type)) {
    if (m_owner) m_owner->R2L_AllocateOffsets(stamp, offset, static_cast<int16_t>(m_index));
    return;
  }
  StreamConstant* c = GetStreamConstant();
  // On the first allocation the record is created and seeded with the current value, read under a
  // fresh stamp.
  if (!c) {
    const float value = R2L_GetFloat(NewEventStamp());
    c = &Constant();
    std::lock_guard<std::mutex> lock(c->lock);
    c->value = value;
  }
  const bool poly = IsBuildingPolyCode(m_owner);
  {
    std::lock_guard<std::mutex> lock(c->lock);
    c->monoOffset = offset;
    // polyOffset changes only while poly code is being built; monoOffset takes every allocation,
    // so it holds the latest one.
    if (poly) c->polyOffset = offset;
  }
  // Each data output takes one 16-byte block of four lanes.
  offset += kConstantBytes;
}

int32_t CConnectorOut::R2L_GetOffset(int32_t stamp) {
  if (stamp == m_lastOffsetStamp) return m_cachedOffset;
  m_lastOffsetStamp = stamp;
  m_cachedOffset = 0;
  int32_t offset = 0;
  if (IsDataType(m_type)) {
    if (StreamConstant* c = GetStreamConstant()) {
      const bool poly = IsBuildingPolyCode(m_owner);
      std::lock_guard<std::mutex> lock(c->lock);
      // The same output answers with different offsets in mono and poly builds. An output with no
      // record yet answers 0.
      offset = poly ? c->polyOffset : c->monoOffset;
    }
  } else if (m_owner) {
    offset = m_owner->R2L_GetOffset(stamp, static_cast<int16_t>(m_index));
  }
  m_cachedOffset = offset;
  return offset;
}

void CConnectorOut::R2L_Compile(int32_t stamp, int32_t stage, uint8_t* code, int32_t& codeSize) {
  if (!IsStage(stage) || !CInst::IsNewEventStamp(stamp, m_lastCompileStamps[stage])) return;
  // The owner compiles the code that fills this output, given its index.
  if (m_owner) m_owner->R2L_Compile(stamp, stage, code, codeSize, static_cast<int16_t>(m_index));
}

void CConnectorOut::R2L_InitData(int32_t stamp, CSoundProcess* process) {
  if (!IsDataType(m_type)) {
    if (m_owner) m_owner->R2L_InitData(stamp, process, static_cast<int16_t>(m_index));
    return;
  }
  StreamConstant* c = GetStreamConstant();
  if (!c) return;
  {
    std::lock_guard<std::mutex> lock(c->lock);
    // The stamp is checked under the record's lock, so two threads with one stamp cannot both go
    // on.
    if (!CInst::IsNewEventStamp(stamp, c->lastInitDataStamp)) return;
  }
  // The value is computed before the engine lock is taken.
  const float value = R2L_GetFloat(NewEventStamp());
  IStreamEngine* engine = GetStreamEngine();
  // Under the engine lock, so that no teardown of either process falls between leaving the old
  // one and joining the new one.
  CEngineLock engineLock;
  CSoundProcess* previous = nullptr;
  {
    std::lock_guard<std::mutex> lock(c->lock);
    c->value = value;
    previous = c->process;
  }
  // The value is stored even when nothing else changes: a null process, the same process again, or
  // no engine.
  if (!process || process == previous || !engine) return;
  // The output leaves its previous process before it joins the new one.
  if (previous) engine->RemoveOutputConnector(previous, this);
  IVarProcess* memory = engine->GetProcessMemory(process);
  {
    std::lock_guard<std::mutex> lock(c->lock);
    c->process = process;
    c->memory = memory;
    // The current value is written into the new process's memory at once, at the mono offset.
    if (memory) StoreLanes(memory->VarDataMemory(), memory->VarDataSize(), c->monoOffset, c->value);
  }
  // Registration happens after the record's lock is released but while the engine lock is still
  // held.
  engine->AddOutputConnector(process, this);
}

void CConnectorOut::R2L_InitSound(int32_t stamp, CPolyVoiceSetup* setup) {
  if (!IsDataType(m_type)) {
    if (m_owner) m_owner->R2L_InitSound(stamp, setup, static_cast<int16_t>(m_index));
    return;
  }
  StreamConstant* c = GetStreamConstant();
  if (!c || !setup) return;
  // The whole step runs under the record's lock, including the stamp check and the copy of the
  // start point.
  std::lock_guard<std::mutex> lock(c->lock);
  if (!CInst::IsNewEventStamp(stamp, c->lastInitSoundStamp)) return;
  auto& sources = setup->constantSources;
  // Each output is listed once among the setup's constant sources; UpdateStreamConstant later uses
  // the start point copied here for voice writes.
  if (std::find(sources.begin(), sources.end(), this) == sources.end()) sources.push_back(this);
  c->startPoint = setup->startPoint;
}

void CConnectorOut::R2L_BusAllocateOffsets(const std::string& name, int32_t stamp, int32_t& offset) {
  if (!CInst::IsNewEventStamp(stamp, m_lastAllocationStamp)) return;
  if (m_owner) m_owner->R2L_BusAllocateOffsets(name, stamp, offset, static_cast<int16_t>(m_index));
}

int32_t CConnectorOut::R2L_BusGetOffset(const std::string& name, int32_t stamp) {
  // Without an owner a bus member offset is 0.
  return m_owner ? m_owner->R2L_BusGetOffset(name, stamp, static_cast<int16_t>(m_index)) : 0;
}

void CConnectorOut::R2L_BusCompile(const std::string& name, int32_t stamp, int32_t stage, uint8_t* code,
                                   int32_t& codeSize) {
  // No stamp or stage check happens here; each bus step is left to the owner.
  if (m_owner) m_owner->R2L_BusCompile(name, stamp, stage, code, codeSize, static_cast<int16_t>(m_index));
}

void CConnectorOut::R2L_BusInitData(const std::string& name, int32_t stamp, CSoundProcess* process) {
  if (m_owner) m_owner->R2L_BusInitData(name, stamp, process, static_cast<int16_t>(m_index));
}

void CConnectorOut::R2L_BusInitSound(const std::string& name, int32_t stamp, CPolyVoiceSetup* setup) {
  if (m_owner) m_owner->R2L_BusInitSound(name, stamp, setup, static_cast<int16_t>(m_index));
}

void CConnectorOut::UpdateStreamConstant(int32_t stamp) {
  StreamConstant* c = GetStreamConstant();
  if (!c || !m_owner) return;
  CSynth* synth = m_owner->GetSynth();
  if (!synth) return;
  // The value is read with the caller's stamp rather than a fresh one.
  const float value = R2L_GetFloat(stamp);
  int32_t polyOffset = 0;
  IPolyStartPoint* startPoint = nullptr;
  {
    // A teardown clears the process under this lock before it frees the data memory.
    std::lock_guard<std::mutex> lock(c->lock);
    c->value = value;
    // memory is set only while the output belongs to a process, so an output that has left one
    // writes no lanes.
    if (c->memory) StoreLanes(c->memory->VarDataMemory(), c->memory->VarDataSize(), c->monoOffset, value);
    polyOffset = c->polyOffset;
    startPoint = c->startPoint;
  }
  // A polyOffset of 0 or less counts as unset, so a poly constant allocated at offset 0 gets no
  // voice write.
  if (polyOffset <= 0 || !startPoint) return;
  IStreamEngine* engine = GetStreamEngine();
  // Voice copies are written through the engine, outside the record's lock.
  if (engine) engine->WritePolyVoiceValue(synth, startPoint, polyOffset, value);
}

void CConnectorBase::WriteInitialLanes(uint8_t* data, int32_t size, bool poly) {
  // Inputs have no stream constant, so nothing is written.
  if (m_isInput) return;
  CConnectorOut::StreamConstant* c = static_cast<CConnectorOut*>(this)->GetStreamConstant();
  if (!c) return;
  std::lock_guard<std::mutex> lock(c->lock);
  StoreLanes(data, size, poly ? c->polyOffset : c->monoOffset, c->value);
}

void CConnectorBase::ForgetSoundProcess(CSoundProcess* process) {
  if (m_isInput) return;
  CConnectorOut::StreamConstant* c = static_cast<CConnectorOut*>(this)->GetStreamConstant();
  if (!c) return;
  std::lock_guard<std::mutex> lock(c->lock);
  // The process is cleared only when it matches, so a teardown of a process this output already
  // left does not erase its newer membership. The engine is not called here.
  if (c->process != process) return;
  c->process = nullptr;
  c->memory = nullptr;
}

void CConnectorOut::LeaveSoundProcess() {
  StreamConstant* c = GetStreamConstant();
  if (!c) return;
  {
    std::lock_guard<std::mutex> lock(c->lock);
    // A quick check without the engine lock; outputs that never joined a process return without
    // taking it.
    if (!c->process) return;
  }
  CEngineLock engineLock;
  CSoundProcess* process = nullptr;
  {
    std::lock_guard<std::mutex> lock(c->lock);
    // The process is read again under the engine lock, since it may have changed since the first
    // check.
    process = c->process;
    c->process = nullptr;
    c->memory = nullptr;
  }
  IStreamEngine* engine = GetStreamEngine();
  // RemoveOutputConnector runs after the record's lock is released, while the engine lock is still
  // held.
  if (process && engine) engine->RemoveOutputConnector(process, this);
}

// ---- the stream probe ----

namespace {

template <class T>
bool ReadProbe(CConnectorBase& connector, T* values, T* minimum, T* maximum) {
  // An entry is four lanes of T: 16 bytes for float and 32 for double.
  constexpr bool wide = sizeof(T) == 8;
  constexpr int32_t entry = 4 * static_cast<int32_t>(sizeof(T));
  CInst* owner = connector.GetOwner();
  CSynth* synth = owner ? owner->GetSynth() : nullptr;
  IStreamEngine* engine = GetStreamEngine();
  if (!synth || !engine || !values) return false;
  CEngineLock lock;
  CSoundProcess* process = engine->GetMainSoundProcess(synth);
  // Only a connector inside the synth's main sound process can be probed.
  if (!process || !connector.IsInSoundProcess(process)) return false;
  IVarProcess* memory = engine->GetProcessMemory(process);
  uint8_t* data = memory ? memory->VarDataMemory() : nullptr;
  const int32_t size = memory ? memory->VarDataSize() : 0;
  if (!data || size < kAnalyserHistoryOffset + kProbeEntries * entry) return false;
  const int32_t offset = connector.R2L_GetOffset(connector.NewEventStamp());
  // The recording code reads a whole value at the offset.
  if (offset < 0 || static_cast<int64_t>(offset) + entry > size) return false;
  // If the recorder is not set to this offset and width, it is pointed at them and its index reset
  // to -1, and false is returned; a later call reads the history once recording has begun.
  if (ReadInt(data, kAnalyserStreamOffset) != offset || ReadInt(data, kAnalyserDoubleFlagOffset) != (wide ? 1 : 0)) {
    WriteInt(data, kAnalyserStreamOffset, offset);
    WriteInt(data, kAnalyserDoubleFlagOffset, wide ? 1 : 0);
    WriteInt(data, kAnalyserWriteIndexOffset, -1);
    return false;
  }
  const int32_t index = ReadInt(data, kAnalyserWriteIndexOffset);
  // An index of -1, or one out of range, means there is no valid history yet.
  if (index < 0 || index >= kProbeEntries) return false;
  for (int i = 0; i < kProbeEntries; ++i) {
    // Records are read oldest first, starting after the last one written. With index 10 the first
    // read is record 11 and the last (i = 255) is (10 + 1 + 255) % 256 = 10.
    const uint8_t* record = data + kAnalyserHistoryOffset + ((index + 1 + i) % kProbeEntries) * entry;
    // The output is lane-major: lane L fills values[L × 256] through values[L × 256 + 255], so the
    // caller needs 1024 elements.
    for (int lane = 0; lane < 4; ++lane) std::memcpy(&values[lane * kProbeEntries + i], record + lane * sizeof(T), sizeof(T));
  }
  // Minimum and maximum each copy one entry, four values of T, and are skipped when null.
  if (minimum) std::memcpy(minimum, data + kAnalyserMinimumOffset, static_cast<size_t>(entry));
  if (maximum) std::memcpy(maximum, data + kAnalyserMaximumOffset, static_cast<size_t>(entry));
  return true;
}

}  // namespace

bool CConnectorBase::ReadValue32(float* values, float* minimum, float* maximum) {
  // The float path: 16-byte entries and a double flag of 0.
  return ReadProbe(*this, values, minimum, maximum);
}

bool CConnectorBase::ReadValue64(double* values, double* minimum, double* maximum) {
  // The double path: 32-byte entries and a double flag of 1; switching widths resets the recorder
  // through ReadProbe.
  return ReadProbe(*this, values, minimum, maximum);
}
