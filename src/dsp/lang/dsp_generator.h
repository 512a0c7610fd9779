// The translator's state and its code generators: the action class of the DSP grammar. Private
// to the DSP code library; CDspTranslator (dsp/dsp_translator.h) is its public face.
//
// One object is the whole state of a translation: the parser, the operand stack, the register
// pool, the declarations and the output texts. Nothing is shared between objects.
#pragma once

#include <cstdint>
#include <map>
#include <memory>
#include <set>
#include <string>
#include <vector>

#include "dsp/dsp_translator.h"
#include "operation_codes.h"

class CDspGenerator {
 public:
  enum ItemKind { SI_XMM = 0, SI_VAR = 1, SI_CONST = 2 };
  enum ValueType { VT_FLOAT = 0, VT_DOUBLE = 1, VT_BOOL = 2, VT_INT = 3 };
  static constexpr uint16_t kNoXmm = 999;

  // One operand of the operand stack.
  struct StackItem {
    int kind = SI_CONST;
    int type = VT_DOUBLE;
    std::string name;
    uint16_t xmm[2] = {kNoXmm, kNoXmm};  // SI_XMM
    double value = 0.0;                   // SI_CONST

    std::string GetName(int lane) const;
    int GetXmm(int lane) const;
    double GetValue() const;
    void SetValue(double v);
    bool IsXmm() const { return kind == SI_XMM; }
    bool IsVar() const { return kind == SI_VAR; }
    bool IsConst() const { return kind == SI_CONST; }
    static StackItem MakeConst(double v);
    static StackItem MakeVar(const std::string& name, int type);
  };

  // One declared name of the output's declaration part.
  struct Declaration {
    std::string name;
    std::string keyword;
    int type = VT_FLOAT;
    int isConst = 0;
    std::string init;
    int arraySize = 0;
  };

  // Lanes picked after a name: 'x{0,2}' (channel flags) and 'x(1)' (single channel).
  struct ChannelSelection {
    std::string name;
    bool flags[4] = {false, false, false, false};
    bool selective = false;
    int single = -1;
    void Reset(const std::string& n = std::string());
    void SetFlag(int lane);
    bool Passes(int lane) const;  // lane filter of a statement target
  };

  CDspGenerator();
  ~CDspGenerator();
  CDspGenerator(const CDspGenerator&) = delete;
  CDspGenerator& operator=(const CDspGenerator&) = delete;

  // The work of CDspTranslator's functions of the same names.
  std::string Translate(std::string text);
  bool Parse(const std::string& text);
  int GetErrorPosition() const { return errorPosition_; }

  static std::string TypeName(int type);
  static int TypeFromKeyword(const std::string& keyword);

  // ---- Everything below is driven by the grammar's actions. ----

  // Declarations and program structure.
  void OnPredeclare();
  void OnCompatibilityLine(const char* first, const char* last);
  void OnDeclKeyword(const char* first, const char* last);
  void OnDeclName(const char* first, const char* last);
  void OnArraySize(const char* first, const char* last);
  void OnDeclInit(const char* first, const char* last);
  void OnDeclEnd();
  bool WaveNamesReserved() const { return compatibilityMode_ == 0; }

  // Statements and operands.
  void OnTargetName(const char* first, const char* last);
  void OnTargetChannelFlag(const char* first, const char* last);
  void OnTargetSingleChannel(const char* first, const char* last);
  void OnAssignOp(const char* first, const char* last);
  void OnStatementEnd();
  void OnArrayAssignment();
  void OnOperandName(const char* first, const char* last);
  void OnChannelFlag(const char* first, const char* last);
  void OnSingleChannel(const char* first, const char* last);
  void OnScalarOperand();
  void OnPushVar(const char* first, const char* last);
  void OnArrayIndexEnd();
  void OnArrayRead();
  void OnPushFloat(const char* first, const char* last);
  void OnPushDouble(const char* first, const char* last);

  // Blocks and the conditional.
  void OnHopStart(const char* first, const char* last);
  void OnHopEnd();
  void OnLoopHeader();
  void OnLoopCount(const char* first, const char* last);
  void OnLoopTerm();
  void OnLoopStart(const char* first, const char* last);
  void OnLoopEnd();
  void OnStageStart(const char* first, const char* last);
  void OnStageEnd();
  void OnConditional();

  // Code generators.
  void AddSimpleOperation(dsplang::BinaryOp op);
  void AddComparison(dsplang::Predicate predicate);
  void AddMinMax(dsplang::MinMax which);
  void AddUnaryOperation(dsplang::UnaryOp op);
  void AddFloorCeil(bool isCeil);
  void AddLogarithm(const std::string& load);
  void AddAbs();
  void AddSign();
  void AddSqrt();
  void AddExp();
  void AddSin();
  void AddCos();
  void AddTan();
  void AddInt();
  void AddTrunc();
  void AddRndInt();
  void AddFloat();
  void AddDouble();
  void AddBool();
  void AddLn();
  void AddLog2();
  void AddLog10();
  void AddFloor() { AddFloorCeil(false); }
  void AddCeil() { AddFloorCeil(true); }
  void AddMax() { AddMinMax(dsplang::MinMax::Max); }
  void AddMin() { AddMinMax(dsplang::MinMax::Min); }
  void AddPow() { AddSimpleOperation(dsplang::BinaryOp::Power); }

  // Operand stack and registers (index 0 is the top).
  void PushItem(const StackItem& item);
  void InsertItem(size_t index, const StackItem& item);
  StackItem GetItem(size_t index) const;
  void PopItem(size_t index);
  void ReplaceItem(size_t index, const StackItem& item);
  void FreeXmm(const StackItem& item);
  StackItem AllocXmm(int type);
  void ConstToVar(size_t index, int type);
  size_t StackSize() const { return stack_.size(); }

  // Declarations and generated names.
  std::string DeclareConst(const std::string& valueText, int type);
  std::string DeclareMask(bool l0, bool l1, bool l2, bool l3);
  std::string DeclareTemp(int type);
  std::string DeclareNamed(const std::string& base, int type);
  int ValueTypeOf(const std::string& name) const;
  int ArraySizeOf(const std::string& name) const;
  void NextDeclaration();
  void ClearDeclarations();

  // Shared emitters and type handling.
  void EmitOp(const std::string& mnemonic, const StackItem& dst, const StackItem& src,
              const std::string& extra = std::string(), int dstLane = 0, int srcLane = 0);
  void CastItem(size_t index, int type, bool bitwise);
  void BalanceTypes(size_t first, size_t second, bool bitwise);

  // Folding of constant operands; true when folded.
  bool FoldUnaryOperation(dsplang::UnaryOp op);
  bool FoldSimpleOperation(dsplang::BinaryOp op);
  bool FoldComparison(dsplang::Predicate predicate);
  bool FoldConditional();
  bool FoldSingleOperandFunction(dsplang::FoldedFunction function);
  bool FoldTwoOperandFunction(dsplang::MinMax which);

  // Lane-indexed generators used by the statement actions.
  void AddAssignment(int element);
  void AddArrayIndexLimiting(size_t stackIndex, const std::string& arrayName);
  bool AddConstantElementRead();

 private:
  struct Parser;

  void Append(const std::string& text) { code_ += text; }
  void AddModulo();
  void AddPower();
  void AddShift(dsplang::BinaryOp op);
  std::vector<std::string> ExponentClampLines(int type, int lane, const char* stem);
  void SpillOperandsToMemory(const StackItem& l, const StackItem& r, int type, StackItem& p, StackItem& q,
                             StackItem& d);
  void AddIntMulDiv(bool divide);
  void AddConversion(int resultType);
  void CopyToRegister();
  bool IsUserName(const std::string& name) const;
  std::string UniqueGeneratedName(const std::string& base) const;
  std::string NewLabel(const char* stem) const;
  std::string UniqueLabel(const std::string& base) const;
  StackItem ConstVar(const std::string& valueText, int type);
  void ResetStatement();

  std::unique_ptr<Parser> parser_;
  std::vector<StackItem> stack_;  // index 0 is the top
  bool freeXmm_[8];
  std::vector<Declaration> declarations_;
  Declaration current_;
  std::map<std::pair<std::string, int>, std::string> namedScratch_;
  std::set<std::string> userNames_;
  std::string code_;
  std::string header_;
  std::vector<std::string> hopLabels_;
  std::vector<std::string> loopLabels_;
  std::string loopCountText_;
  std::string targetName_;
  std::string assignOp_;
  ChannelSelection operandSel_;
  ChannelSelection targetSel_;
  const char* sourceStart_ = nullptr;
  int errorPosition_ = -1;
  int compatibilityMode_ = 0;
};
