// Built-in functions, floor/ceil, logarithms and constant folding.
#include <cmath>
#include <vector>

#include "dsp_generator.h"
#include "translator_internal.h"

using namespace dsplang;
using StackItem = CDspGenerator::StackItem;

namespace {

// Folded Sin, Cos and Tan multiply their argument by this, so their argument is measured in turns.
// For example, 0.25 becomes pi/2.
const double kTwoPi = 6.283185307179586;
// Only the top bit of a double's pattern is touched by the Negate and Abs folds. Negating 0.0 this
// way gives -0.0, and Abs clears the sign of a NaN as well.
const uint64_t kSignBit = 0x8000000000000000ull;
const uint64_t kAllOnes = ~uint64_t{0};

// True is the all-ones bit pattern rather than 1.0, so a folded comparison yields the same lane
// mask the SIMD compares produce. FoldConditional can then use it directly as a bit select.
double Truth(bool b) { return b ? FromBits(kAllOnes) : 0.0; }

}  // namespace

// ---------------------------------------------------------------------------------------
// Folding

bool CDspGenerator::FoldUnaryOperation(UnaryOp op) {
  // Folding happens only when the top item is a constant. The result replaces that item in place,
  // so the stack depth is unchanged; on false nothing has been emitted or modified.
  StackItem x = GetItem(0);
  if (!x.IsConst()) return false;
  Append(" -> optimized out");
  double v;
  // Not inverts all 64 bits of the stored double pattern, not a numeric value. For example, Not of
  // 0.0 gives the all-ones pattern.
  if (op == UnaryOp::Negate) v = FromBits(Bits(x.value) ^ kSignBit);
  else if (op == UnaryOp::Not) v = FromBits(~Bits(x.value));
  else throw CDspError("Unsupported Unary Operation type");
  StackItem c = StackItem::MakeConst(v);
  // The folded constant keeps the operand's value type, so later casts see the same type as
  // unfolded code would.
  c.type = x.type;
  ReplaceItem(0, c);
  return true;
}

bool CDspGenerator::FoldSimpleOperation(BinaryOp op) {
  // Item 1 is the left operand and item 0 the right one, because the right operand was pushed
  // last.
  StackItem l = GetItem(1), r = GetItem(0);
  if (!l.IsConst() || !r.IsConst()) return false;
  Append(" -> optimized out");
  double a = l.value, b = r.value, v;
  // The count is masked to 0..31. For example, b = 33 gives n = 1, and b = 32 gives n = 0, so a
  // shift by 32 leaves x unchanged.
  auto shiftOperands = [&](int32_t& x, int& n) {
    x = TruncToInt32(a);
    n = TruncToInt32(b) & 31;
  };
  int32_t x;
  int n;
  switch (op) {
    case BinaryOp::Add: v = a + b; break;
    case BinaryOp::Subtract: v = a - b; break;
    case BinaryOp::Multiply: v = a * b; break;
    case BinaryOp::Divide: v = a / b; break;
    case BinaryOp::Modulo: v = std::fmod(a, b); break;
    case BinaryOp::Power: v = std::pow(a, b); break;
    case BinaryOp::And: v = FromBits(Bits(a) & Bits(b)); break;
    case BinaryOp::Or: v = FromBits(Bits(a) | Bits(b)); break;
    case BinaryOp::Xor: v = FromBits(Bits(a) ^ Bits(b)); break;
    case BinaryOp::ShiftLeft:
      shiftOperands(x, n);
      // Shifting as uint32_t keeps a negative x well defined. The bits are then read back as
      // int32_t, so 1 << 31 folds to -2147483648.
      v = static_cast<int32_t>(static_cast<uint32_t>(x) << n);
      break;
    case BinaryOp::ShiftRight:
      shiftOperands(x, n);
      // This is a logical shift, with zeros entering from the top. For example, x = -8, n = 1
      // gives 0x7FFFFFFC, which is 2147483644.
      v = static_cast<int32_t>(static_cast<uint32_t>(x) >> n);
      break;
    case BinaryOp::ShiftRightArithmetic:
      shiftOperands(x, n);
      // This is an arithmetic shift, with the sign bit copied in. For example, -8 >> 1 gives -4.
      v = x >> n;
      break;
    default: throw CDspError("Unsupported Simple Operation type");
  }
  StackItem c = StackItem::MakeConst(v);
  c.type = l.type;
  // The right operand is popped first and the left one is then overwritten, so two items become
  // one.
  PopItem(0);
  ReplaceItem(0, c);
  return true;
}

bool CDspGenerator::FoldComparison(Predicate predicate) {
  StackItem l = GetItem(1), r = GetItem(0);
  if (!l.IsConst() || !r.IsConst()) return false;
  Append(" -> optimized out");
  double a = l.value, b = r.value;
  bool t;
  switch (predicate) {
    case Predicate::Equal: t = a == b; break;
    case Predicate::Less: t = a < b; break;
    case Predicate::LessEqual: t = a <= b; break;
    // Every comparison involving a NaN is false, so NotEqual is the only predicate that gives true
    // for a NaN operand. NotLess and NotLessEqual use >= and > directly, so they give false.
    case Predicate::NotEqual: t = !(a == b); break;
    case Predicate::NotLess: t = a >= b; break;
    case Predicate::NotLessEqual: t = a > b; break;
    default: throw CDspError("Unsupported Comparison Type");
  }
  StackItem c = StackItem::MakeConst(Truth(t));
  c.type = l.type;
  PopItem(0);
  ReplaceItem(0, c);
  return true;
}

bool CDspGenerator::FoldConditional() {
  // The operand order on the stack is condition (item 2), then value (item 1), then else value
  // (item 0).
  StackItem c = GetItem(2), t = GetItem(1), e = GetItem(0);
  if (!c.IsConst() || !t.IsConst() || !e.IsConst()) return false;
  Append(" -> optimized out");
  uint64_t mask = Bits(c.value);
  // Each bit is chosen from t where the mask bit is set and from e elsewhere. A Truth(true)
  // condition yields t whole, 0.0 yields e, and other constants mix bits of both.
  StackItem r = StackItem::MakeConst(FromBits((Bits(t.value) & mask) | (Bits(e.value) & ~mask)));
  r.type = c.type;
  // Two pops and one replacement turn the three operands into a single item.
  PopItem(0);
  PopItem(0);
  ReplaceItem(0, r);
  return true;
}

bool CDspGenerator::FoldSingleOperandFunction(FoldedFunction function) {
  StackItem x = GetItem(0);
  if (!x.IsConst()) return false;
  Append(" -> optimized out");
  double v;
  switch (function) {
    case FoldedFunction::Abs: v = FromBits(Bits(x.value) & ~kSignBit); break;
    // Sin is folded in turns. For example, 0.25 gives sin(pi/2), which is 1.
    case FoldedFunction::Sin: v = std::sin(x.value * kTwoPi); break;
    case FoldedFunction::Floor: v = std::floor(x.value); break;
    case FoldedFunction::Ceil: v = std::ceil(x.value); break;
    default: throw CDspError("Unsupported Single Operand function type");
  }
  StackItem c = StackItem::MakeConst(v);
  c.type = x.type;
  ReplaceItem(0, c);
  return true;
}

bool CDspGenerator::FoldTwoOperandFunction(MinMax which) {
  StackItem l = GetItem(1), r = GetItem(0);
  if (!l.IsConst() || !r.IsConst()) return false;
  Append(" -> optimized out");
  double a = l.value, b = r.value;
  // As maxps/minps compute it: the left operand when it is strictly larger (smaller), else the
  // right one, which is also the answer for equal operands (the sign of zero) and for NaN.
  double v;
  if (which == MinMax::Max) v = a > b ? a : b;
  else if (which == MinMax::Min) v = a < b ? a : b;
  else throw CDspError("Unsupported Two Operand function type");
  StackItem c = StackItem::MakeConst(v);
  c.type = l.type;
  PopItem(0);
  ReplaceItem(0, c);
  return true;
}

// ---------------------------------------------------------------------------------------
// Floor, ceil, logarithms

void CDspGenerator::AddFloorCeil(bool isCeil) {
  // The header is appended before folding is tried, so " -> optimized out" lands on the same
  // comment line.
  Append(std::string("\r\n// '") + (isCeil ? "Ceil" : "Floor") + "' Function");
  if (FoldSingleOperandFunction(isCeil ? FoldedFunction::Ceil : FoldedFunction::Floor)) return;
  StackItem e = GetItem(0);
  // Integers are already whole, so they pass through untouched, and a bool only needs its cast to
  // int.
  switch (e.type) {
    case VT_INT:
      Append(" -> optimized out");
      return;
    case VT_BOOL:
      CastItem(0, VT_INT, false);
      return;
    // Truncation toward zero is corrected by one where needed. For floor(-1.5), truncation gives
    // -1, and -1.0 > -1.5 gives an all-ones mask; masked with -1 and added, the result is -2. For
    // ceil(1.5), 1.0 < 1.5 adds +1, giving 2. An exact integer fails the compare and stays
    // unchanged.
    case VT_FLOAT: {
      Append("\r\n");
      std::string k = DeclareConst(isCeil ? "1" : "-1", VT_INT);
      StackItem r1 = AllocXmm(VT_INT);
      StackItem r2 = AllocXmm(VT_FLOAT);
      e = GetItem(0);
      std::string a = r1.GetName(0), b = r2.GetName(0), en = e.GetName(0);
      // The result stays an int vector in r1. r2 holds only the converted-back float used for the
      // compare and is freed afterwards.
      Append("cvttps2dq " + a + "," + en + ";\r\n");
      Append("cvtdq2ps " + b + "," + a + ";\r\n");
      Append(std::string(isCeil ? "cmpltps " : "cmpgtps ") + b + "," + en + ";\r\n");
      Append("pand " + b + "," + k + ";\r\n");
      Append("paddd " + a + "," + b + ";\r\n");
      ReplaceItem(0, r1);
      FreeXmm(r2);
      return;
    }
    case VT_DOUBLE: {
      Append("\r\n");
      std::string k = DeclareConst(isCeil ? "1" : "-1", VT_INT);
      StackItem r0 = AllocXmm(VT_INT);
      StackItem r1 = AllocXmm(VT_INT);
      e = GetItem(0);
      // Each cvttpd2dq converts the two doubles of one half of e into two int32s. The shufps then
      // combines both pairs into the four lanes of r0.
      Append("cvttpd2dq " + r0.GetName(0) + "," + e.GetName(0) + ";\r\n");
      Append("cvttpd2dq " + r1.GetName(0) + "," + e.GetName(2) + ";\r\n");
      Append("shufps " + r0.GetName(0) + "," + r1.GetName(0) + ",68;\r\n");
      FreeXmm(r1);
      StackItem d = AllocXmm(VT_DOUBLE);
      e = GetItem(0);
      std::string d0 = d.GetName(0), d2 = d.GetName(2);
      std::string cmp = isCeil ? "cmpltpd " : "cmpgtpd ";
      Append("cvtdq2pd " + d0 + "," + r0.GetName(0) + ";\r\n");
      // The upper two integers of r0 are moved down so that the second cvtdq2pd converts lanes 2
      // and 3.
      Append("movhlps " + d2 + "," + r0.GetName(0) + ";\r\n");
      Append("cvtdq2pd " + d2 + "," + d2 + ";\r\n");
      Append(cmp + d0 + "," + e.GetName(0) + ";\r\n");
      Append(cmp + d2 + "," + e.GetName(2) + ";\r\n");
      // The two 64-bit compare masks are packed into four 32-bit masks that line up with r0's
      // integer lanes, before the same mask, add and correction as the float case.
      Append("shufps " + d0 + "," + d2 + ",136;\r\n");
      Append("pand " + d0 + "," + k + ";\r\n");
      Append("paddd " + r0.GetName(0) + "," + d0 + ";\r\n");
      ReplaceItem(0, r0);
      FreeXmm(d);
      return;
    }
    default:
      throw CDspError("Unsupported Value Type");
  }
}

void CDspGenerator::AddLogarithm(const std::string& load) {
  // x87 instructions read and write memory lanes, so this named slot stages results lane by lane.
  std::string s = DeclareNamed("tmp", VT_FLOAT);
  StackItem v = GetItem(0);
  if (v.IsConst()) {
    Append(" -> optimized out");
    // The load string selects the library function for folding: fldln2 gives ln, fldlg2 gives
    // log10, and anything else gives log2. This matches fyl2x, which computes the loaded constant
    // times log2(x).
    double r = load == "fldln2" ? std::log(v.value) : load == "fldlg2" ? std::log10(v.value) : std::log2(v.value);
    StackItem c = StackItem::MakeConst(r);
    c.type = v.type;
    ReplaceItem(0, c);
    return;
  }
  CastItem(0, VT_FLOAT, false);
  Append("\r\n");
  v = GetItem(0);
  std::string source;
  StackItem result;
  // A value outside a register can be read lane by lane straight from its own name. A register
  // value must first be stored to s so that fld can reach it.
  if (!v.IsXmm()) {
    result = AllocXmm(VT_FLOAT);
    v = GetItem(0);
    source = v.name;
    ReplaceItem(0, result);
  } else {
    Append("movaps " + s + "," + v.GetName(0) + ";\r\n");
    source = s;
    result = v;
  }
  for (int i = 0; i < 4; ++i) {
    // Only lanes accepted by targetSel_ are computed; the other lanes of s are left as they were.
    if (!targetSel_.Passes(i)) continue;
    Append(load + "; fld " + source + Lane(i) + "; fyl2x; fstp " + s + Lane(i) + ";\r\n");
  }
  // The four staged lanes are loaded back into the result register in one move.
  Append("movaps " + result.GetName(0) + "," + s + ";\r\n");
}

void CDspGenerator::AddLn() {
  Append("\r\n// 'Ln' Function");
  AddLogarithm("fldln2");
}

void CDspGenerator::AddLog2() {
  Append("\r\n// 'Log2' Function");
  AddLogarithm("fld1");
}

void CDspGenerator::AddLog10() {
  Append("\r\n// 'Log10' Function");
  AddLogarithm("fldlg2");
}

// ---------------------------------------------------------------------------------------
// Built-in functions

// Brings the top entry into a register of its own type.
void CDspGenerator::CopyToRegister() {
  // Values already in a register are left alone. Anything else is copied into a fresh register of
  // its own type, so later in-place instructions never write to the source.
  StackItem a = GetItem(0);
  if (a.IsXmm()) return;
  StackItem x = AllocXmm(a.type);
  a = GetItem(0);
  EmitOp("movaps", x, a);
  ReplaceItem(0, x);
}

namespace {

// Folds a constant argument with f; true when folded.
template <class F>
bool FoldHere(CDspGenerator& t, F f) {
  // Unlike the Fold* members, this helper appends no " -> optimized out"; callers append it
  // themselves before calling.
  StackItem a = t.GetItem(0);
  if (!a.IsConst()) return false;
  StackItem c = StackItem::MakeConst(f(a.value));
  c.type = a.type;
  t.ReplaceItem(0, c);
  return true;
}

}  // namespace

void CDspGenerator::AddAbs() {
  Append("\r\n// 'Abs' Function");
  if (FoldSingleOperandFunction(FoldedFunction::Abs)) return;
  Append("\r\n");
  // The type is read before CopyToRegister, which keeps the item's type when it copies.
  int t = GetItem(0).type;
  CopyToRegister();
  if (t == VT_INT) {
    StackItem s = AllocXmm(VT_INT);
    StackItem a = GetItem(0);
    std::string an = a.GetName(0), sn = s.GetName(0);
    // The branch-free absolute value works as follows. psrad fills s with the sign, 0 or -1, and
    // (a xor s) - s is the result. For a = -5, s = -1, the xor gives 4, and subtracting -1 gives
    // 5.
    Append("movaps " + sn + "," + an + ";\r\n");
    Append("psrad " + sn + ",32;\r\n");
    Append("pxor " + an + "," + sn + ";\r\n");
    Append("psubd " + an + "," + sn + ";\r\n");
    FreeXmm(s);
  } else if (t == VT_DOUBLE) {
    // Clearing each lane's sign bit gives the absolute value for doubles and floats alike.
    EmitOp("andpd", GetItem(0), ConstVar("0x7fffffffffffffff", VT_DOUBLE));
  } else {
    EmitOp("andps", GetItem(0), ConstVar("0x7fffffff", VT_FLOAT));
  }
}

void CDspGenerator::AddSign() {
  Append("\r\n// 'Sign' Function");
  if (GetItem(0).IsConst()) Append(" -> optimized out");
  // copysign keeps the sign of zero, so -0.0 folds to -1 and 0.0 to 1.
  if (FoldHere(*this, [](double v) { return std::copysign(1.0, v); })) return;
  Append("\r\n");
  int t = GetItem(0).type;
  CopyToRegister();
  StackItem a = GetItem(0);
  if (t == VT_INT) {
    // psrad by 31 leaves 0 or -1, and OR with 1 maps these to 1 or -1. So a zero integer gives 1.
    Append("psrad " + a.GetName(0) + ",31;\r\n");
    Append("por " + a.GetName(0) + "," + DeclareConst("1", VT_INT) + ";\r\n");
  } else if (t == VT_DOUBLE) {
    // Only the sign bit is kept and then ORed with the constant 1, giving plus or minus one with
    // the operand's sign.
    EmitOp("andpd", a, ConstVar("0x8000000000000000", VT_DOUBLE));
    EmitOp("orpd", a, ConstVar("1", VT_DOUBLE));
  } else {
    EmitOp("andps", a, ConstVar("0x80000000", VT_FLOAT));
    EmitOp("orps", a, ConstVar("1", VT_FLOAT));
  }
}

void CDspGenerator::AddSqrt() {
  Append("\r\n// 'Sqrt' Function");
  if (GetItem(0).IsConst()) Append(" -> optimized out");
  if (FoldHere(*this, [](double v) { return std::sqrt(v); })) return;
  // An integer is converted to float first, because sqrtps and sqrtpd take floating-point lanes
  // only.
  if (GetItem(0).type == VT_INT) CastItem(0, VT_FLOAT, false);
  Append("\r\n");
  StackItem a = GetItem(0);
  std::string mn = a.type == VT_DOUBLE ? "sqrtpd" : "sqrtps";
  // A register operand is overwritten in place. Otherwise a new register becomes the stack item
  // and receives the root.
  if (a.IsXmm()) {
    EmitOp(mn, a, a);
  } else {
    StackItem x = AllocXmm(a.type);
    a = GetItem(0);
    ReplaceItem(0, x);
    EmitOp(mn, x, a);
  }
}

void CDspGenerator::AddExp() {
  Append("\r\n// 'Exp' Function");
  if (GetItem(0).IsConst()) Append(" -> optimized out");
  if (FoldHere(*this, [](double v) { return std::exp(v); })) return;
  CastItem(0, VT_FLOAT, false);
  Append("\r\n");
  // t is filled with e and t2 with the argument, so the fyl2x below computes x times log2(e) per
  // lane.
  std::string e = DeclareConst("2.71828183", VT_FLOAT);
  std::string h = DeclareConst("0.5", VT_FLOAT);
  std::string t = DeclareNamed("tmp", VT_FLOAT);
  std::string t2 = DeclareNamed("tmp2", VT_FLOAT);
  std::string t3 = DeclareNamed("tmp3", VT_FLOAT);
  StackItem a = GetItem(0);
  StackItem x;
  bool inRegister = a.IsXmm();
  if (inRegister) {
    std::string an = a.GetName(0);
    Append("movaps " + t2 + "," + an + ";\r\n");
    Append("movaps " + an + "," + e + ";\r\n");
    Append("movaps " + t + "," + an + ";\r\n\r\n");
  } else {
    x = AllocXmm(VT_FLOAT);
    a = GetItem(0);
    std::string xn = x.GetName(0);
    Append("movaps " + xn + "," + e + ";\r\n");
    Append("movaps " + t + "," + xn + ";\r\n");
    Append("movaps " + xn + "," + a.GetName(0) + ";\r\n");
    Append("movaps " + t2 + "," + xn + ";\r\n\r\n");
  }
  for (int i = 0; i < 4; ++i) {
    if (!targetSel_.Passes(i)) continue;
    // These lines are inserted right after fyl2x, acting on the product x·log2(e) before it is
    // split.
    const std::vector<std::string> clamp = ExponentClampLines(VT_FLOAT, i, "_exp");
    std::vector<std::string> lines = {
        "// SSE Channel " + Num(i + 1) + "\r\n", "fld " + t2 + Lane(i) + ";\r\n", "fld " + t + Lane(i) + ";\r\n",
        "fyl2x;\r\n"};
    lines.insert(lines.end(), clamp.begin(), clamp.end());
    // The product v is split into n = round(v - 0.5) and f = v - n. f2xm1 plus one gives 2^f,
    // fscale gives 2^n, and fmul joins them. For v = 3.3, n = 3 and f = 0.3, giving 2^0.3 · 8.
    lines.insert(lines.end(), {"fld st(0);\r\n", "fld " + h + Lane(i) + ";\r\n", "fsub;\r\n", "frndint;\r\n", "fxch;\r\n",
        "fld st(1);\r\n", "fsub;\r\n", "f2xm1;\r\n", "fld1;\r\n", "fadd;\r\n", "fxch;\r\n", "fld1;\r\n",
        "fscale;\r\n", "fstp st(1);\r\n", "fmul;\r\n", "fstp " + t3 + Lane(i) + ";\r\n\r\n",
    });
    for (const std::string& line : lines) Append("\t" + line);
  }
  // The result is taken from t3, the memory slot written lane by lane above.
  if (inRegister) {
    Append("movaps " + a.GetName(0) + "," + t3 + ";\r\n");
  } else {
    Append("movaps " + x.GetName(0) + "," + t3 + ";\r\n");
    ReplaceItem(0, x);
  }
}

namespace {

// The phase-to-table-index lines of sin1 and cos1 (R holds the phase in turns).
void TableLookup(std::string& code, const std::string& t, const CDspGenerator::ChannelSelection& sel, bool cosine) {
  // Code is emitted for both x86_64 and x86_32, each section behind its marker line, with ecx
  // saved and restored around them. Each selected lane of t holds an integer index and is
  // overwritten with the 4-byte table entry at that index.
  code += "push ecx;\r\n\r\nx86_64;\r\n\tpush eax;\r\n";
  for (int i = 0; i < 4; ++i) {
    if (!sel.Passes(i)) continue;
    if (cosine)
      code += "\tmov ecx," + t + Lane(i) + "; \tmov rax,sine; fld [ecx*4+rax];\tfstp " + t + Lane(i) + ";\r\n";
    else
      code += "\tmov ecx," + t + Lane(i) + "; mov rax,sine; fld [ecx*4+rax];fstp " + t + Lane(i) + "; \r\n";
  }
  code += "\tpop eax;\r\n\r\nx86_32;\r\n";
  for (int i = 0; i < 4; ++i) {
    if (!sel.Passes(i)) continue;
    if (cosine)
      code += "\tmov ecx," + t + Lane(i) + "; \tfld [ecx*4+sine]; \tfstp " + t + Lane(i) + ";\r\n";
    else
      code += "\tmov ecx," + t + Lane(i) + "; fld [ecx*4+sine]; fstp " + t + Lane(i) + "; \r\n";
  }
  code += "\r\nx86;\r\npop ecx;\r\n";
}

}  // namespace

void CDspGenerator::AddSin() {
  Append("\r\n// 'Sin' Function");
  if (FoldSingleOperandFunction(FoldedFunction::Sin)) return;
  CastItem(0, VT_FLOAT, false);
  Append("\r\n");
  CopyToRegister();
  std::string r = GetItem(0).GetName(0);
  std::string t = DeclareNamed("tmp", VT_FLOAT);
  // The phase in turns is scaled to a 16-bit index, and masking with 65535 wraps it. For example,
  // 0.25 gives 16384, 1.25 gives the same index, and -0.25 gives -16384 & 65535, which is 49152.
  Append("mulps " + r + "," + DeclareConst("65536", VT_FLOAT) + ";\r\n");
  Append("cvttps2dq " + r + "," + r + ";\r\n");
  Append("pand " + r + "," + DeclareConst("65535", VT_INT) + ";\r\n");
  Append("movaps " + t + "," + r + ";\r\n");
  TableLookup(code_, t, targetSel_, false);
  Append("movaps " + r + "," + t + ";\r\n");
}

void CDspGenerator::AddCos() {
  Append("\r\n// 'Cos' Function");
  if (GetItem(0).IsConst()) Append(" -> optimized out");
  if (FoldHere(*this, [](double v) { return std::cos(v * kTwoPi); })) return;
  CastItem(0, VT_FLOAT, false);
  Append("\r\n");
  CopyToRegister();
  std::string r = GetItem(0).GetName(0);
  std::string t = DeclareNamed("tmp", VT_FLOAT);
  Append("mulps " + r + "," + DeclareConst("65536", VT_FLOAT) + ";\r\n");
  // Adding a quarter of the table, 16384, turns the sine lookup into cosine, since cos(x) = sin(x
  // + 0.25 turn).
  Append("addps " + r + "," + DeclareConst("16384", VT_FLOAT) + ";\r\n");
  Append("cvttps2dq " + r + "," + r + ";\r\n");
  Append("pand " + r + "," + DeclareConst("65535", VT_INT) + ";\r\n");
  Append("movaps " + t + "," + r + ";\r\n");
  TableLookup(code_, t, targetSel_, true);
  Append("movaps " + r + "," + t + ";\r\n");
}

void CDspGenerator::AddTan() {
  Append("\r\n// 'Tan' Function {");
  if (GetItem(0).IsConst()) Append(" -> optimized out");
  if (FoldHere(*this, [](double v) { return std::tan(v * kTwoPi); })) return;
  CastItem(0, VT_FLOAT, false);
  Append("\r\n");
  StackItem a = GetItem(0);
  // AddSin overwrites its register operand, so a register argument is first copied for the cosine.
  // A non-register argument can simply be pushed again.
  StackItem copy = a;
  if (a.IsXmm()) {
    copy = AllocXmm(VT_FLOAT);
    a = GetItem(0);
    Append("movaps " + copy.GetName(0) + "," + a.GetName(0) + ";\r\n");
  }
  AddSin();
  // The pushed copy feeds AddCos. The divide then takes the sine as left operand and the cosine as
  // right, giving sin/cos.
  PushItem(copy);
  AddCos();
  AddSimpleOperation(BinaryOp::Divide);
  Append("// } 'Tan' Function\r\n");
}

void CDspGenerator::AddConversion(int resultType) {
  StackItem a = GetItem(0);
  if (a.IsConst()) {
    Append(" -> optimized out");
    // For a constant, VT_INT truncates toward zero. VT_BOOL gives the all-ones pattern for any
    // nonzero value, including NaN, and keeps zero as it is, so -0.0 stays -0.0. Float and double
    // keep the value.
    FoldHere(*this, [resultType](double v) {
      switch (resultType) {
        case VT_INT: return std::trunc(v);
        case VT_BOOL: return v == 0 ? v : FromBits(kAllOnes);
        default: return v;
      }
    });
    return;
  }
  // Converting to the current type emits nothing.
  if (a.type == resultType) {
    Append(" -> optimized out");
    return;
  }
  CastItem(0, resultType, false);
}

void CDspGenerator::AddInt() {
  Append("\r\n// 'Int' Function");
  AddConversion(VT_INT);
}

// This produces the same code as Int.
void CDspGenerator::AddTrunc() {
  Append("\r\n// 'Trunc' Function");
  AddConversion(VT_INT);
}

void CDspGenerator::AddFloat() {
  Append("\r\n// 'Float' Function");
  AddConversion(VT_FLOAT);
}

void CDspGenerator::AddDouble() {
  Append("\r\n// 'Double' Function");
  AddConversion(VT_DOUBLE);
}

void CDspGenerator::AddBool() {
  Append("\r\n// 'Bool' Function");
  AddConversion(VT_BOOL);
}

void CDspGenerator::AddRndInt() {
  Append("\r\n// 'RndInt' Function");
  StackItem a = GetItem(0);
  if (a.IsConst()) {
    Append(" -> optimized out");
    // std::round rounds halves away from zero, so 2.5 becomes 3 and -2.5 becomes -3.
    FoldHere(*this, [](double v) { return std::round(v); });
    return;
  }
  if (a.type == VT_INT) {
    Append(" -> optimized out");
    return;
  }
  if (a.type == VT_BOOL) {
    CastItem(0, VT_INT, false);
    return;
  }
  Append("\r\n");
  // Doubles follow the same two-half pattern as the floor case, but cvtpd2dq rounds by the current
  // SSE rounding mode instead of truncating.
  if (a.type == VT_DOUBLE) {
    StackItem x = AllocXmm(VT_INT);
    StackItem y = AllocXmm(VT_INT);
    a = GetItem(0);
    Append("cvtpd2dq " + x.GetName(0) + "," + a.GetName(0) + ";\r\n");
    Append("cvtpd2dq " + y.GetName(0) + "," + a.GetName(2) + ";\r\n");
    Append("shufps " + x.GetName(0) + "," + y.GetName(0) + ",68;\r\n");
    ReplaceItem(0, x);
    FreeXmm(y);
    return;
  }
  StackItem x = AllocXmm(VT_INT);
  a = GetItem(0);
  // cvtps2dq also rounds by the SSE rounding mode; a new integer register takes the item's place.
  Append("cvtps2dq " + x.GetName(0) + "," + a.GetName(0) + ";\r\n");
  ReplaceItem(0, x);
}
