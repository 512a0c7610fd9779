#pragma once
// The machine code of one assembled text: four stage buffers, the variables the code refers
// to, the inputs and outputs the text declared and the places where absolute addresses go.
#include <cstdint>
#include <memory>
#include <string>
#include <unordered_map>
#include <vector>

class CArchive;
class CVar;

struct CodeIoEntry {
  std::string name;
  int32_t connectorType = 0;
};

struct AddressRelocation {
  std::string name;
  bool is64 = false;
  int32_t buffer = 0;
  int32_t offset = 0;  // byte position of the address field in that buffer
  int32_t addend = 0;
};

class CCompiledCode {
 public:
  static constexpr int kStageBuffers = 4;
  // The largest counts the record holds (inputs and outputs are counted in a byte, variables and
  // the use sites of one variable in a signed 16-bit field); the assembler refuses larger texts.
  static constexpr size_t kMaxIoEntries = 255;
  static constexpr size_t kMaxVars = 32767;
  static constexpr size_t kMaxUseSites = 32767;

  CCompiledCode();
  ~CCompiledCode();
  CCompiledCode(const CCompiledCode&) = delete;
  CCompiledCode& operator=(const CCompiledCode&) = delete;

  // Deletes every variable, empties the lists and buffers; target 1, buffer 1, failed clear.
  void Reset();
  // Clamps to 0..3, makes it the current buffer and returns it.
  int SetStage(int bufferIndex);
  int CurrentBuffer() const { return m_currentBuffer; }

  void EmitByte(uint8_t byte);
  void EmitDword(int32_t value);
  void EmitQword(int32_t low, int32_t high);
  // The 4-byte displacement of a variable operand: a use site of an existing variable, the
  // offset of a system name, or a new variable (built-in constant or zero float).
  void EmitVarRef(const std::string& name, int32_t addend);
  // A 32-bit relocation and 4 bytes: the current wave-table address of the name plus addend.
  void EmitAddressRef(const std::string& name, int32_t addend);
  // A 64-bit relocation and 8 bytes: the full current address plus the sign-extended addend.
  void EmitAddressRef64(const std::string& name, int32_t addend);

  void BindVarOffset(const std::string& name, int32_t offset);
  void PatchAddress(const std::string& name, uint32_t low, uint32_t high);

  // The first variable of the name, or null. The non-const form keeps a name index of the
  // variables (which are only ever appended between resets); the const form scans when the
  // index is behind, so it never writes and may run beside other readers.
  CVar* FindVar(const std::string& name) const;
  CVar* FindVar(const std::string& name);
  // As FindVar, but a built-in constant (_PI, _DPI, _E, _DE, _SQRT2, _DSQRT2) is created on the
  // first ask, so that its element size is known before its first use is encoded.
  CVar* FindVarOrConstant(const std::string& name);
  const uint8_t* GetStageCode(int bufferIndex) const;
  uint8_t* GetStageCode(int bufferIndex);
  int GetStageSize(int bufferIndex) const;
  int CopyStageCode(void* destination, int bufferIndex) const;

  // A deep copy: buffers, inputs, outputs, variables (through CVar::Clone) and relocations. The copy
  // keeps the target architecture of the code it copies; its current buffer is 1, failed clear.
  std::unique_ptr<CCompiledCode> Clone() const;
  // The dump: inputs, outputs, variables, then the bytes of stages 0 to 3.
  std::string Describe() const;
  // Writes the record in its current form.
  void Save(CArchive& ar) const;
  // Reset, then reads the record in the form of the schematic version and patches waveform
  // relocations with the wave-table addresses. A record whose use sites or relocations point
  // outside their buffers, or whose code is for another target than keepTarget (the build's
  // own), is read in full and then dropped: the object is left empty with its failed flag set
  // and false returned.
  bool Load(CArchive& ar, int version, int keepTarget = BuildTarget());
  static int BuildTarget();

  int TargetArchitecture() const { return m_targetArchitecture; }
  void SetTargetArchitecture(int architecture) { m_targetArchitecture = architecture; }
  bool Failed() const { return m_failed; }
  void SetFailed(bool failed) { m_failed = failed; }

  // Open to the assembler's declarations and to the components that bind the code.
  std::vector<std::unique_ptr<CVar>>& Vars() { return m_vars; }
  const std::vector<std::unique_ptr<CVar>>& Vars() const { return m_vars; }
  std::vector<CodeIoEntry>& Inputs() { return m_inputs; }
  const std::vector<CodeIoEntry>& Inputs() const { return m_inputs; }
  std::vector<CodeIoEntry>& Outputs() { return m_outputs; }
  const std::vector<CodeIoEntry>& Outputs() const { return m_outputs; }
  const std::vector<AddressRelocation>& Relocations() const { return m_relocations; }

 private:
  void Put32(int buffer, int32_t offset, uint32_t value);

  std::vector<std::unique_ptr<CVar>> m_vars;
  std::unordered_map<std::string, size_t> m_varIndex;  // name -> first position in m_vars
  size_t m_indexedVars = 0;                             // m_vars[0, m_indexedVars) are in the index
  std::vector<CodeIoEntry> m_inputs;
  std::vector<CodeIoEntry> m_outputs;
  std::vector<AddressRelocation> m_relocations;
  int m_currentBuffer = 1;
  std::vector<uint8_t> m_buffers[kStageBuffers];
  int m_targetArchitecture = 1;
  bool m_failed = false;
};
