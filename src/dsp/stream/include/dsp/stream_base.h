#pragma once
// The base of the audio-rate components whose behaviour is a piece of compiled stream code: a
// private clone of a template assembled once per process, the passes through which a section
// builder lays out, emits and initialises the code of the components it reaches (each once per
// pass id), the stream-graph walks (end-point search, re-link notice, activity, generic stream
// type resolution) and an error flag that marks the enclosing module.
//
// Every pass runs on the compiling thread under g_engineMutex. Variables bind to connectors by
// name: "out0", "out1", ... are output cells, "in0", "in1", ... input offsets; any other
// variable gets a cell of its own.
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "asm/code_var.h"
#include "model/inst.h"

class CCompiledCode;

// The data-cell size of a stream output of this connector type: 32 for the double streams, 16
// for every other stream type, 0 for anything else.
int32_t GetStreamCellSize(int32_t connectorType);

// The type a generic stream connector (declared 39 Stream, 44 StreamBoolean or 45 StreamDouble)
// takes under a consumer of type consumer; the declared type itself for any other declaration or
// a consumer that is not a stream.
int32_t ResolveStreamType(int32_t declared, int32_t consumer);

// While a section copies its code into a staging buffer: every copy into that buffer checks the
// space left. A copy that does not fit is not made, and the bound stays overflowed; components
// walk no further once it is. Bounds nest; one thread's bound is its own.
class CStreamCodeBound {
 public:
  CStreamCodeBound(const uint8_t* buffer, int32_t capacity);
  ~CStreamCodeBound();
  CStreamCodeBound(const CStreamCodeBound&) = delete;
  CStreamCodeBound& operator=(const CStreamCodeBound&) = delete;
  bool Overflowed() const { return m_overflowed; }

  // Whether bytes more fit at position of code (always, outside a bound of that buffer); a
  // copy that does not fit marks the bound overflowed.
  static bool Fits(const uint8_t* code, int32_t position, int32_t bytes);
  // The bound of code has overflowed (or position already lies past its end).
  static bool HasOverflowed(const uint8_t* code, int32_t position);

 private:
  const uint8_t* m_buffer;
  int32_t m_capacity;
  bool m_overflowed = false;
  CStreamCodeBound* m_outer;
};

// Appends one stage buffer of code at position when it fits (see CStreamCodeBound).
void AppendStageCode(const CCompiledCode* code, int32_t stageIndex, uint8_t* buffer, int32_t& position);

class CInstStreamBase : public CInst {
 public:
  // The component base (connectors from the symbol of the type id); no code yet.
  CInstStreamBase(int typeId, CSynth* engine, CInstCustom* parent, int x, int y);
  ~CInstStreamBase() override;

  // Variable naming: true for names beginning with "out" / "in" (case-sensitive). A variable
  // claimed by either gets no cell and no initial value.
  virtual bool IsOutputVariable(const std::string& name) const;
  virtual bool IsInputVariable(const std::string& name) const;

  // The template cache (both under g_engineMutex, nothing without an engine). SetCodeTemplate
  // assembles the text once per key (a failed text is cached too) and takes a clone; it is for
  // constructors after UseCachedCode answered false. UseCachedCode replaces the code with a clone
  // of the cached object when the key is cached.
  void SetCodeTemplate(const std::string& key, const std::string& text);
  bool UseCachedCode(const std::string& key);
  // Constructors: the key's cached code, else the text assembled and cached under the key.
  void AttachTemplate(const std::string& key, const std::string& text);
  // Writes the address into every use of the named address (nothing without code).
  void PatchCodeAddress(const std::string& name, const void* address);
  CCompiledCode* GetCode() const { return m_code.get(); }
  const std::vector<int32_t>& GetOutputOffsets() const { return m_outOffsets; }

  bool HasError() override { return m_error; }
  void SetError();
  void ClearError();

  void RemoveFromSchematic() override;
  void InsertIntoSchematic() override;
  void Deactivate() override;
  void Activate() override;

  void R2L_AllocateOffsets(int32_t pass, int32_t& cursor, int16_t index) override;
  void R2L_Compile(int32_t pass, int32_t stage, uint8_t* code, int32_t& position, int16_t index) override;
  void R2L_InitSound(int32_t pass, CPolyVoiceSetup* setup, int16_t index) override;
  void R2L_InitData(int32_t pass, CSoundProcess* process, int16_t index) override;
  int32_t R2L_GetOffset(int32_t pass, int16_t index) override;
  void L2R_StreamReLink(int32_t pass, bool flag, int16_t index) override;
  void L2R_OffsetChange(int32_t pass, CInst* origin, int16_t index) override;
  void R2L_SetInOutType(int32_t pass, int32_t type, int16_t index) override;
  bool L2R_StreamIsActive(int32_t pass, int16_t index) override;
  void L2R_GetPolyStreamEndPoints(int32_t pass, CPolyEndPointList& list, int16_t index) override;
  void R2L_GetPolyStreamEndPoints(int32_t pass, CPolyEndPointList& list, int16_t index) override;

  // Resolves one generic connector to the kind of the consumer; an input then passes the
  // resolution to its source unless pass is -1. declared 0: the symbol's type of the connector.
  void ResolveOutputStreamType(int index, int32_t consumer, int32_t declared = 0);
  void ResolveInputStreamType(int index, int32_t consumer, int32_t pass, int32_t declared = 0);

 protected:
  // Replaces the code (the old code's variables leave their processes first).
  void ReplaceCode(std::unique_ptr<CCompiledCode> code);
  // The passes themselves (the connector index through which a pass came does not matter).
  void AllocateOffsetsPass(int32_t pass, int32_t& cursor);
  void CompilePass(int32_t pass, int32_t stage, uint8_t* code, int32_t& position);
  void InitDataPass(int32_t pass, CSoundProcess* process);

 private:
  struct VarOwner final : IVarOwner {
    explicit VarOwner(CInst* c) : owner(c) {}
    int32_t NewEventStamp() override { return owner->NewEventStamp(); }
    CInst* owner;
  };
  int32_t DeclaredType(bool input, int index) const;

  std::unique_ptr<CCompiledCode> m_code;
  VarOwner m_varOwner{this};
  bool m_error = false;
  std::vector<int32_t> m_outOffsets;
  int32_t m_layoutPass = -1;
  int32_t m_compilePass[4] = {-1, -1, -1, -1};
  int32_t m_voicePass = -1;
  int32_t m_dataPass = -1;
  int32_t m_endPointPass = -1;
  int32_t m_typePass = -1;
  int32_t m_reLinkPass = -1;
  int32_t m_offsetChangePass = -1;
  int32_t m_activityPass = -1;
  bool m_active = false;
};
