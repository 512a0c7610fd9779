#pragma once
// A mono section around one primitive under test: a feeder whose stream cells the test writes
// before every sample, the primitive, and an end point that pulls the primitive's outputs into
// the main output section; helpers that run one sample and read an output's four lanes.
#include <bit>
#include <cmath>
#include <cstring>
#include <vector>

#include "dsp/gen_components.h"
#include "engine/listeners.h"
#include "poly_fixture.h"

// Equal bits, or both not a number.
template <class T>
uint64_t Bits(T v) {
  if constexpr (sizeof(T) == 4) return std::bit_cast<uint32_t>(v);
  else return std::bit_cast<uint64_t>(v);
}
template <class T>
bool Same(T a, T b) { return Bits(a) == Bits(b) || (std::isnan(a) && std::isnan(b)); }
inline uint32_t Mask(bool on) { return on ? 0xFFFFFFFFu : 0u; }

// Stream outputs of the given connector types, each with a cell of its own that the test writes.
class StreamFeeder : public CInst {
 public:
  StreamFeeder(CInstCustom* parent, const std::vector<int>& types) : CInst(-1, nullptr, parent, 0, 0) {
    for (size_t i = 0; i < types.size(); ++i) {
      auto* out = new CConnectorOut(this, static_cast<int16_t>(i), 0, 0);
      out->SetType(types[i]);
      m_outputs.push_back(out);
    }
    offsets.resize(types.size());
    parent->GetContents().AppendChild(this);
  }
  void R2L_AllocateOffsets(int32_t pass, int32_t& cursor, int16_t) override {
    if (!IsNewEventStamp(pass, m_layoutPass)) return;
    for (size_t i = 0; i < m_outputs.size(); ++i) {
      offsets[i] = cursor;
      cursor += 32;
    }
  }
  int32_t R2L_GetOffset(int32_t, int16_t index) override { return offsets[static_cast<size_t>(index)]; }
  bool L2R_StreamIsActive(int32_t, int16_t) override { return true; }
  std::vector<int32_t> offsets;

 private:
  int32_t m_layoutPass = -1;
};

// An end point with stream inputs of the given types: it only makes the section reach its sources.
class StreamSink : public CInst, public IStreamEndPoint {
 public:
  StreamSink(CInstCustom* parent, const std::vector<int>& types)
      : CInst(-1, nullptr, parent, 0, 0), IStreamEndPoint(parent->GetSynth()) {
    for (size_t i = 0; i < types.size(); ++i) {
      auto* in = new CConnectorIn(this, static_cast<int16_t>(i), 0, 0);
      in->SetType(types[i]);
      m_inputs.push_back(in);
    }
    parent->GetContents().AppendChild(this);
    IStreamEndPoint::Register();
  }
  ~StreamSink() override { IStreamEndPoint::Unregister(); }
  void AllocateOffsets(int32_t pass, int32_t& cursor) override {
    for (CConnectorIn* in : m_inputs) in->R2L_AllocateOffsets(pass, cursor);
  }
  void Compile(int32_t pass, int32_t stage, uint8_t* code, int32_t& position) override {
    for (CConnectorIn* in : m_inputs) in->R2L_Compile(pass, stage, code, position);
  }
  void InitData(int32_t pass, CSoundProcess* process) override {
    for (CConnectorIn* in : m_inputs) in->R2L_InitData(pass, process);
  }
};

class GenEngine : public PolyEngine {
 protected:
  static constexpr int kStream = 39, kBool = 44, kDouble = 45;

  void SetUp() override {
    PolyEngine::SetUp();
    ComponentFactory::AddRegistrar(&RegisterGenComponentCreators);
  }

 public:
  // The primitive of typeId fed by one feeder output per stream input (of the input's type) and
  // read through a sink on every output.
  CInstStreamBase* Rig(int typeId) {
    auto* c = static_cast<CInstStreamBase*>(Add(typeId));
    std::vector<int> inTypes, outTypes;
    for (CConnectorIn* i : c->Inputs()) inTypes.push_back(i->GetType());
    for (CConnectorOut* o : c->Outputs()) outTypes.push_back(o->GetType());
    std::vector<int> streamIns;
    for (int t : inTypes)
      if (t == kStream || t == kBool || t == kDouble) streamIns.push_back(t);
    feeder = new StreamFeeder(root, streamIns);
    for (size_t i = 0; i < streamIns.size(); ++i) Link(feeder, static_cast<int>(i), c, static_cast<int>(i));
    sink = new StreamSink(root, outTypes);
    for (size_t i = 0; i < outTypes.size(); ++i) Link(c, static_cast<int>(i), sink, static_cast<int>(i));
    return c;
  }
  uint8_t* Memory() { return out->GetSoundProcess()->GetDataMemory(); }
  template <class T>
  void Feed(int input, const T (&lanes)[4]) {
    std::memcpy(Memory() + feeder->offsets[static_cast<size_t>(input)], lanes, sizeof lanes);
  }
  template <class T>
  void Read(CInstStreamBase* c, int output, T (&lanes)[4]) {
    std::memcpy(lanes, Memory() + c->GetOutputOffsets()[static_cast<size_t>(output)], sizeof lanes);
  }
  void Step() { Block(0, 1); }
  // Compiles the section and starts its sample index at 0.
  void CompileAtZero() {
    Compile();
    ASSERT_TRUE(out->IsCodeReady());
    out->GetSection().SetSampleIndex(0);
  }

  StreamFeeder* feeder = nullptr;
  StreamSink* sink = nullptr;
};
