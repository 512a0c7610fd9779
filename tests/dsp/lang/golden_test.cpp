/*
 * Checks the exact assembler text the translator writes for a table of short programs. Each
 * expected text uses plain \n line ends. It is built partly from raw strings and partly from
 * helper functions that rebuild fragments many entries share: stores, index clamps, sine table
 * lookups and x87 exponential lanes. The test translates every program with one CDspTranslator in
 * table order and requires an error position of -1. It then compares the output with the expected
 * text after Crlf puts \r before each \n. Any change in the translator's spacing, comment lines,
 * register choice or declarations shows up as a mismatch named by the entry.
 */
#include <gtest/gtest.h>

#include <string>

#include "dsp/dsp_translator.h"

// The exact assembler text of short programs, one per generator and form. Texts are written
// with "\n" line ends here, from the pieces they share (assignments, table lookups, x87 lane
// sequences); the translator ends every line with "\r\n".
namespace {

// One case: name labels failures, program is the source given to the translator, and text is the
// full expected output with \n line ends.
struct Golden {
  const char* name;
  const char* program;
  // A std::string rather than a literal, because most texts are concatenated from raw strings and
  // fragment helpers when the table is initialized.
  std::string text;
};

// Shared fragments of the texts.

// A register stored into a variable: the plain assignment that ends most statements.
std::string Assign(const std::string& target, const std::string& reg = "xmm0") {
  // The blank line and comment written before a plain store, then the store itself; e.g.
  // Assign("y", "xmm1") ends in movaps y,xmm1; as in sub_loads_left, and the default register is
  // xmm0.
  return "\n// Assignment to '" + target + "'\nmovaps " + target + "," + reg + ";\n";
}
std::string AssignDouble(const std::string& target, const std::string& low, const std::string& high) {
  // A double variable spans two registers of two lanes each: low is stored at target and high at
  // target[2], matching the a and a[2] operand pairs in double_ops.
  return "\n// Assignment to '" + target + "'\nmovaps " + target + "," + low + ";\nmovaps " + target + "[2]," + high + ";\n";
}

// The clamp of a float index in src to the elements 0 to top, in xmm0.
std::string IndexClamp(const std::string& src, const std::string& top) {
  // maxps with _F_0 and then minps with _F_top keep the float index within 0..top before cvttps2dq
  // truncates it. E.g. 5.7 with top 3 becomes 3 and -2 becomes 0. Entries using this declare _F_0
  // and _F_3 in their own raw strings.
  return "\n// Array index range check\nmovaps xmm0," + src + ";\nmaxps xmm0,_F_0;\nminps xmm0,_F_" + top +
         ";\ncvttps2dq xmm0,xmm0;\n";
}

// The lanes of _f_tmp (table indexes of a phase in reg) looked up in the sine table and moved back
// to reg: sin1 and cos1 write their lookup lines differently.
std::string TableLookup(const std::string& reg, bool cosine) {
  // reg is spilled to _f_tmp and ecx is saved, then the four lanes are looked up twice. The block
  // headed x86_64; pushes eax and loads the table base into rax, while the block headed x86_32;
  // adds sine to the scaled index directly. x86; closes the blocks before ecx is restored and the
  // looked-up lanes reload reg.
  std::string t = "movaps _f_tmp," + reg + ";\npush ecx;\n\nx86_64;\n\tpush eax;\n";
  for (int i = 0; i < 4; ++i) {
    const std::string l = "_f_tmp[" + std::to_string(i) + "]";
    // The two forms differ only in spacing. The sine line has a plain space before mov rax, none
    // before fstp, and a trailing space. The cosine line puts a tab before mov rax and before fstp
    // and ends without a space. Matching is byte for byte, so these characters matter.
    t += cosine ? "\tmov ecx," + l + "; \tmov rax,sine; fld [ecx*4+rax];\tfstp " + l + ";\n"
                : "\tmov ecx," + l + "; mov rax,sine; fld [ecx*4+rax];fstp " + l + "; \n";
  }
  t += "\tpop eax;\n\nx86_32;\n";
  for (int i = 0; i < 4; ++i) {
    const std::string l = "_f_tmp[" + std::to_string(i) + "]";
    // The x86_32 lines differ the same way: cosine follows each semicolon with a space and a tab
    // before fld and fstp, while sine uses a single space and ends with a trailing space.
    t += cosine ? "\tmov ecx," + l + "; \tfld [ecx*4+sine]; \tfstp " + l + ";\n"
                : "\tmov ecx," + l + "; fld [ecx*4+sine]; fstp " + l + "; \n";
  }
  // The closing x86; marker, the ecx restore and the reload are shared by both forms, so only the
  // per-lane lines above vary.
  return t + "\nx86;\npop ecx;\nmovaps " + reg + ",_f_tmp;\n";
}
// sin1 produces the sine form and cos1 the cosine form; tan_var, built from both, uses each once.
std::string SineLookup(const std::string& reg) { return TableLookup(reg, false); }
std::string CosineLookup(const std::string& reg) { return TableLookup(reg, true); }

// One lane of an x87 exponential (power and exp): the two loads, y * log2(x) clamped to
// +-32768 (label: the clamp's label stem), split into an integer and a fraction, and the result.
std::string X87Exponential(int lane, const std::string& exponentLoad, const std::string& baseLoad,
                           const std::string& result, const std::string& label) {
  // l is the lane suffix, applied to the result and to the _F_32768, _F_M32768 and _F_0P5 loads,
  // so each lane reads those constants at its own index.
  const std::string l = "[" + std::to_string(lane) + "]";
  // After fyl2x leaves t = y*log2(x), each clamp loads a bound and compares it with fucomi. The
  // fxch is skipped when the compare is unordered or t is already within the bound. fstp st(0)
  // then drops the top value, leaving t or the bound, so a NaN passes unchanged. Next n =
  // frndint(t - 0.5) and f = t - n, which puts f in 0..1, inside f2xm1's range. 2^f and fscale's
  // 2^n are multiplied and stored. For t = 3.25, n = 3 and f = 0.25, giving 8 * 2^0.25.
  const std::string lines[] = {
      "// SSE Channel " + std::to_string(lane + 1), exponentLoad, baseLoad, "fyl2x;",
      "fld _F_32768" + l + ";", "fucomi st(1);", "jp " + label + "_high;", "jae " + label + "_high;", "fxch;",
      label + "_high:", "fstp st(0);",
      "fld _F_M32768" + l + ";", "fucomi st(1);", "jp " + label + "_low;", "jbe " + label + "_low;", "fxch;",
      label + "_low:", "fstp st(0);",
      "fld st(0);", "fld _F_0P5" + l + ";", "fsub;", "frndint;", "fxch;", "fld st(1);", "fsub;", "f2xm1;", "fld1;",
      "fadd;", "fxch;", "fld1;", "fscale;", "fstp st(1);", "fmul;", "fstp " + result + l + ";"};
  // Every line of the lane is tab-indented, and the lane ends with an empty line.
  std::string t;
  for (const std::string& line : lines) t += "\t" + line + "\n";
  return t + "\n";
}

// Each raw string opens with the declaration lines the translator writes, including constants and
// scratch variables it adds, such as _F_0P5=0.5 or __i_st1. Folded entries list each step as
// optimized out: in folding, 1 + 2*3 + max(1,2) + floor(-1.5) + -(0) is 1+6+2-2+0 = 7, stored from
// _F_7. A shufps immediate of 170, 85, 255 or 0 repeats lane 2, 1, 3 or 0 in every slot. The cmpps
// predicates 5 and 6 are not-less-than and not-less-or-equal, giving >= and >.
const Golden kGolden[] = {
    {"add_reuses_register", "polyin a, b, c; polyout y; y = a + b + c;",
     R"(polyin a, b, c;
polyout y;

// '+' Operator
movaps xmm0,a;
addps xmm0,b;

// '+' Operator
addps xmm0,c;
)" +
         Assign("y")},
    {"sub_loads_left", "polyin a, b, c; polyout y; y = a - b * c;",
     R"(polyin a, b, c;
polyout y;

// '*' Operator
movaps xmm0,b;
mulps xmm0,c;

// '-' Operator
movaps xmm1,a;
subps xmm1,xmm0;
)" +
         Assign("y", "xmm1")},
    {"double_ops", "polydoublein a, b; polydoubleout y; y = a * b + a;",
     R"(polydoublein a, b;
polydoubleout y;

// '*' Operator
movaps xmm0,a;
movaps xmm1,a[2];
mulpd xmm0,b;
mulpd xmm1,b[2];

// '+' Operator
addpd xmm0,a;
addpd xmm1,a[2];
)" +
         AssignDouble("y", "xmm0", "xmm1")},
    {"int_mul_registers", "int i, j; i = (i + j) * (j + i);",
     R"(int i, j, __i_st1, _i_tmp;

// '+' Operator
movaps xmm0,i;
paddd xmm0,j;

// '+' Operator
movaps xmm1,j;
paddd xmm1,i;

// '*' Operator
movaps __i_st1,xmm0;
movaps _i_tmp,xmm1;
push eax;
mov eax,__i_st1[0]; imul eax,_i_tmp[0]; mov __i_st1[0],eax; 
mov eax,__i_st1[1]; imul eax,_i_tmp[1]; mov __i_st1[1],eax; 
mov eax,__i_st1[2]; imul eax,_i_tmp[2]; mov __i_st1[2],eax; 
mov eax,__i_st1[3]; imul eax,_i_tmp[3]; mov __i_st1[3],eax; 
pop eax;

// Assignment to 'i'
movaps xmm0,__i_st1;
movaps i,xmm0;
)"},
    {"bitwise_bool_float", "polyin a; bool b; polyout y; y = a & b;",
     R"(polyin a;
bool b;
polyout y;

// '&' Operator
movaps xmm0,a;
andps xmm0,b;
)" +
         Assign("y")},
    {"two_bools", "bool b, c; polyout y; y = b | c;",
     R"(bool b, c;
polyout y;

// '|' Operator
movaps xmm0,b;
orps xmm0,c;
)" +
         Assign("y")},
    {"xor_int_float", "polyin a; int i; polyout y; y = a ~ i;",
     R"(polyin a;
int i;
polyout y;

// '~' Operator

// -> Cast operand to float 
cvtdq2ps xmm0,i;
xorps xmm0,a;
)" +
         Assign("y")},
    {"comparison_float", "polyin a, b; polyout y; y = a >= b;",
     R"(polyin a, b;
polyout y;

// Comparison
movaps xmm0,a;
cmpps xmm0,b,5;
)" +
         Assign("y")},
    {"comparison_int_lane", "int i, j; i(2) = i < j;",
     R"(int i, j, __i_st1;

// Comparison

push eax;
push ecx;
push edx;
mov edx,0xffffffff;

	// SSE Channel 3
	mov eax,i[2];
	mov ecx,0;
	cmp eax,j[2];
	cmovl ecx,edx; 
	mov __i_st1[2],ecx;

pop edx;
pop ecx;
pop eax;

// Broadcast assignment to float/int 'i'
movaps xmm0,__i_st1;
shufps xmm0,xmm0,170; 
movaps i,xmm0;
)"},
    {"min_const", "polyin a; polyout y; y = min(a, 0.5);",
     R"(polyin a;
polyout y;
float _F_0P5=0.5;

// 'Min' Function
movaps xmm0,a;
minps xmm0,_F_0P5;
)" +
         Assign("y")},
    {"max_int", "int i, j; i = max(i, j);",
     R"(int i, j, _I_M1=-1;

// 'Max' Function
movaps xmm0,j;
pcmpgtd xmm0,i;
movaps xmm1,_I_M1;
pxor xmm1,xmm0;
pand xmm0,j;
pand xmm1,i;
por xmm0,xmm1;
)" +
         Assign("i")},
    {"modulo_float", "polyin a; polyout y; y = a % 2;",
     R"(polyin a;
polyout y;
float _F_2=2;

// '%' Operator
movaps xmm1,a;
movaps xmm0,xmm1;
divps xmm1,_F_2;
cvttps2dq xmm1,xmm1;
cvtdq2ps xmm1,xmm1;
mulps xmm1,_F_2;
subps xmm0,xmm1;
)" +
         Assign("y")},
    {"modulo_float_register", "polyin a; polyout y; y = (a + a) % 2;",
     R"(polyin a;
polyout y;
float _F_2=2;

// '+' Operator
movaps xmm0,a;
addps xmm0,a;

// '%' Operator
movaps xmm1,xmm0;
divps xmm1,_F_2;
cvttps2dq xmm1,xmm1;
cvtdq2ps xmm1,xmm1;
mulps xmm1,_F_2;
subps xmm0,xmm1;
)" +
         Assign("y")},
    {"power_float_lane", "polyin a, b; polyout y; y{1} = a ^ b;",
     R"(polyin a, b;
polyout y;
float __f_st1, _F_0P5=0.5, _F_32768=32768, _F_M32768=-32768;

// '^' Operator

)" +
         X87Exponential(1, "fld b[1];", "fld a[1]; ", "__f_st1", "_pow21") +
         R"(
// Broadcast/Selective assignment to float/int 'y'
push eax;
mov eax,__f_st1[1]; mov y[1],eax;
pop eax;
)"},
    {"shift_constant", "int i; i = (i + i) << 3;",
     R"(int i;

// '+' Operator
movaps xmm0,i;
paddd xmm0,i;

// '<<' Operator

pslld xmm0,3;
)" +
         Assign("i")},
    {"shift_variable", "int i, n; i = i >> n;",
     R"(int i, n, __i_st1;

// '>>' Operator

movaps xmm0,i;
movaps __i_st1,xmm0;
push ecx;
mov cl,n[0]; shr __i_st1[0],cl;
mov cl,n[1]; shr __i_st1[1],cl;
mov cl,n[2]; shr __i_st1[2],cl;
mov cl,n[3]; shr __i_st1[3],cl;
pop ecx;

// Assignment to 'i'
movaps xmm0,__i_st1;
movaps i,xmm0;
)"},
    {"assign_broadcast", "polyin a; polyout y; y(2) = a;",
     R"(polyin a;
polyout y;

// Broadcast assignment to float/int 'y'
movaps xmm0,a;
shufps xmm0,xmm0,170; 
movaps y,xmm0;
)"},
    {"assign_selective_int", "int i; i{0,1} = 5;",
     R"(int i, _I_5=5;

// Broadcast/Selective assignment to float/int 'i'
push eax;
mov eax,_I_5[0]; mov i[0],eax;
mov eax,_I_5[1]; mov i[1],eax;
pop eax;
)"},
    {"assign_all_channels", "polyin a; polyout y; y{0,1,2,3} = a;",
     R"(polyin a;
polyout y;

// Assignment to 'y'
movaps xmm0,a;
movaps y,xmm0;
)"},
    {"assign_double_broadcast", "polydoublein e; polydoubleout d; d(3) = e;",
     R"(polydoublein e;
polydoubleout d;

// Broadcast/Selective assignment to double 'd'
dfld e[3]; dfstp d[0];
dfld e[3]; dfstp d[1];
dfld e[3]; dfstp d[2];
dfld e[3]; dfstp d[3];
)"},
    {"assign_element", "polyin a; float arr[4]; arr[2] = a;",
     R"(polyin a;
float arr[4];

// Array index range check->optimized out

// Assignment to 'arr[2]'
movaps xmm0,a;
movaps arr[8],xmm0;
)"},
    {"assign_compound", "polyin a; polyout y; y += a;",
     R"(polyin a;
polyout y;

// '+' Operator
movaps xmm0,y;
addps xmm0,a;
)" +
         Assign("y")},
    {"assign_compound_element", "float arr[4]; arr[1] *= 2;",
     R"(float arr[4], _F_2=2;

// Array index range check->optimized out
movaps xmm0,arr[4];

// '*' Operator
mulps xmm0,_F_2;

// Assignment to 'arr[1]'
movaps arr[4],xmm0;
)"},
    {"operand_broadcast", "polyin x; polyout y; y = x(2);",
     R"(polyin x;
polyout y;

// Deal with channel selection/broadcast of float/int operand 'x'
movaps xmm0,x;
shufps xmm0,xmm0,170; 
)" +
         Assign("y")},
    {"operand_mask", "polyin x; polyout y; y = x{1};",
     R"(polyin x;
polyout y;
float _m_0100={0,0xffffffff,0,0};

// Deal with channel selection/broadcast of float/int operand 'x'
movaps xmm0,x;
andps xmm0,_m_0100; 
)" +
         Assign("y")},
    {"operand_double_set", "polydoublein d; polydoubleout y; y = d{0,2};",
     R"(polydoublein d;
polydoubleout y;

// Deal with channel selection/broadcast of double operand 'd'
xorps xmm0,xmm0;
movlpd xmm0,d[0];
xorps xmm1,xmm1;
movlpd xmm1,d[2];
)" +
         AssignDouble("y", "xmm0", "xmm1")},
    {"named_constants", "float PI; polyout y; y = PI * _PI;",
     R"(float PI;
polyout y;
float _F_3P1415927=3.1415927;

// '*' Operator
movaps xmm0,_F_3P1415927;
mulps xmm0,_PI;
)" +
         Assign("y")},
    {"element_const", "float a[4]; polyout y; y = a[2] + a[7];",
     R"(float a[4];
polyout y;

// Array index range check->optimized out

// Read from 'a[2]'
movaps xmm0,a[8];

// Array index range check->optimized out

// Read from 'a[3]'
movaps xmm1,a[12];

// '+' Operator
addps xmm0,xmm1;
)" +
         Assign("y")},
    {"element_const_selection", "float a[4]; polyout y; y = a[1](3);",
     R"(float a[4];
polyout y;

// Array index range check->optimized out

// Read from 'a[1]' and deal with channel selection/broadcast of float/int
movaps xmm0,a[4];
shufps xmm0,xmm0,255; 
)" +
         Assign("y")},
    {"element_read_double", "double t[4]; polyin i; polydoubleout y; y = t[i];",
     R"(double t[4];
polyin i;
polydoubleout y;
float _F_0=0, _F_3=3;
int _i_tmp;
double __d_st1;
)" +
         IndexClamp("i", "3") +
         R"(
// Move array index to var
pslld xmm0,5;
movaps _i_tmp,xmm0;

// Read from Array 't'
push eax;
mov eax,_i_tmp[0]; dfld t[eax]; dfstp __d_st1[0];
mov eax,_i_tmp[1]; dfld t[eax+1]; dfstp __d_st1[1];
mov eax,_i_tmp[2]; dfld t[eax+2]; dfstp __d_st1[2];
mov eax,_i_tmp[3]; dfld t[eax+3]; dfstp __d_st1[3];
pop eax;

// Assignment to 'y'
movaps xmm0,__d_st1;
movaps xmm1,__d_st1[2];
movaps y,xmm0;
movaps y[2],xmm1;
)"},
    {"element_read_lane", "float t[4]; polyin i; polyout y; y(1) = t[i];",
     R"(float t[4];
polyin i;
polyout y;
float _F_0=0, _F_3=3;
int _i_tmp;
float __f_st1;
)" +
         IndexClamp("i", "3") +
         R"(
// Move array index to var
pslld xmm0,4;
movaps _i_tmp,xmm0;

// Read from Array 't'
push eax;
mov eax,_i_tmp[1]; mov eax,t[eax+1]; mov __f_st1[1],eax;
pop eax;

// Broadcast assignment to float/int 'y'
movaps xmm0,__f_st1;
shufps xmm0,xmm0,85; 
movaps y,xmm0;
)"},
    {"element_compound", "float t[4]; polyin i; t[i] += 1;",
     R"(float t[4];
polyin i;
float _F_0=0, _F_3=3;
int _i_idx;
float _f_t, _F_1=1, _f_tmp;
)" +
         IndexClamp("i", "3") +
         R"(
// Move array index to var
pslld xmm0,4;
movaps _i_idx,xmm0;
push eax;
mov eax,_i_idx[0]; mov eax,t[eax]; mov _f_t[0],eax;
mov eax,_i_idx[1]; mov eax,t[eax+1]; mov _f_t[1],eax;
mov eax,_i_idx[2]; mov eax,t[eax+2]; mov _f_t[2],eax;
mov eax,_i_idx[3]; mov eax,t[eax+3]; mov _f_t[3],eax;

// '+' Operator
movaps xmm1,_f_t;
addps xmm1,_F_1;

// Assign to Array 't'
movaps _f_tmp,xmm1;
push ecx;
mov eax,_i_idx[0]; mov ecx,_f_tmp[0]; mov t[eax],ecx;
mov eax,_i_idx[1]; mov ecx,_f_tmp[1]; mov t[eax+1],ecx;
mov eax,_i_idx[2]; mov ecx,_f_tmp[2]; mov t[eax+2],ecx;
mov eax,_i_idx[3]; mov ecx,_f_tmp[3]; mov t[eax+3],ecx;
pop ecx;
pop eax;
)"},
    {"floor_ceil", "polyin a; int i; i = floor(a) + ceil(a);",
     R"(polyin a;
int i, _I_M1=-1, _I_1=1;

// 'Floor' Function
cvttps2dq xmm0,a;
cvtdq2ps xmm1,xmm0;
cmpgtps xmm1,a;
pand xmm1,_I_M1;
paddd xmm0,xmm1;

// 'Ceil' Function
cvttps2dq xmm1,a;
cvtdq2ps xmm2,xmm1;
cmpltps xmm2,a;
pand xmm2,_I_1;
paddd xmm1,xmm2;

// '+' Operator
paddd xmm0,xmm1;
)" +
         Assign("i")},
    {"floor_double", "polydoublein d; int i; i = floor(d * d);",
     R"(polydoublein d;
int i, _I_M1=-1;

// '*' Operator
movaps xmm0,d;
movaps xmm1,d[2];
mulpd xmm0,d;
mulpd xmm1,d[2];

// 'Floor' Function
cvttpd2dq xmm2,xmm0;
cvttpd2dq xmm3,xmm1;
shufps xmm2,xmm3,68;
cvtdq2pd xmm3,xmm2;
movhlps xmm4,xmm2;
cvtdq2pd xmm4,xmm4;
cmpgtpd xmm3,xmm0;
cmpgtpd xmm4,xmm1;
shufps xmm3,xmm4,136;
pand xmm3,_I_M1;
paddd xmm2,xmm3;
)" +
         Assign("i", "xmm2")},
    {"floor_int", "int i; i = floor(i);",
     R"(int i;

// 'Floor' Function -> optimized out
// Assignment to 'i'
movaps xmm0,i;
movaps i,xmm0;
)"},
    {"ln_register", "polyin x; polyout y; y = ln(x * x);",
     R"(polyin x;
polyout y;
float _f_tmp;

// '*' Operator
movaps xmm0,x;
mulps xmm0,x;

// 'Ln' Function
movaps _f_tmp,xmm0;
fldln2; fld _f_tmp[0]; fyl2x; fstp _f_tmp[0];
fldln2; fld _f_tmp[1]; fyl2x; fstp _f_tmp[1];
fldln2; fld _f_tmp[2]; fyl2x; fstp _f_tmp[2];
fldln2; fld _f_tmp[3]; fyl2x; fstp _f_tmp[3];
movaps xmm0,_f_tmp;
)" +
         Assign("y")},
    {"log10_lane", "polyin x; polyout y; y(1) = log10(x);",
     R"(polyin x;
polyout y;
float _f_tmp;

// 'Log10' Function
fldlg2; fld x[1]; fyl2x; fstp _f_tmp[1];
movaps xmm0,_f_tmp;

// Broadcast assignment to float/int 'y'
shufps xmm0,xmm0,85; 
movaps y,xmm0;
)"},
    {"log2_const", "polyout y; y = log2(8);",
     R"(polyout y;
float _f_tmp, _F_3=3;

// 'Log2' Function -> optimized out
// Assignment to 'y'
movaps xmm0,_F_3;
movaps y,xmm0;
)"},
    {"abs_int", "int i; i = abs(i);",
     R"(int i;

// 'Abs' Function
movaps xmm0,i;
movaps xmm1,xmm0;
psrad xmm1,32;
pxor xmm0,xmm1;
psubd xmm0,xmm1;
)" +
         Assign("i")},
    {"abs_fold", "polyout y; y = abs(-2.5);",
     R"(polyout y;
float _F_2P5=2.5;

// 'Abs' Function -> optimized out
// Assignment to 'y'
movaps xmm0,_F_2P5;
movaps y,xmm0;
)"},
    {"sign_float", "polyin a; polyout y; y = sign(a);",
     R"(polyin a;
polyout y;
float _F_0X80000000=0x80000000, _F_1=1;

// 'Sign' Function
movaps xmm0,a;
andps xmm0,_F_0X80000000;
orps xmm0,_F_1;
)" +
         Assign("y")},
    {"sqrt_int", "int i; polyout y; y = sqrt(i);",
     R"(int i;
polyout y;

// 'Sqrt' Function
// -> Cast operand to float 
cvtdq2ps xmm0,i;

sqrtps xmm0,xmm0;
)" +
         Assign("y")},
    {"exp_lane", "polyin a; polyout y; y(0) = exp(a);",
     R"(polyin a;
polyout y;
float _F_2P71828183=2.71828183, _F_0P5=0.5, _f_tmp, _f_tmp2, _f_tmp3;
float _F_32768=32768, _F_M32768=-32768;

// 'Exp' Function
movaps xmm0,_F_2P71828183;
movaps _f_tmp,xmm0;
movaps xmm0,a;
movaps _f_tmp2,xmm0;

)" +
         X87Exponential(0, "fld _f_tmp2[0];", "fld _f_tmp[0];", "_f_tmp3", "_exp110") +
         R"(movaps xmm0,_f_tmp3;

// Broadcast assignment to float/int 'y'
shufps xmm0,xmm0,0; 
movaps y,xmm0;
)"},
    {"sin_cos", "polyin a; polyout y; y = sin1(a) + cos1(a);",
     R"(polyin a;
polyout y;
float _f_tmp, _F_65536=65536;
int _I_65535=65535;
float _F_16384=16384;

// 'Sin' Function
movaps xmm0,a;
mulps xmm0,_F_65536;
cvttps2dq xmm0,xmm0;
pand xmm0,_I_65535;
)" +
         SineLookup("xmm0") +
         R"(
// 'Cos' Function
movaps xmm1,a;
mulps xmm1,_F_65536;
addps xmm1,_F_16384;
cvttps2dq xmm1,xmm1;
pand xmm1,_I_65535;
)" +
         CosineLookup("xmm1") +
         R"(
// '+' Operator
addps xmm0,xmm1;
)" +
         Assign("y")},
    {"tan_var", "polyin a; polyout y; y = tan1(a);",
     R"(polyin a;
polyout y;
float _f_tmp, _F_65536=65536;
int _I_65535=65535;
float _F_16384=16384;

// 'Tan' Function {

// 'Sin' Function
movaps xmm0,a;
mulps xmm0,_F_65536;
cvttps2dq xmm0,xmm0;
pand xmm0,_I_65535;
)" +
         SineLookup("xmm0") +
         R"(
// 'Cos' Function
movaps xmm1,a;
mulps xmm1,_F_65536;
addps xmm1,_F_16384;
cvttps2dq xmm1,xmm1;
pand xmm1,_I_65535;
)" +
         CosineLookup("xmm1") +
         R"(
// '/' Operator
divps xmm0,xmm1;
// } 'Tan' Function
)" +
         Assign("y")},
    {"conversions", "polydoublein d; polyin a; int i; bool b; i = int(d * d) + int(i); b = bool(a); i = round(a);",
     R"(polydoublein d;
polyin a;
int i;
bool b;

// '*' Operator
movaps xmm0,d;
movaps xmm1,d[2];
mulpd xmm0,d;
mulpd xmm1,d[2];

// 'Int' Function
// -> Cast operand to int 
cvttpd2dq xmm2,xmm0;
cvttpd2dq xmm3,xmm1;
shufps xmm2,xmm3,68;

// 'Int' Function -> optimized out
// '+' Operator
paddd xmm2,i;
)" +
         Assign("i", "xmm2") +
         R"(
// 'Bool' Function
// -> Cast operand to bool 
xorps xmm0,xmm0;
cmpps xmm0,a,4;
)" +
         Assign("b") +
         R"(
// 'RndInt' Function
cvtps2dq xmm0,a;
)" +
         Assign("i")},
    {"casts_bool_double", "bool b; polydoublein d; polydoubleout y; y = b + d;",
     R"(bool b;
polydoublein d;
polydoubleout y;
float _F_1=1;

// '+' Operator

// -> Cast operand to double 

// -> Cast operand to float 
xorps xmm0,xmm0;
cmpps xmm0,b,4;
andps xmm0,_F_1;

// -> Cast operand to double 
cvtps2pd xmm1,xmm0;
movhlps xmm2,xmm0;
cvtps2pd xmm2,xmm2;
addpd xmm1,d;
addpd xmm2,d[2];
)" +
         AssignDouble("y", "xmm1", "xmm2")},
    {"unary", "polydoublein d; polydoubleout y; int i; bool b; y = -(d * d); i = -i; b = !b; i = ~i;",
     R"(polydoublein d;
polydoubleout y;
int i;
bool b;
double _D_0X8000000000000000=0x8000000000000000;
int _I_0XFFFFFFFF=0xffffffff;

// '*' Operator
movaps xmm0,d;
movaps xmm1,d[2];
mulpd xmm0,d;
mulpd xmm1,d[2];

// '-' Unary Operator
xorpd xmm0,_D_0X8000000000000000;
xorpd xmm1,_D_0X8000000000000000[2];
)" +
         AssignDouble("y", "xmm0", "xmm1") +
         R"(
// '-' Unary Operator
pxor xmm0,xmm0;
psubd xmm0,i;
)" +
         Assign("i") +
         R"(
// '~' Unary Operator
xorps xmm0,xmm0;
cmpps xmm0,b,0;
)" +
         Assign("b") +
         R"(
// '~' Unary Operator
movaps xmm0,_I_0XFFFFFFFF;
pxor xmm0,i;
)" +
         Assign("i")},
    {"hop", "polyout x; x = 1; hop(4) { x = x + 1; }",
     R"(polyout x;
float _F_1=1;

// Assignment to 'x'
movaps xmm0,_F_1;
movaps x,xmm0;

// Hop {
push eax;
mov eax,3;
and eax,ecx;
jnz hop22;

// '+' Operator
movaps xmm0,x;
addps xmm0,_F_1;
)" +
         Assign("x") +
         R"(hop22:
pop eax;
// } Hop
)"},
    {"loops", "polyout y; loop(1) { y = 1; } loop(3) { y = y * 2; }",
     R"(polyout y;
float _F_1=1, _F_2=2;

// Assignment to 'y'
movaps xmm0,_F_1;
movaps y,xmm0;

// Loop (3) {
push eax;
mov eax,3;
loop38:
push eax;

// '*' Operator
movaps xmm0,y;
mulps xmm0,_F_2;
)" +
         Assign("y") +
         R"(pop eax;
dec eax;
jg loop38; 
pop eax;
// } Loop
)"},
    {"loop_term", "polyin n; polyout y; loop(n) { y = y + 1; }",
     R"(polyin n;
polyout y;
float _f_tmp, _F_32768=32768, _F_1=1;

// Loop (using term) {
push eax;
movaps xmm0,n;
minps xmm0,_F_32768;
movaps _f_tmp,xmm0;
fld _f_tmp[0]; fistp _f_tmp[0];
mov eax,_f_tmp[0];
loop29:
push eax;

// '+' Operator
movaps xmm0,y;
addps xmm0,_F_1;
)" +
         Assign("y") +
         R"(pop eax;
dec eax;
jg loop29; 
pop eax;
// } Loop
)"},
    {"stage", "polyout x; stage(0) { x = 1; } x = x + 1;",
     R"(polyout x;
float _F_1=1;
stage0;

// Assignment to 'x'
movaps xmm0,_F_1;
movaps x,xmm0;
stage2;

// '+' Operator
movaps xmm0,x;
addps xmm0,_F_1;
)" +
         Assign("x")},
    {"conditional_max", "polyin a, b; polyout y; y = a > b ? a : b;",
     R"(polyin a, b;
polyout y;
float _F_0XFFFFFFFF=0xffffffff;

// Comparison
movaps xmm0,a;
cmpps xmm0,b,6;

// Conditional
movaps xmm1,_F_0XFFFFFFFF;
xorps xmm1,xmm0;
andps xmm1,b;
andps xmm0,a;
orps xmm0,xmm1;
)" +
         Assign("y")},
    {"conditional_consts", "polyin c; int y; y = c ? 1 : 2;",
     R"(polyin c;
int y, _I_2=2, _I_1=1, _I_0XFFFFFFFF=0xffffffff;

// Conditional
movaps xmm0,_I_0XFFFFFFFF;
pxor xmm0,c;
pand xmm0,_I_2;
movaps xmm1,c;
pand xmm1,_I_1;
por xmm1,xmm0;
)" +
         Assign("y", "xmm1")},
    {"folding", "polyout y; y = 1 + 2 * 3 + max(1, 2) + floor(-1.5) + -(0);",
     R"(polyout y;
float _F_7=7;

// '*' Operator -> optimized out
// '+' Operator -> optimized out
// 'Max' Function -> optimized out
// '+' Operator -> optimized out
// 'Floor' Function -> optimized out
// '+' Operator -> optimized out
// '-' Unary Operator -> optimized out
// '+' Operator -> optimized out
// Assignment to 'y'
movaps xmm0,_F_7;
movaps y,xmm0;
)"},
    {"folded_mask", "polyout y; y = (1 < 2) & 3 + (2 < 1);",
     R"(polyout y;
float _F_3=3;

// Comparison -> optimized out
// '&' Operator -> optimized out
// Comparison -> optimized out
// '+' Operator -> optimized out
// Assignment to 'y'
movaps xmm0,_F_3;
movaps y,xmm0;
)"},
};

// Turns each \n in the expected text into \r\n, the final one included, so texts written with \n
// can be compared with the translator's output.
std::string Crlf(const std::string& text) {
  std::string out;
  for (char c : text) {
    if (c == '\n') out += '\r';
    out += c;
  }
  return out;
}

}  // namespace

TEST(DspGolden, Texts) {
  // One translator serves every entry in table order; each Translate call is checked on its own
  // error position and text.
  CDspTranslator t;
  for (const Golden& g : kGolden) {
    std::string out = t.Translate(g.program);
    // An error position other than -1 fails the entry even when the text matches.
    EXPECT_EQ(t.GetErrorPosition(), -1) << g.name;
    // EXPECT rather than ASSERT, so one mismatching entry does not hide later ones; each failure
    // carries the entry's name.
    EXPECT_EQ(out, Crlf(g.text)) << g.name;
  }
}
