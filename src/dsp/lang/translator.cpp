// Translator core: operand stack, registers, declarations, output, casts, statements,
// operands, array elements and control blocks.
#include "dsp_generator.h"

#include <algorithm>
#include <cctype>

#include "asm/literals.h"
#include "asm/system_names.h"
#include "translator_internal.h"

using namespace dsplang;
using StackItem = CDspGenerator::StackItem;

namespace {

// Only the first letter of the type name is used: 'f', 'd', 'b' or 'i', with any unknown type
// counted as 'f'. Generated names build on this letter.
char TypeLetter(int type) { return CDspGenerator::TypeName(type)[0]; }

// First lane of array element k; elements beyond the reach of a 32-bit lane index are refused.
int ElementBase(int k) {
  // Computed in 64 bits so a large k cannot wrap. Element 3 starts at lane 12, while k = 536870912
  // gives 2147483648, which is above INT32_MAX and is refused.
  long long base = 4LL * k;
  if (base > INT32_MAX) throw CDspError("Array element out of reach");
  return static_cast<int>(base);
}

}  // namespace

// ---------------------------------------------------------------------------------------
// StackItem

std::string StackItem::GetName(int lane) const {
  // A register operand is named by its register and a variable by its own name. Lane 0 gives the
  // bare name; any other lane appends Lane(lane). Constants have no name, so ConstToVar must turn
  // them into declared variables before any emitter reads them.
  switch (kind) {
    case SI_XMM:
      return "xmm" + Num(GetXmm(lane));
    case SI_VAR:
      if (lane < 0) throw CDspError("GetName called with negative index for SI_VAR");
      return lane == 0 ? name : name + Lane(lane);
    default:
      throw CDspError("GetName called for SI_CONST");
  }
}

// Lane 0 is the first register. Lane 2 is valid only for a double and gives the pair's second
// register, which holds lanes 2 and 3. Any other lane, or a register number outside 0..7, throws.
int StackItem::GetXmm(int lane) const {
  if (kind != SI_XMM) throw CDspError("GetXmm called on non XMM");
  int reg;
  if (lane == 0) reg = xmm[0];
  else if (lane == 2 && type == VT_DOUBLE) reg = xmm[1];
  else throw CDspError("GetXmm called with invalid index?");
  if (reg < 0 || reg > 7) throw CDspError("GetXmm called with invalid index?");
  return reg;
}

double StackItem::GetValue() const {
  if (kind != SI_CONST) throw CDspError("42", 42);
  return value;
}

void StackItem::SetValue(double v) {
  if (kind != SI_CONST) throw CDspError("42", 42);
  value = v;
}

// Every literal starts as a double-typed constant. Its final type is chosen only when ConstToVar
// declares it, using the type of the other operand or of the target.
StackItem StackItem::MakeConst(double v) {
  StackItem item;
  item.kind = SI_CONST;
  item.type = VT_DOUBLE;
  item.value = v;
  return item;
}

// A variable item owns no register: its kind is SI_VAR, so FreeXmm, PopItem and ReplaceItem leave
// freeXmm_ untouched for it.
StackItem StackItem::MakeVar(const std::string& n, int t) {
  StackItem item;
  item.kind = SI_VAR;
  item.type = t;
  item.name = n;
  item.xmm[0] = item.xmm[1] = 0;
  return item;
}

// With no flag set and no single lane, the selection is not selective, so Passes is true for every
// lane.
void CDspGenerator::ChannelSelection::Reset(const std::string& n) {
  name = n;
  flags[0] = flags[1] = flags[2] = flags[3] = false;
  selective = false;
  single = -1;
}

// Digits outside 0..3 are ignored. Setting all four flags makes the selection non-selective again,
// so flags 0,1,2,3 behave exactly like no selection.
void CDspGenerator::ChannelSelection::SetFlag(int lane) {
  if (lane < 0 || lane > 3) return;
  flags[lane] = true;
  selective = !(flags[0] && flags[1] && flags[2] && flags[3]);
}

// A single lane overrides the flags. With single = 2, only lane 2 passes, whatever the flags say.
bool CDspGenerator::ChannelSelection::Passes(int lane) const {
  if (single >= 0) return lane == single;
  return !selective || flags[lane];
}

// ---------------------------------------------------------------------------------------
// Construction, names of types

std::string CDspGenerator::TypeName(int type) {
  // Unknown types fall back to "float", the same default that TypeFromKeyword and ValueTypeOf use.
  switch (type) {
    case VT_DOUBLE: return "double";
    case VT_BOOL: return "bool";
    case VT_INT: return "int";
    default: return "float";
  }
}

// Matching is by substring after upper-casing, tested in the order DOUBLE, BOOL, INT. So "Double"
// gives VT_DOUBLE, "int" gives VT_INT, and a keyword containing none of these gives VT_FLOAT.
int CDspGenerator::TypeFromKeyword(const std::string& keyword) {
  std::string upper = keyword;
  for (char& c : upper) c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
  if (upper.find("DOUBLE") != std::string::npos) return VT_DOUBLE;
  if (upper.find("BOOL") != std::string::npos) return VT_BOOL;
  if (upper.find("INT") != std::string::npos) return VT_INT;
  return VT_FLOAT;
}

// ---------------------------------------------------------------------------------------
// Translate

std::string CDspGenerator::Translate(std::string text) {
  // The parse actions append to all of this state, so it is emptied first. Clearing userNames_ and
  // namedScratch_ as well keeps an earlier text's names from forcing suffixes on this one.
  std::fill(std::begin(freeXmm_), std::end(freeXmm_), true);
  stack_.clear();
  ClearDeclarations();
  current_ = Declaration();
  namedScratch_.clear();
  userNames_.clear();
  code_.clear();
  header_.clear();
  hopLabels_.clear();
  loopLabels_.clear();
  loopCountText_.clear();
  targetName_.clear();
  assignOp_ = "=";
  operandSel_.Reset();
  targetSel_.Reset();

  std::string declarationPart;
  std::string codePart;
  // When the parse fails, declarations and code are dropped and only header_ is returned. header_
  // still holds any compatibility line that was read before the failure.
  if (Parse(text)) {
    std::string keyword;
    int count = 1;
    bool first = true;
    for (const Declaration& d : declarations_) {
      // Consecutive declarations with the same keyword share one statement of at most five names.
      // For six floats in a row: names 1–5 are joined with ", ", and the sixth sees count 5 > 4
      // and starts a new "float " statement.
      if (first || d.keyword != keyword || count > 4) {
        if (!declarationPart.empty()) declarationPart += ";\r\n";
        declarationPart += d.keyword + " ";
        count = 1;
        keyword = d.keyword;
        first = false;
      } else {
        declarationPart += ", ";
        ++count;
      }
      declarationPart += d.name;
      // Arrays append Lane(size) to the name. init is appended as raw text: either the user's
      // initialiser or "=value" for generated constants and masks.
      if (d.arraySize > 0) declarationPart += Lane(d.arraySize);
      declarationPart += d.init;
    }
    if (!declarationPart.empty()) declarationPart += ";\r\n";
    codePart = code_;
  }

  // Registers, the stack and declarations are cleared again so a later Parse call without
  // Translate starts from nothing. header_, userNames_ and namedScratch_ are kept until the next
  // Translate.
  std::fill(std::begin(freeXmm_), std::end(freeXmm_), true);
  stack_.clear();
  ClearDeclarations();
  current_ = Declaration();
  code_.clear();
  hopLabels_.clear();
  loopLabels_.clear();
  return header_ + declarationPart + codePart;
}

// ---------------------------------------------------------------------------------------
// Operand stack and registers

void CDspGenerator::PushItem(const StackItem& item) { InsertItem(0, item); }

// Index 0 is the top of the stack. An index past the end clamps to the bottom. Inserting at 1
// places an item just under the top, which is how compound assignment slides the left operand
// under the value.
void CDspGenerator::InsertItem(size_t index, const StackItem& item) {
  if (index > stack_.size()) index = stack_.size();
  stack_.insert(stack_.begin() + static_cast<long>(index), item);
}

// Returns a copy. A later AllocXmm that spills rewrites stack_ but not this copy, which is why
// callers fetch items again after allocating.
StackItem CDspGenerator::GetItem(size_t index) const {
  if (index >= stack_.size()) throw CDspError("Operand stack underflow");
  return stack_[index];
}

// Only register items free anything. A double frees both registers of its pair, and values of 8 or
// more are ignored.
void CDspGenerator::FreeXmm(const StackItem& item) {
  if (item.kind != SI_XMM) return;
  if (item.xmm[0] < 8) freeXmm_[item.xmm[0]] = true;
  if (item.type == VT_DOUBLE && item.xmm[1] < 8) freeXmm_[item.xmm[1]] = true;
}

// Erasing shifts every deeper item up by one, so after PopItem(0) the old index 1 becomes index 0.
void CDspGenerator::PopItem(size_t index) {
  if (index >= stack_.size()) throw CDspError("Operand stack underflow");
  FreeXmm(stack_[index]);
  stack_.erase(stack_.begin() + static_cast<long>(index));
}

// The old item's registers are freed before the new ones are marked busy. Replacing an item with
// itself, or with a fresh AllocXmm result that is already busy, leaves its registers busy.
void CDspGenerator::ReplaceItem(size_t index, const StackItem& item) {
  if (index >= stack_.size()) throw CDspError("Operand stack underflow");
  FreeXmm(stack_[index]);
  stack_[index] = item;
  if (item.kind == SI_XMM) {
    if (item.xmm[0] < 8) freeXmm_[item.xmm[0]] = false;
    if (item.type == VT_DOUBLE && item.xmm[1] < 8) freeXmm_[item.xmm[1]] = false;
  }
}

// A double takes two separate float allocations, and either one may spill a stack operand.
StackItem CDspGenerator::AllocXmm(int type) {
  if (type == VT_DOUBLE) {
    StackItem a = AllocXmm(VT_FLOAT);
    StackItem b = AllocXmm(VT_FLOAT);
    StackItem pair;
    pair.kind = SI_XMM;
    pair.type = VT_DOUBLE;
    pair.xmm[0] = a.xmm[0];
    pair.xmm[1] = b.xmm[0];
    return pair;
  }
  StackItem item;
  item.kind = SI_XMM;
  item.type = type;
  // Picks the lowest free of the eight registers. Both fields get the same number, so GetXmm(0)
  // works for float, int and bool.
  for (uint16_t r = 0; r < 8; ++r) {
    if (freeXmm_[r]) {
      freeXmm_[r] = false;
      item.xmm[0] = item.xmm[1] = r;
      return item;
    }
  }
  // Spill the register operand nearest the bottom of the stack into a temporary.
  for (size_t i = stack_.size(); i-- > 0;) {
    // The deepest register operand is stored to a temporary and its stack entry becomes that
    // variable. Its first register is handed straight to the caller without passing through
    // freeXmm_, so it stays marked busy.
    if (stack_[i].kind != SI_XMM) continue;
    StackItem victim = stack_[i];
    std::string temp = DeclareTemp(victim.type);
    EmitOp("movaps", StackItem::MakeVar(temp, victim.type), victim);
    stack_[i] = StackItem::MakeVar(temp, victim.type);
    item.xmm[0] = item.xmm[1] = victim.xmm[0];
    // The second register of a spilled double is free again at once.
    if (victim.type == VT_DOUBLE && victim.xmm[1] < 8 && victim.xmm[1] != victim.xmm[0]) freeXmm_[victim.xmm[1]] = true;
    return item;
  }
  // Reached only when all eight registers are busy and none belongs to a stack item, for example
  // when they are held by local results that have not yet been pushed.
  throw CDspError("Expression too complex: no free SSE register");
}

// Non-constants are left as they are. For a bool, 0 gives "false" and anything else "true", which
// DeclareConst turns into "_B_FALSE" or "_B_TRUE".
void CDspGenerator::ConstToVar(size_t index, int type) {
  StackItem item = GetItem(index);
  if (item.kind != SI_CONST) return;
  double v = item.value;
  std::string text;
  switch (type) {
    case VT_FLOAT: text = FormatFloatConstant(FloatBits(static_cast<float>(v))); break;
    case VT_DOUBLE: text = FormatDoubleConstant(Bits(v)); break;
    case VT_BOOL: text = (v == 0) ? "false" : "true"; break;
    case VT_INT: text = Num(TruncToInt32(v)); break;
    default: throw CDspError("Unsupported Value Type");
  }
  ReplaceItem(index, StackItem::MakeVar(DeclareConst(text, type), type));
}

// ---------------------------------------------------------------------------------------
// Declarations and generated names

bool CDspGenerator::IsUserName(const std::string& name) const { return userNames_.count(name) != 0; }

// Generated names never equal a name of the text: one that would is given a suffix.
std::string CDspGenerator::UniqueGeneratedName(const std::string& base) const {
  // A base that is not a user name is returned as it is, even if it is already declared;
  // DeclareConst, DeclareMask and DeclareNamed look for an existing declaration first. Otherwise,
  // if "_F_1" is a user name, the result is "_F_1_1", skipping any candidate that is user-named or
  // already declared.
  if (!IsUserName(base)) return base;
  for (int k = 1;; ++k) {
    std::string candidate = base + "_" + Num(k);
    if (IsUserName(candidate)) continue;
    bool declared = std::any_of(declarations_.begin(), declarations_.end(),
                                [&](const Declaration& d) { return d.name == candidate; });
    if (!declared) return candidate;
  }
}

// A constant of the same type with identical init text is reused. Otherwise the name comes from
// the text: "1.5" as float gives "_F_1P5", "-0.25" gives "_F_M0P25" and "+3" gives "_F_3".
std::string CDspGenerator::DeclareConst(const std::string& valueText, int type) {
  std::string init = "=" + valueText;
  for (const Declaration& d : declarations_) {
    if (d.isConst == 1 && d.type == type && d.init == init) return d.name;
  }
  std::string text = valueText;
  size_t b = text.find_first_not_of(" \t\r\n");
  size_t e = text.find_last_not_of(" \t\r\n");
  text = (b == std::string::npos) ? std::string() : text.substr(b, e - b + 1);
  for (char& c : text) c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
  // Walks backwards so that erasing a '+' cannot shift characters that have not been visited yet.
  for (size_t i = text.size(); i-- > 0;) {
    if (text[i] == '.') text[i] = 'P';
    else if (text[i] == '-') text[i] = 'M';
    else if (text[i] == '+') text.erase(i, 1);
  }
  std::string base = std::string("_") + static_cast<char>(std::toupper(TypeLetter(type))) + "_" + text;
  Declaration d;
  d.name = UniqueGeneratedName(base);
  d.keyword = TypeName(type);
  d.type = type;
  d.isConst = 1;
  d.init = init;
  declarations_.push_back(d);
  return d.name;
}

// Lanes (1,0,1,0) give the name "_m_1010" and init "={0xffffffff,0,0xffffffff,0}". ANDing with
// this mask zeroes lanes 1 and 3.
std::string CDspGenerator::DeclareMask(bool l0, bool l1, bool l2, bool l3) {
  bool lanes[4] = {l0, l1, l2, l3};
  std::string base = "_m_";
  std::string init = "={";
  for (int i = 0; i < 4; ++i) {
    base += lanes[i] ? '1' : '0';
    if (i) init += ",";
    init += lanes[i] ? "0xffffffff" : "0";
  }
  init += "}";
  // A lane set used before takes the mask declared then: a second declaration of the name
  // would not assemble.
  for (const Declaration& d : declarations_) {
    if (d.isConst == 1 && d.type == VT_FLOAT && d.init == init) return d.name;
  }
  Declaration d;
  d.name = UniqueGeneratedName(base);
  d.keyword = "float";
  d.type = VT_FLOAT;
  d.isConst = 1;
  d.init = init;
  declarations_.push_back(d);
  return d.name;
}

// Temporaries are "__f_st1", "__f_st2" and so on. A candidate that is already declared is reused
// when no stack item holds it, so spills in later statements share the same temporaries; only the
// first unused number leads to a new declaration.
std::string CDspGenerator::DeclareTemp(int type) {
  for (int n = 1;; ++n) {
    std::string candidate = std::string("__") + TypeLetter(type) + "_st" + Num(n);
    if (IsUserName(candidate)) continue;
    bool held = std::any_of(stack_.begin(), stack_.end(), [&](const StackItem& s) {
      return s.kind == SI_VAR && s.name == candidate;
    });
    if (held) continue;
    for (const Declaration& d : declarations_) {
      if (d.name == candidate) return candidate;
    }
    Declaration d;
    d.name = candidate;
    d.keyword = TypeName(type);
    d.type = type;
    declarations_.push_back(d);
    return candidate;
  }
}

// There is one scratch per (base, type) per Translate. For example, ("tmp", VT_DOUBLE) is always
// "_d_tmp", so every use of it overwrites what the previous user stored there.
std::string CDspGenerator::DeclareNamed(const std::string& base, int type) {
  auto key = std::make_pair(base, type);
  auto it = namedScratch_.find(key);
  if (it != namedScratch_.end()) return it->second;
  Declaration d;
  d.name = UniqueGeneratedName(std::string("_") + TypeLetter(type) + "_" + base);
  d.keyword = TypeName(type);
  d.type = type;
  declarations_.push_back(d);
  namedScratch_[key] = d.name;
  return d.name;
}

// The first declaration with the name decides its type. "_DPI", "_DE" and "_DSQRT2" count as
// double only outside compatibility mode. Every other undeclared name, system names included, is
// float.
int CDspGenerator::ValueTypeOf(const std::string& name) const {
  for (const Declaration& d : declarations_) {
    if (d.name == name) return d.type;
  }
  // The double-valued system constants are known without a declaration.
  if (compatibilityMode_ == 0 && (name == "_DPI" || name == "_DE" || name == "_DSQRT2")) return VT_DOUBLE;
  return VT_FLOAT;
}

// 0 means the name is not an array or is not declared at all.
int CDspGenerator::ArraySizeOf(const std::string& name) const {
  for (const Declaration& d : declarations_) {
    if (d.name == name) return d.arraySize;
  }
  return 0;
}

// The next entry keeps the keyword and type, so in "float a, b" the name b is also float. The
// per-name fields are reset by OnDeclName.
void CDspGenerator::NextDeclaration() {
  declarations_.push_back(current_);
  Declaration next;
  next.keyword = current_.keyword;
  next.type = current_.type;
  current_ = next;
}

void CDspGenerator::ClearDeclarations() { declarations_.clear(); }

StackItem CDspGenerator::ConstVar(const std::string& valueText, int type) {
  return StackItem::MakeVar(DeclareConst(valueText, type), type);
}

// The stem plus the current length of the code gives labels such as "else120", which are then
// steered clear of user names.
std::string CDspGenerator::NewLabel(const char* stem) const {
  return UniqueLabel(std::string(stem) + Num(static_cast<long long>(code_.size())));
}

// The assembler cannot take a declared name as a jump target, so a label (or a label with a
// tail such as "_begin") that a name of the text starts with is given a suffix.
std::string CDspGenerator::UniqueLabel(const std::string& base) const {
  // lower_bound finds the first user name that is not less than the label. Any name that starts
  // with the label sorts at that position, so checking one entry is enough. A user name "loop17x"
  // shadows "loop17", giving "loop17_1".
  auto shadowed = [this](const std::string& label) {
    auto it = userNames_.lower_bound(label);
    return it != userNames_.end() && it->compare(0, label.size(), label) == 0;
  };
  if (!shadowed(base)) return base;
  for (int k = 1;; ++k) {
    std::string candidate = base + "_" + Num(k);
    if (!shadowed(candidate)) return candidate;
  }
}

// ---------------------------------------------------------------------------------------
// Declaration actions

void CDspGenerator::OnPredeclare() {
  // Outside compatibility mode, the reserved names are registered as user names so that generated
  // names and labels avoid them.
  if (compatibilityMode_ == 1) return;
  for (const char* name : g_reservedNames) userNames_.insert(name);
}

// The line is copied verbatim into header_, which Translate emits ahead of all declarations.
void CDspGenerator::OnCompatibilityLine(const char* first, const char* last) {
  compatibilityMode_ = 1;
  header_ += std::string(first, last) + "\r\n";
}

// Every following name of this declaration statement takes its type from this keyword.
void CDspGenerator::OnDeclKeyword(const char* first, const char* last) {
  current_.keyword.assign(first, last);
  current_.type = TypeFromKeyword(current_.keyword);
}

// The name is registered so that generated names and labels avoid it.
void CDspGenerator::OnDeclName(const char* first, const char* last) {
  current_.name.assign(first, last);
  current_.isConst = 0;
  current_.arraySize = 0;
  current_.init.clear();
  userNames_.insert(current_.name);
}

void CDspGenerator::OnArraySize(const char* first, const char* last) {
  current_.arraySize = ParseIntLiteral(std::string(first, last));
}

void CDspGenerator::OnDeclInit(const char* first, const char* last) { current_.init.assign(first, last); }

void CDspGenerator::OnDeclEnd() { NextDeclaration(); }

// ---------------------------------------------------------------------------------------
// Shared emitters, casts and type balancing

void CDspGenerator::EmitOp(const std::string& mnemonic, const StackItem& dst, const StackItem& src,
                            const std::string& extra, int dstLane, int srcLane) {
  // extra becomes a third operand, such as a shuffle immediate. When both sides are double, a
  // second line repeats the instruction on lane +2, which means the second register of a pair or
  // the variable's upper half.
  std::string tail = extra.empty() ? std::string(";\r\n") : "," + extra + ";\r\n";
  code_ += mnemonic + " " + dst.GetName(dstLane) + "," + src.GetName(srcLane) + tail;
  if (dst.type == VT_DOUBLE && src.type == VT_DOUBLE)
    code_ += mnemonic + " " + dst.GetName(dstLane + 2) + "," + src.GetName(srcLane + 2) + tail;
}

// Constants are skipped here; they get their type when ConstToVar declares them.
void CDspGenerator::CastItem(size_t index, int type, bool bitwise) {
  StackItem s = GetItem(index);
  if (s.kind == SI_CONST) return;
  int e = s.type;
  int t = type;
  // For a bitwise cast, int and bool count as float and an int target counts as float. So casting
  // a bool mask to int only relabels it, keeping the bit pattern.
  if (bitwise) {
    if (e == VT_INT || e == VT_BOOL) e = VT_FLOAT;
    if (t == VT_INT) t = VT_FLOAT;
  }
  // With the same representation, only the type tag changes and no code is emitted.
  if (e == t) {
    stack_[index].type = type;
    return;
  }
  auto valid = [](int v) { return v >= VT_FLOAT && v <= VT_INT; };
  if (!valid(e) || !valid(t)) throw CDspError("Unsupported Value Type");
  Append("\r\n// -> Cast operand to " + TypeName(type) + " \r\n");

  // There is no direct conversion between bool and double, so both go through float in two
  // recursive casts.
  if (t == VT_DOUBLE && e == VT_BOOL) {
    CastItem(index, VT_FLOAT, false);
    CastItem(index, VT_DOUBLE, false);
    return;
  }
  if (t == VT_BOOL && e == VT_DOUBLE) {
    CastItem(index, VT_FLOAT, false);
    CastItem(index, VT_BOOL, false);
    return;
  }

  StackItem a = AllocXmm(type);
  StackItem b;
  bool useB = (e == VT_DOUBLE);  // narrowing a double takes a second register
  if (useB) b = AllocXmm(type);
  s = GetItem(index);  // an allocation may have spilled the entry
  auto line = [&](const std::string& mn, const std::string& d, const std::string& src, const char* extra = nullptr) {
    code_ += mn + " " + d + "," + src + (extra ? std::string(",") + extra : std::string()) + ";\r\n";
  };
  if (t == VT_FLOAT) {
    if (e == VT_DOUBLE) {
      line("cvtpd2ps", a.GetName(0), s.GetName(0));
      line("cvtpd2ps", b.GetName(0), s.GetName(2));
      // The shufps immediate 68 takes lanes 0 and 1 from a and lanes 0 and 1 from b, joining the
      // two converted halves into four floats.
      line("shufps", a.GetName(0), b.GetName(0), "68");
    } else if (e == VT_INT) {
      line("cvtdq2ps", a.GetName(0), s.GetName(0));
    } else {  // bool
      // Bool to float: cmpps with predicate 4 (not equal) against zero makes a mask, and ANDing it
      // with 1.0 gives 1.0 for true lanes and 0.0 for false ones.
      line("xorps", a.GetName(0), a.GetName(0));
      line("cmpps", a.GetName(0), s.GetName(0), "4");
      line("andps", a.GetName(0), ConstVar("1", VT_FLOAT).GetName(0));
    }
  } else if (t == VT_DOUBLE) {
    if (bitwise) {
      // Bit patterns (masks) are widened by repeating each 32-bit lane, so all ones stays all ones.
      line("movaps", a.GetName(0), s.GetName(0));
      // shufps 80 spreads lanes 0,1 as 0,0,1,1, and 250 spreads lanes 2,3 as 2,2,3,3. Each 32-bit
      // mask lane thus fills a 64-bit double lane.
      line("shufps", a.GetName(0), a.GetName(0), "80");
      line("movaps", a.GetName(2), s.GetName(0));
      line("shufps", a.GetName(2), a.GetName(2), "250");
    } else {
      std::string cvt = (e == VT_INT) ? "cvtdq2pd" : "cvtps2pd";
      // From a register: the low two lanes convert into the first register, and movhlps brings
      // lanes 2 and 3 down into the second register, which then converts in place.
      if (s.kind == SI_XMM) {
        line(cvt, a.GetName(0), s.GetName(0));
        line("movhlps", a.GetName(2), s.GetName(0));
        line(cvt, a.GetName(2), a.GetName(2));
      } else {
        line(cvt, a.GetName(0), s.name);
        line(cvt, a.GetName(2), s.name + "[2]");
      }
    }
  } else if (t == VT_INT) {
    if (e == VT_FLOAT) {
      // cvttps2dq truncates toward zero, so 2.7 becomes 2 and -2.7 becomes -2.
      line("cvttps2dq", a.GetName(0), s.GetName(0));
    } else if (e == VT_DOUBLE) {
      line("cvttpd2dq", a.GetName(0), s.GetName(0));
      line("cvttpd2dq", b.GetName(0), s.GetName(2));
      line("shufps", a.GetName(0), b.GetName(0), "68");
    } else {  // bool
      line("xorps", a.GetName(0), a.GetName(0));
      line("cmpps", a.GetName(0), s.GetName(0), "4");
      line("pand", a.GetName(0), ConstVar("1", VT_INT).GetName(0));
    }
  } else {  // bool from float or int
    // Any nonzero lane becomes an all-ones mask and a zero lane stays zero.
    line("xorps", a.GetName(0), a.GetName(0));
    line("cmpps", a.GetName(0), s.GetName(0), "4");
  }
  // The entry is replaced, which frees the source's registers. b was only a scratch for the upper
  // half of a double.
  ReplaceItem(index, a);
  if (useB) FreeXmm(b);
}

// When both operands are constants, nothing happens so that folding can combine them. A lone
// constant is declared with the other operand's type, after a bool operand has first been cast to
// float.
void CDspGenerator::BalanceTypes(size_t first, size_t second, bool bitwise) {
  StackItem a = GetItem(first);
  StackItem b = GetItem(second);
  if (a.IsConst() && b.IsConst()) return;
  if (a.IsConst()) {
    if (b.type == VT_BOOL) {
      CastItem(second, VT_FLOAT, bitwise);
      b = GetItem(second);
    }
    ConstToVar(first, b.type);
    return;
  }
  if (b.IsConst()) {
    if (a.type == VT_BOOL) {
      CastItem(first, VT_FLOAT, bitwise);
      a = GetItem(first);
    }
    ConstToVar(second, a.type);
    return;
  }
  if (a.type == b.type) {
    if (a.type == VT_BOOL) {
      CastItem(first, VT_FLOAT, bitwise);
      CastItem(second, VT_FLOAT, bitwise);
    }
    return;
  }
  // The wider type wins: double over everything, float over int and bool, int over bool. For float
  // with int, the int is cast to float; for float with double, the float is widened to double.
  switch (a.type) {
    case VT_DOUBLE:
      CastItem(second, VT_DOUBLE, bitwise);
      break;
    case VT_FLOAT:
      if (b.type == VT_INT || b.type == VT_BOOL) CastItem(second, VT_FLOAT, bitwise);
      else CastItem(first, VT_DOUBLE, bitwise);
      break;
    case VT_INT:
      if (b.type == VT_BOOL) CastItem(second, VT_INT, bitwise);
      else CastItem(first, b.type, bitwise);
      break;
    default:
      CastItem(first, b.type, bitwise);
      break;
  }
}

// If FoldUnaryOperation handles the operand, no code is emitted. A bool operand becomes the mask
// of lanes equal to zero (cmpps predicate 0) for either operator.
void CDspGenerator::AddUnaryOperation(UnaryOp op) {
  Append(std::string("\r\n// '") + static_cast<char>(op) + "' Unary Operator");
  if (FoldUnaryOperation(op)) return;
  Append("\r\n");
  StackItem a = GetItem(0);
  if (a.type == VT_BOOL) {
    StackItem x = AllocXmm(VT_BOOL);
    a = GetItem(0);
    Append("xorps " + x.GetName(0) + "," + x.GetName(0) + ";\r\n");
    Append("cmpps " + x.GetName(0) + "," + a.GetName(0) + ",0;\r\n");
    ReplaceItem(0, x);
    return;
  }
  if (a.type != VT_FLOAT && a.type != VT_DOUBLE && a.type != VT_INT) throw CDspError("Unsupported Value type");
  bool negate = op == UnaryOp::Negate;
  const char* xorOp = a.type == VT_FLOAT ? "xorps" : a.type == VT_DOUBLE ? "xorpd" : "pxor";
  // There is no integer sign-bit trick here, so the value is negated as 0 − a with pxor and psubd.
  if (negate && a.type == VT_INT) {
    StackItem x = AllocXmm(VT_INT);
    a = GetItem(0);
    EmitOp("pxor", x, x);
    EmitOp("psubd", x, a);
    ReplaceItem(0, x);
    return;
  }
  std::string constText;
  // Negation flips the sign bit with a 32- or 64-bit constant; the other operator XORs with all
  // ones.
  if (negate) constText = a.type == VT_FLOAT ? "0x80000000" : "0x8000000000000000";
  else constText = a.type == VT_DOUBLE ? "0xffffffffffffffff" : "0xffffffff";
  StackItem c = ConstVar(constText, a.type);
  // An operand already in a register is changed in place, so no new register is needed.
  if (a.IsXmm()) {
    EmitOp(xorOp, a, c);
    return;
  }
  StackItem x = AllocXmm(a.type);
  a = GetItem(0);
  // A variable is negated as 0 − a in a fresh register, so 3 becomes -3 without touching the
  // variable.
  if (negate) {
    EmitOp(xorOp, x, x);
    EmitOp(a.type == VT_FLOAT ? "subps" : "subpd", x, a);
  } else {
    EmitOp(a.type == VT_DOUBLE ? "movapd" : "movaps", x, c);
    EmitOp(xorOp, x, a);
  }
  ReplaceItem(0, x);
}

// ---------------------------------------------------------------------------------------
// Statements

void CDspGenerator::ResetStatement() {
  // Runs at the end of each statement: every register becomes free and no operand outlives the
  // statement.
  std::fill(std::begin(freeXmm_), std::end(freeXmm_), true);
  stack_.clear();
}

void CDspGenerator::OnTargetName(const char* first, const char* last) {
  targetName_.assign(first, last);
  targetSel_.Reset(targetName_);
}

void CDspGenerator::OnTargetChannelFlag(const char* first, const char*) { targetSel_.SetFlag(*first - '0'); }

void CDspGenerator::OnTargetSingleChannel(const char* first, const char*) { targetSel_.single = *first - '0'; }

void CDspGenerator::OnAssignOp(const char* first, const char* last) { assignOp_.assign(first, last); }

// The value to store is at the top of the stack. element is the array element, which is 0 for
// plain targets; its first lane is 4×element.
void CDspGenerator::AddAssignment(int element) {
  const std::string& n = targetName_;
  int type = ValueTypeOf(n);
  StackItem target = StackItem::MakeVar(n, type);
  int base = ElementBase(element);
  std::string k = element != 0 ? Lane(element) : std::string();

  // For a compound operator, the target is placed under the value and the operator's first
  // character is applied. "*=" applies '*' as target * value.
  if (!assignOp_.empty() && assignOp_[0] != '=') {
    if (base != 0) {
      StackItem x = AllocXmm(type);
      EmitOp("movaps", x, target, "", 0, base);
      InsertItem(1, x);
    } else {
      InsertItem(1, target);
    }
    AddSimpleOperation(static_cast<BinaryOp>(assignOp_[0]));
  }
  // The value is declared or converted to the target's type before it is stored.
  ConstToVar(0, type);
  CastItem(0, type, false);
  StackItem v = GetItem(0);
  const ChannelSelection& sel = targetSel_;

  // A double with a lane selection is copied lane by lane through x87 dfld/dfstp. With only single
  // set, all four lanes copy from that lane.
  if ((sel.selective || sel.single >= 0) && type == VT_DOUBLE) {
    Append("\r\n// Broadcast/Selective assignment to double '" + n + k + "'\r\n");
    if (v.IsXmm()) {
      StackItem tmp = StackItem::MakeVar(DeclareNamed("tmp", VT_DOUBLE), VT_DOUBLE);
      EmitOp("movaps", tmp, v);
      v = tmp;
    }
    for (int i = 0; i < 4; ++i) {
      if (sel.selective && !sel.flags[i]) continue;
      int src = sel.single >= 0 ? sel.single : i;
      Append("dfld " + v.name + Lane(src) + "; dfstp " + n + Lane(i + base) + ";\r\n");
    }
  } else if (sel.selective) {
    Append("\r\n// Broadcast/Selective assignment to float/int '" + n + k + "'\r\n");
    if (v.IsXmm()) {
      StackItem tmp = StackItem::MakeVar(DeclareNamed("tmp", type), type);
      EmitOp("movaps", tmp, v);
      v = tmp;
    }
    // eax is saved and restored around its use as the lane-copy register.
    Append("push eax;\r\n");
    for (int i = 0; i < 4; ++i) {
      if (!sel.flags[i]) continue;
      int src = sel.single >= 0 ? sel.single : i;
      Append("mov eax," + v.name + Lane(src) + "; mov " + n + Lane(i + base) + ",eax;\r\n");
    }
    Append("pop eax;\r\n");
  } else if (sel.single >= 0) {
    Append("\r\n// Broadcast assignment to float/int '" + n + k + "'\r\n");
    if (!v.IsXmm()) {
      StackItem x = AllocXmm(type);
      EmitOp("movaps", x, v);
      v = x;
    }
    // 85 × s repeats the 2-bit lane index four times, so s = 2 gives 170 and every lane receives
    // lane 2.
    Append("shufps " + v.GetName(0) + "," + v.GetName(0) + "," + Num(85 * sel.single) + "; \r\n");
    Append("movaps " + n + (element != 0 ? Lane(base) : std::string()) + "," + v.GetName(0) + ";\r\n");
  } else {
    Append("\r\n// Assignment to '" + n + k + "'\r\n");
    if (!v.IsXmm()) {
      StackItem x = AllocXmm(type);
      EmitOp("movaps", x, v);
      v = x;
    }
    EmitOp("movaps", target, v, "", base, 0);
  }
}

// A plain statement assigns to the whole target, not to an array element, and then releases all
// registers.
void CDspGenerator::OnStatementEnd() {
  AddAssignment(0);
  ResetStatement();
}

// ---------------------------------------------------------------------------------------
// Operands

void CDspGenerator::OnOperandName(const char* first, const char* last) { operandSel_.Reset(std::string(first, last)); }

void CDspGenerator::OnChannelFlag(const char* first, const char*) { operandSel_.SetFlag(*first - '0'); }

void CDspGenerator::OnSingleChannel(const char* first, const char*) { operandSel_.single = *first - '0'; }

void CDspGenerator::OnPushFloat(const char* first, const char* last) {
  PushItem(StackItem::MakeConst(ParseFloatLiteral(std::string(first, last))));
}

void CDspGenerator::OnPushDouble(const char* first, const char* last) {
  PushItem(StackItem::MakeConst(ParseDoubleLiteral(std::string(first, last))));
}

void CDspGenerator::OnPushVar(const char* first, const char* last) {
  std::string name(first, last);
  PushItem(StackItem::MakeVar(name, ValueTypeOf(name)));
  // Pushing a variable drops the selection flags gathered so far but keeps the operand name.
  operandSel_.Reset(operandSel_.name);
}

// The element's own selection follows "]"; what operands inside the index selected is dropped.
void CDspGenerator::OnArrayIndexEnd() { operandSel_.Reset(operandSel_.name); }

namespace {

// Loads of a double with a lane selection into a register pair (lanes offset by base).
std::string DoubleSelectionLoads(const StackItem& x, const std::string& n, const CDspGenerator::ChannelSelection& sel,
                                 int base) {
  // Each half is one register holding two doubles. It is zeroed if either of its lanes is
  // deselected, and only the selected lanes are loaded. With flags {0,2}, both registers are
  // cleared and then get lanes 0 and 2 in their low halves. A single lane s loads lane s into
  // every selected slot.
  std::string out;
  int s = sel.single;
  for (int half = 0; half < 2; ++half) {
    std::string reg = x.GetName(half * 2);
    int lo = half * 2, hi = half * 2 + 1;
    if (sel.selective && (!sel.flags[lo] || !sel.flags[hi])) out += "xorps " + reg + "," + reg + ";\r\n";
    if (!sel.selective || sel.flags[lo]) out += "movlpd " + reg + "," + n + Lane(base + (s >= 0 ? s : lo)) + ";\r\n";
    if (!sel.selective || sel.flags[hi]) out += "movhpd " + reg + "," + n + Lane(base + (s >= 0 ? s : hi)) + ";\r\n";
  }
  return out;
}

}  // namespace

// With no selection, the operand is pushed as a plain variable. With a selection, it is loaded
// into a register, broadcast and masked.
void CDspGenerator::OnScalarOperand() {
  const std::string n = operandSel_.name;
  int type = ValueTypeOf(n);
  int s = operandSel_.single;
  if (!operandSel_.selective && s < 0) {
    if (compatibilityMode_ == 0) {
      // Outside compatibility mode these names become double constants that can be folded, instead
      // of variables.
      if (n == "PI" || n == "DPI") return PushItem(StackItem::MakeConst(3.141592653589793));
      if (n == "E" || n == "DE") return PushItem(StackItem::MakeConst(2.718281828459045));
      if (n == "SQRT2" || n == "DSQRT2") return PushItem(StackItem::MakeConst(1.4142135623730951));
    }
    PushItem(StackItem::MakeVar(n, type));
    return;
  }
  if (type == VT_DOUBLE) {
    Append("\r\n// Deal with channel selection/broadcast of double operand '" + n + "'\r\n");
    StackItem x = AllocXmm(VT_DOUBLE);
    Append(DoubleSelectionLoads(x, n, operandSel_, 0));
    PushItem(x);
    return;
  }
  Append("\r\n// Deal with channel selection/broadcast of float/int operand '" + n + "'\r\n");
  StackItem x = AllocXmm(type);
  EmitOp("movaps", x, StackItem::MakeVar(n, type));
  if (s >= 0) Append("shufps " + x.GetName(0) + "," + x.GetName(0) + "," + Num(85 * s) + "; \r\n");
  // The declared mask zeroes the deselected lanes after the load.
  if (operandSel_.selective) {
    std::string mask = DeclareMask(operandSel_.flags[0], operandSel_.flags[1], operandSel_.flags[2], operandSel_.flags[3]);
    Append("andps " + x.GetName(0) + "," + mask + "; \r\n");
  }
  PushItem(x);
}

// ---------------------------------------------------------------------------------------
// Array elements

bool CDspGenerator::AddConstantElementRead() {
  // Only a constant index is handled here: index at 0 and array at 1. The array entry is replaced
  // by the loaded element and the index is popped.
  StackItem index = GetItem(0);
  if (!index.IsConst()) return false;
  StackItem a = GetItem(1);
  int type = ValueTypeOf(a.name);
  int s = operandSel_.single;
  int k = TruncToInt32(index.value);
  std::string kt = Lane(k);
  int base = ElementBase(k);
  StackItem x;
  if ((operandSel_.selective || s >= 0) && type == VT_DOUBLE) {
    Append("\r\n// Read from '" + a.name + kt + "' and deal with channel selection/broadcast of double \r\n");
    x = AllocXmm(VT_DOUBLE);
    Append(DoubleSelectionLoads(x, a.name, operandSel_, base));
  } else if (operandSel_.selective || s >= 0) {
    Append("\r\n// Read from '" + a.name + kt + "' and deal with channel selection/broadcast of float/int\r\n");
    x = AllocXmm(type);
    Append("movaps " + x.GetName(0) + "," + a.name + Lane(base) + ";\r\n");
    if (s >= 0) Append("shufps " + x.GetName(0) + "," + x.GetName(0) + "," + Num(85 * s) + "; \r\n");
    if (operandSel_.selective) {
      std::string mask = DeclareMask(operandSel_.flags[0], operandSel_.flags[1], operandSel_.flags[2], operandSel_.flags[3]);
      Append("andps " + x.GetName(0) + "," + mask + "; \r\n");
    }
  } else {
    Append("\r\n// Read from '" + a.name + kt + "'\r\n");
    x = AllocXmm(type);
    Append("movaps " + x.GetName(0) + "," + a.name + Lane(base) + ";\r\n");
    if (type == VT_DOUBLE) Append("movaps " + x.GetName(2) + "," + a.name + Lane(base + 2) + ";\r\n");
  }
  PopItem(0);
  ReplaceItem(0, x);
  return true;
}

// The index is at 0 and the array at 1. After limiting, a constant index takes the direct path;
// otherwise each lane reads its own element through eax.
void CDspGenerator::OnArrayRead() {
  StackItem a = GetItem(1);
  int type = ValueTypeOf(a.name);
  AddArrayIndexLimiting(0, a.name);
  if (AddConstantElementRead()) return;
  StackItem index = GetItem(0);
  if (!index.IsXmm()) throw CDspError("AddArrayIndexLimiting pushed wrong type to stack");
  Append("\r\n// Move array index to var\r\n");
  StackItem p = StackItem::MakeVar(DeclareNamed("tmp", VT_INT), VT_INT);
  // pslld by 4 multiplies each lane's index by 16, and by 5 (×32) for double. The scaled offsets
  // are then stored to "_i_tmp".
  Append("pslld " + index.GetName(0) + "," + (type == VT_DOUBLE ? "5" : "4") + ";\r\n");
  EmitOp("movaps", p, index);
  Append("\r\n// Read from Array '" + a.name + "'\r\n");
  Append("push eax;\r\n");
  StackItem d = StackItem::MakeVar(DeclareTemp(type), type);
  int s = operandSel_.single;
  // Lanes excluded by the target's selection are skipped. Operand lanes that are deselected are
  // filled with zero; the others load lane j of their own element.
  for (int i = 0; i < 4; ++i) {
    if (!targetSel_.Passes(i)) continue;
    int j = s >= 0 ? s : i;
    std::string q = j == 0 ? "[eax]" : "[eax+" + Num(j) + "]";
    bool zero = operandSel_.selective && !operandSel_.flags[i];
    if (type == VT_DOUBLE) {
      if (zero) Append("fldz; ");
      else Append("mov eax," + p.name + Lane(i) + "; dfld " + a.name + q + "; ");
      Append("dfstp " + d.name + Lane(i) + ";\r\n");
    } else if (zero) {
      Append("mov " + d.name + Lane(i) + ",0;\r\n");
    } else {
      Append("mov eax," + p.name + Lane(i) + "; mov eax," + a.name + q + "; mov " + d.name + Lane(i) + ",eax;\r\n");
    }
  }
  Append("pop eax;\r\n");
  PopItem(0);
  ReplaceItem(0, d);
}

// The index is at 1 and the value at 0. A constant index becomes an ordinary element assignment.
void CDspGenerator::OnArrayAssignment() {
  const std::string n = targetName_;
  int type = ValueTypeOf(n);
  AddArrayIndexLimiting(1, n);
  StackItem index = GetItem(1);
  if (index.IsConst()) {
    AddAssignment(TruncToInt32(index.value));
    ResetStatement();
    return;
  }
  if (!index.IsXmm()) throw CDspError("AddArrayIndexLimiting pushed wrong type to stack");
  Append("\r\n// Move array index to var\r\n");
  StackItem p = StackItem::MakeVar(DeclareNamed("idx", VT_INT), VT_INT);
  Append("pslld " + index.GetName(0) + "," + (type == VT_DOUBLE ? "5" : "4") + ";\r\n");
  EmitOp("movaps", p, index);
  Append("push eax;\r\n");
  auto address = [](int i) { return i == 0 ? std::string("[eax]") : "[eax+" + Num(i) + "]"; };
  // For a compound operator, each lane's current element is gathered into a scratch named after
  // the array. The scratch then goes under the value so the operator can combine the two.
  if (!assignOp_.empty() && assignOp_[0] != '=') {
    StackItem c = StackItem::MakeVar(DeclareNamed(n, type), type);
    for (int i = 0; i < 4; ++i) {
      Append("mov eax," + p.name + Lane(i) + "; ");
      if (type == VT_DOUBLE) Append("dfld " + n + address(i) + "; dfstp " + c.name + Lane(i) + ";\r\n");
      else Append("mov eax," + n + address(i) + "; mov " + c.name + Lane(i) + ",eax;\r\n");
    }
    InsertItem(1, c);
    AddSimpleOperation(static_cast<BinaryOp>(assignOp_[0]));
  }
  ConstToVar(0, type);
  CastItem(0, type, false);
  Append("\r\n// Assign to Array '" + n + "'\r\n");
  StackItem v = GetItem(0);
  if (v.IsXmm()) {
    StackItem tmp = StackItem::MakeVar(DeclareNamed("tmp", type), type);
    EmitOp("movaps", tmp, v);
    v = tmp;
  }
  // ecx carries float and int lanes, so it is saved as well; doubles go through x87 instead.
  if (type != VT_DOUBLE) Append("push ecx;\r\n");
  for (int i = 0; i < 4; ++i) {
    if (targetSel_.selective && !targetSel_.flags[i]) continue;
    int src = targetSel_.single >= 0 ? targetSel_.single : i;
    Append("mov eax," + p.name + Lane(i) + "; ");
    if (type == VT_DOUBLE) Append("dfld " + v.name + Lane(src) + "; dfstp " + n + address(i) + ";\r\n");
    else Append("mov ecx," + v.name + Lane(src) + "; mov " + n + address(i) + ",ecx;\r\n");
  }
  if (type != VT_DOUBLE) Append("pop ecx;\r\n");
  Append("pop eax;\r\n");
  ResetStatement();
}

// ---------------------------------------------------------------------------------------
// Control blocks

void CDspGenerator::OnHopStart(const char* first, const char* last) {
  // The label comes from the block's offset in the source text, so each hop gets its own label.
  std::string label = UniqueLabel("hop" + Num(first - sourceStart_));
  int n = std::atoi(std::string(first, last).c_str());
  Append("\r\n// Hop {\r\n");
  Append("push eax;\r\n");
  // eax = n − 1 is ANDed with ecx, and the block is skipped unless those low bits are zero. With n
  // = 4, the body runs only when ecx & 3 == 0. eax is pushed before the jump and popped at the
  // label on both paths.
  Append("mov eax," + Num(n - 1) + ";\r\n");
  Append("and eax,ecx;\r\n");
  Append("jnz " + label + ";\r\n");
  hopLabels_.push_back(label);
}

void CDspGenerator::OnHopEnd() {
  // An empty label emits nothing but is still popped, which keeps the stack matched to its starts.
  if (hopLabels_.empty()) return;
  const std::string& label = hopLabels_.back();
  if (!label.empty()) {
    Append(label + ":\r\n");
    Append("pop eax;\r\n");
    Append("// } Hop\r\n");
  }
  hopLabels_.pop_back();
}

// A loop header starts afresh: no lane selection or target of the statement before it applies.
void CDspGenerator::OnLoopHeader() {
  targetName_.clear();
  targetSel_.Reset();
  operandSel_.Reset();
}

void CDspGenerator::OnLoopCount(const char* first, const char* last) { loopCountText_.assign(first, last); }

void CDspGenerator::OnLoopTerm() { loopCountText_.clear(); }

// A literal count of 1 emits no loop code. Instead it pushes an empty label so that OnLoopEnd
// still pops a matching entry.
void CDspGenerator::OnLoopStart(const char* first, const char*) {
  std::string label = UniqueLabel("loop" + Num(first - sourceStart_));
  if (!loopCountText_.empty()) {
    if (ParseIntLiteral(loopCountText_) == 1) {
      loopLabels_.push_back(std::string());
      return;
    }
    Append("\r\n// Loop (" + loopCountText_ + ") {\r\n");
    Append("push eax;\r\n");
    Append("mov eax," + loopCountText_ + ";\r\n");
    Append(label + ":\r\n");
    // The counter is pushed at the head of each pass, so the body may use eax freely; OnLoopEnd
    // pops it back.
    Append("push eax;\r\n");
    loopLabels_.push_back(label);
    return;
  }
  Append("\r\n// Loop (using term) {\r\n");
  Append("push eax;\r\n");
  StackItem t = StackItem::MakeVar(DeclareNamed("tmp", VT_FLOAT), VT_FLOAT);
  ConstToVar(0, VT_FLOAT);
  // The count is a number whatever the term's type.
  CastItem(0, VT_FLOAT, false);
  StackItem v = GetItem(0);
  if (!v.IsXmm()) {
    StackItem r = AllocXmm(VT_FLOAT);
    Append("movaps " + r.GetName(0) + "," + v.GetName(0) + ";\r\n");
    v = r;
  }
  // The float count is capped at 32768 before the x87 fld/fistp converts lane 0 into the integer
  // count held in eax.
  std::string c = DeclareConst("32768", VT_FLOAT);
  Append("minps " + v.GetName(0) + "," + c + ";\r\n");
  Append("movaps " + t.name + "," + v.GetName(0) + ";\r\n");
  Append("fld " + t.name + "[0]; fistp " + t.name + "[0];\r\n");
  Append("mov eax," + t.name + "[0];\r\n");
  FreeXmm(v);
  PopItem(0);
  // The term's operands are consumed here, so the body starts with an empty stack.
  ResetStatement();
  Append(label + ":\r\n");
  Append("push eax;\r\n");
  loopLabels_.push_back(label);
}

void CDspGenerator::OnLoopEnd() {
  if (loopLabels_.empty()) return;
  const std::string& label = loopLabels_.back();
  if (!label.empty()) {
    Append("pop eax;\r\n");
    Append("dec eax;\r\n");
    // The loop repeats while the decremented count stays above zero. A count of 3 runs the body
    // three times: 3→2, 2→1, then 1→0 falls through.
    Append("jg " + label + "; \r\n");
    Append("pop eax;\r\n");
    Append("// } Loop\r\n");
  }
  loopLabels_.pop_back();
}

// Emits "stage" followed by the literal's number.
void CDspGenerator::OnStageStart(const char* first, const char* last) {
  Append("stage" + Num(ParseIntLiteral(std::string(first, last))) + ";\r\n");
}

void CDspGenerator::OnStageEnd() { Append("stage2;\r\n"); }

// The stack holds the condition at 2, the true value at 1 and the false value at 0. The result is
// (c AND a) OR (NOT c AND b), computed per lane. If FoldConditional folds the three values, no
// code is emitted.
void CDspGenerator::OnConditional() {
  Append("\r\n// Conditional");
  if (FoldConditional()) return;
  // When both branches are constants, the false value is declared with the target's type so that
  // BalanceTypes has a typed operand to follow.
  if (GetItem(1).IsConst() && GetItem(0).IsConst()) ConstToVar(0, ValueTypeOf(targetName_));
  // A constant condition becomes a mask: all ones when it is not zero.
  ConstToVar(2, VT_BOOL);
  BalanceTypes(0, 1, false);
  int t = GetItem(1).type;
  // The condition is cast bitwise to the branches' type, so its all-ones lanes stay all ones, and
  // are widened for doubles.
  CastItem(2, t, true);
  const char* mov = t == VT_DOUBLE ? "movapd" : "movaps";
  const char* xorOp = t == VT_DOUBLE ? "xorpd" : t == VT_FLOAT ? "xorps" : "pxor";
  const char* orOp = t == VT_DOUBLE ? "orpd" : t == VT_FLOAT ? "orps" : "por";
  const char* andOp = t == VT_DOUBLE ? "andpd" : t == VT_FLOAT ? "andps" : "pand";
  StackItem m = ConstVar(t == VT_DOUBLE ? "0xffffffffffffffff" : "0xffffffff", t);
  Append("\r\n");
  StackItem x = AllocXmm(t);
  StackItem c = GetItem(2), a = GetItem(1), b = GetItem(0);
  // x = (all ones XOR c) AND b, which is the false value kept where the condition is zero.
  EmitOp(mov, x, m);
  EmitOp(xorOp, x, c);
  EmitOp(andOp, x, b);
  // The result is built in whichever register can be reused: c's, a fresh one, or a's. The pops
  // then leave only the result, at index 0.
  if (c.IsXmm()) {
    EmitOp(andOp, c, a);
    EmitOp(orOp, c, x);
    PopItem(0);
    PopItem(0);
  } else if (!a.IsXmm()) {
    StackItem y = AllocXmm(t);
    c = GetItem(2);
    a = GetItem(1);
    EmitOp(mov, y, c);
    EmitOp(andOp, y, a);
    EmitOp(orOp, y, x);
    PopItem(0);
    PopItem(0);
    ReplaceItem(0, y);
  } else {
    EmitOp(andOp, a, c);
    EmitOp(orOp, a, x);
    PopItem(0);
    PopItem(1);
  }
  FreeXmm(x);
}
