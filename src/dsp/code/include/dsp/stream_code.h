#pragma once
// The DSP code component: a stream component whose code the user writes, as DSP code (type 154,
// translated to assembler text, then assembled) or as assembler text (type 22). Its connectors
// follow the declarations of the compiled text: every declared input is an input connector, every
// declared output an output connector after the fixed String output 0. It stores the text and the
// compiled code in the schematic and rewrites the texts of old files.
//
// Compilation (translation and assembly) uses the assembler's process-wide state: it runs only
// under g_engineMutex. Editing calls come from the UI thread; the audio thread sees new code only
// after the next compile of the section.
#include <cstdint>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "dsp/stream_base.h"

class CArchive;
class CCompiledCode;
class ComponentFactory;

// What SaveData writes for the compiled code and the source: normally the component's own code
// (for the build's target) and its text. While an exporter writes a schematic for another target
// it sets that target and drops the texts; the scope restores the previous settings.
struct CCodeSaveSettings {
  int architecture = 0;  // 0: the build's own target
  bool omitSource = false;
};
CCodeSaveSettings GetCodeSaveSettings();
class CCodeSaveScope {
 public:
  explicit CCodeSaveScope(CCodeSaveSettings settings);
  ~CCodeSaveScope();
  CCodeSaveScope(const CCodeSaveScope&) = delete;
  CCodeSaveScope& operator=(const CCodeSaveScope&) = delete;

 private:
  CCodeSaveSettings m_previous;
};

class CInstStreamCode : public CInstStreamBase {
 public:
  static constexpr int kDspCode = 1;
  static constexpr int kAssembler = 0;
  // The schematic version from which the record below is written, and from which a stored
  // compiled object is kept.
  static constexpr int32_t kNewRecordVersion = 154;
  static constexpr int32_t kKeepCodeVersion = 157;
  // The record counts connectors in one byte each.
  static constexpr size_t kMaxConnectors = 255;

  CInstStreamCode(int typeId, CSynth* engine, CInstCustom* parent, int x, int y);
  ~CInstStreamCode() override;

  int GetMode() const { return m_mode; }
  const std::string& GetSourceText() const { return m_source; }
  const std::string& GetCodeText() const { return m_codeText; }
  const std::map<int32_t, int32_t>& GetLineFlags() const { return m_lineFlags; }
  bool HasLoadedCode() const { return m_loadedCode; }
  float GetWidth() const { return m_width; }
  float GetHeight() const { return m_height; }

  // The editor's text arrived (the code editor calls this once it exists; tests and loading too):
  // the code text is rebuilt and, when compile is set, the code compiled and the connectors
  // rebuilt. A text that does not translate leaves no code and sets the error flag.
  void SetSourceText(const std::string& text, bool compile = true);
  void OnTextChanged();
  // Under g_engineMutex, with an engine: the code text assembled for the build's target, the
  // connectors rebuilt from its declarations and the connector-fed variables bound.
  void Recompile(bool enabled);
  // Texts of old files: "stage 1" becomes stage 2 (to 112), the compatibility line (below 139).
  void RewriteForCompatibility(int32_t version);
  void RebuildConnectors(bool keepSurplus);
  void ResolveStreamTypes(int32_t type, int32_t stamp);
  size_t GetSpareInputCount() const { return m_spareInputs.size(); }
  size_t GetSpareOutputCount() const { return m_spareOutputs.size(); }

  // CInst
  std::string GetDisplayName() override;
  std::string GetDescription() override;
  void LoadData(CArchive& ar, int32_t version) override;
  void SaveData(CArchive& ar) override;
  void ReLinkStreamInputs() override;
  CRectF GetSchematicRect(float zoom) override;
  void ResizeInSchematic(float width, float height) override;
  void OnInputLinksChanged(int32_t index) override;
  void OnOutputLinksChanged(int32_t index) override;
  bool IsInputStreamType2(int16_t index);
  void R2L_AllocateOffsets(int32_t pass, int32_t& cursor, int16_t index) override;
  int32_t R2L_GetOffset(int32_t pass, int16_t index) override;
  void R2L_GetString(std::string& out, int32_t stamp, int16_t index) override;
  void L2R_TriggerId(int32_t stamp, int16_t index) override;
  void L2R_ReLink(int32_t stamp, int16_t index) override;
  void R2L_SetInOutType(int32_t pass, int32_t type, int16_t index) override;
  bool IsOutputVariable(const std::string& name) const override;
  bool IsInputVariable(const std::string& name) const override;

 private:
  class ConnectorInput;
  void RebuildCodeText();
  void CompileCodeText();
  void BindConnectorVariables();
  void RefreshConstantInput(int32_t stamp, int16_t index);
  void AddInputConnector(int32_t type);
  void AddOutputConnector(int32_t type);
  void TriggerText();
  // The engine loads an exported schematic (its loader's collecting flag): no text is kept.
  bool IsExported();
  const std::vector<struct CodeIoEntry>* DeclaredInputs() const;
  const std::vector<struct CodeIoEntry>* DeclaredOutputs() const;
  void LoadLineFlags(CArchive& ar);
  void AddPlaceholders(int inputs, int outputs);
  void SaveCode(CArchive& ar);

  int m_mode;
  std::string m_source;
  std::map<int32_t, int32_t> m_lineFlags;
  std::string m_codeText;
  std::vector<CConnectorIn*> m_spareInputs;
  std::vector<CConnectorOut*> m_spareOutputs;
  std::vector<std::unique_ptr<ConnectorInput>> m_varInputs;
  float m_width = 20.0f;
  float m_height = 18.0f;
  int32_t m_defaultStreamKind = 39;
  bool m_loadedCode = false;
  int32_t m_typeMarker = -1;
  int32_t m_layoutPass = -1;
  std::vector<int32_t> m_codeOutOffsets;
};

// Registers the creator of types 22 and 154 (ComponentFactory::AddRegistrar).
void RegisterCodeComponentCreators(ComponentFactory& factory);
// Adds the registrar once per process.
void InstallCodeComponents();
