#pragma once
// Evaluates an arithmetic expression typed by a user: Parse compiles the text by recursive descent
// into a postfix program; Evaluate runs it on a stack of doubles, folding every constant
// sub-program into one constant on the first run. Brackets, calls and signs nest at most
// kMaxNesting levels deep.
#include <map>
#include <memory>
#include <string>
#include <vector>

class MathEvaluator {
 public:
  using Operation = void (*)(double*& top);

  struct FunctionDef {
    Operation op = nullptr;
    int operandCount = 0;
    bool pure = true;
  };

  class StackItem {
   public:
    virtual ~StackItem() = default;
    virtual void Execute(double*& top) const = 0;
    virtual bool IsFunction() const = 0;
    virtual bool IsConstant() const = 0;
    virtual int OperandCountPlusOne() const = 0;
  };

  class StackItemConst : public StackItem {
   public:
    explicit StackItemConst(double value) : m_value(value) {}
    void Execute(double*& top) const override { *++top = m_value; }
    bool IsFunction() const override { return false; }
    bool IsConstant() const override { return true; }
    int OperandCountPlusOne() const override { return 1; }
    double m_value;
  };

  class StackItemFunc : public StackItem {
   public:
    StackItemFunc(const FunctionDef& def, bool constantOperands) : m_def(def), m_constantOperands(constantOperands) {}
    void Execute(double*& top) const override { m_def.op(top); }
    bool IsFunction() const override { return true; }
    bool IsConstant() const override { return m_def.pure && m_constantOperands; }
    int OperandCountPlusOne() const override { return m_def.operandCount + 1; }
    FunctionDef m_def;
    bool m_constantOperands;
  };

  MathEvaluator();

  static constexpr int kMaxNesting = 256;

  // True when the whole text parsed into a non-empty program; otherwise GetError says why.
  bool Parse(const std::string& text);
  // Empty after a successful parse; "Syntax error", or the nesting error.
  const std::string& GetError() const { return m_error; }
  // False for an empty program; otherwise the value on top of the stack.
  bool Evaluate(double& out, bool noFolding = false);

 private:
  // Each returns false on a syntax error; `constant` tells whether the emitted part is constant.
  // The binary operators of one level and every level above it (level 0: the whole expression).
  bool ParseLevel(size_t level, bool& constant);
  bool ParsePrimary(bool& constant);
  bool ParseIdentifier(bool& constant);
  void SkipSpaces();
  void EmitConst(double v);
  void EmitFunc(const FunctionDef& def, bool constantOperands);

  bool m_folded = false;
  std::map<std::string, FunctionDef> m_functions;
  std::map<std::string, double> m_constants;
  std::vector<std::unique_ptr<StackItem>> m_program;

  const char* m_pos = nullptr;  // parse position
  int m_depth = 0;              // primaries open at the parse position
  std::string m_error;
};
