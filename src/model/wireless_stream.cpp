// The stream code of a wireless receiver with several senders: an own slot (or, for a bus, one
// slot per member) that holds the senders' sum; with one sender every stream pass goes straight
// through.
#include "asm/compiled_code.h"
#include "model/connector.h"
#include "model/stream_walk.h"
#include "model/wireless.h"
#include "wireless_internal.h"

using namespace wireless;

namespace {

// Copies one stage of the snippet to the current end of the buffer and advances codeSize by the
// returned byte count. A null snippet or buffer adds nothing.
void AppendStage(const std::unique_ptr<CCompiledCode>& snippet, int32_t stage, uint8_t* code, int32_t& codeSize) {
  if (!snippet || !code) return;
  codeSize += snippet->CopyStageCode(code + codeSize, stage);
}

}  // namespace

// Created on first use; the stamps and offsets persist between passes.
CInstWirelessIn::StreamMerge& CInstWirelessIn::Stream() {
  if (!m_streamMerge) m_streamMerge = std::make_unique<StreamMerge>();
  return *m_streamMerge;
}

CInstWirelessIn::BusMerge& CInstWirelessIn::Bus() {
  if (!m_busMerge) m_busMerge = std::make_unique<BusMerge>();
  return *m_busMerge;
}

// Linear search by name; the pointer stays valid only until offsets is changed.
const int32_t* CInstWirelessIn::BusMerge::Find(const std::string& name) const {
  for (const auto& [n, offset] : offsets)
    if (n == name) return &offset;
  return nullptr;
}

// Type 0 and templates take stream code too, besides every stream category.
bool CInstWirelessIn::IsStreamCodeType() const {
  const int t = GetOutputType();
  return t == 0 || t == kTemplate || InCategory(t, ConnectorTypeCategory::AnyStream);
}

// Double streams take 32 bytes, all other types 16.
int32_t CInstWirelessIn::StreamSlotBytes(int32_t outputType) {
  return InCategory(outputType, ConnectorTypeCategory::DoubleStream) ? kDoubleSlotBytes : kFloatSlotBytes;
}

// With one sender the offsets belong to its input and the receiver takes none. With several,
// allocation happens once per stamp: the own slot comes first and the senders allocate after it.
// Example: at offset 100 a float stream owns 100 to 115, and the senders start at 116.
void CInstWirelessIn::R2L_AllocateOffsets(int32_t stamp, int32_t& offset, int16_t) {
  if (!IsStreamCodeType() || m_senders.empty()) return;
  if (m_senders.size() == 1) {
    if (CConnectorIn* in = SenderInput(0)) in->R2L_AllocateOffsets(stamp, offset);
    return;
  }
  StreamMerge& m = Stream();
  if (!IsNewEventStamp(stamp, m.lastAllocationStamp)) return;
  m.ownOffset = offset;
  offset += StreamSlotBytes(GetOutputType());
  for (size_t i = 0; i < m_senders.size(); ++i) {
    if (CConnectorIn* in = SenderInput(i)) in->R2L_AllocateOffsets(stamp, offset);
  }
}

void CInstWirelessIn::R2L_Compile(int32_t stamp, int32_t stage, uint8_t* code, int32_t& codeSize, int16_t) {
  if (!IsStreamCodeType() || m_senders.empty()) return;
  if (m_senders.size() == 1) {
    if (CConnectorIn* in = SenderInput(0)) in->R2L_Compile(stamp, stage, code, codeSize);
    return;
  }
  // Stamps are kept per stage, so each stage compiles once per stamp; the bounds check protects
  // that array. The senders' code comes first so their values exist before they are summed.
  if (stage < 0 || stage >= CCompiledCode::kStageBuffers) return;
  StreamMerge& m = Stream();
  if (!IsNewEventStamp(stamp, m.lastCompileStamps[stage])) return;
  for (size_t i = 0; i < m_senders.size(); ++i) {
    if (CConnectorIn* in = SenderInput(i)) in->R2L_Compile(stamp, stage, code, codeSize);
  }
  const int32_t type = GetOutputType();
  IStreamSnippets& snippets = ActiveStreamSnippets();
  bool first = true;
  // The first sender present is read and later ones are added. A store follows each sender, so the
  // own slot holds a running sum and is written once per sender.
  for (size_t i = 0; i < m_senders.size(); ++i) {
    CConnectorIn* in = SenderInput(i);
    if (!in) continue;
    const int32_t source = in->R2L_GetOffset(stamp);
    if (first) {
      AppendStage(snippets.LinkRead(type, type, source, -1), stage, code, codeSize);
      first = false;
    } else {
      AppendStage(snippets.LinkAdd(type, type, source, -1), stage, code, codeSize);
    }
    AppendStage(snippets.LinkStore(type, m.ownOffset), stage, code, codeSize);
  }
}

void CInstWirelessIn::R2L_InitSound(int32_t stamp, CPolyVoiceSetup* setup, int16_t) {
  if (!IsStreamCodeType() || m_senders.empty()) return;
  if (m_senders.size() == 1) {
    if (CConnectorIn* in = SenderInput(0)) in->R2L_InitSound(stamp, setup);
    return;
  }
  // The senders are initialized only once per stamp, however many readers call.
  if (!IsNewEventStamp(stamp, Stream().lastInitSoundStamp)) return;
  for (size_t i = 0; i < m_senders.size(); ++i) {
    if (CConnectorIn* in = SenderInput(i)) in->R2L_InitSound(stamp, setup);
  }
}

void CInstWirelessIn::R2L_InitData(int32_t stamp, CSoundProcess* process, int16_t) {
  // The sound process is set even for non-stream types or when there are no senders.
  SetSoundProcess(process);
  if (!IsStreamCodeType() || m_senders.empty()) return;
  if (m_senders.size() == 1) {
    if (CConnectorIn* in = SenderInput(0)) in->R2L_InitData(stamp, process);
    return;
  }
  if (!IsNewEventStamp(stamp, Stream().lastInitDataStamp)) return;
  for (size_t i = 0; i < m_senders.size(); ++i) {
    if (CConnectorIn* in = SenderInput(i)) in->R2L_InitData(stamp, process);
  }
}

// Readers get the own slot with several senders and the sender's offset with one; otherwise 0.
int32_t CInstWirelessIn::R2L_GetOffset(int32_t stamp, int16_t) {
  if (!IsStreamCodeType() || m_senders.empty()) return 0;
  if (m_senders.size() == 1) {
    CConnectorIn* in = SenderInput(0);
    return in ? in->R2L_GetOffset(stamp) : 0;
  }
  return Stream().ownOffset;
}

// Unlike the stream path, there is no type check. The senders allocate first and report member
// names, then come a scratch slot and one 32-byte slot per distinct name. Example: ending at 200
// with names A,B,A gives scratch 200, A 232 and B 264, and offset ends at 296.
void CInstWirelessIn::R2L_BusAllocateOffsets(const std::string& name, int32_t stamp, int32_t& offset, int16_t) {
  if (m_senders.empty()) return;
  if (m_senders.size() == 1) {
    if (CConnectorIn* in = SenderInput(0)) in->R2L_BusAllocateOffsets(name, stamp, offset);
    return;
  }
  BusMerge& b = Bus();
  if (!IsNewEventStamp(stamp, b.lastAllocationStamp)) return;
  CStringArray names;
  for (size_t i = 0; i < m_senders.size(); ++i) {
    if (CConnectorIn* in = SenderInput(i)) {
      in->R2L_BusAllocateOffsets(name, stamp, offset);
      in->R2L_BusGetNames(stamp, names);
    }
  }
  b.offsets.clear();
  b.scratchOffset = offset;
  offset += kBusSlotBytes;
  for (const std::string& member : names) {
    if (b.Find(member)) continue;
    b.offsets.emplace_back(member, offset);
    offset += kBusSlotBytes;
  }
}

void CInstWirelessIn::R2L_BusCompile(const std::string& name, int32_t stamp, int32_t stage, uint8_t* code,
                                     int32_t& codeSize, int16_t) {
  if (m_senders.empty()) return;
  if (m_senders.size() == 1) {
    if (CConnectorIn* in = SenderInput(0)) in->R2L_BusCompile(name, stamp, stage, code, codeSize);
    return;
  }
  // There is no stamp guard here. The senders compile first, and the bus state is read without
  // being created.
  for (size_t i = 0; i < m_senders.size(); ++i) {
    if (CConnectorIn* in = SenderInput(i)) in->R2L_BusCompile(name, stamp, stage, code, codeSize);
  }
  const BusMerge* b = m_busMerge.get();
  const int32_t* target = b ? b->Find(name) : nullptr;
  // A member no sender reported has no slot here: its readers take the first sender's member.
  if (!target) return;
  CConnectorOut* out = GetOutputConnector(0);
  // The member's type comes from the output connector's lookup, or 0 when there is no output
  // connector.
  const int32_t type = out ? out->L2R_BusGetInputType(name, stamp) : 0;
  IStreamSnippets& snippets = ActiveStreamSnippets();
  bool first = true;
  // Reads and adds work through the scratch slot, and one store at the end writes the member slot,
  // unlike the per-sender stores of the stream path.
  for (size_t i = 0; i < m_senders.size(); ++i) {
    CConnectorIn* in = SenderInput(i);
    if (!in) continue;
    const int32_t source = in->R2L_BusGetOffset(name, stamp);
    if (first) {
      AppendStage(snippets.LinkRead(type, type, source, b->scratchOffset), stage, code, codeSize);
      first = false;
    } else {
      AppendStage(snippets.LinkAdd(type, type, source, b->scratchOffset), stage, code, codeSize);
    }
  }
  AppendStage(snippets.LinkStore(type, *target), stage, code, codeSize);
}

void CInstWirelessIn::R2L_BusInitData(const std::string& name, int32_t stamp, CSoundProcess* process, int16_t) {
  if (m_senders.empty()) return;
  if (m_senders.size() == 1) {
    if (CConnectorIn* in = SenderInput(0)) in->R2L_BusInitData(name, stamp, process);
    return;
  }
  BusMerge& b = Bus();
  // Keyed on stamp and name together, so each member passes once per stamp while a different name
  // still passes.
  if (b.lastInitStamp == stamp && b.lastInitName == name) return;
  b.lastInitStamp = stamp;
  b.lastInitName = name;
  for (size_t i = 0; i < m_senders.size(); ++i) {
    if (CConnectorIn* in = SenderInput(i)) in->R2L_BusInitData(name, stamp, process);
  }
}

int32_t CInstWirelessIn::R2L_BusGetOffset(const std::string& name, int32_t stamp, int16_t) {
  if (m_senders.empty()) return 0;
  // Falls back to the first sender's offset when there is one sender, no bus state yet, or no slot
  // for the name.
  if (m_senders.size() > 1 && m_busMerge) {
    if (const int32_t* offset = m_busMerge->Find(name)) return *offset;
  }
  CConnectorIn* in = SenderInput(0);
  return in ? in->R2L_BusGetOffset(name, stamp) : 0;
}

void CInstWirelessIn::R2L_BusGetNames(int32_t stamp, CStringArray& names, int16_t) {
  // Names come only from the first sender, whatever the number of senders.
  if (CConnectorIn* in = SenderInput(0)) in->R2L_BusGetNames(stamp, names);
}
