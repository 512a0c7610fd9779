#pragma once
// Module input and output components: inside a module, each module input connector is stood
// for by one CInstAllIn (one output, which the inner components link to) and each module output
// connector by one CInstAllOut (one input, which the inner components feed). Pulls that reach a
// module input component leave the module through its module input connector; pushes that reach
// a module output component leave through its module output connector. Both take part in type
// resolution across the boundary.
#include <cstdint>
#include <string>

#include "model/module.h"

// Bits of the dynamic-type flags byte.
enum ModulePortFlag : uint8_t {
  kPortTyped = 0x01,          // the type is definite; clear: Template, following what is linked
  kPortFloatStream = 0x02,    // the type came from the generic Stream family
  kPortBooleanStream = 0x04,  // ... StreamBoolean
  kPortDoubleStream = 0x08,   // ... StreamDouble
};

// The operations a module input component does not forward through the index test.
#define QX_ALLIN_OWN_R2L_SetInOutType QX_MARK_
#define QX_ALLIN_OWN_R2L_InitData QX_MARK_
#define QX_ALLIN_OWN_R2L_GetModuleGui QX_MARK_
// ... and a module output component.
#define QX_ALLOUT_OWN_L2R_ReLink QX_MARK_
#define QX_ALLOUT_OWN_L2R_StreamIsActive QX_MARK_
#define QX_ALLOUT_OWN_L2R_GetInputType QX_MARK_
#define QX_ALLOUT_OWN_L2R_PolyVoiceAssign QX_MARK_
#define QX_ALLOUT_OWN_L2R_PolyVoiceEnd QX_MARK_
#define QX_ALLOUT_OWN_L2R_PolyVoiceStart QX_MARK_
#define QX_ALLOUT_OWN_L2R_PolyVoiceRetrigger QX_MARK_

class CInstAllIn : public CInst {
 public:
  // The factory's creator for every module input type id: constructs, then (with a parent)
  // adds the module input connector and lists the component in the module.
  static CInst* Create(int typeId, CSynth* engine, CInstCustom* parent, int x, int y);
  CInstAllIn(int typeId, CSynth* engine, CInstCustom* parent, int x, int y);
  // Deletes the module connector it still remembers from a removal.
  ~CInstAllIn() override;

  void LoadData(CArchive& ar, int32_t version) override;
  void SaveData(CArchive& ar) override;
  CInst* Duplicate(CInstCustom* target) override;
  void RemoveFromSchematic() override;
  void InsertIntoSchematic() override;
  void SetInIndex(int32_t index) override { m_inIndex = index; }
  void OnOutputLinksChanged(int32_t index) override;
  bool IsOutputTemplate(int16_t index) override;
  void SetOutputType(int32_t index, int32_t type) override;
  bool IsOutputStream(int16_t index) override;
  bool IsOutputStreamBoolean(int16_t index) override;
  bool IsOutputStreamDouble(int16_t index) override;
  bool CanSetOutputType(int32_t) override { return true; }
  void GetOutputTypeChoices(std::vector<int32_t>& choices, int32_t index) override;
  void R2L_SetInOutType(int32_t stamp, int32_t type, int16_t index) override;
  void R2L_InitData(int32_t stamp, CSoundProcess* process, int16_t index) override;
  CInstModuleGui* R2L_GetModuleGui(int32_t stamp, int16_t index) override;

#define QX_PULL(RULE, B, RET, NAME, CP, CA, IP, IA, NEUTRAL) QX_UNLESS(QX_ALLIN_OWN_, NAME)(RET NAME IP override;)
#include "model/inst_ops.inc"
#undef QX_PULL

  virtual bool IsPropertyPort() { return false; }

  int32_t GetInIndex() const { return m_inIndex; }
  int GetCreatedTypeId() const { return m_createdTypeId; }
  uint8_t GetFlags() const { return m_flags; }
  void SetFlags(uint8_t f) { m_flags = f; }
  const std::string& GetConnectorName() const { return m_connectorName; }
  void SetConnectorName(std::string name) { m_connectorName = std::move(name); }
  bool IsFixedFloatStream();
  bool IsFixedBooleanStream();
  bool IsFixedDoubleStream();
  bool IsFixedStream() { return IsFixedFloatStream() || IsFixedBooleanStream() || IsFixedDoubleStream(); }
  CConnectorIn* GetRememberedConnector() const { return m_remembered; }

 private:
  CConnectorIn* ModuleConnector() const;
  void ResolveInParent();

  int m_createdTypeId;
  std::string m_connectorName;
  CConnectorIn* m_remembered = nullptr;
  int32_t m_inIndex = -1;
  uint8_t m_flags = 0;
};

class CInstAllOut : public CInst {
 public:
  static CInst* Create(int typeId, CSynth* engine, CInstCustom* parent, int x, int y);
  CInstAllOut(int typeId, CSynth* engine, CInstCustom* parent, int x, int y);
  ~CInstAllOut() override;

  void LoadData(CArchive& ar, int32_t version) override;
  void SaveData(CArchive& ar) override;
  CInst* Duplicate(CInstCustom* target) override;
  void RemoveFromSchematic() override;
  void InsertIntoSchematic() override;
  void ReLinkStreamInputs() override;
  void SetOutIndex(int32_t index) override { m_outIndex = index; }
  void OnInputLinksChanged(int32_t index) override;
  bool IsInputTemplate(int16_t index) override;
  void SetInputType(int32_t index, int32_t type) override;
  bool IsInputStream(int16_t index) override;
  bool IsInputStreamBoolean(int16_t index) override;
  bool IsInputStreamDouble(int16_t index) override;
  bool CanSetInputType(int32_t) override { return true; }
  void GetInputTypeChoices(std::vector<int32_t>& choices, int32_t index) override;
  void L2R_ReLink(int32_t stamp, int16_t index) override;
  bool L2R_StreamIsActive(int32_t pass, int16_t index) override;
  void R2L_SetInOutType(int32_t stamp, int32_t type, int16_t index) override;
  void T_Event(CTimedEventBase* event, int32_t tag) override;

#define QX_PUSH(RULE, B, RET, NAME, CP, CA, IP, IA, NEUTRAL) QX_UNLESS(QX_ALLOUT_OWN_, NAME)(RET NAME IP override;)
#include "model/inst_ops.inc"
#undef QX_PUSH

  virtual bool IsPropertyPort() { return false; }
  // As SetInputType, with the type set on the connector directly and the flags changed only when
  // asked.
  void ApplyInputType(int32_t index, int32_t type, bool updateFlags);

  int32_t GetOutIndex() const { return m_outIndex; }
  int GetCreatedTypeId() const { return m_createdTypeId; }
  uint8_t GetFlags() const { return m_flags; }
  void SetFlags(uint8_t f) { m_flags = f; }
  const std::string& GetConnectorName() const { return m_connectorName; }
  void SetConnectorName(std::string name) { m_connectorName = std::move(name); }
  bool IsFixedFloatStream();
  bool IsFixedBooleanStream();
  bool IsFixedDoubleStream();
  bool IsFixedStream() { return IsFixedFloatStream() || IsFixedBooleanStream() || IsFixedDoubleStream(); }
  CConnectorOut* GetRememberedConnector() const { return m_remembered; }

 private:
  CConnectorOut* ModuleConnector() const;
  void ResolveInParent();

  int m_createdTypeId;
  int32_t m_streamActiveStamp = -1;
  bool m_streamActive = false;
  int32_t m_typeStamp = -1;
  std::string m_connectorName;
  uint8_t m_flags = 0;
  CConnectorOut* m_remembered = nullptr;
  int32_t m_outIndex = -1;
};

// The connector type a module input / output type id fixes: Template (20) for the generic ids
// 138 and 139, -1 for an id of neither kind.
int ModuleInputTypeForId(int typeId);
int ModuleOutputTypeForId(int typeId);
