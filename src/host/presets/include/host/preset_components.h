#pragma once
// The preset parameter components: values of the schematic that belong to the plug-in's programs.
// Each keeps one stored value per program, shows the current program's value (the live value) on
// output 0, takes new values from its value input or from the host, and answers the preset chunk
// with its own byte layout. Input 0 (Preset) links it to the storage component that drives it
// (program count, selection, store, reset, lock); automation goes back up the same link.
//
// All of them run on the thread that triggers them: the host's UI thread for host values and
// program changes, any thread that sends them a trigger. The busy flag is no lock: it only stops a
// component's own outputs and relays from re-entering it on the same thread.
#include <cfloat>
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "model/inst.h"

class ComponentFactory;
template <class T>
struct ProgramValues;

// What a chunk reader keeps of a component's stored values while it reads, to put them back when
// the read fails.
class CPresetStoredCopy {
 public:
  virtual ~CPresetStoredCopy() = default;
};

class CInstPresetBase : public CInst {
 public:
  CInstPresetBase(int typeId, CSynth* engine, CInstCustom* parent, int x, int y);

  // ---- the operations added to those of a component ----
  virtual int32_t GetPresetKind() { return 0; }
  virtual std::string GetPresetKindName() { return "Base"; }
  virtual int32_t GetStoredProgramCount() { return 1; }
  virtual int32_t GetValueCount() { return 1; }
  virtual std::string GetPresetName() { return {}; }
  virtual bool IsStoredInPresets() { return true; }
  // The chunk values (one program: the live value; all programs: every stored value, with
  // liveForCurrent the live value in the place of the current program's).
  virtual void SavePresetValues(CArchive& ar, bool oneProgram, bool liveForCurrent);
  // Reads the values of a chunk record into the stored values. A one-program read with a current
  // program outside the stored list fails with the integer 42; short data raises the archive's
  // exception.
  virtual void LoadPresetValues(CArchive& ar, bool oneProgram, int32_t version);
  // The values of the component's row of the plain-text preset table (one program: the live
  // value; all programs: every stored value, TAB between them). Reading fills stored values only;
  // a one-program read with a current program outside the stored list fails with the integer 42.
  virtual void WritePresetText(std::string& text, bool oneProgram);
  virtual void ReadPresetText(std::string& text, bool oneProgram, bool flag);
  // One program: the current program's stored value becomes the default (fails with 42 like the
  // one-program read); all programs: every stored value does.
  virtual void ResetPresetValues(bool oneProgram);
  virtual bool IsAutomatable() { return false; }
  virtual void SetHostValue(int32_t globalIndex, float value);
  virtual float GetHostValue(int32_t globalIndex);
  virtual std::string GetParameterTitle(int32_t globalIndex);
  virtual std::string GetParameterDisplay(int32_t globalIndex);
  virtual std::string GetParameterUnits(int32_t globalIndex);
  // A copy of the stored values and the current program, and putting such a copy back.
  virtual std::unique_ptr<CPresetStoredCopy> CopyStoredValues() { return nullptr; }
  virtual void RestoreStoredValues(const CPresetStoredCopy& copy);

  void L2R_GetPresetInsts(std::vector<CInst*>& list, int16_t index) override;
  void L2R_SetLock(bool lock, int16_t index) override;

  // -1 without a first parameter index; else that index plus the element (an element outside 0
  // to GetValueCount() - 1 counts as 0).
  int32_t GetGlobalIndex(int32_t element);
  // -1 without a first parameter index; else the global index less the first one, lowered to
  // GetValueCount() - 1, and -1 when that is negative.
  int32_t GetLocalIndex(int32_t globalIndex);

  int32_t GetCurrentProgram() const { return m_currentProgram; }
  bool IsLocked() const { return m_locked; }
  bool IsBusy() const { return m_busy; }
  float GetOrderValue() const { return m_orderValue; }
  int32_t GetFirstParameterIndex() const { return m_firstParameterIndex; }
  // Set by the parameter list builder.
  void SetFirstParameterIndex(int32_t index) { m_firstParameterIndex = index; }

 protected:
  // True while the input is not linked, else its Boolean value (new stamp).
  bool ReadFlagInput(int index);
  float ReadFloatInput(int index, int32_t stamp);
  int32_t ReadIntInput(int index, int32_t stamp);
  std::string ReadStringInput(int index, int32_t stamp);
  bool ReadBooleanInput(int index, int32_t stamp);
  void FireOutput(int index, int32_t stamp);
  // The outputs fire only for a component with an engine whose preset output hold count is 0.
  bool MayFireValueOutputs();
  // Sends the automation value or the recording flag up input 0.
  void RelayAutomation(int32_t globalIndex, float value);
  void RelayRecording(int32_t globalIndex, bool recording);
  // Lets the engine refresh its preset managers (nothing without an engine).
  void RefreshPresetManagers();
  // The order value of a saved record: an int32 before version 147, a float from then on.
  void LoadOrderValue(CArchive& ar, int32_t version);

  int32_t m_currentProgram = 0;
  bool m_busy = false;
  bool m_locked = false;
  float m_orderValue = FLT_MAX;
  int32_t m_firstParameterIndex = -1;
};

// Type 189: one float per program.
class CInstPresetFloat : public CInstPresetBase {
 public:
  static constexpr int kTypeId = 189;
  CInstPresetFloat(int typeId, CSynth* engine, CInstCustom* parent, int x, int y);

  std::string GetDisplayName() override;
  std::string GetDescription() override;
  void LoadData(CArchive& ar, int32_t version) override;
  void SaveData(CArchive& ar) override;
  void ReLinkStreamInputs() override;
  float R2L_GetFloat(int32_t stamp, int16_t index) override;
  void L2R_TriggerId(int32_t stamp, int16_t index) override;
  void L2R_SetNProgs(int32_t count, int16_t index, bool clear) override;
  void L2R_SetCurrentProg(int32_t program, int16_t index, bool forced) override;
  void L2R_ClearCurrentProg(int16_t index, bool fire) override;
  void L2R_SaveCurrentProg(int16_t index) override;

  int32_t GetPresetKind() override { return 0; }
  std::string GetPresetKindName() override { return "Float"; }
  int32_t GetStoredProgramCount() override { return static_cast<int32_t>(m_stored.size()); }
  std::string GetPresetName() override;
  bool IsStoredInPresets() override;
  void SavePresetValues(CArchive& ar, bool oneProgram, bool liveForCurrent) override;
  void LoadPresetValues(CArchive& ar, bool oneProgram, int32_t version) override;
  void WritePresetText(std::string& text, bool oneProgram) override;
  void ReadPresetText(std::string& text, bool oneProgram, bool flag) override;
  void ResetPresetValues(bool oneProgram) override;
  bool IsAutomatable() override;
  void SetHostValue(int32_t globalIndex, float value) override;
  float GetHostValue(int32_t globalIndex) override;
  std::string GetParameterDisplay(int32_t globalIndex) override;
  std::string GetParameterUnits(int32_t globalIndex) override;
  std::unique_ptr<CPresetStoredCopy> CopyStoredValues() override;
  void RestoreStoredValues(const CPresetStoredCopy& copy) override;

  float GetLiveValue() const { return m_live; }
  const std::vector<float>& GetStoredValues() const { return m_stored; }
  bool IsRecording() const { return m_recording; }

 private:
  bool HasValidProgram() const;
  ProgramValues<float> Values();
  float DefaultValue();
  void FireValueOutputs();

  float m_live = 0.0f;
  std::vector<float> m_stored{0.0f};
  bool m_recording = false;
  bool m_oldRecord = false;
  int32_t m_lastStamp = -1;
};

// Type 409: an array of floats per program; each element is one host parameter.
class CInstPresetFloatArray : public CInstPresetBase {
 public:
  static constexpr int kTypeId = 409;
  // Joins the engine's registration list.
  CInstPresetFloatArray(int typeId, CSynth* engine, CInstCustom* parent, int x, int y);

  std::string GetDisplayName() override;
  std::string GetDescription() override;
  void LoadData(CArchive& ar, int32_t version) override;
  void SaveData(CArchive& ar) override;
  void ReLinkStreamInputs() override;
  int32_t R2L_GetInt(int32_t stamp, int16_t index) override;
  float R2L_GetFloat(int32_t stamp, int16_t index) override;
  CFloatArray* R2L_GetFloatArray(int32_t stamp, int16_t index) override;
  void L2R_TriggerId(int32_t stamp, int16_t index) override;
  void L2R_SetNProgs(int32_t count, int16_t index, bool clear) override;
  void L2R_SetCurrentProg(int32_t program, int16_t index, bool forced) override;
  void L2R_ClearCurrentProg(int16_t index, bool fire) override;
  void L2R_SaveCurrentProg(int16_t index) override;

  int32_t GetPresetKind() override { return 1; }
  std::string GetPresetKindName() override { return "Float Array"; }
  int32_t GetStoredProgramCount() override { return static_cast<int32_t>(m_stored.size()); }
  // The element count of program 0 (0 without programs).
  int32_t GetValueCount() override;
  std::string GetPresetName() override;
  bool IsStoredInPresets() override;
  void SavePresetValues(CArchive& ar, bool oneProgram, bool liveForCurrent) override;
  void LoadPresetValues(CArchive& ar, bool oneProgram, int32_t version) override;
  void WritePresetText(std::string& text, bool oneProgram) override;
  void ReadPresetText(std::string& text, bool oneProgram, bool flag) override;
  void ResetPresetValues(bool oneProgram) override;
  bool IsAutomatable() override;
  void SetHostValue(int32_t globalIndex, float value) override;
  float GetHostValue(int32_t globalIndex) override;
  std::string GetParameterTitle(int32_t globalIndex) override;
  std::string GetParameterDisplay(int32_t globalIndex) override;
  std::string GetParameterUnits(int32_t globalIndex) override;
  std::unique_ptr<CPresetStoredCopy> CopyStoredValues() override;
  void RestoreStoredValues(const CPresetStoredCopy& copy) override;

  const CFloatArray& GetLiveArray() const { return m_live; }
  const std::vector<CFloatArray>& GetStoredArrays() const { return m_stored; }
  int32_t GetSelectedElement() const { return m_selected; }
  bool IsRecording() const { return m_recording; }

 private:
  bool HasValidProgram() const;
  float DefaultValue();
  void FireValueOutputs();
  void SelectElement(int32_t element);
  void RelayEveryElement();

  CFloatArray m_live;
  std::vector<CFloatArray> m_stored{CFloatArray{}};
  bool m_recording = false;
  int32_t m_selected = 0;
  int32_t m_lastStamp = -1;
  int32_t m_lastIndexStamp = -1;
};

// Type 536: a text per program; never a host parameter.
class CInstPresetString : public CInstPresetBase {
 public:
  static constexpr int kTypeId = 536;
  CInstPresetString(int typeId, CSynth* engine, CInstCustom* parent, int x, int y);

  std::string GetDisplayName() override;
  std::string GetDescription() override;
  void LoadData(CArchive& ar, int32_t version) override;
  void SaveData(CArchive& ar) override;
  void R2L_GetString(std::string& out, int32_t stamp, int16_t index) override;
  void L2R_TriggerId(int32_t stamp, int16_t index) override;
  void L2R_SetNProgs(int32_t count, int16_t index, bool clear) override;
  void L2R_SetCurrentProg(int32_t program, int16_t index, bool forced) override;
  void L2R_ClearCurrentProg(int16_t index, bool fire) override;
  void L2R_SaveCurrentProg(int16_t index) override;

  int32_t GetPresetKind() override { return 2; }
  std::string GetPresetKindName() override { return "String"; }
  int32_t GetStoredProgramCount() override { return static_cast<int32_t>(m_stored.size()); }
  std::string GetPresetName() override;
  bool IsStoredInPresets() override;
  void SavePresetValues(CArchive& ar, bool oneProgram, bool liveForCurrent) override;
  void LoadPresetValues(CArchive& ar, bool oneProgram, int32_t version) override;
  void WritePresetText(std::string& text, bool oneProgram) override;
  void ReadPresetText(std::string& text, bool oneProgram, bool flag) override;
  void ResetPresetValues(bool oneProgram) override;
  std::unique_ptr<CPresetStoredCopy> CopyStoredValues() override;
  void RestoreStoredValues(const CPresetStoredCopy& copy) override;

  const std::string& GetLiveText() const { return m_live; }
  const std::vector<std::string>& GetStoredTexts() const { return m_stored; }

 private:
  bool HasValidProgram() const;
  ProgramValues<std::string> Values();
  std::string DefaultValue();
  void FireValueOutputs();

  std::string m_live;
  std::vector<std::string> m_stored{std::string()};
  int32_t m_lastStamp = -1;
};

// The component factory's registrar of the preset system: these three classes, the preset manager
// and the five preset text and file components (ComponentFactory::AddRegistrar).
void RegisterPresetComponentCreators(ComponentFactory& factory);
