#pragma once
// The preset manager (type 190): the programs of an exported plug-in. It holds the program count,
// the current program, the program names and the lock, and drives every preset parameter
// component behind its Preset output 0 (count, selection, store, reset, lock). Towards the host it
// offers the automatable preset values as a numbered parameter list, the program names, program
// selection and the whole preset state as a chunk.
//
// It becomes its parent module's preset storage and joins its engine's list of preset managers
// (IPresetManager) while it is active, and leaves both when deactivated or destroyed.
//
// Threads: every operation runs on the thread that calls or triggers it, the host's UI thread for
// the host faces. SetChunk holds the engine lock while it reads and releases it before the program
// is selected; a program change takes the lock only around allowing compiles and firing output 5.
#include <cstdint>
#include <string>
#include <vector>

#include "engine/view_faces.h"
#include "host/preset_storage.h"

class CInstPresetBase;

class CInstPresetManager : public CInstPresetStorage, public IPresetManager {
 public:
  static constexpr int kTypeId = 190;
  // Program counts outside 1 to this are never taken.
  static constexpr int32_t kLargestProgramCount = 9999;
  // Names taken from input 2 are cut to this many characters.
  static constexpr size_t kLargestInputNameLength = 24;

  // Names ["Program 1"], one program, current 0, unlocked; becomes its module's preset storage
  // and joins the engine's list and registration list.
  CInstPresetManager(int typeId, CSynth* engine, CInstCustom* parent, int x, int y);
  ~CInstPresetManager() override;

  // ---- component operations ----
  std::string GetDisplayName() override;
  std::string GetDescription() override;
  // N names, the lock byte (from version 24), the program count (from version 64); a count outside
  // 1 to 9999 keeps the count there was.
  void LoadData(CArchive& ar, int32_t version) override;
  // The names up to the program count, the lock byte and the program count.
  void SaveData(CArchive& ar) override;
  void RemoveFromSchematic() override;
  void InsertIntoSchematic() override;
  void Deactivate() override;
  void Activate() override;
  // After the plug-in is built: the program count from the inputs, quietly.
  void ReLinkStreamInputs() override;
  void OnOutputLinksChanged(int32_t index) override;
  // False for the reset inputs 9 and 10, so that linking a trigger there does not fire it.
  bool TriggerInputOnLink(int32_t index) override;
  int32_t R2L_GetInt(int32_t stamp, int16_t index) override;
  void R2L_GetString(std::string& out, int32_t stamp, int16_t index) override;
  // The automation relay of the preset components: host parameters only.
  void R2L_PresetFloatAutomation(int32_t parameter, float value, int16_t index) override;
  void R2L_PresetFloatAutomationRecording(int32_t parameter, bool recording, int16_t index) override;
  void L2R_TriggerId(int32_t stamp, int16_t index) override;

  // ---- IPresetManager ----
  // Without an engine nothing. Takes input 0 (at least 1) as the program count unless it exceeds
  // 9999, sends it down, then input 1 as the current program when it is one of the programs.
  void UpdateProgramCount(bool quiet) override;
  // Automatable components first, then by order value; one entry per value.
  void RebuildParameterList() override;
  CInstPresetStorage* GetPresetStorage() override { return this; }

  // ---- host faces ----
  int32_t GetProgramCount() override { return m_programCount; }
  // The automatable count; until the list is built, the count of the automatable values reached.
  int32_t GetParameterCount() override;
  // Parameter texts and values; "" or 0 outside the host parameters, where SetParameterValue
  // does nothing.
  std::string GetParameterName(int32_t parameter);
  std::string GetParameterLabel(int32_t parameter);
  std::string GetParameterDisplay(int32_t parameter);
  float GetParameterValue(int32_t parameter);
  void SetParameterValue(int32_t parameter, float value);
  // The stored name, or "Program %d" (index + 1) when it is missing or empty.
  std::string GetProgramName(int32_t program);
  std::string GetCurrentProgramName();
  // Stores the name at the current program (the list grows with empty names); fire: outputs 2
  // and 3 fire.
  void SetCurrentProgramName(const std::string& name, bool fire);
  void SetProgramName(int32_t program, const std::string& name);
  // Makes the program current and every preset component show it. Full: the engine is suspended
  // with the change flags of input 6 around it and outputs 4, 1, 2 and 5 fire, in that order;
  // otherwise the suspension holds the components' outputs and nothing fires here.
  void SelectProgram(int32_t program, bool full, bool redraw);
  // The chunk of all programs (or the live values as one program) behind the header with the
  // running plug-in version. The bytes stay valid until the next GetChunk or the destruction.
  int32_t GetChunk(uint8_t** bytes, bool oneProgram);
  // Reads a chunk whole or not at all: a header version outside inputs 7 and 8 (unless it is the
  // running version) or any reader failure changes no value, name or program; the program there
  // was is selected again. Outputs 3, then 8 (success only) and 6 or 7 fire.
  bool SetChunk(const uint8_t* bytes, int32_t size, bool oneProgram);

  int32_t GetCurrentProgram() const { return m_currentProgram; }
  bool IsLocked() const { return m_lock; }
  int32_t GetChunkVersion() const { return m_chunkVersion; }
  const std::vector<std::string>& GetProgramNames() const { return m_names; }
  const std::vector<CInstPresetBase*>& GetParameterList() const { return m_parameters; }

 private:
  bool IsHostParameter(int32_t parameter) const;
  // The plug-in version of the wrapper in the plug-in run modes, else 0.
  int32_t GetRunningVersion();
  // In the run modes with a host callback, unless the engine is closing: host callback code 3.
  void Notify();
  // Becomes (stops being) the parent's preset storage and a listed manager of the engine.
  void Join();
  void Leave();
  void SetProgramCountInput(int32_t count);
  void ResetCurrentProgram();
  // Fires the output with a new stamp kept as the last event stamp.
  void FireStamped(int index);

  std::vector<std::string> m_names{"Program 1"};
  std::vector<CInstPresetBase*> m_parameters;
  int32_t m_automatableCount = -1;
  int32_t m_lastStamp = -1;
  int32_t m_lastStoreStamp = -1;
  int32_t m_programCount = 1;
  int32_t m_currentProgram = 0;
  bool m_lock = false;
  uint8_t* m_chunk = nullptr;
  int32_t m_chunkVersion = 0;
  // The engine whose list holds this manager (null while not listed).
  CSynth* m_listedIn = nullptr;
};
