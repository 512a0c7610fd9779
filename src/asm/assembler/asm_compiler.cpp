/*
 * Turns assembler text into a CCompiledCode object. Compile points the process-wide g_code at a
 * fresh object and ParseRange runs the grammar, whose semantic actions (the CAsmCompiler callbacks
 * below) fill g_declaration and g_operand piece by piece, then create variables, inputs and
 * outputs or hand a finished operand to the encoder. Jumps leave 4-byte placeholders in g_fixups
 * and labels go into g_labels; ResolveLabels patches them once the whole text is read, so Compile
 * runs ParseRange first and clears both lists before and after. Problems the grammar cannot see
 * are kept as the first refusal in g_refusal and turn a matched text into a failure.
 */
#include "asm/asm_compiler.h"

#include <algorithm>
#include <array>
#include <bit>
#include <cstdlib>
#include <cstring>
#include <unordered_map>

#include "asm/code_var.h"
#include "asm/compiled_code.h"
#include "asm/debug_output.h"
#include "asm/literals.h"
#include "asm/system_names.h"
#include "asm_grammar_state.h"
#include "asm/asm_instructions.h"

namespace {
typedef AsmGrammarState<CAsmCompiler> State;

// Process-wide assembler state (one assembler per process, used under g_engineMutex).
CCompiledCode* g_code = nullptr;
// The operand being assembled: grammar actions set its fields one at a time, and ResetOperand
// clears them at the start of every operand form.
AsmOperand g_operand;
// The declaration being read: the type keyword stays for a whole comma-separated list, while
// SetDeclName clears everything else for each new name.
AsmDeclaration g_declaration;
// Set by the "byte" keyword inside a memory operand, so that a displacement after a variable
// counts bytes rather than elements; StartMemoryOperand clears it.
bool g_byteOffset = false;
// Labels in order of definition; g_labelIndex maps a name to its position, with one map per stage
// buffer, so the same name can mark one place in each stage.
std::vector<AsmLabel> g_labels;
std::unordered_map<std::string, size_t> g_labelIndex[CCompiledCode::kStageBuffers];  // name -> first in g_labels
// One entry per jump placeholder: the target name, the stage buffer and the byte offset of the
// 4-byte field that ResolveLabels patches after the whole text is parsed.
std::vector<AsmFixup> g_fixups;
// Name of the label being defined, set by SetLabelName just before DefineLabel runs.
std::string g_labelName;
// Digit of the last "stage" statement; SelectStage turns it into a buffer number.
int g_stageNumber = 0;
// Why a text that the grammar matches cannot become a code object; the first reason counts.
std::string g_refusal;

std::string Text(const char* first, const char* last) { return std::string(first, last); }

void ReportError(const std::string& near) { AsmDebugOutput("ASM Code Error near: " + near + "\r\n"); }

// The rest of the text from where matching stopped, as the error line quotes it: at most 60
// characters, a NUL written as "\0".
constexpr size_t kQuotedCharacters = 60;
// A NUL takes two output characters but counts as one of the 60 input characters, so the quoted
// text can be longer than 60 characters.
std::string Quote(const char* first, const char* last) {
  std::string t;
  for (size_t n = 0; first != last && n < kQuotedCharacters; ++first, ++n) {
    if (*first == '\0') {
      t += "\\0";
    } else {
      t += *first;
    }
  }
  return t;
}

// Called from actions while the grammar keeps going: the text still parses to its end, and
// ParseRange turns the refusal into a failure afterwards.
void Refuse(const std::string& reason) {
  if (g_refusal.empty()) g_refusal = reason;
}

// Counts that the compiled-code record could not store: such a text would assemble and save, and
// the saved record would not load again.
void CheckRecordLimits(const CCompiledCode& code) {
  // Every limit is checked in the order inputs, outputs, variables, then the use sites of each
  // variable, but only the first one exceeded is kept by Refuse.
  auto tooMany = [](size_t count, size_t limit, const char* what) {
    if (count > limit) Refuse(std::to_string(count) + " " + what + "; a code object holds at most " + std::to_string(limit));
  };
  tooMany(code.Inputs().size(), CCompiledCode::kMaxIoEntries, "inputs");
  tooMany(code.Outputs().size(), CCompiledCode::kMaxIoEntries, "outputs");
  tooMany(code.Vars().size(), CCompiledCode::kMaxVars, "variables");
  for (const auto& v : code.Vars()) {
    if (static_cast<size_t>(v->UseSiteCount()) > CCompiledCode::kMaxUseSites) {
      Refuse("variable " + v->Name() + " is used " + std::to_string(v->UseSiteCount()) + " times; a variable holds at most " +
             std::to_string(CCompiledCode::kMaxUseSites) + " uses");
    }
  }
}

// Parses the four lane texts of the current declaration; for a bool any nonzero value becomes -1
// (all bits set), so lanes 0, 2, 0, 7 become 0, -1, 0, -1.
std::array<int32_t, 4> IntLanes(bool boolean) {
  std::array<int32_t, 4> lanes;
  for (int i = 0; i < 4; ++i) {
    int32_t v = ParseIntLiteral(g_declaration.lanes[i]);
    lanes[i] = boolean ? (v != 0 ? -1 : 0) : v;
  }
  return lanes;
}

// The code object takes ownership, and Vars() keeps the variables in declaration order.
void AddVar(std::unique_ptr<CVar> v) { g_code->Vars().push_back(std::move(v)); }

// Inputs are only ever appended, so the next index equals the current count; it must be read
// before the new entry is pushed.
int32_t NextInputIndex() { return static_cast<int32_t>(g_code->Inputs().size()); }

// Maps an input or output type keyword to the connector type stored in its list entry and to
// whether its variable holds doubles.
struct IoKind {
  const char* keyword;
  int32_t connectorType;
  bool isDouble;
};
const IoKind kInputs[] = {
    {"streamin", 39, false},      {"monoin", 6, false},          {"polyin", 5, false},
    {"polyintin", 5, false},      {"streamboolin", 44, false},   {"polyboolin", 25, false},
    {"streamdoublein", 45, true}, {"monodoublein", 47, true},    {"polydoublein", 46, true},
    {"floatarrayin", 23, false},  {"intarrayin", 24, false},     {"memin", 35, false},
    {"memrefin", 35, false},      {"memarrayrefin", 36, false}};
const IoKind kOutputs[] = {
    {"streamout", 39, false},      {"monoout", 6, false},        {"polyout", 5, false},
    {"polyintout", 5, false},      {"streamboolout", 44, false}, {"polyboolout", 25, false},
    {"streamdoubleout", 45, true}, {"monodoubleout", 47, true},  {"polydoubleout", 46, true}};

// Finds g_declaration.typeKeyword in the given table; a keyword that is not listed falls back to
// the table's first entry.
template <size_t N>
const IoKind& FindKind(const IoKind (&kinds)[N]) {
  for (const IoKind& k : kinds) {
    if (g_declaration.typeKeyword == k.keyword) return k;
  }
  return kinds[0];
}

// A scalar input or output creates a variable of the same name, double or float as the kind says,
// and then appends its list entry with the kind's connector type.
void CreateScalarIo(std::vector<CodeIoEntry>& list, const IoKind& kind) {
  if (kind.isDouble) {
    AddVar(std::make_unique<CVarDouble>(g_declaration.name));
  } else {
    AddVar(std::make_unique<CVarFloat>(g_declaration.name));
  }
  list.push_back({g_declaration.name, kind.connectorType});
}

// Random bounds of an array: none give 0..1, one bound a gives 0..a, two give a..b.
template <class ArrayT, class Read>
void FillArray(ArrayT& v, Read read) {
  // The default 1 has the element type the reader returns, so int arrays get integer bounds and
  // float arrays float bounds; the mode is 1 after lane values and 2 after a rand(...) clause.
  v.SetMode(static_cast<uint8_t>(g_declaration.mode));
  auto low = decltype(read(std::string()))(1);
  auto high = low;
  if (!g_declaration.randLow.empty()) low = read(g_declaration.randLow);
  if (!g_declaration.randHigh.empty()) {
    high = read(g_declaration.randHigh);
  } else {
    high = low;
    low = 0;
  }
  v.SetRange(low, high);
  v.SetLanes({read(g_declaration.lanes[0]), read(g_declaration.lanes[1]), read(g_declaration.lanes[2]),
              read(g_declaration.lanes[3])});
}

// The declared element count; an array whose bytes the data memory cannot address is refused.
template <class ArrayT>
int32_t ArrayCount() {
  const int32_t count = ParseIntLiteral(g_declaration.arraySize);
  if (count > ArrayT::kMaxCount) {
    Refuse("array " + g_declaration.name + "[" + std::to_string(count) + "] is larger than " +
           std::to_string(ArrayT::kMaxCount) + " elements");
    // The array is still built, with 0 elements, so that parsing can go on; the refusal then fails
    // the whole text in ParseRange.
    return 0;
  }
  return count;
}
}  // namespace

// ---------------------------------------------------------------- driver

std::unique_ptr<CCompiledCode> CAsmCompiler::Compile(const std::string& text, int architecture) {
  // Pointing g_code at the new object makes ParseRange assemble into it rather than into a scratch
  // object; labels, fixups and the operand left by any earlier parse are cleared first.
  auto code = std::make_unique<CCompiledCode>();
  g_code = code.get();
  code->SetTargetArchitecture(architecture);
  ClearLabels();
  ResetOperand(nullptr, nullptr);
  // A failed parse empties the object and marks it failed instead of returning null. After success
  // the fixups are still there, because ParseRange clears labels only for its own scratch objects.
  if (!ParseRange(text.data(), text.data() + text.size())) {
    code->Reset();
    code->SetFailed(true);
  } else {
    ResolveLabels();
  }
  ClearLabels();
  g_code = nullptr;  // the caller owns the object now; nothing may write to it behind its back
  return code;
}

// The range ends at the first NUL of the C string, so ParseRange never finds a NUL inside it.
bool CAsmCompiler::Parse(const char* text) { return ParseRange(text, text + std::strlen(text)); }

bool CAsmCompiler::ParseRange(const char* first, const char* last) {
  // A parse outside Compile assembles into a scratch object that it drops afterwards.
  std::unique_ptr<CCompiledCode> scratch;
  if (!g_code) {
    scratch = std::make_unique<CCompiledCode>();
    g_code = scratch.get();
  }
  // Section, compatibility mode, action switch and name tables start fresh for every text; the
  // second ResetSymbols after the run leaves no declared names behind for the next parse.
  ResetSymbols();
  g_refusal.clear();
  // A NUL is no character of the language, not even inside a comment: the text ends there and
  // fails unless the NUL is its last character.
  const char* nul = std::find(first, last, '\0');
  const char* stop = first;
  bool ok = RunAsmGrammar<CAsmCompiler>(first, nul, &stop);
  // When the text holds a NUL, a match of everything before it still fails, and stop moves to the
  // NUL so the error quotes from there.
  if (ok && nul != last) {
    ok = false;
    stop = nul;
  }
  ResetSymbols();
  // The record limits are checked only when the grammar matched everything and no action refused,
  // so a syntax error is never reported as a limit.
  if (ok && g_refusal.empty()) CheckRecordLimits(*g_code);
  // The refusal is taken out here so that the next parse starts with none.
  const std::string refusal = std::move(g_refusal);
  g_refusal.clear();
  // A scratch parse clears its labels and fixups, because they point into the object that is
  // dropped when this function returns.
  if (scratch) {
    ClearLabels();
    g_code = nullptr;
  }
  // A syntax error wins over a refusal; each parse writes at most one message.
  if (!ok) {
    ReportError(Quote(stop, last));
    return false;
  }
  if (!refusal.empty()) {
    AsmDebugOutput("ASM Code Error: " + refusal + "\r\n");
    return false;
  }
  return true;
}

void CAsmCompiler::ResetSymbols() {
  State::section = CAsmMem::kX86;
  State::compatibilityMode = State::kCompatibilityOff;
  State::actionsOn = true;
  State::declaredNames.Clear();
  State::namedAddresses.Clear();
  // Waveform names are always named addresses, so operands can use them without a declaration.
  for (const char* w : g_waveformNames) State::namedAddresses.Add(w);
}

void CAsmCompiler::ClearLabels() {
  g_labels.clear();
  for (auto& index : g_labelIndex) index.clear();
  g_fixups.clear();
}

const AsmLabel* CAsmCompiler::FindLabel(const std::string& name, int stage) {
  // A stage outside the buffers gives null, as an unknown name does; the map holds the position of
  // the stage's first definition in g_labels.
  if (stage < 0 || stage >= CCompiledCode::kStageBuffers) return nullptr;
  auto it = g_labelIndex[stage].find(name);
  return it != g_labelIndex[stage].end() ? &g_labels[it->second] : nullptr;
}

// A jump to a label that its stage does not define cannot be resolved: the text fails like a
// syntax error, so the caller never takes the empty object for a success.
void CAsmCompiler::ResolveLabels() {
  for (const AsmFixup& f : g_fixups) {
    const AsmLabel* l = FindLabel(f.name, f.stage);
    // The first undefined label stops resolution, and the whole object is emptied, so placeholders
    // left at 0 are never used.
    if (!l) {
      ReportError("undefined label " + f.name);
      g_code->Reset();
      g_code->SetFailed(true);
      return;
    }
    // The offset counts from the end of the 4-byte field: a label at 30 and a placeholder at 10
    // give 30 - 10 - 4 = 16; a backward jump to 0 from a placeholder at 20 gives -24 (0xFFFFFFE8).
    // It is written low byte first.
    const uint32_t rel = static_cast<uint32_t>(l->offset - f.offset - 4);
    uint8_t* p = g_code->GetStageCode(f.stage) + f.offset;
    for (int i = 0; i < 4; ++i) p[i] = static_cast<uint8_t>(rel >> (8 * i));
  }
}

void CAsmCompiler::EmitLabelFixup() {
  const int stage = g_code->CurrentBuffer();
  // The offset is the stage size before the zero dword is written, so it is the first byte that
  // ResolveLabels later overwrites.
  g_fixups.push_back({g_operand.jumpTarget, stage, g_code->GetStageSize(stage)});
  g_code->EmitDword(0);
}

bool CAsmCompiler::IsArchitectureActive() {
  const int target = g_code->TargetArchitecture();
  // A statement counts only when every bit of the target is in the current section mask, which a
  // section switch sets to 1, 2 or 3; with mask 3, any target whose bits lie within 3 is active.
  return (State::section & target) == target;
}

bool CAsmCompiler::Is64BitForm() {
  // The 64-bit forms apply when the section is the 64-bit one alone, or when the section's overlap
  // with the target is exactly the 64-bit bits, so a mixed section follows the target.
  return State::section == CAsmMem::kX86_64 || (State::section & g_code->TargetArchitecture()) == CAsmMem::kX86_64;
}

bool CAsmCompiler::IsCompatibilityMode() { return State::compatibilityMode == State::kCompatibilityOn; }

bool CAsmCompiler::AcceptsForm(const AsmFormRow& row) {
  if (row.flags & kRowRejected) return false;
  // Rows marked not-on-x86_32 are turned away only for a 32-bit target in an active section, so an
  // inactive statement can still parse with them.
  if ((row.flags & kRowNotOnX86_32) && g_code->TargetArchitecture() == CAsmMem::kX86_32 && IsArchitectureActive()) {
    return false;
  }
  return true;
}

AsmOperand& CAsmCompiler::Operand() { return g_operand; }
AsmDeclaration& CAsmCompiler::Declaration() { return g_declaration; }
CCompiledCode* CAsmCompiler::CurrentCode() { return g_code; }

// ---------------------------------------------------------------- program, stages, labels

void CAsmCompiler::OnCompatibilityLine(const char*, const char*) {}

void CAsmCompiler::DeclareReservedNames(const char*, const char*) {
  if (IsCompatibilityMode()) return;
  // Outside compatibility mode the reserved names become declared names, which NewDeclaredName,
  // NewName and KnownVariable then treat as taken.
  for (const char* n : g_reservedNames) State::declaredNames.Add(n);
}

void CAsmCompiler::OnInactiveStatement(const char*, const char*) {}
void CAsmCompiler::OnSectionSwitch(const char*, const char*) {}
void CAsmCompiler::SetStageNumber(char digit) { g_stageNumber = digit - '0'; }

void CAsmCompiler::SelectStage(const char*, const char*) {
  // Stage 1 goes to buffer 2 and stage 2 to buffer 1; stages 0 and 3 keep their number.
  static const int kBufferOfStage[4] = {0, 2, 1, 3};
  g_code->SetStage(g_stageNumber >= 0 && g_stageNumber <= 3 ? kBufferOfStage[g_stageNumber] : g_stageNumber);
}

void CAsmCompiler::SetLabelName(const char* first, const char* last) { g_labelName = Text(first, last); }

void CAsmCompiler::DefineLabel(const char*, const char*) {
  const int stage = g_code->CurrentBuffer();
  // the first definition in a stage wins
  if (!g_labelIndex[stage].emplace(g_labelName, g_labels.size()).second) return;
  // The label's offset is the current size of its stage, which is where the next emitted
  // instruction starts.
  g_labels.push_back({g_labelName, stage, g_code->GetStageSize(stage)});
}

// ---------------------------------------------------------------- declarations

void CAsmCompiler::SetDeclType(const char* first, const char* last) { g_declaration.typeKeyword = Text(first, last); }

void CAsmCompiler::SetDeclName(const char* first, const char* last) {
  // The type keyword was set once before the name list; keeping it while resetting the rest means
  // that in "float a = 1, b;" b does not inherit a's lanes or mode.
  std::string type = std::move(g_declaration.typeKeyword);
  g_declaration = AsmDeclaration();
  g_declaration.typeKeyword = std::move(type);
  g_declaration.name = Text(first, last);
}

void CAsmCompiler::CreateInput(const char*, const char*) { CreateScalarIo(g_code->Inputs(), FindKind(kInputs)); }
void CAsmCompiler::CreateOutput(const char*, const char*) { CreateScalarIo(g_code->Outputs(), FindKind(kOutputs)); }

// An array input is a variable in input mode that remembers its input index, read before the entry
// is appended; intarrayin builds an int array, and every other keyword that reaches here builds a
// float array.
void CAsmCompiler::CreateArrayInput(const char*, const char*) {
  const IoKind& kind = FindKind(kInputs);
  const int32_t index = NextInputIndex();
  if (g_declaration.typeKeyword == "intarrayin") {
    auto v = std::make_unique<CVarIntArray>(g_declaration.name, ArrayCount<CVarIntArray>());
    v->SetMode(kInitInput);
    v->SetInputIndex(index);
    AddVar(std::move(v));
  } else {
    auto v = std::make_unique<CVarFloatArray>(g_declaration.name, ArrayCount<CVarFloatArray>());
    v->SetMode(kInitInput);
    v->SetInputIndex(index);
    AddVar(std::move(v));
  }
  g_code->Inputs().push_back({g_declaration.name, kind.connectorType});
}

void CAsmCompiler::CreateMemRef(const char*, const char*) {
  auto v = std::make_unique<CVarMemRef>(g_declaration.name);
  // The index is read before the entry is appended, so it is the position of this variable's own
  // entry.
  v->SetInputIndex(NextInputIndex());
  AddVar(std::move(v));
  g_code->Inputs().push_back({g_declaration.name, 35});
}

void CAsmCompiler::CreateMemArrayRef(const char*, const char*) {
  auto v = std::make_unique<CVarMemArrayRef>(g_declaration.name);
  v->SetInputIndex(NextInputIndex());
  AddVar(std::move(v));
  g_code->Inputs().push_back({g_declaration.name, 36});
}

void CAsmCompiler::CreateFloat(const char*, const char*) {
  std::array<uint32_t, 4> bits;
  // Each lane keeps the raw bit pattern of the parsed value rather than a converted number.
  for (int i = 0; i < 4; ++i) bits[i] = std::bit_cast<uint32_t>(ParseFloatLiteral(g_declaration.lanes[i]));
  AddVar(std::make_unique<CVarFloat>(g_declaration.name, bits));
}

void CAsmCompiler::CreateDouble(const char*, const char*) {
  std::array<uint64_t, 4> bits;
  for (int i = 0; i < 4; ++i) bits[i] = std::bit_cast<uint64_t>(ParseDoubleLiteral(g_declaration.lanes[i]));
  AddVar(std::make_unique<CVarDouble>(g_declaration.name, bits));
}

void CAsmCompiler::CreateInt(const char*, const char*) { AddVar(std::make_unique<CVarInt>(g_declaration.name, IntLanes(false))); }
void CAsmCompiler::CreateBool(const char*, const char*) { AddVar(std::make_unique<CVarInt>(g_declaration.name, IntLanes(true))); }

void CAsmCompiler::CreateFloatArray(const char*, const char*) {
  auto v = std::make_unique<CVarFloatArray>(g_declaration.name, ArrayCount<CVarFloatArray>());
  FillArray(*v, [](const std::string& t) { return ParseFloatLiteral(t); });
  AddVar(std::move(v));
}

void CAsmCompiler::CreateDoubleArray(const char*, const char*) {
  auto v = std::make_unique<CVarDoubleArray>(g_declaration.name, ArrayCount<CVarDoubleArray>());
  FillArray(*v, [](const std::string& t) { return ParseDoubleLiteral(t); });
  AddVar(std::move(v));
}

void CAsmCompiler::CreateIntArray(const char*, const char*) {
  auto v = std::make_unique<CVarIntArray>(g_declaration.name, ArrayCount<CVarIntArray>());
  FillArray(*v, [](const std::string& t) { return ParseIntLiteral(t); });
  AddVar(std::move(v));
}

void CAsmCompiler::CreateBoolArray(const char*, const char*) {
  auto v = std::make_unique<CVarIntArray>(g_declaration.name, ArrayCount<CVarIntArray>());
  v->SetMode(static_cast<uint8_t>(g_declaration.mode));
  v->SetLanes(IntLanes(true));
  AddVar(std::move(v));
}

void CAsmCompiler::OnConstName(const char*, const char*) {}
void CAsmCompiler::SetArraySize(const char* first, const char* last) { g_declaration.arraySize = Text(first, last); }

// One value fills all four lanes; both this and SetLane set mode 1, which FillArray passes to
// arrays.
void CAsmCompiler::SetAllLanes(const char* first, const char* last) {
  for (std::string& l : g_declaration.lanes) l = Text(first, last);
  g_declaration.mode = 1;
}

void CAsmCompiler::SetLane(int lane, const char* first, const char* last) {
  // A lane outside 0 to 3 is dropped, but the mode is still set.
  if (lane >= 0 && lane < 4) g_declaration.lanes[lane] = Text(first, last);
  g_declaration.mode = 1;
}

void CAsmCompiler::OnRandomKeyword(const char*, const char*) {}
void CAsmCompiler::SetRandLow(const char* first, const char* last) { g_declaration.randLow = Text(first, last); }
void CAsmCompiler::SetRandHigh(const char* first, const char* last) { g_declaration.randHigh = Text(first, last); }
// Runs after the closing ')', so mode 2 follows any bounds already stored.
void CAsmCompiler::SetRandMode(const char*, const char*) { g_declaration.mode = 2; }

// ---------------------------------------------------------------- operands

void CAsmCompiler::OnMnemonic(const char*, const char*) {}

// Runs at the start of every operand form, so fields from a form that failed part-way, or from the
// previous instruction, never carry over.
void CAsmCompiler::ResetOperand(const char*, const char*) {
  g_operand.memory.Clear();
  g_operand.firstRegister = kNoRegister;
  g_operand.secondRegister = kNoRegister;
  g_operand.x87Index = kNoRegister;
  g_operand.immediate = 0;
  g_operand.immediateName.clear();
  g_operand.jumpTarget.clear();
}

void CAsmCompiler::SetFirstRegister(const char* first, const char* last) {
  g_operand.firstRegister = static_cast<uint8_t>(RegisterNumber(Text(first, last)));
}
void CAsmCompiler::SetSecondRegister(const char* first, const char* last) {
  g_operand.secondRegister = static_cast<uint8_t>(RegisterNumber(Text(first, last)));
}
// The x87 stack index comes from the single digit of st(i).
void CAsmCompiler::SetStackIndex(char digit) { g_operand.x87Index = static_cast<uint8_t>(digit - '0'); }
void CAsmCompiler::OnX87Register(const char*, const char*) {}
void CAsmCompiler::OnX87Top(const char*, const char*) {}

// Hexadecimal as an unsigned 64-bit pattern, otherwise signed decimal; "true" is all bits
// set and "false" 0, as everywhere else in the language.
void CAsmCompiler::SetImmediate(const char* first, const char* last) {
  const std::string t = Text(first, last);
  if (t == "true") {
    g_operand.immediate = -1;
  } else if (t.size() > 2 && t[1] == 'x') {
    g_operand.immediate = static_cast<int64_t>(std::strtoull(t.c_str() + 2, nullptr, 16));
  } else {
    g_operand.immediate = std::strtoll(t.c_str(), nullptr, 10);
  }
}

void CAsmCompiler::SetImmediateName(const char* first, const char* last) { g_operand.immediateName = Text(first, last); }
void CAsmCompiler::SetJumpTarget(const char* first, const char* last) { g_operand.jumpTarget = Text(first, last); }
void CAsmCompiler::OnKnownVariable(const char*, const char*) {}
void CAsmCompiler::OnFreeName(const char*, const char*) {}
void CAsmCompiler::SetVariableName(const char* first, const char* last) { g_operand.memory.variableName = Text(first, last); }

void CAsmCompiler::StartMemoryOperand(const char*, const char*) {
  // Runs at the start of each memory-operand alternative, so a base, index or displacement from an
  // alternative that failed does not stay; the byte flag goes too.
  g_operand.memory.ClearAddress();
  g_byteOffset = false;
}

void CAsmCompiler::SetBaseRegister(const char* first, const char* last) {
  g_operand.memory.baseRegister = static_cast<uint8_t>(RegisterNumber(Text(first, last)));
}
void CAsmCompiler::SetIndexRegister(const char* first, const char* last) {
  g_operand.memory.indexRegister = static_cast<uint8_t>(RegisterNumber(Text(first, last)));
}
void CAsmCompiler::SetScale(const char* first, const char* last) {
  // The scale is stored as its digit character: "8" gives '8', and a form such as "0x4" gives its
  // third character '4'.
  g_operand.memory.scale = (last - first > 1 && first[1] == 'x') ? first[2] : first[0];
}
void CAsmCompiler::ResetScale(const char*, const char*) { g_operand.memory.scale = '1'; }
void CAsmCompiler::SetByteOffset(const char*, const char*) { g_byteOffset = true; }

// The number of a displacement; after a variable an index counts elements of the variable
// (4 bytes, 8 for doubles and memory references; 4 for a name not declared yet).
void CAsmCompiler::SetDisplacement(const char* first, const char* last) {
  const std::string t = Text(first, last);
  int32_t value;
  if (t.size() > 2 && t[1] == 'x') {
    value = static_cast<int32_t>(static_cast<uint32_t>(std::strtoul(t.c_str() + 2, nullptr, 16)));
  } else {
    value = static_cast<int32_t>(std::strtol(t.c_str(), nullptr, 10));
  }
  const std::string& var = g_operand.memory.variableName;
  // Example: for a double variable x, x[3] gives 3 * 8 = 24 bytes, while x[3 byte] keeps 3; the
  // product wraps within 32 bits.
  if (!var.empty() && !g_byteOffset) {
    const CVar* v = g_code->FindVarOrConstant(var);
    const int32_t size = v && v->LaneSize() > 0 ? v->LaneSize() : 4;
    value = static_cast<int32_t>(static_cast<uint32_t>(value) * static_cast<uint32_t>(size));
  }
  g_operand.memory.displacement = value;
}

void CAsmCompiler::SetNamedAddress(const char* first, const char* last) { g_operand.memory.addressName = Text(first, last); }
