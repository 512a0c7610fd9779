#pragma once
// The mono-to-poly converter (1167): a mono stream value into a poly section, the same in every
// voice's lane. Its mono side (a stream end point of the main section) stores lane 0 of the mono
// input, broadcast to four lanes, into a 16-byte buffer of the component; its poly side copies
// that buffer into the poly output cell in every process of the section. The poly side sees the
// value stored during the previous sample (zeros before the first).
//
// Threads: the passes run on the compiling thread under g_engineMutex; both codes run on the
// audio thread in one block call.
#include <cstdint>
#include <memory>

#include "asm/code_var.h"
#include "engine/listeners.h"
#include "model/inst.h"

class CCompiledCode;

class CInstStreamMonoToPoly : public CInst, public IStreamEndPoint {
 public:
  static const char kMonoTemplate[];
  static const char kPolyTemplate[];

  CInstStreamMonoToPoly(int typeId, CSynth* engine, CInstCustom* parent, int x, int y);
  ~CInstStreamMonoToPoly() override;

  // IStreamEndPoint: the mono side.
  void Compile(int32_t pass, int32_t stageIndex, uint8_t* codeBuffer, int32_t& position) override;
  void AllocateOffsets(int32_t pass, int32_t& cursor) override;
  void InitData(int32_t pass, CSoundProcess* process) override;

  // The poly side.
  void RemoveFromSchematic() override;
  void InsertIntoSchematic() override;
  void Deactivate() override;
  void Activate() override;
  void R2L_AllocateOffsets(int32_t pass, int32_t& cursor, int16_t index) override;
  void R2L_Compile(int32_t pass, int32_t stage, uint8_t* code, int32_t& position, int16_t index) override;
  void R2L_InitSound(int32_t pass, CPolyVoiceSetup* setup, int16_t index) override;
  void R2L_InitData(int32_t pass, CSoundProcess* process, int16_t index) override;
  int32_t R2L_GetOffset(int32_t, int16_t) override { return m_outputOffset; }
  void L2R_OffsetChange(int32_t pass, CInst* origin, int16_t index) override;
  bool L2R_StreamIsActive(int32_t, int16_t) override { return true; }
  void L2R_GetPolyStreamEndPoints(int32_t pass, CPolyEndPointList& list, int16_t index) override;
  void R2L_GetPolyStreamEndPoints(int32_t pass, CPolyEndPointList& list, int16_t index) override;

  const float* GetBuffer() const { return m_buffer; }
  CCompiledCode* GetMonoCode() const { return m_monoCode.get(); }
  CCompiledCode* GetPolyCode() const { return m_polyCode.get(); }

 private:
  struct VarOwner final : IVarOwner {
    explicit VarOwner(CInst* c) : owner(c) {}
    int32_t NewEventStamp() override { return owner->NewEventStamp(); }
    CInst* owner;
  };
  void BindMonoInput(int32_t pass);

  std::unique_ptr<CCompiledCode> m_monoCode;
  std::unique_ptr<CCompiledCode> m_polyCode;
  alignas(16) float m_buffer[4] = {0.0f, 0.0f, 0.0f, 0.0f};
  int32_t m_outputOffset = 0;
  VarOwner m_varOwner{this};
  int32_t m_monoLayoutPass = -1, m_monoDataPass = -1, m_monoCompilePass[4] = {-1, -1, -1, -1};
  int32_t m_polyLayoutPass = -1, m_polyDataPass = -1, m_polyVoicePass = -1, m_offsetChangePass = -1;
  int32_t m_polyCompilePass[4] = {-1, -1, -1, -1};
  int32_t m_endPointPass = -1;
};
