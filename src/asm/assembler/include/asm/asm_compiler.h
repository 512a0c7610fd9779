#pragma once
// The run-time assembler: assembler text becomes machine code inside a new CCompiledCode for
// one target architecture. All state is process-wide; every call runs under g_engineMutex.
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "asm/operand_record.h"

class CCompiledCode;
struct AsmFormRow;

struct CAsmMem {
  enum Architecture : int { kX86_32 = 1, kX86_64 = 2, kX86 = 3 };
};

// Operands of the instruction being matched.
struct AsmOperand {
  AsmMemoryOperand memory;
  uint8_t firstRegister = kNoRegister;
  uint8_t secondRegister = kNoRegister;
  uint8_t x87Index = kNoRegister;
  int64_t immediate = 0;
  std::string immediateName;
  std::string jumpTarget;
};

// Parts of the declaration being matched.
struct AsmDeclaration {
  std::string name;
  std::string typeKeyword;
  std::string lanes[4] = {"0", "0", "0", "0"};
  std::string arraySize = "1";
  std::string randLow;
  std::string randHigh;
  int mode = 0;  // 0 none, 1 lane values, 2 random fill, 3 from an input
};

struct AsmLabel {
  std::string name;
  int stage = 0;       // stage buffer index
  int32_t offset = 0;  // size of that buffer when the label was defined
};

struct AsmFixup {
  std::string name;
  int stage = 0;
  int32_t offset = 0;  // position of the 4-byte displacement field
};

class CAsmCompiler {
 public:
  // Never null. After a failed text the object is empty with its failed flag set.
  static std::unique_ptr<CCompiledCode> Compile(const std::string& text, int architecture);
  // True when the grammar matched the whole text; otherwise "ASM Code Error near: %s" with at
  // most 60 characters of the text from where matching stopped. A matched text that the
  // compiled-code record could not hold is refused with "ASM Code Error: %s" (the reason).
  static bool Parse(const char* text);
  // As Parse over [first, last): a NUL inside the text is a character the grammar refuses.
  static bool ParseRange(const char* first, const char* last);

  static void ResetSymbols();
  static void ClearLabels();
  static void ResolveLabels();
  static const AsmLabel* FindLabel(const std::string& name, int stage);
  static void EmitLabelFixup();

  // Conditions of the grammar.
  static bool IsArchitectureActive();
  static bool Is64BitForm();
  static bool IsCompatibilityMode();
  // False for a matched form that may not be emitted for the current target.
  static bool AcceptsForm(const AsmFormRow& row);

  // The encoder: ModRM, SIB and displacement for a register (r/m 0..7) or, with r/m 0xFF, the
  // memory operand of the operand record.
  static void EmitModRM(int regField, uint8_t rmRegister);
  // The action of every instruction form, once its ";" has matched: emits the instruction.
  static void OnInstructionForm(const AsmFormRow& row, const char* first, const char* last);
  static void EmitInstruction(const AsmFormRow& row);

  static AsmOperand& Operand();
  static AsmDeclaration& Declaration();
  static CCompiledCode* CurrentCode();

  // Semantic actions: each receives the matched text [first, last).
  static void OnCompatibilityLine(const char* first, const char* last);
  static void DeclareReservedNames(const char* first, const char* last);
  static void OnInactiveStatement(const char* first, const char* last);
  static void OnSectionSwitch(const char* first, const char* last);
  static void SetStageNumber(char digit);
  static void SelectStage(const char* first, const char* last);
  static void SetLabelName(const char* first, const char* last);
  static void DefineLabel(const char* first, const char* last);

  static void SetDeclType(const char* first, const char* last);
  static void SetDeclName(const char* first, const char* last);
  static void CreateInput(const char* first, const char* last);
  static void CreateArrayInput(const char* first, const char* last);
  static void CreateMemRef(const char* first, const char* last);
  static void CreateMemArrayRef(const char* first, const char* last);
  static void CreateOutput(const char* first, const char* last);
  static void CreateFloat(const char* first, const char* last);
  static void CreateFloatArray(const char* first, const char* last);
  static void CreateDouble(const char* first, const char* last);
  static void CreateDoubleArray(const char* first, const char* last);
  static void CreateInt(const char* first, const char* last);
  static void CreateIntArray(const char* first, const char* last);
  static void CreateBool(const char* first, const char* last);
  static void CreateBoolArray(const char* first, const char* last);
  static void OnConstName(const char* first, const char* last);
  static void SetArraySize(const char* first, const char* last);
  static void SetAllLanes(const char* first, const char* last);
  static void SetLane(int lane, const char* first, const char* last);
  static void OnRandomKeyword(const char* first, const char* last);
  static void SetRandLow(const char* first, const char* last);
  static void SetRandHigh(const char* first, const char* last);
  static void SetRandMode(const char* first, const char* last);

  static void OnMnemonic(const char* first, const char* last);
  static void ResetOperand(const char* first, const char* last);
  static void SetFirstRegister(const char* first, const char* last);
  static void SetSecondRegister(const char* first, const char* last);
  static void SetStackIndex(char digit);
  static void OnX87Register(const char* first, const char* last);
  static void OnX87Top(const char* first, const char* last);
  static void SetImmediate(const char* first, const char* last);
  static void SetImmediateName(const char* first, const char* last);
  static void SetJumpTarget(const char* first, const char* last);
  static void OnKnownVariable(const char* first, const char* last);
  static void OnFreeName(const char* first, const char* last);
  static void SetVariableName(const char* first, const char* last);
  static void StartMemoryOperand(const char* first, const char* last);
  static void SetBaseRegister(const char* first, const char* last);
  static void SetIndexRegister(const char* first, const char* last);
  static void SetScale(const char* first, const char* last);
  // Run when a scaled index fails to match, so that a scale matched on the way is not kept.
  static void ResetScale(const char* first, const char* last);
  static void SetByteOffset(const char* first, const char* last);
  static void SetDisplacement(const char* first, const char* last);
  static void SetNamedAddress(const char* first, const char* last);
};
