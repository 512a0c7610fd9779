/*
 * Tests the built-in assembly snippets and the process-wide template cache that holds them. It
 * checks which snippet numbers exist and that each assembles for both targets. It also checks that
 * identical texts share one cached object while clones can be rebound independently, and that
 * failed texts are cached as failed. Link snippets are then placed between the prologue and
 * epilogue, run over a zeroed DataBlock, and checked for read, add and store across float, double
 * and boolean streams, and for the analyser's minimum, maximum and history ring. The fixture
 * clears the cache before and after each test, so cache sizes start at zero.
 */
#include <gtest/gtest.h>

#include <bit>
#include <cmath>
#include <cstring>
#include <string>
#include <vector>

#include "../assembler/asm_test_util.h"
#include "asm/code_var.h"
#include "asm/compiled_code.h"
#include "asm/snippets.h"
#include "asm/template_cache.h"
#include "platform/code_call.h"
#include "platform/code_buffer.h"
#include "platform/runtime_info.h"

namespace {

// Snippet numbers that have text; any other number, such as 3, 19 or -1, gives an empty text, no
// snippet and a zero-byte copy. Reads are numbered 10 + 3 * source kind + target kind, adds 20 + 3
// * source kind + target kind, and stores 30 + target kind.
const int kNumbers[] = {0, 1, 2, 10, 11, 12, 13, 14, 15, 16, 17, 18, 20, 21, 22, 23, 24, 25, 26, 27, 28, 30, 31, 32};

// Stream connector types of each kind: Stream, StreamDouble, StreamBool.
constexpr int32_t kTypeOfKind[3] = {39, 45, 44};

class SnippetTest : public ::testing::Test {
 protected:
  void SetUp() override { ResetTemplateCacheForTests(); }
  void TearDown() override { ResetTemplateCacheForTests(); }
};

TEST_F(SnippetTest, NumbersTextsAndKinds) {
  for (int n : {3, 4, 9, 19, 29, 33, -1}) {
    EXPECT_EQ(BuiltinSnippetText(n), "") << n;
    EXPECT_EQ(GetBuiltinSnippet(n), nullptr);
    uint8_t b[4];
    EXPECT_EQ(CopyBuiltinSnippetStage(n, b, 1), 0);
  }
  // Asking for unknown numbers and reading texts leaves the cache empty.
  EXPECT_EQ(TemplateCacheSize(), 0u);
  EXPECT_EQ(BuiltinSnippetText(0), "push rbp;mov rbp,rdx;");
  EXPECT_EQ(BuiltinSnippetText(1), "pop rbp;ret;");
  EXPECT_EQ(BuiltinSnippetText(18), BuiltinSnippetText(10));
  EXPECT_EQ(BuiltinSnippetText(32), BuiltinSnippetText(30));
  // The analyser branches to a double path on the flag at 4260 and reads the stream offset from
  // 4256. It keeps the history index at 4264, masked to 255, and stores entries from 4336 at 16
  // bytes apart for floats (shl 4) and 32 for doubles (shl 5).
  const std::string analyser = BuiltinSnippetText(2);
  EXPECT_EQ(analyser.rfind("cmp [rbp+4260],1;je doubleprecission;mov eax,[rbp+4256];", 0), 0u);
  EXPECT_NE(analyser.find("and eax,255;mov [rbp+4264],eax;shl eax,4;movaps [rbp+rax+4336],xmm0;jmp done;"),
            std::string::npos);
  const std::string tail = "shl eax,5;movapd [rbp+rax+4336],xmm0;movapd [rbp+rax+4352],xmm1;done:";
  EXPECT_EQ(analyser.substr(analyser.size() - tail.size()), tail);

  EXPECT_EQ(StreamValueKind(39), kStreamFloat);
  EXPECT_EQ(StreamValueKind(6), kStreamFloat);
  for (int32_t t : {45, 46, 47, 48}) EXPECT_EQ(StreamValueKind(t), kStreamDouble) << t;
  for (int32_t t : {25, 31, 44}) EXPECT_EQ(StreamValueKind(t), kStreamBool) << t;
}

TEST_F(SnippetTest, EverySnippetAssemblesForBothTargetsIntoStageTwo) {
  for (int n : kNumbers) {
    for (int target : {1, 2}) {
      SCOPED_TRACE(testing::Message() << "snippet " << n << " target " << target);
      std::unique_ptr<CCompiledCode> c = CAsmCompiler::Compile(BuiltinSnippetText(n), target);
      EXPECT_FALSE(c->Failed());
      EXPECT_GT(c->GetStageSize(1), 0);
      // Snippet code lands only in stage index 1; stages 0, 2 and 3 stay empty.
      for (int b : {0, 2, 3}) EXPECT_EQ(c->GetStageSize(b), 0);
    }
  }
  // The prologue and epilogue as the two targets decode them.
  auto c32 = CAsmCompiler::Compile(BuiltinSnippetText(0), 1);
  auto c64 = CAsmCompiler::Compile(BuiltinSnippetText(0), 2);
  const std::vector<uint8_t> b32 = asmtest::Bytes(*c32), b64 = asmtest::Bytes(*c64);
  // The prologue is a push plus a mov: 3 bytes on x86_32 and 4 on x86_64, where the 64-bit mov
  // takes one more byte. The epilogue is the same two bytes on both targets.
  ASSERT_EQ(b32.size(), 3u);
  ASSERT_EQ(b64.size(), 4u);
  EXPECT_EQ(asmtest::Objdump({b32[0]}, 1), "push ebp");
  EXPECT_EQ(asmtest::Objdump({b32.begin() + 1, b32.end()}, 1), "mov ebp,edx");
  EXPECT_EQ(asmtest::Objdump({b64[0]}, 2), "push rbp");
  EXPECT_EQ(asmtest::Objdump({b64.begin() + 1, b64.end()}, 2), "mov rbp,rdx");
  EXPECT_EQ(asmtest::AsmHex(BuiltinSnippetText(1), 1), "5D C3");
  EXPECT_EQ(asmtest::AsmHex(BuiltinSnippetText(1), 2), "5D C3");
}

TEST_F(SnippetTest, TheCacheAssemblesEachTextOnceAndHandsOutIndependentClones) {
  CCompiledCode* first = GetBuiltinSnippet(10);
  ASSERT_NE(first, nullptr);
  // Cached snippets are assembled for the architecture of the running build.
  EXPECT_EQ(first->TargetArchitecture(), plat::BuildTargetArchitecture());
  EXPECT_EQ(GetBuiltinSnippet(10), first);
  EXPECT_EQ(GetBuiltinSnippet(18), first);  // same text, same object
  EXPECT_EQ(GetBuiltinSnippet(30), GetBuiltinSnippet(32));
  // There are two entries, not four, because the cache is keyed by text: 18 shares the text of 10,
  // and 32 that of 30.
  EXPECT_EQ(TemplateCacheSize(), 2u);
  EXPECT_EQ(FindCachedCode(BuiltinSnippetText(10)), first);

  std::unique_ptr<CCompiledCode> a = GetBuiltinSnippetClone(10);
  std::unique_ptr<CCompiledCode> b = GetBuiltinSnippetClone(10);
  a->BindVarOffset("io", 12544);
  const std::vector<uint8_t> cached = asmtest::Bytes(*first);
  EXPECT_EQ(asmtest::Bytes(*b), cached);
  // Binding io in one clone changes only that clone's bytes; the cached object and the other clone
  // keep the unbound code.
  EXPECT_NE(asmtest::Bytes(*a), cached);
  EXPECT_EQ(a->TargetArchitecture(), first->TargetArchitecture());

  uint8_t buf[64];
  const int n = CopyBuiltinSnippetStage(0, buf, 1);
  EXPECT_EQ(n, GetBuiltinSnippet(0)->GetStageSize(1));
  // Stage index 0 is empty, so copying it writes 0 bytes.
  EXPECT_EQ(CopyBuiltinSnippetStage(0, buf, 0), 0);

  // A text that does not assemble is cached as failed and never assembled again.
  EXPECT_EQ(FindCachedCode("CBroken"), nullptr);
  EXPECT_EQ(FindCachedCodeClone("CBroken"), nullptr);
  CCompiledCode* broken = CompileAndCacheCode("CBroken", "movaps xmm0,;");
  EXPECT_TRUE(broken->Failed());
  // CompileAndCacheCode is keyed by its first argument, so a later call under the same key returns
  // the cached failed object without assembling its new text.
  EXPECT_EQ(CompileAndCacheCode("CBroken", "ret;"), broken);
  // CopyCachedSnippetStage keys by the text itself and caches failures too; a failed text copies 0
  // bytes, while ret; copies its single byte.
  EXPECT_EQ(CopyCachedSnippetStage("nonsense here;", buf, 1), 0);
  EXPECT_TRUE(FindCachedCode("nonsense here;")->Failed());
  EXPECT_EQ(CopyCachedSnippetStage("ret;", buf, 1), 1);
  EXPECT_EQ(buf[0], 0xC3);
}

TEST_F(SnippetTest, LinkSnippetsBindTheirOffsets) {
  std::unique_ptr<CCompiledCode> read = GetLinkReadSnippet(39, 6, 12544, -1);
  // movaps xmm0,[rbp+12544]
  EXPECT_EQ(asmtest::Hex(asmtest::Bytes(*read)), "0F 28 85 00 31 00 00");
  // The displacement bytes 00 31 00 00 are 12544 little-endian, the offset passed for the read.
  EXPECT_EQ(read->FindVar("io")->Offset(), 12544);
  std::unique_ptr<CCompiledCode> store = GetLinkStoreSnippet(44, 12608);
  // Here 40 31 00 00 is 12608, the store offset, so the bound offset goes straight into the
  // displacement.
  EXPECT_EQ(asmtest::Hex(asmtest::Bytes(*store)), "0F 29 85 40 31 00 00");
  try {
    // With a temporary offset of -1, a read from a float stream into a double one is expected to
    // throw a C string, and its text is checked.
    GetLinkReadSnippet(39, 45, 12544, -1);
    ADD_FAILURE() << "no throw";
  } catch (const char* text) {
    EXPECT_STREQ(text, "Unexpected stream type difference");
  }
  // With a real temporary offset, as in the next line, an add into a double stream binds tmp at
  // that offset.
  EXPECT_THROW(GetLinkAddSnippet(44, 39, 12544, -4), const char*);
  std::unique_ptr<CCompiledCode> add = GetLinkAddSnippet(45, 39, 12544, 12640);
  EXPECT_EQ(add->FindVar("tmp")->Offset(), 12640);
}

// ---------------------------------------------------------------- running the snippets

constexpr int kDataSize = 16384;
// kTmp lies 32 bytes past kB, after the 32-byte result of a double stream, so the temporary does
// not overlap the result. kA sits where the analyser's ring of 256 double entries from 4336 ends:
// 4336 + 256 * 32 = 12528.
constexpr int kA = 12528, kA2 = 12560, kB = 12608, kTmp = kB + 32;

// Aligned to 16 so that movaps and movapd accesses at multiples of 16, such as kA = 12528, hit
// aligned addresses.
struct alignas(16) DataBlock {
  uint8_t bytes[kDataSize] = {};
  template <class T>
  void Put(int offset, const T (&v)[4]) { std::memcpy(bytes + offset, v, sizeof v); }
  template <class T>
  T At(int offset) const {
    T v;
    std::memcpy(&v, bytes + offset, sizeof v);
    return v;
  }
};

// Prologue, the stage-2 code of the pieces, epilogue; sealed for running.
plat::CodeBuffer Build(const std::vector<const CCompiledCode*>& pieces) {
  // Each copy returns its byte count, which advances p, so the pieces follow each other with no
  // gaps. Seal comes after the last copy because the code must be complete before it is made
  // runnable.
  plat::CodeBuffer code(4096);
  uint8_t* p = code.Data();
  p += CopyBuiltinSnippetStage(0, p, 1);
  for (const CCompiledCode* c : pieces) p += c->CopyStageCode(p, 1);
  CopyBuiltinSnippetStage(1, p, 1);
  code.Seal();
  return code;
}

// Lane values of a stream of each kind as the other kinds read them.
const float kFloats[4] = {0.5f, -2.0f, 0.0f, 3.25f};
const double kDoubles[4] = {-1.5, 0.0, 8.0, 0.125};
// -1 is a set lane and 0 a clear one.
const int32_t kMasks[4] = {-1, 0, -1, 0};

// A boolean lane means 1 when its mask is nonzero and 0 otherwise; this is the numeric meaning
// used in the expected sums.
double ValueOf(int kind, int lane) {
  switch (kind) {
    case kStreamFloat: return kFloats[lane];
    case kStreamDouble: return kDoubles[lane];
    default: return kMasks[lane] != 0 ? 1.0 : 0.0;
  }
}

void PutStream(DataBlock& d, int offset, int kind, int variant) {
  // The second source (variant 1) is the first one negated, or the masks inverted.
  float f[4];
  double g[4];
  int32_t m[4];
  for (int l = 0; l < 4; ++l) {
    f[l] = variant ? -kFloats[l] : kFloats[l];
    g[l] = variant ? -kDoubles[l] : kDoubles[l];
    m[l] = variant ? ~kMasks[l] : kMasks[l];
  }
  if (kind == kStreamFloat) d.Put(offset, f);
  if (kind == kStreamDouble) d.Put(offset, g);
  if (kind == kStreamBool) d.Put(offset, m);
}

// Mirrors PutStream: variant 1 negates numbers and flips boolean meanings, so lane 0 of a double
// stream is -1.5 in variant 0 and 1.5 in variant 1.
double Value(int kind, int lane, int variant) {
  const double v = ValueOf(kind, lane);
  if (!variant) return v;
  return kind == kStreamBool ? 1.0 - v : -v;
}

TEST_F(SnippetTest, LinkCodeReadsAddsAndStoresEveryKind) {
  // Every pairing of a read, an optional add and a store, with the two sources of different
  // kinds; the result must hold the sum (numbers) or the OR (booleans) of what the kinds mean.
  for (int to = 0; to < 3; ++to) {
    for (int from1 = 0; from1 < 3; ++from1) {
      // from2 = -1 means no add piece, so the stored result is the read alone with b taken as 0.
      for (int from2 = -1; from2 < 3; ++from2) {
        // For example, from1 = 2 and to = 1 give read 17 and store 31; with from2 = -1 the add
        // number is shown as 0.
        const int readN = 10 + 3 * from1 + to, addN = 20 + 3 * from2 + to, storeN = 30 + to;
        SCOPED_TRACE(testing::Message() << "read " << readN << " add " << (from2 >= 0 ? addN : 0) << " store " << storeN);
        auto read = GetLinkReadSnippet(kTypeOfKind[from1], kTypeOfKind[to], kA, kTmp);
        std::unique_ptr<CCompiledCode> add;
        if (from2 >= 0) add = GetLinkAddSnippet(kTypeOfKind[from2], kTypeOfKind[to], kA2, kTmp);
        auto store = GetLinkStoreSnippet(kTypeOfKind[to], kB);
        std::vector<const CCompiledCode*> pieces{read.get()};
        if (add) pieces.push_back(add.get());
        pieces.push_back(store.get());
        plat::CodeBuffer code = Build(pieces);
        auto data = std::make_unique<DataBlock>();
        PutStream(*data, kA, from1, 0);
        if (from2 >= 0) PutStream(*data, kA2, from2, 1);
        // The prologue sets rbp from rdx, and the offsets of every piece are expected to land
        // inside data->bytes.
        plat::CallCode(code.Entry(), 0, data->bytes);
        for (int l = 0; l < 4; ++l) {
          const double a = Value(from1, l, 0), b = from2 >= 0 ? Value(from2, l, 1) : 0.0;
          if (to == kStreamFloat) {
            // Float results are compared with the sum of operands each rounded to float first,
            // matching a conversion before the add.
            EXPECT_EQ(data->At<float>(kB + 4 * l), static_cast<float>(a) + static_cast<float>(b)) << l;
          } else if (to == kStreamDouble) {
            EXPECT_EQ(data->At<double>(kB + 8 * l), a + b) << l;
          } else {
            // Boolean results are full masks: -1 when either side means true, 0 otherwise.
            EXPECT_EQ(data->At<int32_t>(kB + 4 * l), (a != 0 || b != 0) ? -1 : 0) << l;
          }
        }
      }
    }
  }
}

TEST_F(SnippetTest, TheAnalyserFoldsMinimumMaximumAndHistory) {
  plat::CodeBuffer code = Build({GetBuiltinSnippet(2)});
  auto data = std::make_unique<DataBlock>();
  // The header holds the stream offset kA, the double flag (0 means float) and the last history
  // index; -1 makes the first call write entry 0.
  const int32_t head[3] = {kA, 0, -1};
  std::memcpy(data->bytes + 4256, head, sizeof head);
  data->Put(kA, kFloats);
  plat::CallCode(code.Entry(), 0, data->bytes);
  // The index is incremented and masked, so -1 becomes 0. On this call the minimum and maximum
  // take the values themselves, not folded with the zeroed block.
  EXPECT_EQ(data->At<int32_t>(4264), 0);
  for (int l = 0; l < 4; ++l) {
    EXPECT_EQ(data->At<float>(4272 + 4 * l), kFloats[l]);  // minimum
    EXPECT_EQ(data->At<float>(4304 + 4 * l), kFloats[l]);  // maximum
    EXPECT_EQ(data->At<float>(4336 + 4 * l), kFloats[l]);  // history entry 0
  }
  const float next[4] = {1.0f, -3.0f, 0.0f, 3.0f};
  data->Put(kA, next);
  plat::CallCode(code.Entry(), 0, data->bytes);
  EXPECT_EQ(data->At<int32_t>(4264), 1);
  for (int l = 0; l < 4; ++l) {
    EXPECT_EQ(data->At<float>(4272 + 4 * l), std::min(kFloats[l], next[l]));
    EXPECT_EQ(data->At<float>(4304 + 4 * l), std::max(kFloats[l], next[l]));
    // The second float entry lies 16 bytes on, at 4352.
    EXPECT_EQ(data->At<float>(4352 + 4 * l), next[l]);
  }

  // A double stream: 32-byte entries; index 255 wraps to 0 and fills the last bytes before 12528.
  auto dd = std::make_unique<DataBlock>();
  // Flag 1 selects the double path. Starting at 254, this call writes entry 255 at 4336 + 255 * 32
  // = 12496, and its 32 bytes end at kA.
  const int32_t dhead[3] = {kA, 1, 254};
  std::memcpy(dd->bytes + 4256, dhead, sizeof dhead);
  dd->Put(kA, kDoubles);
  plat::CallCode(code.Entry(), 0, dd->bytes);
  EXPECT_EQ(dd->At<int32_t>(4264), 255);
  for (int l = 0; l < 4; ++l) {
    EXPECT_EQ(dd->At<double>(12496 + 8 * l), kDoubles[l]);
    EXPECT_EQ(dd->At<double>(4272 + 8 * l), std::min(0.0, kDoubles[l]));  // folded with the zeroed minimum
  }
  plat::CallCode(code.Entry(), 0, dd->bytes);
  // (255 + 1) & 255 wraps to 0, so the next entry overwrites the start of the ring; lane 2 lies 16
  // bytes into it.
  EXPECT_EQ(dd->At<int32_t>(4264), 0);
  EXPECT_EQ(dd->At<double>(4336 + 16), kDoubles[2]);
}

}  // namespace
