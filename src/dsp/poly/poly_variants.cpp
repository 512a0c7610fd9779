// The concrete poly end points (sum, hop, maximum, minimum, selective; plain and packed), their
// mono-side templates, the poly impulse and the registrar of this library.
#include <algorithm>
#include <bit>
#include <cstring>
#include <mutex>

#include "asm/compiled_code.h"
#include "dsp/poly_end_point.h"
#include "engine/sound_process.h"
#include "engine/synth.h"
#include "model/connector.h"
#include "model/factory.h"
#include "platform/engine_lock.h"

namespace {

enum class Combine { kSum, kMax, kMin, kSelective };

struct TemplateShape {
  Combine combine;
  bool packed;
  bool hop;
};

// The mono-side text. Per mono sample: the accumulator starts at the combination's start value;
// for each process, from the last to the first, the poly block function runs on the process's
// data, the process's live lanes (its channel mask) of the poly input are combined with the
// accumulator; then, unless packed, the four lanes are reduced to one value in every lane. The
// "x86_64;" text reads the table's 8-byte entries, calls through a register and swaps rbp and rdx.
std::string MonoTemplateText(const TemplateShape& s) {
  const bool extremum = s.combine == Combine::kMax || s.combine == Combine::kMin;
  const bool selective = s.combine == Combine::kSelective;
  const std::string op = s.combine == Combine::kMax ? "maxps" : s.combine == Combine::kMin ? "minps" : "addps";
  std::string t = "__const p_codeMem;__const p_nProcesses;__const p_dataMems;";
  if (s.hop) t += "__const p_hopSamples;";
  // For the maximum and minimum the accumulator starts from the constant reset, and dead lanes are
  // later filled with it; the sum and selective forms start from zero instead.
  if (s.combine == Combine::kMax) t += "float reset=0xff800000;";
  if (s.combine == Combine::kMin) t += "float reset=0x7f800000;";
  const std::string start = extremum ? "movaps xmm0,reset;" : "xorps xmm0,xmm0;";
  // For max and min, cmpps with predicate 7 (ordered) turns each all-ones mask lane, which is a
  // NaN, into zero and each zero lane into all-ones, so xmm0 holds the inverted mask while xmm1
  // keeps only the live input lanes.
  const std::string polySide = extremum ? "movaps xmm0,_CHANNEL_MASK_OFFSET;movaps xmm1,xmm0;cmpps xmm0,xmm0,7;"
                                          "andps xmm1,inPoly;"
                                        : "movaps xmm0,_CHANNEL_MASK_OFFSET;andps xmm0,inPoly;";
  // Combines the masked poly value with the accumulator saved in outMono; the suffix keeps the
  // labels of the 32-bit and 64-bit bodies apart.
  auto monoSide = [&](const std::string& suffix) {
    // Fills the dead lanes with the reset value before merging in the live input lanes, so dead
    // lanes cannot change a maximum or minimum.
    std::string m = extremum ? "andps xmm0,reset;orps xmm0,xmm1;" : "";
    if (selective)
      m += "cvtss2si edi,inSelect;cmp ebx,edi;jz take" + suffix + ";xorps xmm0,xmm0;take" + suffix + ":";
    return m + op + " xmm0,outMono;";
  };
  std::string tail;
  // Selective is always built packed, so only the plain sum, max and min forms get the horizontal
  // reduction.
  if (!s.packed && !selective)
    tail = "movaps xmm1,xmm0;movhlps xmm1,xmm1;movlhps xmm0,xmm0;" + op + " xmm0,xmm1;movaps xmm1,xmm0;" +
           "shufps xmm1,xmm1,57;" + op + " xmm0,xmm1;";
  tail += "movaps outMono,xmm0;";

  // x86_32
  t += "x86_32;push ebx;push esi;push eax;push edx;";
  if (selective) t += "push edi;";
  // When the sample counter in ecx ANDed with the hop mask is nonzero the whole loop is skipped
  // and outMono keeps its previous value; with mask 7 it is recomputed once in eight samples.
  if (s.hop) t += "mov eax,[p_hopSamples];and eax,ecx;jnz hop32;";
  t += start + "mov esi,[p_codeMem];mov ebx,[p_nProcesses];cmp ebx,0;jz end32;";
  // The accumulator is parked in outMono before each call because the block function may clobber
  // xmm0; ebp is swapped to the process data so inPoly and the mask address that process's cells.
  t += "start32:movaps outMono,xmm0;dec ebx;mov edx,[p_dataMems+ebx*4];call esi;xchg ebp,edx;" + polySide +
       "xchg ebp,edx;" + monoSide("32") + "cmp ebx,0;jnz start32;end32:" + tail;
  if (s.hop) t += "hop32:";
  if (selective) t += "pop edi;";
  t += "pop edx;pop eax;pop esi;pop ebx;";

  // x86_64
  t += "x86_64;push rbx;push rsi;push rax;push rdx;";
  if (selective) t += "push rdi;";
  if (s.hop) t += "mov rax,p_hopSamples;mov eax,[rax];and eax,ecx;jnz hop64;";
  t += start + "mov rax,p_nProcesses;mov ebx,[rax];cmp ebx,0;jz end64;";
  // The data pointer is loaded again after the call, so the swap uses this process's memory
  // whatever the call left in rdx.
  t += "start64:movaps outMono,xmm0;dec ebx;mov rax,p_dataMems;mov rdx,[rax+rbx*8];mov rax,p_codeMem;mov rsi,[rax];"
       "call rsi;mov rax,p_dataMems;mov rdx,[rax+rbx*8];xchg rbp,rdx;" +
       polySide + "xchg rbp,rdx;" + monoSide("64") + "cmp ebx,0;jnz start64;end64:" + tail;
  if (s.hop) t += "hop64:";
  if (selective) t += "pop rdi;";
  t += "pop rdx;pop rax;pop rsi;pop rbx;x86;";
  return t;
}

bool IsPackedId(int typeId) { return typeId == 1173 || typeId == 1176 || typeId == 1175 || typeId == 1174; }

const char kImpulseText[] = "float freq=1.0;movaps xmm0,freq;movaps out0,xmm0;xorps xmm0,xmm0;movaps freq,xmm0;";

}  // namespace

CInstStreamPolyToMono::CInstStreamPolyToMono(int typeId, CSynth* engine, CInstCustom* parent, int x, int y)
    : CInstStreamPolyToMonoBase(typeId, engine, parent, x, y) {
  // The packed and plain texts differ, so each gets its own cache key.
  const bool packed = IsPackedId(typeId);
  SetMonoTemplate(packed ? "CInstStreamPolyToPackedMono" : "CInstStreamPolyToMono",
                  MonoTemplateText({Combine::kSum, packed, false}));
}

CInstStreamPolyToMonoHop::CInstStreamPolyToMonoHop(int typeId, CSynth* engine, CInstCustom* parent, int x, int y)
    : CInstStreamPolyToMonoBase(typeId, engine, parent, x, y) {
  const bool packed = IsPackedId(typeId);
  SetMonoTemplate(packed ? "CInstStreamPolyToPackedMonoHop" : "CInstStreamPolyToMonoHop",
                  MonoTemplateText({Combine::kSum, packed, true}));
  // The code reads the mask through the address of m_hopMask, so a new mask takes effect without
  // rebuilding the template.
  PatchMonoAddress("p_hopSamples", &m_hopMask);
}

int32_t CInstStreamPolyToMonoHop::HopMask(int32_t n) {
  // A count of zero or less gives mask 0, so the block runs every sample.
  if (n <= 0) return 0;
  if (n == 1) return 1;
  // The smallest power of two not below n, at most 4096.
  const uint32_t count = std::min<uint32_t>(std::bit_ceil(static_cast<uint32_t>(std::min(n, 4096))), 4096u);
  return static_cast<int32_t>(count) - 1;
}

void CInstStreamPolyToMonoHop::L2R_TriggerId(int32_t stamp, int16_t index) {
  // Only a trigger on input 1, the hop count, changes the mask.
  if (index != 1 || !GetSynth() || m_inputs.size() < 2) return;
  CEngineLock lock;
  m_hopMask = HopMask(m_inputs[1]->R2L_GetInt(stamp));
}

CInstStreamPolyToMonoMax::CInstStreamPolyToMonoMax(int typeId, CSynth* engine, CInstCustom* parent, int x, int y)
    : CInstStreamPolyToMonoBase(typeId, engine, parent, x, y) {
  const bool packed = IsPackedId(typeId);
  SetMonoTemplate(packed ? "CInstStreamPolyToPackedMonoMax" : "CInstStreamPolyToMonoMax",
                  MonoTemplateText({Combine::kMax, packed, false}));
}

CInstStreamPolyToMonoMin::CInstStreamPolyToMonoMin(int typeId, CSynth* engine, CInstCustom* parent, int x, int y)
    : CInstStreamPolyToMonoBase(typeId, engine, parent, x, y) {
  const bool packed = IsPackedId(typeId);
  SetMonoTemplate(packed ? "CInstStreamPolyToPackedMonoMin" : "CInstStreamPolyToMonoMin",
                  MonoTemplateText({Combine::kMin, packed, false}));
}

CInstStreamPolyToMonoSelective::CInstStreamPolyToMonoSelective(int typeId, CSynth* engine, CInstCustom* parent, int x,
                                                               int y)
    : CInstStreamPolyToMonoBase(typeId, engine, parent, x, y) {
  SetMonoTemplate("CInstStreamPolyToMonoSelective", MonoTemplateText({Combine::kSelective, true, false}));
}

void CInstStreamPolyToMonoSelective::ReLinkStreamInputs() {
  CInstStreamPolyToMonoBase::ReLinkStreamInputs();
  if (GetSynth()) L2R_ReLink(NewEventStamp(), 1);
}

void CInstStreamPolyToMonoSelective::R2L_AllocateOffsets(int32_t pass, int32_t& cursor, int16_t index) {
  // The select input is walked before the base, so its offsets are laid out ahead of the rest of
  // the section.
  if (m_inputs.size() >= 2) m_inputs[1]->R2L_AllocateOffsets(pass, cursor);
  CInstStreamPolyToMonoBase::R2L_AllocateOffsets(pass, cursor, index);
}

void CInstStreamPolyToMonoSelective::R2L_Compile(int32_t pass, int32_t stage, uint8_t* code, int32_t& position,
                                                 int16_t index) {
  // Emitting the select input's code first places its value into the block before the mono side
  // reads inSelect.
  if (m_inputs.size() >= 2) m_inputs[1]->R2L_Compile(pass, stage, code, position);
  CInstStreamPolyToMonoBase::R2L_Compile(pass, stage, code, position, index);
}

void CInstStreamPolyToMonoSelective::R2L_InitData(int32_t pass, CSoundProcess* process, int16_t index) {
  if (m_inputs.size() >= 2) m_inputs[1]->R2L_InitData(pass, process);
  CInstStreamPolyToMonoBase::R2L_InitData(pass, process, index);
}

void CInstStreamPolyToMonoSelective::BindExtraInputs(int32_t pass) {
  if (m_inputs.size() < 2) return;
  const int32_t offset = m_inputs[1]->R2L_GetOffset(pass);
  // An offset of -1 means the select input has no cell, and inSelect stays unbound.
  if (offset != -1) BindMonoVar("inSelect", offset);
}

// ---- the poly impulse ----

CInstStreamPolyImpulse::CInstStreamPolyImpulse(int typeId, CSynth* engine, CInstCustom* parent, int x, int y)
    : CInstStreamBase(typeId, engine, parent, x, y), IPolyStreamStartPoint(GetSynth()) {
  AttachTemplate("CInstStreamPolyImpulse", kImpulseText);
  IPolyStreamStartPoint::Register();
  RegisterInParent();
}

CInstStreamPolyImpulse::~CInstStreamPolyImpulse() {
  CEngineLock lock;
  IPolyStreamStartPoint::Unregister();
  std::vector<CSoundProcess*> processes;
  // The list is swapped out first, so an erase from m_processes during ReleaseAll cannot disturb
  // the loop below.
  processes.swap(m_processes);
  for (CSoundProcess* p : processes) p->ReleaseAll(this);
  m_endPoints.clear();
}

// After every compile: the end points downstream are found again and rebuilt for this section.
void CInstStreamPolyImpulse::CollectEndPoints(int32_t pass) {
  CEngineLock lock;
  m_endPoints.clear();
  // Every output adds the end points it reaches to the one list.
  for (CConnectorOut* out : m_outputs) out->L2R_GetPolyStreamEndPoints(pass, m_endPoints);
  for (IPolyStreamEndPoint* e : m_endPoints) {
    e->SetStartPoint(this);
    // Each end point is rebuilt with a fresh stamp after it learns its start point.
    e->Rebuild(NewEventStamp());
  }
}

bool CInstStreamPolyImpulse::OwnsProcess(CSoundProcess* process) {
  return std::find(m_processes.begin(), m_processes.end(), process) != m_processes.end();
}

void CInstStreamPolyImpulse::L2R_TriggerId(int32_t, int16_t) {
  CSynth* engine = GetSynth();
  // Only one process exists at a time: further triggers are ignored until ReleaseVoiceById clears
  // m_started.
  if (!engine || m_started) return;
  CEngineLock lock;
  m_started = true;
  // The process is as large as the largest section it feeds, at least the fixed size.
  int32_t size = kProcessSize;
  for (IPolyStreamEndPoint* e : m_endPoints) size = std::max(size, e->GetPolyDataSize());
  auto* process = new CSoundProcess(engine, size);
  // Sets all bits of the 16-byte cell at kIsPolyProcessOffset.
  std::memset(process->GetDataMemory() + kIsPolyProcessOffset, 0xFF, 16);
  // Only lane 0 is live, so this process carries one voice.
  process->ActivateLane(0, true);
  m_processes.push_back(process);
  // The listener is how the release of this process comes back to ReleaseVoiceById.
  process->AddListener(this);
  for (IPolyStreamEndPoint* e : m_endPoints) {
    e->StartVoice(NewEventStamp(), process, 0);
    e->AddProcess(process);
  }
}

void CInstStreamPolyImpulse::ReleaseVoiceById(CSoundProcess* process) {
  CEngineLock lock;
  // Clearing the flag lets the next trigger create a new process.
  m_started = false;
  std::erase(m_processes, process);
}

// ---- registrar ----

void RegisterPolyComponentCreators(ComponentFactory& factory) {
  factory.Register("CInstStreamPolyToMono", &CreateComponent<CInstStreamPolyToMono>);
  factory.Register("CInstStreamPolyToMonoHop", &CreateComponent<CInstStreamPolyToMonoHop>);
  factory.Register("CInstStreamPolyToMonoMax", &CreateComponent<CInstStreamPolyToMonoMax>);
  factory.Register("CInstStreamPolyToMonoMin", &CreateComponent<CInstStreamPolyToMonoMin>);
  factory.Register("CInstStreamPolyToMonoSelective", &CreateComponent<CInstStreamPolyToMonoSelective>);
  factory.Register("CInstStreamPolyImpulse", &CreateComponent<CInstStreamPolyImpulse>);
}

void InstallPolyComponents() {
  static std::once_flag once;
  // call_once adds the registrar a single time, however many times or threads call this.
  std::call_once(once, [] { ComponentFactory::AddRegistrar(&RegisterPolyComponentCreators); });
}
