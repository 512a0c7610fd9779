/*
 * Checks the text the DSP translator emits for small programs: the header and declaration layout,
 * the names of generated constants and temporaries, register spilling, stack item and register
 * allocator errors, emitted guards and sequences, constant folding, and whether separate
 * translator objects agree across threads. Most tests translate source text on a fresh
 * CDspTranslator and search the result for expected fragments. The fragments are written with
 * plain newlines and turned into CRLF before the search, because the output ends its lines with
 * "\r\n".
 */
#include <gtest/gtest.h>

#include <thread>

#include "dsp/dsp_translator.h"
#include "dsp_generator.h"  // the generators themselves, for the tests of their state

namespace {

// Puts a '\r' before each '\n', so "a;\nb;\n" becomes "a;\r\nb;\r\n"; other characters are copied
// unchanged.
std::string Crlf(const std::string& text) {
  std::string out;
  for (char c : text) {
    if (c == '\n') out += '\r';
    out += c;
  }
  return out;
}

// Builds a new translator for every call, so each test string is translated on an object of its
// own.
std::string Translate(const std::string& text) {
  CDspTranslator t;
  return t.Translate(text);
}

// Converts the expected fragment to CRLF before the search, so callers can write fragments with
// '\n' and still match the output's "\r\n" line ends.
bool Contains(const std::string& text, const std::string& part) { return text.find(Crlf(part)) != std::string::npos; }

// The declaration part: everything before the first generated comment.
std::string Declarations(const std::string& out) { return out.substr(0, out.find("\r\n\r\n//")); }

using Item = CDspGenerator::StackItem;

}  // namespace

TEST(DspTranslator, OutputFrame) {
  EXPECT_EQ(Translate(""), "");
  // A lone header directive is passed through with a line end appended.
  EXPECT_EQ(Translate("#COMPATIBILITY_3_0_8"), "#COMPATIBILITY_3_0_8\r\n");
  // A failed parse keeps the header only, also after statements have produced code.
  EXPECT_EQ(Translate("#COMPATIBILITY_3_0_8\npolyout y; y = y + 1; y = ;"), "#COMPATIBILITY_3_0_8\r\n");
  // Six names in one float declaration come out as two lines, split after the fifth name.
  EXPECT_EQ(Translate("float a, b, c, d, e, f;"), Crlf("float a, b, c, d, e;\nfloat f;\n"));
  // Declarations keep their source order and are not grouped by kind.
  EXPECT_EQ(Translate("polyin a; polyout b; polyin c;"), Crlf("polyin a;\npolyout b;\npolyin c;\n"));
  // The loop adds _f_tmp and the constant _F_32768 after the user's floats. The 45-character
  // prefix ends inside the _F_32768 initialiser, so the rest of that line is not checked.
  EXPECT_EQ(Translate("polyin a; float x=0.5, y; loop(y) { }").substr(0, 45),
            Crlf("polyin a;\nfloat x=0.5, y, _f_tmp, _F_32768=32768;\n").substr(0, 45));
}

TEST(DspTranslator, GeneratedNames) {
  // One constant variable per value text and type.
  std::string out = Translate("polyin a; polyout y; int i; y = a * 0.5 + a * 0.5; i = i + 0.5; y = a + 0.5 + i;");
  // The three uses of 0.5 in float expressions share _F_0P5. The 0.5 in i + 0.5 is taken as int
  // and becomes _I_0. Each name is built from a type prefix and the value text, with '.' written
  // as P.
  EXPECT_EQ(Declarations(out), Crlf("polyin a;\npolyout y;\nint i;\nfloat _F_0P5=0.5;\nint _I_0=0;"));
  // With a double input, 1e-3 keeps the digits of the float nearest 0.001 widened to double. A
  // minus sign in a value appears as M in the name.
  out = Translate("polyin a; polydoublein d; polyout y; y = a + 1e-3; y = d + 1e-3; y = a + -1;");
  EXPECT_TRUE(Contains(out, "_F_0P001=0.001")) << out;
  EXPECT_TRUE(Contains(out, "_D_0P0010000000474974513=0.0010000000474974513")) << out;
  EXPECT_TRUE(Contains(out, "_F_M1=-1")) << out;

  // Temporaries are reused once no stack entry holds them.
  out = Translate("int i, j; i = (i * j) * (j * i); i = i * j;");
  // The two inner products go to __i_st1 and __i_st2, and their product goes to __i_st3.
  EXPECT_TRUE(Contains(out, "mov eax,__i_st1[0]; imul eax,__i_st2[0]; mov __i_st3[0],eax; ")) << out;
  // Once the first statement ends, no stack entry holds __i_st1, so the next statement's product
  // reuses it.
  EXPECT_TRUE(Contains(out, "mov eax,i[0]; imul eax,j[0]; mov __i_st1[0],eax; \nmov eax,i[1]")) << out;

  // Names of the text are never taken by generated names.
  out = Translate("float _F_0P5, __f_st1, _f_tmp; polyin a; polyout y; y = a * 0.5; y = sin1(a) ^ a;");
  // The source already declares _F_0P5, so the generated constant takes the suffix _1 and the
  // multiply uses that name.
  EXPECT_TRUE(Contains(out, "_F_0P5_1=0.5")) << out;
  EXPECT_TRUE(Contains(out, "mulps xmm0,_F_0P5_1;")) << out;
  EXPECT_TRUE(Contains(out, "_f_tmp_1")) << out;
  // The user's __f_st1 pushes the generated temporary on to __f_st2.
  EXPECT_TRUE(Contains(out, "fstp __f_st2[0];")) << out;
  // Nothing is written into the user's _f_tmp; the generated one is _f_tmp_1.
  EXPECT_FALSE(Contains(out, "movaps _f_tmp,")) << out;
}

TEST(DspTranslator, SpillsTheBottomRegister) {
  // Nine open sums need nine registers: the first one goes to a temporary.
  std::string expr = "a + a";
  // Each pass wraps the expression in one more product. That gives eight (a + a) factors around
  // the innermost a + a, so nine partial sums are live when the innermost one is computed.
  for (int i = 0; i < 8; ++i) expr = "(a + a) * (" + expr + ")";
  std::string out = Translate("polyin a; polyout y; y = " + expr + ";");
  // With xmm0 to xmm7 in use, the bottom register xmm0 is stored to __f_st1 and then reused for
  // the next sum.
  EXPECT_TRUE(Contains(out, "movaps __f_st1,xmm0;\nmovaps xmm0,a;\naddps xmm0,a;")) << out;
  EXPECT_FALSE(Contains(out, "xmm8")) << out;
  EXPECT_FALSE(Contains(out, "xmm9")) << out;
  // The spilled value is read back from memory as the operand of the last multiply, and the result
  // is assigned from xmm1.
  EXPECT_TRUE(Contains(out, "mulps xmm1,__f_st1;\n\n// Assignment to 'y'\nmovaps y,xmm1;")) << out;

  // A spilled double gives back both registers: the next sum takes the second one.
  out = Translate("polyin a; polydoublein d; polydoubleout y; "
                  "y = (d+d) * ((d+d) * ((d+d) * ((d+d) * ((a+a) + (a+a)))));");
  // A double fills a register pair. Spilling the pair stores both halves, at __d_st1 and
  // __d_st1[2], and frees both registers, so the next float sum lands in xmm0 and the one after it
  // in xmm1.
  EXPECT_TRUE(Contains(out, "movaps __d_st1,xmm0;\nmovaps __d_st1[2],xmm1;\nmovaps xmm0,a;\naddps xmm0,a;\n\n"
                            "// '+' Operator\nmovaps xmm1,a;\naddps xmm1,a;")) << out;
}

TEST(DspTranslator, StackItemErrors) {
  Item c = Item::MakeConst(2.0);
  Item v = Item::MakeVar("x", CDspGenerator::VT_DOUBLE);
  EXPECT_EQ(v.GetName(2), "x[2]");
  // A constant item has no name to give.
  EXPECT_THROW(c.GetName(0), CDspError);
  try {
    v.GetValue();
    FAIL();
  } catch (const CDspError& e) {
    // GetValue on a variable item fails with error code 42.
    EXPECT_EQ(e.Code(), 42);
  }
  try {
    v.GetName(-1);
    FAIL();
  } catch (const CDspError& e) {
    EXPECT_STREQ(e.what(), "GetName called with negative index for SI_VAR");
  }
  try {
    v.GetXmm(0);
    FAIL();
  } catch (const CDspError& e) {
    EXPECT_STREQ(e.what(), "GetXmm called on non XMM");
  }
  CDspGenerator t;
  Item r = t.AllocXmm(CDspGenerator::VT_FLOAT);
  // Allocation starts at xmm0.
  EXPECT_EQ(r.GetName(0), "xmm0");
  // Lane index 2 is refused for a float register. The double register allocated next answers index
  // 2 with xmm2.
  EXPECT_THROW(r.GetXmm(2), CDspError);
  Item d = t.AllocXmm(CDspGenerator::VT_DOUBLE);
  EXPECT_EQ(d.GetName(2), "xmm2");
  // One float, one double pair and five more floats hold eight registers, and none of them is on
  // the operand stack.
  for (int i = 0; i < 5; ++i) t.AllocXmm(CDspGenerator::VT_FLOAT);
  // Eight registers held outside the stack: no register can be found.
  EXPECT_THROW(t.AllocXmm(CDspGenerator::VT_FLOAT), CDspError);
}

// Faults of the generated code that are mended here.
TEST(DspTranslator, IntegerDivisionIsGuarded) {
  // Both division and remainder test each divisor lane for zero and for -1. They declare the -1
  // constant and one int temporary for this.
  for (const char* op : {"/", "%"}) {
    std::string out = Translate(std::string("int i, j; i = i ") + op + " j;");
    EXPECT_TRUE(Contains(out, "mov edx,j[2]; test edx,edx; je ")) << out;
    EXPECT_TRUE(Contains(out, "cmp edx,_I_M1; je ")) << out;
    EXPECT_TRUE(Contains(out, "int i, j, __i_st1, _I_M1=-1;")) << out;
  }
  std::string out = Translate("int i, j; i = i / j;");
  EXPECT_TRUE(Contains(out, "_neg:\nimul eax,edx;")) << out;  // INT_MIN / -1 wraps to INT_MIN
  // The zero-divisor branch loads 0 as the lane's result.
  EXPECT_TRUE(Contains(out, "_zero:\nmov eax,0; ")) << out;
}

TEST(DspTranslator, IntegerPowerLoopEnds) {
  std::string out = Translate("int i, j; i = i ^ j;");
  // The exponent is halved with a logical shift (shr), never with an arithmetic one.
  EXPECT_FALSE(Contains(out, "sar ecx")) << out;
  EXPECT_TRUE(Contains(out, "\tshr ecx,1;\n")) << out;
  // The sign of j is tested before the loop, and the jump is taken when j is not negative.
  EXPECT_TRUE(Contains(out, "\tmov ecx,j[0];\n\ttest ecx,ecx;\n\tjge ")) << out;
}

TEST(DspTranslator, ArrayIndexIsConvertedBeforeTheClamp) {
  std::string out = Translate("float a[4]; int i = 2; polyout y; y = a[i];");
  // The int index is converted to float first and then clamped to the range 0 to 3, through _F_0
  // and _F_3, for the four-element array.
  EXPECT_TRUE(Contains(out, "// -> Cast operand to float \ncvtdq2ps xmm0,i;\n\nmaxps xmm0,_F_0;\nminps xmm0,_F_3;")) << out;
  out = Translate("float a[4]; polyout y; y = a[0x7FC00000];");  // a NaN index reads element 0
  EXPECT_TRUE(Contains(out, "movaps xmm0,a[0];")) << out;
}

TEST(DspTranslator, ComparisonKeepsItsOperandOrder) {
  std::string out = Translate("polyin a, b; polyout y; y = a < (b + 1);");
  // The left operand a is loaded into a new register and compared against the register holding b +
  // 1. The operands stay in source order, and cmpps predicate 1 means less-than.
  EXPECT_TRUE(Contains(out, "// Comparison\nmovaps xmm1,a;\ncmpps xmm1,xmm0,1;")) << out;
  out = Translate("polydoublein a, b; polydoubleout y; y = a >= b * b;");
  // For doubles each side is a register pair, compared half by half with predicate 5 (not less
  // than).
  EXPECT_TRUE(Contains(out, "movapd xmm2,a;\nmovapd xmm3,a[2];\ncmppd xmm2,xmm0,5;\ncmppd xmm3,xmm1,5;")) << out;
}

TEST(DspTranslator, ConstantsAreExact) {
  std::string out = Translate("polyin a; polyout y; y = a * 3.14159265;");
  // The literal is stored at float precision, so 3.14159265 becomes 3.1415927.
  EXPECT_TRUE(Contains(out, "_F_3P1415927=3.1415927")) << out;
  // Decimal literals keep float precision in double expressions.
  out = Translate("polydoublein a; polydoubleout y; y = a * 0.1;");
  EXPECT_TRUE(Contains(out, "_D_0P10000000149011612=0.10000000149011612")) << out;
  // A 16-digit hexadecimal literal keeps all double bits.
  out = Translate("polydoublein a; polydoubleout y; y = a * 0x400921FB54442D18;");
  EXPECT_TRUE(Contains(out, "=3.141592653589793")) << out;
  // NaN or an out-of-range value taken as int is 0x80000000.
  out = Translate("int i; i = 0x7FC00000 + 0; i = 3e9 * 2;");
  // Both statements fold to the int minimum. No _I_0 constant is declared, so the NaN plus 0 did
  // not fold to zero.
  EXPECT_TRUE(Contains(out, "_I_M2147483648=-2147483648;")) << out;
  EXPECT_FALSE(Contains(out, "_I_0=")) << out;
}

TEST(DspTranslator, ConstantConditionWithVariableBranch) {
  std::string out = Translate("polyin x, z; polyout y; y = 1 ? x : z; y = 0 ? x : z;");
  EXPECT_TRUE(Contains(out, "bool _B_TRUE=true;")) << out;
  EXPECT_TRUE(Contains(out, "bool _B_FALSE=false;")) << out;
  // A constant condition still compiles to a mask select. z is masked with the inverse of _B_TRUE
  // (all ones xor the mask), then ORed with x masked by _B_TRUE.
  EXPECT_TRUE(Contains(out, "movaps xmm0,_F_0XFFFFFFFF;\nxorps xmm0,_B_TRUE;\nandps xmm0,z;\n"
                            "movaps xmm1,_B_TRUE;\nandps xmm1,x;\norps xmm1,xmm0;")) << out;
}

TEST(DspTranslator, SelectionsDoNotLeak) {
  // The loop header computes every lane, whatever the statement before it wrote.
  std::string out = Translate("polyin a; polyout y; y(2) = a; loop(ln(a)) { }");
  // Lane 0 of ln(a) is computed for the loop count, even after the statement before selected lane
  // 2 only.
  EXPECT_TRUE(Contains(out, "fldln2; fld a[0]; fyl2x; fstp _f_tmp[0];")) << out;
  // A selection inside the index does not change the element read.
  out = Translate("float f[4]; polyin i; polyout y; y = f[i(2)];");
  // After the lane 0 read of f, lane 1 is read through _i_tmp[1] with offset eax+1, so i(2) does
  // not narrow the lanes read.
  EXPECT_TRUE(Contains(out, "mov eax,f[eax]; mov __f_st1[0],eax;\nmov eax,_i_tmp[1]; mov eax,f[eax+1];")) << out;
  out = Translate("float f[4]; polyin i; polyout y; y = f[i{0}]{1};");
  // With {1} on the result, lanes 0, 2 and 3 are written 0 and only lane 1 is read from f.
  EXPECT_TRUE(Contains(out, "mov __f_st1[0],0;\nmov eax,_i_tmp[1]; mov eax,f[eax+1]; mov __f_st1[1],eax;\n"
                            "mov __f_st1[2],0;\nmov __f_st1[3],0;")) << out;
}

TEST(DspTranslator, MasksWidenToDoubleBitForBit) {
  std::string out = Translate("polyin a, b; polydoublein d; polydoubleout y; y = (a < b) & d;");
  // shufps with 80 duplicates lanes 0,0,1,1 and with 250 lanes 2,2,3,3. Each 32-bit mask thus
  // fills a 64-bit double lane, and the bits are copied, not converted.
  EXPECT_TRUE(Contains(out, "movaps xmm1,xmm0;\nshufps xmm1,xmm1,80;\nmovaps xmm2,xmm0;\nshufps xmm2,xmm2,250;\n"
                            "andpd xmm1,d;\nandpd xmm2,d[2];")) << out;
  out = Translate("polyin a, b; polydoublein d, e; polydoubleout y; y = a < b ? d : e;");
  EXPECT_TRUE(Contains(out, "shufps xmm1,xmm1,80;")) << out;
  // A float condition selecting doubles widens its mask the same way, with no value conversion.
  EXPECT_FALSE(Contains(out, "cvtps2pd")) << out;
}

TEST(DspTranslator, DoubleSystemConstants) {
  // A double system constant is moved as two halves, at _DPI and _DPI[2].
  EXPECT_TRUE(Contains(Translate("polydoubleout y; y = _DPI;"), "movaps xmm0,_DPI;\nmovaps xmm1,_DPI[2];\n"
                                                               "movaps y,xmm0;\nmovaps y[2],xmm1;"));
  // Mixed with the double _DE, the float _PI is converted to double.
  EXPECT_TRUE(Contains(Translate("polyout y; y = _DE + _PI;"), "cvtps2pd xmm0,_PI;"));
}

TEST(DspTranslator, LoopCountOfAnyType) {
  std::string out = Translate("int n = 4; loop(n) { }");
  // An int loop count is converted to float and clamped with the same _F_32768 the loop declares.
  EXPECT_TRUE(Contains(out, "cvtdq2ps xmm0,n;\nminps xmm0,_F_32768;")) << out;
}

// Folding rules that schematics rely on stay as they are.
TEST(DspTranslator, KeptFoldingRules) {
  // round sends halves away from zero: 2.5 gives 3 and -2.5 gives -3.
  EXPECT_TRUE(Contains(Translate("int i; i = round(2.5);"), "_I_3=3;"));
  EXPECT_TRUE(Contains(Translate("int i; i = round(-2.5);"), "_I_M3=-3;"));
  // A shift count of 33 acts as 1, so 1 << 33 folds to 2.
  EXPECT_TRUE(Contains(Translate("int i; i = 1 << 33;"), "_I_2=2;"));
  // Here >> shifts logically: -8 is 0xFFFFFFF8, and shifting it right by one gives 0x7FFFFFFC,
  // which is 2147483644.
  EXPECT_TRUE(Contains(Translate("int i; i = -8 >> 1;"), "_I_2147483644=2147483644;"));
  // Here >>> shifts arithmetically and keeps the sign: -8 gives -4.
  EXPECT_TRUE(Contains(Translate("int i; i = -8 >>> 1;"), "_I_M4=-4;"));
}

TEST(DspTranslator, GeneratorErrorsLeaveTheObjectUsable) {
  CDspGenerator t;
  EXPECT_THROW(t.AddSimpleOperation(dsplang::BinaryOp::Add), CDspError);  // nothing on the operand stack
  // After the failed call, the same object still translates a whole program with the expected
  // output.
  EXPECT_EQ(t.Translate("polyout y; y = y + 1;"),
            Crlf("polyout y;\nfloat _F_1=1;\n\n// '+' Operator\nmovaps xmm0,y;\naddps xmm0,_F_1;\n\n"
                 "// Assignment to 'y'\nmovaps y,xmm0;\n"));
}

// Every translator object is a state of its own: translations on several threads agree.
TEST(DspTranslator, ObjectsAreIndependent) {
  const std::string text =
      "polyin a; polyout y; int i; float f[8]; y = f[i] + sin1(a) * exp(a); i = i / 3; loop(a) { y = y ^ 2; }";
  // The reference comes from a translation on this thread. Each of four threads then translates
  // the same text 25 times on its own object.
  const std::string expected = Translate(text);
  ASSERT_FALSE(expected.empty());
  std::vector<std::thread> threads;
  // One counter per thread, so each thread writes only its own element.
  std::vector<int> mismatches(4, 0);
  for (int k = 0; k < 4; ++k) {
    threads.emplace_back([&, k] {
      CDspTranslator t;
      for (int n = 0; n < 25; ++n)
        if (t.Translate(text) != expected) ++mismatches[k];
    });
  }
  for (std::thread& th : threads) th.join();
  for (int m : mismatches) EXPECT_EQ(m, 0);
}

TEST(DspTranslator, HugeArrayElementIsRefused) {
  // An index of 2000000000 needs 8000000000 bytes of offset, which does not fit a 32-bit signed
  // offset. Reading it throws, and so does writing it.
  EXPECT_THROW(Translate("float a[2147483647]; polyout y; y = a[2000000000];"), CDspError);
  EXPECT_THROW(Translate("float a[2147483647]; a[2000000000] = 1;"), CDspError);
  // 536870880 times 4 bytes is 2147483520, which still fits, so the element is read at that
  // offset.
  EXPECT_TRUE(Contains(Translate("float a[2147483647]; polyout y; y = a[536870880];"), "movaps xmm0,a[2147483520];"));
}
