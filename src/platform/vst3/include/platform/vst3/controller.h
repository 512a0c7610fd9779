#pragma once
// Plug-in side helper classes of the controller: parameters, the component base with its
// connection point, the edit controller, units and program lists.
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "platform/vst3/fobject.h"
#include "platform/vst3/vst.h"

namespace Vst {

class EditorView;

// A parameter of the edit controller. Reference counted (the container and a program list may
// both hold one); the container adopts the creation reference.
class Parameter : public FObject {
 public:
  Parameter();
  explicit Parameter(const ParameterInfo& info);
  Parameter(const TChar* title, ParamID tag, const TChar* units = nullptr, ParamValue defaultValueNormalized = 0.,
            int32 stepCount = 0, int32 flags = ParameterInfo::kCanAutomate, UnitID unitID = kRootUnitId,
            const TChar* shortTitle = nullptr);

  uint32 addRef() { return refAdd(); }
  uint32 release() { return refRelease(); }
  const ParameterInfo& getInfo() const { return info_; }
  ParameterInfo& getInfo() { return info_; }
  void setUnitID(UnitID id) { info_.unitId = id; }
  UnitID getUnitID() const { return info_.unitId; }
  int32 getPrecision() const { return precision_; }
  void setPrecision(int32 precision) { precision_ = precision; }

  ParamValue getNormalized() const { return valueNormalized_; }
  // Clamps to 0..1 and stores; false when the value did not change.
  virtual bool setNormalized(ParamValue v);
  virtual void toString(ParamValue valueNormalized, String128 string) const;
  virtual bool fromString(const TChar* string, ParamValue& valueNormalized) const;
  virtual ParamValue toPlain(ParamValue valueNormalized) const { return valueNormalized; }
  virtual ParamValue toNormalized(ParamValue plainValue) const { return plainValue; }

 protected:
  ParameterInfo info_;
  ParamValue valueNormalized_ = 0.;
  int32 precision_ = 4;
};

// A parameter with a plain range; with stepCount > 1 the plain values are whole steps.
class RangeParameter : public Parameter {
 public:
  RangeParameter(const TChar* title, ParamID tag, const TChar* units = nullptr, ParamValue minPlain = 0.,
                 ParamValue maxPlain = 1., ParamValue defaultValuePlain = 0., int32 stepCount = 0,
                 int32 flags = ParameterInfo::kCanAutomate, UnitID unitID = kRootUnitId,
                 const TChar* shortTitle = nullptr);
  ParamValue getMin() const { return minPlain_; }
  ParamValue getMax() const { return maxPlain_; }
  void toString(ParamValue valueNormalized, String128 string) const override;
  bool fromString(const TChar* string, ParamValue& valueNormalized) const override;
  ParamValue toPlain(ParamValue valueNormalized) const override;
  ParamValue toNormalized(ParamValue plainValue) const override;

 private:
  ParamValue minPlain_;
  ParamValue maxPlain_;
};

// A parameter over a list of texts; stepCount = number of texts - 1.
class StringListParameter : public Parameter {
 public:
  StringListParameter(const TChar* title, ParamID tag, const TChar* units = nullptr,
                      int32 flags = ParameterInfo::kCanAutomate | ParameterInfo::kIsList, UnitID unitID = kRootUnitId,
                      const TChar* shortTitle = nullptr);
  void appendString(const std::u16string& string);
  bool replaceString(int32 index, const std::u16string& string);
  int32 getStringCount() const { return static_cast<int32>(strings_.size()); }
  void toString(ParamValue valueNormalized, String128 string) const override;
  bool fromString(const TChar* string, ParamValue& valueNormalized) const override;
  ParamValue toPlain(ParamValue valueNormalized) const override;
  ParamValue toNormalized(ParamValue plainValue) const override;

 private:
  std::vector<std::u16string> strings_;
};

// Parameters keyed by id; insertion order is index order.
class ParameterContainer {
 public:
  ParameterContainer() = default;
  ~ParameterContainer();
  ParameterContainer(const ParameterContainer&) = delete;
  ParameterContainer& operator=(const ParameterContainer&) = delete;

  // Adopts the caller's reference; null or a duplicate id is refused (and released).
  Parameter* addParameter(Parameter* p);
  Parameter* addParameter(const ParameterInfo& info);
  Parameter* addParameter(const TChar* title, const TChar* units, int32 stepCount, ParamValue defaultValueNormalized,
                          int32 flags, ParamID tag, UnitID unitID = kRootUnitId, const TChar* shortTitle = nullptr);
  Parameter* getParameter(ParamID tag) const;
  Parameter* getParameterByIndex(int32 index) const;
  int32 getParameterCount() const { return static_cast<int32>(params_.size()); }
  void removeAll();

 private:
  std::vector<Parameter*> params_;
  std::map<ParamID, size_t> index_;
};

// Base of controller and processor: host context and the peer connection.
class ComponentBase : public FObject, public IPluginBase, public IConnectionPoint {
 public:
  ComponentBase() = default;
  ~ComponentBase() override;

  tresult PLUGIN_API queryInterface(const TUID queryIid, void** obj) override;
  VST_REFCOUNT_METHODS

  tresult PLUGIN_API initialize(FUnknown* context) override;
  tresult PLUGIN_API terminate() override;
  tresult PLUGIN_API connect(IConnectionPoint* other) override;
  tresult PLUGIN_API disconnect(IConnectionPoint* other) override;
  tresult PLUGIN_API notify(IMessage* message) override;

  FUnknown* getHostContext() const { return hostContext_; }
  IConnectionPoint* getPeer() const { return peerConnection_; }
  // A new message from the host application (one reference for the caller), or null.
  IMessage* allocateMessage() const;
  tresult sendMessage(IMessage* message) const;

 protected:
  FUnknown* hostContext_ = nullptr;
  IConnectionPoint* peerConnection_ = nullptr;
};

class EditController : public ComponentBase, public IEditController, public IEditController2 {
 public:
  EditController() = default;
  ~EditController() override;

  tresult PLUGIN_API queryInterface(const TUID queryIid, void** obj) override;
  VST_REFCOUNT_METHODS

  tresult PLUGIN_API initialize(FUnknown* context) override;
  tresult PLUGIN_API terminate() override;

  tresult PLUGIN_API setComponentState(IBStream* state) override;
  tresult PLUGIN_API setState(IBStream* state) override;
  tresult PLUGIN_API getState(IBStream* state) override;
  int32 PLUGIN_API getParameterCount() override;
  tresult PLUGIN_API getParameterInfo(int32 paramIndex, ParameterInfo& info) override;
  tresult PLUGIN_API getParamStringByValue(ParamID tag, ParamValue valueNormalized, String128 string) override;
  tresult PLUGIN_API getParamValueByString(ParamID tag, TChar* string, ParamValue& valueNormalized) override;
  ParamValue PLUGIN_API normalizedParamToPlain(ParamID tag, ParamValue valueNormalized) override;
  ParamValue PLUGIN_API plainParamToNormalized(ParamID tag, ParamValue plainValue) override;
  ParamValue PLUGIN_API getParamNormalized(ParamID tag) override;
  tresult PLUGIN_API setParamNormalized(ParamID tag, ParamValue value) override;
  tresult PLUGIN_API setComponentHandler(IComponentHandler* handler) override;
  IPlugView* PLUGIN_API createView(FIDString name) override;

  tresult PLUGIN_API setKnobMode(KnobMode mode) override;
  tresult PLUGIN_API openHelp(TBool onlyCheck) override;
  tresult PLUGIN_API openAboutBox(TBool onlyCheck) override;

  // Edits reported to the host; without a component handler they do nothing (kResultFalse).
  tresult beginEdit(ParamID tag);
  tresult performEdit(ParamID tag, ParamValue valueNormalized);
  tresult endEdit(ParamID tag);
  tresult startGroupEdit();
  tresult finishGroupEdit();
  tresult setDirty(TBool state);
  tresult requestOpenEditor(FIDString name = kEditor);

  virtual Parameter* getParameterObject(ParamID tag) { return parameters.getParameter(tag); }
  IComponentHandler* getComponentHandler() const { return componentHandler_; }

  // Called by an EditorView of this controller.
  virtual void editorAttached(EditorView* /*view*/) {}
  virtual void editorRemoved(EditorView* /*view*/) {}
  virtual void editorDestroyed(EditorView* /*view*/) {}

  // The knob mode the host asked for, shared by every controller of the process.
  static KnobMode getHostKnobMode() { return hostKnobMode_; }
  static void resetHostKnobMode() { hostKnobMode_ = kCircularMode; }

 protected:
  ParameterContainer parameters;
  IComponentHandler* componentHandler_ = nullptr;
  IComponentHandler2* componentHandler2_ = nullptr;

 private:
  void releaseHandlers();
  static inline KnobMode hostKnobMode_ = kCircularMode;
};

class Unit : public FObject {
 public:
  Unit(const TChar* name, UnitID unitId, UnitID parentUnitId = kRootUnitId,
       ProgramListID programListId = kNoProgramListId);
  explicit Unit(const UnitInfo& info) : info_(info) {}
  uint32 addRef() { return refAdd(); }
  uint32 release() { return refRelease(); }
  const UnitInfo& getInfo() const { return info_; }
  UnitID getID() const { return info_.id; }
  void setID(UnitID id) { info_.id = id; }
  void setName(const TChar* name) { plat::CopyToString128(info_.name, name); }
  ProgramListID getProgramListId() const { return info_.programListId; }
  void setProgramListId(ProgramListID id) { info_.programListId = id; }

 private:
  UnitInfo info_;
};

class ProgramList : public FObject {
 public:
  ProgramList(const TChar* name, ProgramListID listId, UnitID unitId);
  ~ProgramList() override;
  uint32 addRef() { return refAdd(); }
  uint32 release() { return refRelease(); }

  const ProgramListInfo& getInfo() const { return info_; }
  ProgramListID getID() const { return info_.id; }
  UnitID getUnitId() const { return unitId_; }
  int32 getCount() const { return static_cast<int32>(names_.size()); }

  // Returns the new program's index.
  virtual int32 addProgram(const TChar* name);
  virtual bool setProgramName(int32 programIndex, const TChar* name);
  virtual tresult getProgramName(int32 programIndex, String128 name) const;
  virtual bool setProgramInfo(int32 programIndex, CString attributeId, const TChar* value);
  virtual tresult getProgramInfo(int32 programIndex, CString attributeId, String128 value) const;
  virtual tresult hasPitchNames(int32 /*programIndex*/) const { return kResultFalse; }
  virtual tresult getPitchName(int32 /*programIndex*/, int16 /*midiPitch*/, String128 /*name*/) const {
    return kResultFalse;
  }
  // The program-change parameter of this list (id = list id), made on the first call. The
  // caller adds it to its parameter container, which adopts that reference; the list keeps one
  // of its own and updates the parameter when programs are added or renamed.
  virtual Parameter* getParameter();

 protected:
  ProgramListInfo info_;
  UnitID unitId_;
  std::vector<std::u16string> names_;
  std::vector<std::map<std::string, std::u16string>> attributes_;
  StringListParameter* parameter_ = nullptr;
};

class ProgramListWithPitchNames : public ProgramList {
 public:
  using ProgramList::ProgramList;
  int32 addProgram(const TChar* name) override;
  bool setPitchName(int32 programIndex, int16 pitch, const TChar* pitchName);
  bool removePitchName(int32 programIndex, int16 pitch);
  tresult hasPitchNames(int32 programIndex) const override;
  tresult getPitchName(int32 programIndex, int16 midiPitch, String128 name) const override;

 private:
  std::vector<std::map<int16, std::u16string>> pitchNames_;
};

// Edit controller with units and program lists.
class EditControllerEx1 : public EditController, public IUnitInfo {
 public:
  EditControllerEx1() = default;
  ~EditControllerEx1() override;

  tresult PLUGIN_API queryInterface(const TUID queryIid, void** obj) override;
  VST_REFCOUNT_METHODS

  // Both adopt the caller's reference.
  bool addUnit(Unit* unit);
  bool addProgramList(ProgramList* list);
  ProgramList* getProgramList(ProgramListID listId) const;
  void removeAllUnits();
  void removeAllProgramLists();
  // Renames a program, updates its parameter and tells the host.
  tresult setProgramName(ProgramListID listId, int32 programIndex, const TChar* name);
  tresult notifyProgramListChange(ProgramListID listId, int32 programIndex = kAllProgramInvalid);
  tresult notifyUnitSelection();

  int32 PLUGIN_API getUnitCount() override;
  tresult PLUGIN_API getUnitInfo(int32 unitIndex, UnitInfo& info) override;
  int32 PLUGIN_API getProgramListCount() override;
  tresult PLUGIN_API getProgramListInfo(int32 listIndex, ProgramListInfo& info) override;
  tresult PLUGIN_API getProgramName(ProgramListID listId, int32 programIndex, String128 name) override;
  tresult PLUGIN_API getProgramInfo(ProgramListID listId, int32 programIndex, CString attributeId,
                                    String128 attributeValue) override;
  tresult PLUGIN_API hasProgramPitchNames(ProgramListID listId, int32 programIndex) override;
  tresult PLUGIN_API getProgramPitchName(ProgramListID listId, int32 programIndex, int16 midiPitch,
                                         String128 name) override;
  UnitID PLUGIN_API getSelectedUnit() override { return selectedUnit_; }
  tresult PLUGIN_API selectUnit(UnitID unitId) override;
  tresult PLUGIN_API getUnitByBus(MediaType type, BusDirection dir, int32 busIndex, int32 channel,
                                  UnitID& unitId) override;
  tresult PLUGIN_API setUnitProgramData(int32 listOrUnitId, int32 programIndex, IBStream* data) override;

 protected:
  std::vector<Unit*> units_;
  std::vector<ProgramList*> programLists_;
  UnitID selectedUnit_ = kRootUnitId;
};

}  // namespace Vst
