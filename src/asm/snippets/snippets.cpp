/*
 * Turns a snippet number into assembler text and serves the compiled result from the template
 * cache, where the text itself is the key, so each distinct text is assembled once per process.
 * GetBuiltinSnippet is the single path to the cache: it looks the text up and compiles it on a
 * miss, and the clone and stage-copy helpers build on it. The link helpers compute a number as
 * base (10 read, 20 add, 30 store) plus 3 x source kind + destination kind. They clone that
 * snippet and bind its "io" variable, and its "tmp" variable on a kind change, to the caller's
 * offsets. Like the cache, these calls rely on the caller holding g_engineMutex.
 */
#include "asm/snippets.h"

#include "asm/compiled_code.h"
#include "asm/system_names.h"
#include "asm/template_cache.h"
#include "platform/crt.h"
#include "symbols/connector_types.h"

namespace {
// The signal-analyser step over its work area (system_names.h): offset of the watched stream,
// double flag, write index, running minimum and maximum, history ring.
std::string AnalyserText() {
  using plat::Format;
  std::string t;
  // A flag of 1 takes the double path; any other value falls through to the float path.
  t += Format("cmp [rbp+%d],1;", kAnalyserDoubleFlagOffset);
  t += "je doubleprecission;";
  t += Format("mov eax,[rbp+%d];", kAnalyserStreamOffset);
  // xmm0 keeps the raw sample for the history ring, while xmm2 and xmm4 become the minimum and
  // maximum candidates.
  t += "movaps xmm0,[rbp+rax];movaps xmm2,xmm0;movaps xmm4,xmm0;";
  t += Format("mov eax,[rbp+%d];", kAnalyserWriteIndexOffset);
  // A negative write index means nothing has been recorded yet. Skipping minps and maxps stores
  // the sample itself as both minimum and maximum. For example, index -1 skips them, then becomes
  // 0 and writes history slot 0.
  t += "cmp eax,0;jl bypassfirst1;";
  t += Format("minps xmm2,[rbp+%d];", kAnalyserMinimumOffset);
  t += Format("maxps xmm4,[rbp+%d];", kAnalyserMaximumOffset);
  t += "bypassfirst1:";
  t += Format("movaps [rbp+%d],xmm2;", kAnalyserMinimumOffset);
  t += Format("movaps [rbp+%d],xmm4;", kAnalyserMaximumOffset);
  t += "inc eax;";
  // The mask keeps the index in 0..255, so the ring has 256 slots: 255 + 1 = 256 wraps to 0.
  t += Format("and eax,%d;", 255);
  t += Format("mov [rbp+%d],eax;", kAnalyserWriteIndexOffset);
  // The shift multiplies by 16, the bytes in one float slot of four float32 lanes; index 3 gives
  // byte offset 48.
  t += "shl eax,4;";
  t += Format("movaps [rbp+rax+%d],xmm0;", kAnalyserHistoryOffset);
  t += "jmp done;doubleprecission:";
  t += Format("mov eax,[rbp+%d];", kAnalyserStreamOffset);
  // A double stream spans 32 bytes, so its lanes are loaded into two register pairs: xmm0/xmm1 for
  // history, xmm2/xmm3 for the minimum and xmm4/xmm5 for the maximum.
  t += "movapd xmm0,[rbp+rax];movapd xmm1,[rbp+rax+16];movapd xmm2,xmm0;movapd xmm3,xmm1;movapd xmm4,xmm0;movapd xmm5,xmm1;";
  t += Format("mov eax,[rbp+%d];", kAnalyserWriteIndexOffset);
  t += "cmp eax,0;jl bypassfirst2;";
  t += Format("minpd xmm2,[rbp+%d];", kAnalyserMinimumOffset);
  t += Format("minpd xmm3,[rbp+%d];", kAnalyserMinimumOffset + 16);
  t += Format("maxpd xmm4,[rbp+%d];", kAnalyserMaximumOffset);
  t += Format("maxpd xmm5,[rbp+%d];", kAnalyserMaximumOffset + 16);
  t += "bypassfirst2:";
  t += Format("movapd [rbp+%d],xmm2;", kAnalyserMinimumOffset);
  t += Format("movapd [rbp+%d],xmm3;", kAnalyserMinimumOffset + 16);
  t += Format("movapd [rbp+%d],xmm4;", kAnalyserMaximumOffset);
  t += Format("movapd [rbp+%d],xmm5;", kAnalyserMaximumOffset + 16);
  t += "inc eax;";
  t += Format("and eax,%d;", 255);
  t += Format("mov [rbp+%d],eax;", kAnalyserWriteIndexOffset);
  // The shift multiplies by 32, the bytes in one double slot; index 3 gives byte offset 96.
  t += "shl eax,5;";
  t += Format("movapd [rbp+rax+%d],xmm0;", kAnalyserHistoryOffset);
  t += Format("movapd [rbp+rax+%d],xmm1;", kAnalyserHistoryOffset + 16);
  t += "done:";
  return t;
}

// Link code: "io" is the stream read or written, "tmp" the scratch of a kind change.
const char* LinkText(int number) {
  // The number is the base plus 3 x source kind + destination kind; for example, reading a float
  // stream into a double destination is 10 + 0 + 1 = 11.
  switch (number) {
    case 10: return "movaps xmm0,io;";
    // Each float lane is widened through the x87 stack into the scratch area, which is then loaded
    // as two double pairs.
    case 11: return "fld io[0];dfstp tmp[0];fld io[1];dfstp tmp[2];fld io[2];dfstp tmp[4];fld io[3];dfstp tmp[6];movapd xmm0,tmp[0];movapd xmm1,tmp[4];";
    // Float to boolean: comparing with predicate 4 (not equal) against zero gives an all-ones mask
    // in each nonzero lane.
    case 12: return "xorps xmm0,xmm0; cmpps xmm0,io,4;";
    // Double to float: each double lane is narrowed through the x87 stack, and the four floats are
    // loaded together.
    case 13: return "dfld io[0];fstp tmp[0];dfld io[2];fstp tmp[1];dfld io[4];fstp tmp[2];dfld io[6];fstp tmp[3];movaps xmm0,tmp[0];";
    case 14: return "movapd xmm0,io[0];movapd xmm1,io[4];";
    // Shuffle immediate 136 picks dwords 0 and 2 from each register, keeping one 32-bit half of
    // each 64-bit mask to make four masks in xmm0.
    case 15: return "xorpd xmm0,xmm0; xorpd xmm1,xmm1;cmppd xmm0,io[0],4; cmppd xmm1,io[4],4;shufps xmm0,xmm1,136;";
    // Boolean to float: 1.0 is written to all four scratch lanes, and ANDing it with the not-zero
    // mask gives 1.0 or 0.0 per lane.
    case 16: return "fld1;fst tmp[0];fst tmp[1];fst tmp[2];fstp tmp[3];xorps xmm0,xmm0;cmpps xmm0,io,4;andps xmm0,tmp;";
    // A boolean stream is four 32-bit masks in 16 bytes: they are widened to four 64-bit masks
    // (lanes 0, 1 in the low register, 2, 3 in the high one) before they mask 1.0.
    case 17: return "fld1;dfst tmp[0];dfstp tmp[2];xorps xmm0,xmm0;cmpps xmm0,io,4;movaps xmm1,xmm0;shufps xmm0,xmm0,80;shufps xmm1,xmm1,250;andpd xmm0,tmp;andpd xmm1,tmp;";
    case 18: return "movaps xmm0,io;";
    // The add cases combine with the value already in xmm0 (and xmm1 for doubles) instead of
    // replacing it; boolean destinations combine with OR.
    case 20: return "addps xmm0,io;";
    case 21: return "fld io[0];dfstp tmp[0];fld io[1];dfstp tmp[2];fld io[2];dfstp tmp[4];fld io[3];dfstp tmp[6];addpd xmm0,tmp[0];addpd xmm1,tmp[4];";
    case 22: return "xorps xmm1,xmm1; cmpps xmm1,io,4;orps xmm0,xmm1;";
    case 23: return "dfld io[0];fstp tmp[0];dfld io[2];fstp tmp[1];dfld io[4];fstp tmp[2];dfld io[6];fstp tmp[3];addps xmm0,tmp[0];";
    case 24: return "addpd xmm0,io[0];addpd xmm1,io[4];";
    case 25: return "xorpd xmm1,xmm1; xorpd xmm2,xmm2;cmppd xmm1,io[0],4; cmppd xmm2,io[4],4;shufps xmm1,xmm2,136;orps xmm0,xmm1;";
    case 26: return "fld1;fst tmp[0];fst tmp[1];fst tmp[2];fstp tmp[3];xorps xmm1,xmm1;cmpps xmm1,io,4;andps xmm1,tmp;addps xmm0,xmm1;";
    case 27: return "fld1;dfst tmp[0];dfstp tmp[2];xorps xmm2,xmm2;cmpps xmm2,io,4;movaps xmm3,xmm2;shufps xmm2,xmm2,80;shufps xmm3,xmm3,250;andpd xmm2,tmp;andpd xmm3,tmp;addpd xmm0,xmm2;addpd xmm1,xmm3;";
    case 28: return "orps xmm0,io;";
    // Stores write xmm0, and for doubles also xmm1, back to the stream, indexed 30 + kind.
    case 30: return "movaps io,xmm0;";
    case 31: return "movapd io[0],xmm0;movapd io[4],xmm1;";
    case 32: return "movaps io,xmm0;";
    // Numbers 3 to 9, 19, 29 and 33 and above have no text.
    default: return nullptr;
  }
}

std::unique_ptr<CCompiledCode> LinkSnippet(int base, int32_t sourceType, int32_t destinationType, int32_t ioOffset,
                                           int32_t tmpOffset) {
  const int source = StreamValueKind(sourceType);
  const int destination = StreamValueKind(destinationType);
  // The check comes before any cache access, so an unusable request compiles and clones nothing.
  if (source != destination && tmpOffset < 0) throw "Unexpected stream type difference";
  // For example, a double source (1) into a boolean destination (2) with base 10 gives snippet 15.
  // The bound object is the clone, not the cached one.
  std::unique_ptr<CCompiledCode> code = GetBuiltinSnippetClone(base + 3 * source + destination);
  code->BindVarOffset("io", ioOffset);
  // The same-kind texts (10, 14, 18, 20, 24, 28) never use tmp, so it is bound only on a kind
  // change.
  if (source != destination) code->BindVarOffset("tmp", tmpOffset);
  return code;
}
}  // namespace

int StreamValueKind(int32_t connectorType) {
  const uint32_t type = static_cast<uint32_t>(connectorType);
  // Double is tested first, so a type in both categories counts as double; a type in neither
  // counts as float.
  if (IsTypeInCategory(type, ConnectorTypeCategory::DoubleStream)) return kStreamDouble;
  if (IsTypeInCategory(type, ConnectorTypeCategory::BooleanStream)) return kStreamBool;
  return kStreamFloat;
}

std::string BuiltinSnippetText(int number) {
  switch (number) {
    // The prologue copies the data memory in rdx to rbp, so snippet code addresses the data as
    // [rbp+offset].
    case 0: return "push rbp;mov rbp,rdx;";
    case 1: return "pop rbp;ret;";
    case 2: return AnalyserText();
    default: {
      const char* t = LinkText(number);
      // An unknown number gives an empty string, which GetBuiltinSnippet takes to mean no snippet.
      return t ? t : std::string();
    }
  }
}

CCompiledCode* GetBuiltinSnippet(int number) {
  const std::string text = BuiltinSnippetText(number);
  if (text.empty()) return nullptr;
  if (CCompiledCode* code = FindCachedCode(text)) return code;
  // The key and the text are the same string, so a later lookup by text finds this entry.
  return CompileAndCacheCode(text, text);
}

std::unique_ptr<CCompiledCode> GetBuiltinSnippetClone(int number) {
  const CCompiledCode* code = GetBuiltinSnippet(number);
  return code ? code->Clone() : nullptr;
}

int CopyBuiltinSnippetStage(int number, void* destination, int bufferIndex) {
  const CCompiledCode* code = GetBuiltinSnippet(number);
  // Returns 0 for a number with no snippet.
  return code ? code->CopyStageCode(destination, bufferIndex) : 0;
}

std::unique_ptr<CCompiledCode> GetLinkReadSnippet(int32_t sourceType, int32_t destinationType, int32_t ioOffset,
                                                  int32_t tmpOffset) {
  return LinkSnippet(10, sourceType, destinationType, ioOffset, tmpOffset);
}

std::unique_ptr<CCompiledCode> GetLinkAddSnippet(int32_t sourceType, int32_t destinationType, int32_t ioOffset,
                                                 int32_t tmpOffset) {
  return LinkSnippet(20, sourceType, destinationType, ioOffset, tmpOffset);
}

std::unique_ptr<CCompiledCode> GetLinkStoreSnippet(int32_t connectorType, int32_t ioOffset) {
  // A store never changes kind, so it binds only "io".
  std::unique_ptr<CCompiledCode> code = GetBuiltinSnippetClone(30 + StreamValueKind(connectorType));
  code->BindVarOffset("io", ioOffset);
  return code;
}
