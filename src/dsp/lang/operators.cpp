// Code generators of the binary operators, comparisons, min/max and the array index range check.
#include "dsp_generator.h"
#include "translator_internal.h"

#include <vector>

using namespace dsplang;
using StackItem = CDspGenerator::StackItem;

namespace {

// The packed instruction of an operator on float, double and int lanes; int multiplication and
// division go lane by lane.
const char* PackedOp(BinaryOp op, int type) {
  struct Row {
    BinaryOp op;
    const char* f;
    const char* d;
    const char* i;
  };
  static const Row kRows[] = {
      {BinaryOp::Add, "addps", "addpd", "paddd"},      {BinaryOp::Subtract, "subps", "subpd", "psubd"},
      {BinaryOp::Multiply, "mulps", "mulpd", "*"},     {BinaryOp::Divide, "divps", "divpd", "/"},
      {BinaryOp::And, "andps", "andpd", "pand"},       {BinaryOp::Or, "orps", "orpd", "por"},
      {BinaryOp::Xor, "xorps", "xorpd", "pxor"},
  };
  for (const Row& r : kRows) {
    if (r.op != op) continue;
    switch (type) {
      case CDspGenerator::VT_FLOAT: return r.f;
      case CDspGenerator::VT_DOUBLE: return r.d;
      case CDspGenerator::VT_INT: return r.i;
      default: return nullptr;
    }
  }
  return nullptr;
}

// The bound of the float clamp of an index: the largest float not above the last element. Above
// 2^24 the last element's index itself may round up to the element count, one past the array.
long long LargestFloatIndex(int top) {
  float f = static_cast<float>(top);
  if (static_cast<double>(f) > top) f = std::nextafter(f, 0.0f);
  return static_cast<long long>(f);
}

}  // namespace

void CDspGenerator::AddSimpleOperation(BinaryOp op) {
  switch (op) {
    case BinaryOp::ShiftLeft: Append("\r\n// '<<' Operator"); break;
    case BinaryOp::ShiftRight: Append("\r\n// '>>' Operator"); break;
    case BinaryOp::ShiftRightArithmetic: Append("\r\n// '>>>' Operator"); break;
    default: Append(std::string("\r\n// '") + static_cast<char>(op) + "' Operator"); break;
  }
  if (FoldSimpleOperation(op)) return;
  Append("\r\n");
  switch (op) {
    case BinaryOp::Power: return AddPower();
    case BinaryOp::Modulo: return AddModulo();
    case BinaryOp::ShiftLeft:
    case BinaryOp::ShiftRight:
    case BinaryOp::ShiftRightArithmetic: return AddShift(op);
    default: break;
  }
  BalanceTypes(0, 1, op == BinaryOp::And || op == BinaryOp::Or);
  StackItem l = GetItem(1);
  StackItem r = GetItem(0);
  int t = l.type;
  if (t == VT_BOOL) throw CDspError("Unsupported Value Type");
  const char* mn = PackedOp(op, t);
  if (!mn) throw CDspError("Unsupported Simple Operation type");
  if (t == VT_INT && (op == BinaryOp::Multiply || op == BinaryOp::Divide)) return AddIntMulDiv(op == BinaryOp::Divide);
  bool commutative = op != BinaryOp::Subtract && op != BinaryOp::Divide;
  if (l.IsXmm()) {
    EmitOp(mn, l, r);
    PopItem(0);
  } else if (commutative && r.IsXmm()) {
    EmitOp(mn, r, l);
    PopItem(1);
  } else {
    StackItem x = AllocXmm(t);
    l = GetItem(1);
    r = GetItem(0);
    EmitOp("movaps", x, l);
    EmitOp(mn, x, r);
    PopItem(1);
    ReplaceItem(0, x);
  }
}

// Integer lanes through memory. A zero divisor gives 0 and a divisor of -1 negates (so
// INT_MIN / -1 stays INT_MIN, remainder 0): idiv never faults.
// Lane-by-lane integer code reads both operands from memory: an operand in a register goes to the
// result temporary d (left) or to a temporary of its own (right, when d is taken). p and q name the
// operands to read, d the result.
void CDspGenerator::SpillOperandsToMemory(const StackItem& l, const StackItem& r, int type, StackItem& p,
                                           StackItem& q, StackItem& d) {
  p = l;
  q = r;
  d = StackItem::MakeVar(DeclareTemp(type), type);
  if (l.IsXmm()) {
    EmitOp("movaps", d, l);
    p = d;
  }
  if (r.IsXmm()) {
    q = l.IsXmm() ? StackItem::MakeVar(DeclareNamed("tmp", type), type) : d;
    EmitOp("movaps", q, r);
  }
}

void CDspGenerator::AddIntMulDiv(bool divide) {
  StackItem l = GetItem(1), r = GetItem(0);
  StackItem p, q, d;
  SpillOperandsToMemory(l, r, VT_INT, p, q, d);
  Append("push eax;\r\n");
  if (!divide) {
    for (int i = 0; i < 4; ++i)
      Append("mov eax," + p.name + Lane(i) + "; imul eax," + q.name + Lane(i) + "; mov " + d.name + Lane(i) +
             ",eax; \r\n");
  } else {
    std::string minusOne = DeclareConst("-1", VT_INT);
    Append("push edx;\r\n");
    for (int i = 0; i < 4; ++i) {
      std::string b = NewLabel("_div");
      Append("mov eax," + p.name + Lane(i) + "; mov edx," + q.name + Lane(i) + "; test edx,edx; je " + b +
             "_zero; cmp edx," + minusOne + "; je " + b + "_neg; cdq; idiv " + q.name + Lane(i) + "; jmp " + b +
             "_store; \r\n");
      Append(b + "_neg:\r\nimul eax,edx; jmp " + b + "_store; \r\n");
      Append(b + "_zero:\r\nmov eax,0; \r\n");
      Append(b + "_store:\r\nmov " + d.name + Lane(i) + ",eax; \r\n");
    }
    Append("pop edx;\r\n");
  }
  Append("pop eax;\r\n");
  PopItem(1);
  ReplaceItem(0, d);
}

void CDspGenerator::AddModulo() {
  BalanceTypes(0, 1, false);
  StackItem l = GetItem(1), r = GetItem(0);
  int t = l.type;
  if (t == VT_INT) {
    StackItem p, q, d;
    SpillOperandsToMemory(l, r, VT_INT, p, q, d);
    std::string minusOne = DeclareConst("-1", VT_INT);
    Append("push eax;\r\n");
    Append("push edx;\r\n");
    for (int i = 0; i < 4; ++i) {
      std::string b = NewLabel("_mod");
      Append("mov eax," + p.name + Lane(i) + "; mov edx," + q.name + Lane(i) + "; test edx,edx; je " + b +
             "_zero; cmp edx," + minusOne + "; je " + b + "_zero; cdq; idiv " + q.name + Lane(i) + "; jmp " + b +
             "_store; \r\n");
      Append(b + "_zero:\r\nmov edx,0; \r\n");
      Append(b + "_store:\r\nmov " + d.name + Lane(i) + ",edx; \r\n");
    }
    Append("pop edx;\r\n");
    Append("pop eax;\r\n");
    PopItem(1);
    ReplaceItem(0, d);
    return;
  }
  if (t != VT_FLOAT && t != VT_DOUBLE) throw CDspError("Unsupported Value Type");
  std::string s = t == VT_DOUBLE ? "pd" : "ps";
  std::string mov = "mova" + s;
  if (l.IsXmm()) {
    StackItem y = AllocXmm(t);
    l = GetItem(1);
    r = GetItem(0);
    EmitOp(mov, y, l);
    EmitOp("div" + s, y, r);
    EmitOp("cvtt" + s + "2dq", y, y);
    EmitOp("cvtdq2" + s, y, y);
    EmitOp("mul" + s, y, r);
    EmitOp("sub" + s, l, y);
    FreeXmm(y);
    PopItem(0);
    return;
  }
  StackItem x = AllocXmm(t);
  StackItem y = AllocXmm(t);
  l = GetItem(1);
  r = GetItem(0);
  EmitOp(mov, y, l);
  EmitOp(mov, x, y);
  EmitOp("div" + s, y, r);
  EmitOp("cvtt" + s + "2dq", y, y);
  EmitOp("cvtdq2" + s, y, y);
  EmitOp("mul" + s, y, r);
  EmitOp("sub" + s, x, y);
  FreeXmm(y);
  PopItem(1);
  ReplaceItem(0, x);
}

void CDspGenerator::AddPower() {
  BalanceTypes(0, 1, false);
  StackItem l = GetItem(1), r = GetItem(0);
  int t = l.type;
  StackItem p, q, d;
  SpillOperandsToMemory(l, r, t, p, q, d);
  Append("\r\n");
  if (t == VT_INT) {
    std::string one = DeclareConst("1", VT_INT);
    std::string minusOne = DeclareConst("-1", VT_INT);
    Append("push eax;\r\npush ebx;\r\npush ecx;\r\npush edx;\r\n\r\n");
    for (int i = 0; i < 4; ++i) {
      if (!targetSel_.Passes(i)) continue;
      std::string b = NewLabel("_pow");
      const std::string lines[] = {
          "// SSE Channel " + Num(i + 1) + "\r\n",
          "mov eax,1;\r\n",
          "mov edx," + p.name + Lane(i) + ";\r\n",
          "mov ecx," + q.name + Lane(i) + ";\r\n",
          // A negative exponent has an integer result only for the bases 1 and -1; others give 0.
          "test ecx,ecx;\r\n",
          "jge " + b + "_begin;\r\n",
          "cmp edx," + one + ";\r\n",
          "je " + b + "_begin;\r\n",
          "cmp edx," + minusOne + ";\r\n",
          "je " + b + "_begin;\r\n",
          "mov eax,0;\r\n",
          "jmp " + b + "_end;\r\n",
          b + "_begin:\r\n",
          "test ecx,ecx;\r\n",
          "je " + b + "_end;\r\n",
          "mov ebx,eax;\r\n",
          "imul ebx,edx;\r\n",
          "test ecx,1;\r\n",
          "cmovne eax,ebx;\r\n",
          // shr, not sar: the exponent runs out of bits after at most 32 rounds.
          "shr ecx,1;\r\n",
          "imul edx,edx;\r\n",
          "jmp " + b + "_begin;\r\n",
          b + "_end:\r\n",
          "mov " + d.name + Lane(i) + ",eax;\r\n\r\n",
      };
      for (const std::string& line : lines) Append("\t" + line);
    }
    Append("pop edx;\r\npop ecx;\r\npop ebx;\r\npop eax;\r\n");
  } else {
    std::string f = t == VT_DOUBLE ? "d" : "";
    std::string h = DeclareConst("0.5", t);
    for (int i = 0; i < 4; ++i) {
      if (!targetSel_.Passes(i)) continue;
      const std::vector<std::string> clamp = ExponentClampLines(t, i, "_pow");
      std::vector<std::string> lines = {
          "// SSE Channel " + Num(i + 1) + "\r\n",
          f + "fld " + q.name + Lane(i) + ";\r\n",
          f + "fld " + p.name + Lane(i) + "; \r\n",
          "fyl2x;\r\n",
      };
      lines.insert(lines.end(), clamp.begin(), clamp.end());
      lines.insert(lines.end(), {
          "fld st(0);\r\n",
          f + "fld " + h + Lane(i) + ";\r\n",
          "fsub;\r\n",
          "frndint;\r\n",
          "fxch;\r\n",
          "fld st(1);\r\n",
          "fsub;\r\n",
          "f2xm1;\r\n",
          "fld1;\r\n",
          "fadd;\r\n",
          "fxch;\r\n",
          "fld1;\r\n",
          "fscale;\r\n",
          "fstp st(1);\r\n",
          "fmul;\r\n",
          f + "fstp " + d.name + Lane(i) + ";\r\n\r\n",
      });
      for (const std::string& line : lines) Append("\t" + line);
    }
  }
  PopItem(1);
  ReplaceItem(0, d);
}

// x87 exponentials split t = y * log2(x) into an integer and a fraction and scale by the integer
// with fscale, which gives wrong results (-inf for +inf) once the integer leaves the 64-bit range.
// Clamped to +-32768 first, t keeps every result the formats can hold (2^32768 overflows to +inf
// and 2^-32768 to 0 even in the x87's wide format); a NaN t passes unchanged.
std::vector<std::string> CDspGenerator::ExponentClampLines(int type, int lane, const char* stem) {
  const std::string f = type == VT_DOUBLE ? "d" : "";
  const std::string high = DeclareConst("32768", type);
  const std::string low = DeclareConst("-32768", type);
  const std::string b = NewLabel(stem);
  return {
      f + "fld " + high + Lane(lane) + ";\r\n",
      "fucomi st(1);\r\n",
      "jp " + b + "_high;\r\n",
      "jae " + b + "_high;\r\n",
      "fxch;\r\n",
      b + "_high:\r\n",
      "fstp st(0);\r\n",
      f + "fld " + low + Lane(lane) + ";\r\n",
      "fucomi st(1);\r\n",
      "jp " + b + "_low;\r\n",
      "jbe " + b + "_low;\r\n",
      "fxch;\r\n",
      b + "_low:\r\n",
      "fstp st(0);\r\n",
  };
}

void CDspGenerator::AddShift(BinaryOp op) {
  auto pick = [op](const char* left, const char* right, const char* arithmetic) -> const char* {
    switch (op) {
      case BinaryOp::ShiftLeft: return left;
      case BinaryOp::ShiftRight: return right;
      case BinaryOp::ShiftRightArithmetic: return arithmetic;
      default: return nullptr;
    }
  };
  CastItem(0, VT_INT, false);
  CastItem(1, VT_INT, false);
  Append("\r\n");
  StackItem l = GetItem(1), r = GetItem(0);
  if (r.IsConst()) {
    const char* mn = pick("pslld", "psrld", "psrad");
    if (!mn) throw CDspError("Unsupported shift operation");
    std::string count = Num(TruncToInt32(r.value) & 0xff);
    if (l.IsXmm()) {
      Append(std::string(mn) + " " + l.GetName(0) + "," + count + ";\r\n");
      PopItem(0);
    } else {
      StackItem x = AllocXmm(VT_INT);
      l = GetItem(1);
      Append("movaps " + x.GetName(0) + "," + l.GetName(0) + ";\r\n");
      Append(std::string(mn) + " " + x.GetName(0) + "," + count + ";\r\n");
      PopItem(1);
      ReplaceItem(0, x);
    }
    return;
  }
  const char* mn = pick("shl", "shr", "sar");
  if (!mn) throw CDspError("Unsupported shift operation");
  if (l.IsConst()) {
    ConstToVar(1, VT_INT);
    l = GetItem(1);
  }
  StackItem d = StackItem::MakeVar(DeclareTemp(VT_INT), VT_INT);
  if (l.IsXmm()) {
    EmitOp("movaps", d, l);
  } else {
    StackItem x = AllocXmm(VT_INT);
    l = GetItem(1);
    EmitOp("movaps", x, l);
    EmitOp("movaps", d, x);
    FreeXmm(x);
  }
  r = GetItem(0);
  StackItem c = r;
  if (r.IsXmm()) {
    c = StackItem::MakeVar(DeclareNamed("tmp", VT_INT), VT_INT);
    EmitOp("movaps", c, r);
  }
  Append("push ecx;\r\n");
  for (int i = 0; i < 4; ++i)
    Append("mov cl," + c.name + Lane(i) + "; " + mn + " " + d.name + Lane(i) + ",cl;\r\n");
  Append("pop ecx;\r\n");
  PopItem(1);
  ReplaceItem(0, d);
}

void CDspGenerator::AddComparison(Predicate predicate) {
  Append("\r\n// Comparison");
  if (FoldComparison(predicate)) return;
  BalanceTypes(0, 1, false);
  StackItem l = GetItem(1), r = GetItem(0);
  int t = l.type;
  Append("\r\n");
  if (t == VT_FLOAT || t == VT_DOUBLE) {
    std::string s = t == VT_DOUBLE ? "pd" : "ps";
    std::string pred = Num(static_cast<int>(predicate));
    if (l.IsXmm()) {
      EmitOp("cmp" + s, l, r, pred);
      PopItem(0);
    } else {
      // The left operand is loaded: swapping the operands would change the answer for NaN lanes.
      StackItem x = AllocXmm(t);
      l = GetItem(1);
      r = GetItem(0);
      EmitOp("mova" + s, x, l);
      EmitOp("cmp" + s, x, r, pred);
      PopItem(1);
      ReplaceItem(0, x);
    }
    return;
  }
  const char* cmov = nullptr;
  switch (predicate) {
    case Predicate::Equal: cmov = "cmove"; break;
    case Predicate::Less: cmov = "cmovl"; break;
    case Predicate::LessEqual: cmov = "cmovle"; break;
    case Predicate::NotEqual: cmov = "cmovne"; break;
    case Predicate::NotLess: cmov = "cmovge"; break;
    case Predicate::NotLessEqual: cmov = "cmovg"; break;
  }
  StackItem p, q, d;
  SpillOperandsToMemory(l, r, VT_INT, p, q, d);
  Append("\r\npush eax;\r\npush ecx;\r\npush edx;\r\nmov edx,0xffffffff;\r\n");
  if (!cmov) throw CDspError("Unsupported Comparison type");
  for (int i = 0; i < 4; ++i) {
    if (!targetSel_.Passes(i)) continue;
    Append("\r\n\t// SSE Channel " + Num(i + 1) + "\r\n");
    Append("\tmov eax," + p.name + Lane(i) + ";\r\n");
    Append("\tmov ecx,0;\r\n");
    Append("\tcmp eax," + q.name + Lane(i) + ";\r\n");
    Append(std::string("\t") + cmov + " ecx,edx; \r\n");
    Append("\tmov " + d.name + Lane(i) + ",ecx;\r\n");
  }
  Append("\r\npop edx;\r\npop ecx;\r\npop eax;\r\n");
  PopItem(1);
  ReplaceItem(0, d);
}

void CDspGenerator::AddMinMax(MinMax which) {
  bool isMax = which == MinMax::Max;
  Append(std::string("\r\n// '") + (isMax ? "Max" : "Min") + "' Function");
  if (FoldTwoOperandFunction(which)) return;
  BalanceTypes(0, 1, false);
  StackItem l = GetItem(1), r = GetItem(0);
  int t = l.type;
  Append("\r\n");
  if (t == VT_FLOAT || t == VT_DOUBLE) {
    // min/max answer the source operand when either lane is NaN (and on equal lanes), so the
    // left operand is always the destination: the answer never depends on register placement.
    std::string mn = std::string(isMax ? "max" : "min") + (t == VT_DOUBLE ? "pd" : "ps");
    if (l.IsXmm()) {
      EmitOp(mn, l, r);
      PopItem(0);
    } else {
      StackItem x = AllocXmm(t);
      l = GetItem(1);
      r = GetItem(0);
      EmitOp("movaps", x, l);
      EmitOp(mn, x, r);
      PopItem(1);
      ReplaceItem(0, x);
    }
    return;
  }
  // No packed int minimum before SSE4.1: a lane mask of L < R selects the lanes. The values are
  // compared, not the sign of their difference, which wraps for operands far apart.
  StackItem d = AllocXmm(VT_INT);
  StackItem m = AllocXmm(VT_INT);
  l = GetItem(1);
  r = GetItem(0);
  std::string k = DeclareConst("-1", VT_INT);
  std::string dn = d.GetName(0), mnm = m.GetName(0), ln = l.GetName(0), rn = r.GetName(0);
  Append("movaps " + dn + "," + rn + ";\r\n");
  Append("pcmpgtd " + dn + "," + ln + ";\r\n");
  Append("movaps " + mnm + "," + k + ";\r\n");
  Append("pxor " + mnm + "," + dn + ";\r\n");
  Append("pand " + dn + "," + (isMax ? rn : ln) + ";\r\n");
  Append("pand " + mnm + "," + (isMax ? ln : rn) + ";\r\n");
  Append("por " + dn + "," + mnm + ";\r\n");
  PopItem(1);
  ReplaceItem(0, d);
  FreeXmm(m);
}

void CDspGenerator::AddArrayIndexLimiting(size_t stackIndex, const std::string& arrayName) {
  int top = ArraySizeOf(arrayName) - 1;
  Append("\r\n// Array index range check");
  StackItem e = GetItem(stackIndex);
  if (e.IsConst()) {
    Append("->optimized out\r\n");
    double v = e.value;
    if (std::isnan(v) || v < 0) v = 0;
    if (v > top) v = top;
    StackItem c = StackItem::MakeConst(v);
    c.type = VT_INT;
    ReplaceItem(stackIndex, c);
    return;
  }
  // The clamp works on float lanes: an index of another type is converted first.
  if (e.type != VT_FLOAT) {
    CastItem(stackIndex, VT_FLOAT, false);
    e = GetItem(stackIndex);
  }
  Append("\r\n");
  StackItem x = e;
  if (!e.IsXmm()) {
    x = AllocXmm(VT_FLOAT);
    e = GetItem(stackIndex);
    Append("movaps " + x.GetName(0) + "," + e.GetName(0) + ";\r\n");
  }
  Append("maxps " + x.GetName(0) + "," + DeclareConst("0", VT_FLOAT) + ";\r\n");
  Append("minps " + x.GetName(0) + "," + DeclareConst(Num(LargestFloatIndex(top)), VT_FLOAT) + ";\r\n");
  Append("cvttps2dq " + x.GetName(0) + "," + x.GetName(0) + ";\r\n");
  x.type = VT_INT;
  ReplaceItem(stackIndex, x);
}
