/*
 * Compiles a user's arithmetic text into a postfix program and runs it. Parse walks the text by
 * recursive descent: ParseLevel handles the binary operators level by level, and ParsePrimary and
 * ParseIdentifier handle numbers, brackets, signs, named constants and calls. Each construct
 * appends StackItem objects to m_program as its operands finish, so "1+2*3" becomes 1 2 3 * +.
 * Evaluate runs the items on a stack of doubles. On the first run it also replaces each constant
 * call and its operands with the value computed, so later runs redo less. Parse must succeed
 * before Evaluate has anything to run.
 */
#include "engine/math_evaluator.h"

#include <cctype>
#include <cmath>
#include <cstdint>
#include <cstdlib>
#include <cstring>

namespace {

using Op = MathEvaluator::Operation;

// Replaces the top of the stack in place; the stack depth is unchanged.
template <double (*F)(double)>
void Unary(double*& top) {
  *top = F(*top);
}

// Pops the second operand and writes the result over the first, so the operands keep the order in
// which they were written.
template <double (*F)(double, double)>
void Binary(double*& top) {
  // For "8-3" the stack holds 8 then 3: b is 3, the top becomes 8, and the result is Sub(8, 3) =
  // 5.
  double b = *top--;
  *top = F(*top, b);
}

double Neg(double x) { return -x; }
double Abs(double x) { return std::fabs(x); }
double Sign(double x) { return x < 0 ? -1.0 : (x > 0 ? 1.0 : 0.0); }
double Trunc(double x) { return std::trunc(x); }
double Ceil(double x) { return std::ceil(x); }
double Floor(double x) { return std::floor(x); }
double Round(double x) { return std::round(x); }
double Sqrt(double x) { return std::sqrt(x); }
double Exp(double x) { return std::exp(x); }
double Ln(double x) { return std::log(x); }
double Log2(double x) { return std::log2(x); }
double Log10(double x) { return std::log10(x); }
// The first operand is the base: log(2, 8) gives ln 8 / ln 2 = 3.
double LogBase(double b, double x) { return std::log(x) / std::log(b); }
double Pow(double a, double b) { return std::pow(a, b); }
double Rad(double x) { return x * 0.017453292519943295; }
double Deg(double x) { return x * 57.29577951308232; }
double Sin(double x) { return std::sin(x); }
double Cos(double x) { return std::cos(x); }
double Tan(double x) { return std::tan(x); }
double Sinh(double x) { return std::sinh(x); }
double Cosh(double x) { return std::cosh(x); }
double Tanh(double x) { return std::tanh(x); }
double Asin(double x) { return std::asin(x); }
double Acos(double x) { return std::acos(x); }
double Atan(double x) { return std::atan(x); }
double Atan2(double a, double b) { return std::atan2(a, b); }
double Min(double a, double b) { return a > b ? b : a; }
double Max(double a, double b) { return b > a ? b : a; }
double Hypot(double a, double b) { return std::sqrt(a * a + b * b); }
double Add(double a, double b) { return a + b; }
double Sub(double a, double b) { return a - b; }
double Mul(double a, double b) { return a * b; }
double Div(double a, double b) { return a / b; }
double Mod(double a, double b) { return std::fmod(a, b); }

const MathEvaluator::FunctionDef kNeg{Unary<Neg>, 1, true};
const MathEvaluator::FunctionDef kAdd{Binary<Add>, 2, true};
const MathEvaluator::FunctionDef kSub{Binary<Sub>, 2, true};
const MathEvaluator::FunctionDef kMul{Binary<Mul>, 2, true};
const MathEvaluator::FunctionDef kDiv{Binary<Div>, 2, true};
const MathEvaluator::FunctionDef kMod{Binary<Mod>, 2, true};
const MathEvaluator::FunctionDef kPow{Binary<Pow>, 2, true};

// The binary operators by level, loosest first; each level's operands are the next level's
// sub-expressions, the last level's are primaries. All are left-associative.
struct OperatorLevel {
  const char* symbols;
  // Indexed by the position of the matched symbol in `symbols`; the unused slots are null and
  // never reached.
  const MathEvaluator::FunctionDef* ops[3];
};
// Level 0 binds loosest. Because each level loops left to right, "2^3^2" is (2^3)^2 = 64, and
// "8-2-1" is 5.
const OperatorLevel kLevels[] = {
    {"+-", {&kAdd, &kSub}},
    {"*/%", {&kMul, &kDiv, &kMod}},
    {"^", {&kPow}},
};
constexpr size_t kLevelCount = sizeof kLevels / sizeof kLevels[0];

// The cast to unsigned char keeps bytes above 127 out of the negative range that the ctype
// functions do not accept.
bool IsIdentStart(char c) { return std::isalpha(static_cast<unsigned char>(c)) || c == '_'; }
bool IsIdentChar(char c) { return std::isalnum(static_cast<unsigned char>(c)) || c == '_'; }

// A suffix letter after a decimal number scales it, so "4.7k" is 4700. The result 0 stands for no
// suffix, because no real scale is 0.
double ScaleOf(char c) {
  switch (c) {
    case 'E': return 1e18;
    case 'P': return 1e15;
    case 'T': return 1e12;
    case 'G': return 1e9;
    case 'M': return 1e6;
    case 'k': return 1e3;
    case 'm': return 1e-3;
    case '\xB5': return 1e-6;
    case 'n': return 1e-9;
    case 'p': return 1e-12;
    case 'f': return 1e-15;
    case 'a': return 1e-18;
    default: return 0.0;
  }
}

// 99 is above every base used, so the `< base` loop in ParsePrimary stops at any non-digit.
int DigitValue(char c) {
  if (c >= '0' && c <= '9') return c - '0';
  if (c >= 'a' && c <= 'f') return c - 'a' + 10;
  if (c >= 'A' && c <= 'F') return c - 'A' + 10;
  return 99;
}

}  // namespace

MathEvaluator::MathEvaluator() {
  struct Entry {
    const char* name;
    FunctionDef def;
  };
  // Names are matched after lower-casing in ParseIdentifier. "int" is the same operation as
  // "trunc". Every entry is pure, so its calls fold when all their operands are constant.
  const Entry table[] = {
      {"abs", {Unary<Abs>, 1, true}},     {"sign", {Unary<Sign>, 1, true}},   {"trunc", {Unary<Trunc>, 1, true}},
      {"int", {Unary<Trunc>, 1, true}},   {"ceil", {Unary<Ceil>, 1, true}},   {"floor", {Unary<Floor>, 1, true}},
      {"round", {Unary<Round>, 1, true}}, {"sqrt", {Unary<Sqrt>, 1, true}},   {"exp", {Unary<Exp>, 1, true}},
      {"ln", {Unary<Ln>, 1, true}},       {"log2", {Unary<Log2>, 1, true}},   {"log10", {Unary<Log10>, 1, true}},
      {"log", {Binary<LogBase>, 2, true}}, {"pow", {Binary<Pow>, 2, true}},   {"rad", {Unary<Rad>, 1, true}},
      {"deg", {Unary<Deg>, 1, true}},     {"sin", {Unary<Sin>, 1, true}},     {"cos", {Unary<Cos>, 1, true}},
      {"tan", {Unary<Tan>, 1, true}},     {"sinh", {Unary<Sinh>, 1, true}},   {"cosh", {Unary<Cosh>, 1, true}},
      {"tanh", {Unary<Tanh>, 1, true}},   {"asin", {Unary<Asin>, 1, true}},   {"acos", {Unary<Acos>, 1, true}},
      {"atan", {Unary<Atan>, 1, true}},   {"atan2", {Binary<Atan2>, 2, true}}, {"min", {Binary<Min>, 2, true}},
      {"max", {Binary<Max>, 2, true}},    {"hypot", {Binary<Hypot>, 2, true}},
  };
  for (const Entry& e : table) m_functions[e.name] = e.def;
  m_constants["pi"] = 3.141592653589793;
  m_constants["e"] = 2.718281828459045;
}

void MathEvaluator::SkipSpaces() {
  while (*m_pos == ' ') ++m_pos;
}

void MathEvaluator::EmitConst(double v) { m_program.push_back(std::make_unique<StackItemConst>(v)); }

void MathEvaluator::EmitFunc(const FunctionDef& def, bool constantOperands) {
  m_program.push_back(std::make_unique<StackItemFunc>(def, constantOperands));
}

bool MathEvaluator::Parse(const std::string& text) {
  // Clears all results of an earlier parse, so one evaluator can be reused for new texts.
  m_program.clear();
  m_folded = false;
  m_error.clear();
  m_depth = 0;
  // The grammar stops at the first NUL, as the text ends there for its callers.
  std::string copy(text.c_str());
  // m_pos points into the local copy and is cleared before returning, because the copy dies with
  // this call.
  m_pos = copy.c_str();
  bool constant = false;
  // The whole text must be used up. Text left after a valid expression, such as "1)", is a syntax
  // error.
  bool ok = ParseLevel(0, constant) && *m_pos == '\0' && !m_program.empty();
  // A nesting error already set by ParsePrimary is kept rather than replaced by the generic
  // message.
  if (!ok && m_error.empty()) m_error = "Syntax error";
  m_pos = nullptr;
  return ok;
}

bool MathEvaluator::ParseLevel(size_t level, bool& constant) {
  // One level past the last operator level, the operands are primaries.
  if (level == kLevelCount) return ParsePrimary(constant);
  if (!ParseLevel(level + 1, constant)) return false;
  const char* symbols = kLevels[level].symbols;
  // The NUL test is needed because strchr also finds the terminator of `symbols`, which would
  // otherwise be read as an operator.
  for (const char* at; *m_pos != '\0' && (at = std::strchr(symbols, *m_pos)) != nullptr;) {
    const FunctionDef& op = *kLevels[level].ops[at - symbols];
    ++m_pos;
    bool right = false;
    if (!ParseLevel(level + 1, right)) return false;
    constant = constant && right;
    // `constant` accumulates over the whole chain, so "1+2+x" marks the second addition
    // non-constant.
    EmitFunc(op, constant);
  }
  return true;
}

bool MathEvaluator::ParsePrimary(bool& constant) {
  // Brackets, calls and signs nest through here: deep nesting is an error, not a stack overflow.
  struct Level {
    // Increments the depth on entry and decrements it on every return, so the count stays right on
    // the early error returns too.
    int& depth;
    explicit Level(int& d) : depth(++d) {}
    ~Level() { --depth; }
  } level(m_depth);
  if (m_depth > kMaxNesting) {
    m_error = "Expression nested more than " + std::to_string(kMaxNesting) + " levels deep";
    return false;
  }
  SkipSpaces();
  const char c = *m_pos;
  int base = 0;
  const char* digits = nullptr;
  // Only lower-case prefixes are recognised: "0x", "0b", "0o", or "$" for hexadecimal.
  if (c == '0' && m_pos[1] == 'x') base = 16, digits = m_pos + 2;
  else if (c == '0' && m_pos[1] == 'b') base = 2, digits = m_pos + 2;
  else if (c == '0' && m_pos[1] == 'o') base = 8, digits = m_pos + 2;
  else if (c == '$') base = 16, digits = m_pos + 1;
  if (base) {
    uint64_t value = 0;
    const char* p = digits;
    while (DigitValue(*p) < base) value = value * static_cast<uint64_t>(base) + static_cast<uint64_t>(DigitValue(*p++));
    // A prefix without any digit, such as "0x" alone, is a syntax error.
    if (p == digits) return false;
    m_pos = p;
    EmitConst(static_cast<double>(value));
    constant = true;
    return true;
  }
  if (std::isdigit(static_cast<unsigned char>(c)) || c == '.') {
    char* end = nullptr;
    // strtod reads the whole decimal form, including a fraction and an exponent such as "1.5e3".
    double value = std::strtod(m_pos, &end);
    if (end == m_pos) return false;
    m_pos = end;
    SkipSpaces();
    if (double scale = ScaleOf(*m_pos); scale != 0.0) {
      value *= scale;
      ++m_pos;
    }
    EmitConst(value);
    constant = true;
    return true;
  }
  if (c == '(') {
    ++m_pos;
    // The bracketed text restarts at level 0, so any expression may appear inside it.
    if (!ParseLevel(0, constant) || *m_pos != ')') return false;
    ++m_pos;
    SkipSpaces();
    return true;
  }
  // A leading plus emits nothing.
  if (c == '+') {
    ++m_pos;
    return ParsePrimary(constant);
  }
  // The sign applies to a single primary before any operator is parsed, so "-2^2" is (-2)^2 = 4.
  if (c == '-') {
    ++m_pos;
    if (!ParsePrimary(constant)) return false;
    EmitFunc(kNeg, constant);
    return true;
  }
  if (IsIdentStart(c)) return ParseIdentifier(constant);
  return false;
}

bool MathEvaluator::ParseIdentifier(bool& constant) {
  std::string name;
  while (IsIdentChar(*m_pos)) name += static_cast<char>(std::tolower(static_cast<unsigned char>(*m_pos++)));
  SkipSpaces();
  if (*m_pos == '(') {
    auto fn = m_functions.find(name);
    // An unknown name followed by "(" is a syntax error and is not tried as a constant.
    if (fn == m_functions.end()) return false;
    ++m_pos;
    const FunctionDef def = fn->second;
    bool allConstant = true;
    // Exactly operandCount comma-separated expressions are read, so too many or too few arguments
    // fail at the "," or ")" test.
    for (int i = 0; i < def.operandCount; ++i) {
      if (i > 0) {
        if (*m_pos != ',') return false;
        ++m_pos;
      }
      bool operand = false;
      if (!ParseLevel(0, operand)) return false;
      allConstant = allConstant && operand;
    }
    if (*m_pos != ')') return false;
    ++m_pos;
    // Spaces after a call's closing bracket are skipped as after a bracketed expression.
    SkipSpaces();
    EmitFunc(def, allConstant);
    // The call itself is constant only when its function is pure and every operand is constant.
    constant = def.pure && allConstant;
    return true;
  }
  auto k = m_constants.find(name);
  if (k == m_constants.end()) return false;
  EmitConst(k->second);
  constant = true;
  return true;
}

bool MathEvaluator::Evaluate(double& out, bool noFolding) {
  if (m_program.empty()) return false;
  // Each item pushes at most one value, so size + 1 slots are enough.
  std::vector<double> stack(m_program.size() + 1);
  double* top = stack.data();  // slot 0 stays unused: the first push lands in slot 1
  // A single-item program has nothing to fold, so it takes the plain loop.
  if (!m_folded && !noFolding && m_program.size() >= 2) {
    for (size_t i = 0; i < m_program.size(); ++i) {
      m_program[i]->Execute(top);
      // Every operand of a constant call is itself constant and has already been folded into one
      // item, so each operand occupies exactly one slot just before the call.
      if (m_program[i]->IsFunction() && m_program[i]->IsConstant()) {
        size_t operands = static_cast<size_t>(m_program[i]->OperandCountPlusOne() - 1);
        // For [1, 2, 3, *, +]: at * (i = 3) the items 2 and 3 are erased, i becomes 1 and holds
        // const 6, giving [1, 6, +]. At + the same step leaves [7].
        m_program.erase(m_program.begin() + static_cast<long>(i - operands), m_program.begin() + static_cast<long>(i));
        i -= operands;
        m_program[i] = std::make_unique<StackItemConst>(*top);
      }
    }
    // Later calls run the folded program through the plain loop.
    m_folded = true;
  } else {
    for (const auto& item : m_program) item->Execute(top);
  }
  out = *top;
  return true;
}
