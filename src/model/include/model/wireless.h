#pragma once
// Wireless links: a sender (CInstWirelessOut, one input) and a receiver (CInstWirelessIn, one
// output) that join without a drawn link. A sender is connected to every receiver in its scope
// (the module tree below its module, or for a module-level sender the other sub-modules of the
// module around its own) with the same connector type and the same label. Pushes that reach a
// sender's input leave from the output of every connected receiver; pulls that reach a
// receiver's output are answered through the input of its senders, merged when there are
// several. Matching runs when the schematic changes, never per event.
#include <cstdint>
#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "model/deletion_watch.h"
#include "model/module.h"
#include "model/module_io.h"

class CInstWirelessIn;

// Type ids of the wireless components.
inline constexpr int kWirelessSenderId = 401;
inline constexpr int kWirelessModuleSenderId = 419;
inline constexpr int kWirelessReceiverId = 402;

class CInstWirelessOut : public CInst {
 public:
  // Any id other than 419 takes the symbol of 401. With an engine the sender joins the engine's
  // sender list.
  CInstWirelessOut(int typeId, CSynth* engine, CInstCustom* parent, int x, int y);
  // Unless the engine is being destroyed: leaves the engine's list and its module's active
  // children, and every receiver drops it.
  ~CInstWirelessOut() override;

  std::string GetDisplayName() override;
  std::string GetDescription() override;
  void LoadData(CArchive& ar, int32_t version) override;
  void SaveData(CArchive& ar) override;
  CInst* Duplicate(CInstCustom* target) override;
  void RemoveFromSchematic() override;
  void InsertIntoSchematic() override;
  void Deactivate() override;
  void Activate() override;
  void ReLinkStreamInputs() override;
  void ReLinkStreamInputsGuarded() override;
  void OnInputLinksChanged(int32_t index) override;
  bool IsInputTemplate(int16_t index) override;
  void SetInputType(int32_t index, int32_t type) override;
  bool IsWirelessOut() override { return true; }
  bool IsInputStream(int16_t index) override;
  bool IsInputStreamBoolean(int16_t index) override;
  bool IsInputStreamDouble(int16_t index) override;
  bool CanSetInputType(int32_t) override { return true; }
  void GetInputTypeChoices(std::vector<int32_t>& choices, int32_t index) override;
  void L2R_ReLink(int32_t stamp, int16_t index) override;
  // The main push, from every receiver in order; it stops when a call deletes this sender.
  void L2R_TriggerId(int32_t stamp, int16_t index) override;
  void L2R_GetWirelessOuts(int32_t stamp, std::vector<CInstWirelessOut*>& list, int16_t index) override;
  void R2L_SetInOutType(int32_t stamp, int32_t type, int16_t index) override;
  void T_Event(CTimedEventBase* event, int32_t tag) override;

  // The pushes that leave from the receivers (wireless_forwarding.cpp): the operations marked W
  // in model/inst_ops.inc. The others are written out above or left to the component base (a
  // sender answers no input type and takes no part in poly voice handling).
  // ---- BEGIN generated: sender-declarations (tools/opsgen/opsgen.py from model/inst_ops.inc; do not edit) ----
  CMousePositionInfo* L2R_GetMousePositionInfo(int32_t stamp, const CPointF& point, int16_t index) override;
  void L2R_BusTriggerId(const std::string& name, int32_t stamp, int16_t index) override;
  void L2R_Midi(int32_t stamp, const MidiMessage& message, int16_t index) override;
  void L2R_MidiAllNotesOff(int32_t stamp, int16_t index) override;
  void L2R_GetGuiItems(int32_t stamp, CGuiItemList& items, int16_t index) override;
  void L2R_GetPresetInsts(std::vector<CInst*>& list, int16_t index) override;
  void L2R_Mouse(int32_t stamp, CMouseEvent& event, int16_t index) override;
  void L2R_Draw(int32_t stamp, Gdiplus::Graphics* g, float x, float y, float scale, int16_t index, const CRectF* clip) override;
  void L2R_SetVstParameter(int32_t parameter, float value, int16_t index) override;
  void L2R_SetNProgs(int32_t count, int16_t index, bool clear) override;
  void L2R_SetCurrentProg(int32_t program, int16_t index, bool forced) override;
  void L2R_ClearCurrentProg(int16_t index, bool fire) override;
  void L2R_SaveCurrentProg(int16_t index) override;
  void L2R_SetLock(bool lock, int16_t index) override;
  CParserRule* L2R_GetRule(int32_t stamp, int16_t index) override;
  void L2R_StreamReLink(int32_t pass, bool flag, int16_t index) override;
  void L2R_OffsetChange(int32_t stamp, CInst* origin, int16_t index) override;
  void L2R_BusReLink(const std::string& name, int32_t stamp, int16_t index) override;
  void L2R_BusOffsetChange(const std::string& name, int32_t stamp, CInst* origin, int16_t index) override;
  void L2R_ViewAreaChanged(int32_t stamp, int16_t index) override;
  void L2R_VoiceNew(int32_t stamp, int32_t voice, uint8_t note, uint8_t velocity, int32_t value, CInst* owner, int16_t index) override;
  void L2R_VoiceAttack(int32_t stamp, int32_t voice, uint8_t note, uint8_t velocity, int32_t value, int16_t index) override;
  void L2R_VoiceUpdate(int32_t stamp, int32_t voice, uint8_t note, uint8_t velocity, int32_t value, int16_t index) override;
  void L2R_VoiceRelease(int32_t stamp, int32_t voice, uint8_t note, uint8_t velocity, int32_t value, int16_t index) override;
  bool L2R_StreamIsActive(int32_t pass, int16_t index) override;
  void L2R_GetPolyStreamEndPoints(int32_t stamp, CPolyEndPointList& list, int16_t index) override;
  void L2R_BusGetPolyStreamEndPoints(const std::string& name, int32_t stamp, CPolyEndPointList& list, int16_t index) override;
  // ---- END generated: sender-declarations ----

  // Matching. A receiver matches when its output 0 has the type of this input 0 and the labels
  // are equal byte for byte; a sender when its input type and label are equal.
  bool Matches(int32_t type, const std::string& label);
  bool MatchesReceiver(CInstWirelessIn* receiver);
  bool MatchesSender(CInstWirelessOut* sender);

  // Rematch: search the scope, connect the receivers found, disconnect those no longer found;
  // the stored paths are dropped.
  void UpdateReceivers();
  // After loading: connect the receivers that the stored paths name; rematch when there are no
  // paths or one of them fails.
  void ResolveStoredReceivers();
  // Every receiver drops this sender; the list empties.
  void DisconnectAll();
  // Appends a matching receiver (the scope search's candidate test).
  bool MatchAndAdd(CInstWirelessIn* receiver);
  // Inserts a matching receiver at the position (front for a negative one, end past the count).
  bool InsertReceiverAt(CInstWirelessIn* receiver, int32_t number);
  void RemoveReceiver(CInstWirelessIn* receiver);
  // A receiver taken out of the schematic keeps this sender to take it back on reinsertion; the
  // sender remembers it so that its deletion can tell it.
  void KeepDormantReceiver(CInstWirelessIn* receiver);
  void ForgetDormantReceiver(CInstWirelessIn* receiver);
  // While the engine's property-building flag is raised, property-panel receivers do not count.
  int32_t CountReceivers();
  void CollectReceivers(std::vector<CInstWirelessIn*>& list) const;
  bool IsLastReceiver(CInstWirelessIn* receiver) const;
  // Moves the receiver from its number to the position (both inside the list and different),
  // then renumbers.
  void MoveReceiver(CInstWirelessIn* receiver, int32_t position);
  void RenumberReceivers();

  // The module whose tree the scope search starts from: the parent module, or its parent for a
  // module-level sender.
  CInstCustom* GetStartModule() const;
  bool IsModuleLevel() const { return GetTypeId() == kWirelessModuleSenderId; }
  int GetCreatedTypeId() const { return m_createdTypeId; }
  uint8_t GetFlags() const { return m_flags; }
  int32_t GetInputType() const;
  const std::vector<CInstWirelessIn*>& GetReceivers() const { return m_receivers; }
  // Stored index paths (innermost first) of a loaded record, until they are resolved or a rematch
  // replaces them; the record written meanwhile keeps them.
  const std::vector<std::vector<int32_t>>& GetStoredPaths() const { return m_storedPaths; }
  // A fixed stream type: typed, its own family bit clear and a float, boolean or double stream.
  bool IsFixedStream();

 private:
  void ReportStoredPathFailure(CInst* found, const std::vector<int32_t>& path);

  int m_createdTypeId;
  std::vector<CInstWirelessIn*> m_receivers;
  std::vector<std::vector<int32_t>> m_storedPaths;
  std::vector<CInstWirelessIn*> m_dormantReceivers;
  int32_t m_lastStamp = -1;
  int32_t m_relayStamp = -1;
  uint8_t m_flags = 0;
  // The engine whose sender list holds this sender.
  CSynth* m_listedIn = nullptr;
  CDeletionWatch m_deletionWatch;
};

class CInstWirelessIn : public CInst {
 public:
  static constexpr int16_t kNewReceiverNumber = 20000;

  CInstWirelessIn(int typeId, CSynth* engine, CInstCustom* parent, int x, int y);
  // Unless the engine is being destroyed: every sender drops it and it leaves its module's
  // active children.
  ~CInstWirelessIn() override;

  std::string GetDisplayName() override;
  std::string GetDescription() override;
  void LoadData(CArchive& ar, int32_t version) override;
  void SaveData(CArchive& ar) override;
  CInst* Duplicate(CInstCustom* target) override;
  void RemoveFromSchematic() override;
  void InsertIntoSchematic() override;
  void Deactivate() override;
  void Activate() override;
  void ReLinkStreamInputsGuarded() override;
  void OnOutputLinksChanged(int32_t index) override;
  bool IsOutputTemplate(int16_t index) override;
  void SetOutputType(int32_t index, int32_t type) override;
  bool IsWirelessIn() override { return true; }
  bool IsOutputStream(int16_t index) override;
  bool IsOutputStreamBoolean(int16_t index) override;
  bool IsOutputStreamDouble(int16_t index) override;
  bool CanSetOutputType(int32_t) override { return true; }
  void GetOutputTypeChoices(std::vector<int32_t>& choices, int32_t index) override;
  void L2R_ReLink(int32_t, int16_t) override {}
  void R2L_SetInOutType(int32_t stamp, int32_t type, int16_t index) override;
  CSchematicControlArea* R2L_GetWndArea(int32_t stamp, const CRectF& area, float factor, int16_t index) override;
  // Strings of several senders are joined in sender order.
  void R2L_GetString(std::string& out, int32_t stamp, int16_t index) override;
  void R2L_BusGetString(std::string& out, const std::string& name, int32_t stamp, int16_t index) override;

  // Stream code with several senders: an own slot that holds their sum.
  void R2L_AllocateOffsets(int32_t stamp, int32_t& offset, int16_t index) override;
  void R2L_Compile(int32_t stamp, int32_t stage, uint8_t* code, int32_t& codeSize, int16_t index) override;
  void R2L_InitSound(int32_t stamp, CPolyVoiceSetup* setup, int16_t index) override;
  void R2L_InitData(int32_t stamp, CSoundProcess* process, int16_t index) override;
  int32_t R2L_GetOffset(int32_t stamp, int16_t index) override;
  void R2L_BusAllocateOffsets(const std::string& name, int32_t stamp, int32_t& offset, int16_t index) override;
  void R2L_BusCompile(const std::string& name, int32_t stamp, int32_t stage, uint8_t* code, int32_t& codeSize,
                      int16_t index) override;
  void R2L_BusInitData(const std::string& name, int32_t stamp, CSoundProcess* process, int16_t index) override;
  int32_t R2L_BusGetOffset(const std::string& name, int32_t stamp, int16_t index) override;
  void R2L_BusGetNames(int32_t stamp, CStringArray& names, int16_t index) override;

  // The pulls answered through the senders (wireless_forwarding.cpp): the operations marked W in
  // model/inst_ops.inc. The stream passes, the type resolution, strings and window areas are
  // written out above; point arrays, frames and poly end points are left to the component base.
  // ---- BEGIN generated: receiver-declarations (tools/opsgen/opsgen.py from model/inst_ops.inc; do not edit) ----
  void R2L_BusInitSound(const std::string& name, int32_t stamp, CPolyVoiceSetup* setup, int16_t index) override;
  void R2L_CaptureMouse(int32_t stamp, CLink* link, int16_t index) override;
  void R2L_ReleaseMouse(int32_t stamp, int16_t index) override;
  bool R2L_GetBoolean(int32_t stamp, int16_t index) override;
  int32_t R2L_GetInt(int32_t stamp, int16_t index) override;
  float R2L_GetFloat(int32_t stamp, int16_t index) override;
  CRectF* R2L_GetArea(int32_t stamp, int16_t index) override;
  Gdiplus::StringFormat* R2L_GetStringFormat(int32_t stamp, int16_t index) override;
  uint32_t* R2L_GetColor(int32_t stamp, int16_t index) override;
  Gdiplus::Pen* R2L_GetPen(int32_t stamp, float widthFactor, int16_t index) override;
  Gdiplus::Font* R2L_GetFont(int32_t stamp, float sizeFactor, int16_t index) override;
  Gdiplus::Bitmap* R2L_GetBitmap(int32_t stamp, int16_t index) override;
  MemoryBlock* R2L_GetMem(int32_t stamp, int16_t index) override;
  CIntArray* R2L_GetIntArray(int32_t stamp, int16_t index) override;
  CFloatArray* R2L_GetFloatArray(int32_t stamp, int16_t index) override;
  CStringArray* R2L_GetStringArray(int32_t stamp, int16_t index) override;
  CBitmapArray* R2L_GetBitmapArray(int32_t stamp, int16_t index) override;
  CMemArray* R2L_GetMemArray(int32_t stamp, int16_t index) override;
  float R2L_BusGetFloat(const std::string& name, int32_t stamp, int16_t index) override;
  int32_t R2L_BusGetInt(const std::string& name, int32_t stamp, int16_t index) override;
  CRectF* R2L_BusGetArea(const std::string& name, int32_t stamp, int16_t index) override;
  uint32_t* R2L_BusGetColor(const std::string& name, int32_t stamp, int16_t index) override;
  Gdiplus::Pen* R2L_BusGetPen(const std::string& name, int32_t stamp, float widthFactor, int16_t index) override;
  CIntArray* R2L_BusGetIntArray(const std::string& name, int32_t stamp, int16_t index) override;
  CFloatArray* R2L_BusGetFloatArray(const std::string& name, int32_t stamp, int16_t index) override;
  CStringArray* R2L_BusGetStringArray(const std::string& name, int32_t stamp, int16_t index) override;
  CInstCustom* R2L_GetInstCustom(int32_t stamp, int16_t index) override;
  void R2L_Invalidate(int32_t stamp, int16_t index) override;
  void R2L_InvalidateArea(int32_t stamp, const CRectF& area, int16_t index) override;
  void R2L_PresetFloatAutomation(int32_t parameter, float value, int16_t index) override;
  void R2L_PresetFloatAutomationRecording(int32_t parameter, bool recording, int16_t index) override;
  CRectF* R2L_GetViewArea(int32_t stamp, int16_t index) override;
  void R2L_BusSetInOutType(const std::string& name, int32_t stamp, int32_t type, int16_t index) override;
  float* R2L_GetColourMatrix(int32_t stamp, int16_t index) override;
  float* R2L_BusGetColourMatrix(const std::string& name, int32_t stamp, int16_t index) override;
  CInstModuleGui* R2L_GetModuleGui(int32_t stamp, int16_t index) override;
  void R2L_BusGetPolyStreamEndPoints(const std::string& name, int32_t stamp, CPolyEndPointList& list, int16_t index) override;
  // ---- END generated: receiver-declarations ----

  // Appends the sender (no duplicate test); outside a plug-in build a sender that does not match
  // is refused.
  bool AddSender(CInstWirelessOut* sender);
  // Removes every occurrence.
  void RemoveSender(CInstWirelessOut* sender);
  void CollectSenders(std::vector<CInstWirelessOut*>& list) const;
  bool Matches(int32_t type, const std::string& label);
  bool MatchesSender(CInstWirelessOut* sender);

  int32_t GetOutputType() const;
  int GetCreatedTypeId() const { return m_createdTypeId; }
  uint8_t GetFlags() const { return m_flags; }
  const std::vector<CInstWirelessOut*>& GetSenders() const { return m_senders; }
  bool IsPropertyPanelReceiver() const { return m_propertyPanelReceiver; }
  // Its place among the receivers of a View sender (compared as signed).
  int16_t GetReceiverNumber() const { return m_receiverNumber; }
  void SetReceiverNumber(int16_t n) { m_receiverNumber = n; }

  // The merge state of several senders, created on first use.
  struct BusMerge {
    int32_t scratchOffset = 0;
    std::vector<std::pair<std::string, int32_t>> offsets;
    std::string lastInitName;
    int32_t lastInitStamp = -1;
    int32_t lastAllocationStamp = -1;
    const int32_t* Find(const std::string& name) const;
  };
  struct StreamMerge {
    int32_t lastAllocationStamp = -1;
    // One remembered pass per operation: a pass value given to both must reach both.
    int32_t lastInitSoundStamp = -1;
    int32_t lastInitDataStamp = -1;
    int32_t ownOffset = 0;
    int32_t lastCompileStamps[4] = {-1, -1, -1, -1};
    CFloatArray floats;
    CIntArray ints;
    CStringArray strings;
  };
  const StreamMerge* GetStreamMerge() const { return m_streamMerge.get(); }
  const BusMerge* GetBusMerge() const { return m_busMerge.get(); }

  // The bytes of the own slot for an output type: a double-stream value needs two of the four
  // lanes' width.
  static int32_t StreamSlotBytes(int32_t outputType);

 private:
  StreamMerge& Stream();
  BusMerge& Bus();
  CConnectorIn* SenderInput(size_t i) const;
  bool IsStreamCodeType() const;

  int m_createdTypeId;
  std::unique_ptr<BusMerge> m_busMerge;
  std::unique_ptr<StreamMerge> m_streamMerge;
  std::vector<CInstWirelessOut*> m_senders;
  int32_t m_typeStamp = -1;
  uint8_t m_flags = 0;
  bool m_propertyPanelReceiver = false;
  int16_t m_receiverNumber = kNewReceiverNumber;
};

// The receiver number is 0.
bool IsFirstWirelessReceiver(CInstWirelessIn* receiver);

// n plus an offset in 32 bits, held at the largest 16-bit value: numbers of pasted and
// duplicated receivers sort after the existing ones instead of wrapping below them.
int16_t AddToReceiverNumber(int16_t n, int32_t offset);
