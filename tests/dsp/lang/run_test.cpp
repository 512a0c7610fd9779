// DSP programs translated, assembled for x86_64 and run on four lanes; the lanes are
// compared with values worked out here.
#include <gtest/gtest.h>

#include <bit>
#include <climits>
#include <cmath>
#include <limits>
#include <string>

#include <emmintrin.h>

#include "dsp_run.h"

namespace {

using dsprun::LaneInputs;
using dsprun::Lanes;

// Expected NaN lanes match any NaN result (see Matches), not one particular bit pattern.
constexpr double kNaN = std::numeric_limits<double>::quiet_NaN();
constexpr double kInf = std::numeric_limits<double>::infinity();
constexpr double kTrue = -1;  // a true bool lane read as int: all bits set
// All bits set make this a NaN as a double; it is only used as an input condition, where its bits
// choose lanes, e.g. {kMask, 0, kMask, 0} makes "c ? 1 : 2" give {1, 2, 1, 2}.
const double kMask = std::bit_cast<double>(~uint64_t(0));  // a float lane with all bits set

// One test program: inputs set variables by name before the run, output names the variable read
// back after it, and expected holds its four lanes.
struct RunCase {
  const char* name;
  const char* program;
  LaneInputs inputs;
  const char* output;  // a variable, read as its declared type
  Lanes expected;
  // Number of samples the program runs for; hop(4) run over 9 samples leaves x at 3, and stage(0)
  // plus "x = x + 1" over 3 samples leaves 13.
  int samples = 1;
  double tolerance = 0;  // relative; 0: exact (NaN matches NaN)
};

// Float programs produce float results, so values such as sqrt(0.5) are rounded here before being
// compared exactly or within a tolerance.
double F(double v) { return static_cast<float>(v); }  // a value at float precision
// The bits of two floats combined by exclusive or.
double Xor(double a, double b) {
  // The int operand is passed as its value, so its float conversion's bits are combined, as
  // xor_float_with_int expects; Xor(3, 0) is 3 because the bits of 0.0f are all zero.
  return std::bit_cast<float>(std::bit_cast<uint32_t>(static_cast<float>(a)) ^ std::bit_cast<uint32_t>(static_cast<float>(b)));
}

// Shared inputs with a negative lane and a fraction, so sign and rounding errors show in the
// results.
const Lanes kA = {1.5, -2.5, 3.0, 0.25};
const Lanes kB = {2.0, 4.0, -1.0, 0.5};

// Each expected lane is computed by hand. For example: add_mul lane 3 is 0.25 + 0.5 * -2 = -0.75;
// int_div truncates toward zero, so -7 / 2 = -3; shift_right_logical shifts zeros in, so -8 >> 1 =
// 2147483644; loop_term_limit caps a count of 1e9 at 32768 passes; array_read_negative_index
// clamps -1, -100 and NaN to element 0; hops_nested over 8 samples runs the inner hop(4) twice.
const RunCase kCases[] = {
    // Wave-table built-ins: one period is 0 to 1.
    {"sin1_table", "polyin a; polyout y; y = sin1(a);", {{"a", {0, 0.25, 0.125, 0.75}}}, "y",
     {0, 1, F(std::sqrt(0.5)), -1}, 1, 1e-6},
    {"cos1_table", "polyin a; polyout y; y = cos1(a);", {{"a", {0, 0.5, 0.125, 0.375}}}, "y",
     {1, -1, F(std::sqrt(0.5)), -F(std::sqrt(0.5))}, 1, 1e-6},
    // Operators.
    {"add_mul", "polyin a, b, c; polyout y; y = a + b * c;", {{"a", kA}, {"b", kB}, {"c", {3, 3, 2, -2}}}, "y",
     {7.5, 9.5, 1, -0.75}},
    {"sub_div", "polyin a, b; polyout y; y = a - b / 4;", {{"a", kA}, {"b", kB}}, "y", {1, -3.5, 3.25, 0.125}},
    {"sub_right_in_register", "polyin a, b; polyout y; y = a - (b + b);", {{"a", kA}, {"b", kB}}, "y",
     {-2.5, -10.5, 5, -0.75}},
    {"div_right_in_register", "polyin a, b; polyout y; y = a / (b * 2);", {{"a", kA}, {"b", kB}}, "y",
     {0.375, -0.3125, -1.5, 0.25}},
    {"double_ops", "polydoublein a, b; polydoubleout y; y = a * b + a;",
     {{"a", {0.1, 0.2, 1.0 / 3, 1e300}}, {"b", {3, 7, 3, 1e-300}}}, "y",
     {0.1 * 3 + 0.1, 0.2 * 7 + 0.2, 1.0 / 3 * 3 + 1.0 / 3, 1e300 * 1e-300 + 1e300}},
    {"int_add_sub", "int i, j, k; k = i - j + 7;", {{"i", {1, -2, INT_MAX, 0}}, {"j", {5, 3, -1, 0}}}, "k",
     {3, 2, INT_MIN + 7, 7}},
    {"int_mul_registers", "int i, j, k; k = (i + j) * (j - i);", {{"i", {1, -2, 7, 1000}}, {"j", {5, 3, -4, 3}}}, "k",
     {24, 5, -33, -999991}},
    {"int_div", "int i, j, k; k = i / j;", {{"i", {7, -7, 100, 5}}, {"j", {2, 2, -7, 9}}}, "k", {3, -3, -14, 0}},
    {"int_mod", "int i, j, k; k = i % j;", {{"i", {7, -7, 100, 5}}, {"j", {3, 3, -7, 9}}}, "k", {1, -1, 2, 5}},
    {"float_mod", "polyin a; polyout y; y = a % 2;", {{"a", {7.5, -7.5, 2, 0.25}}}, "y", {1.5, -1.5, 0, 0.25}},
    {"float_mod_register", "polyin a, b; polyout y; y = (a + a) % b;", {{"a", {3.75, -3.75, 1, 5}}, {"b", {2, 2, 3, 2.5}}},
     "y", {1.5, -1.5, 2, 0}},
    {"double_mod", "polydoublein a; polydoubleout y; y = a % 0.75;", {{"a", {2, -2, 0.5, 7}}}, "y", {0.5, -0.5, 0.5, 0.25}},
    {"float_power", "polyin a, b; polyout y; y = a ^ b;", {{"a", {2, 9, 0.5, 10}}, {"b", {3, 0.5, -1, 0}}}, "y",
     {8, 3, 2, 1}, 1, 1e-6},
    {"double_power", "polydoublein a, b; polydoubleout y; y = pow(a, b);", {{"a", {2, 9, 0.5, 10}}, {"b", {0.5, 1.5, 10, -2}}},
     "y", {std::sqrt(2.0), 27, 1.0 / 1024, 0.01}, 1, 1e-14},
    {"int_power", "int i, j, k; k = i ^ j;", {{"i", {3, 2, -2, 7}}, {"j", {4, 0, 3, 1}}}, "k", {81, 1, -8, 7}},
    {"int_power_negative_exponent", "int i, j, k; k = i ^ j;", {{"i", {5, 1, -1, -1}}, {"j", {-1, -7, -3, -2}}}, "k",
     {0, 1, -1, 1}},
    {"and_with_bool_mask", "polyin a; bool b; polyout y; y = a & b;", {{"a", kA}, {"b", {kTrue, 0, kTrue, 0}}}, "y",
     {1.5, 0, 3, 0}},
    {"or_of_bools", "bool b, c, d; d = b | c;", {{"b", {kTrue, 0, 0, kTrue}}, {"c", {0, 0, kTrue, kTrue}}}, "d",
     {kTrue, 0, kTrue, kTrue}},
    {"int_xor_and", "int i, j, k; k = (i ~ j) & 255;", {{"i", {0x0f, 0x1234, -1, 0}}, {"j", {0xff, 0x00ff, 1, 0}}}, "k",
     {0xf0, 0xcb, 0xfe, 0}},
    {"xor_float_with_int", "polyin a; int i; polyout y; y = a ~ i;", {{"a", kA}, {"i", {1, 2, 0, -4}}}, "y",
     {Xor(1.5, 1), Xor(-2.5, 2), Xor(3, 0), Xor(0.25, -4)}},
    {"shift_left_variable", "int i, n, k; k = i << n;", {{"i", {-8, 16, 1, 5}}, {"n", {1, 2, 31, 0}}}, "k",
     {-16, 64, INT_MIN, 5}},
    {"shift_right_logical", "int i, n, k; k = i >> n;", {{"i", {-8, 16, 1, 5}}, {"n", {1, 2, 31, 0}}}, "k",
     {2147483644, 4, 0, 5}},
    {"shift_right_arithmetic", "int i, n, k; k = i >>> n;", {{"i", {-8, 16, 1, 5}}, {"n", {1, 2, 31, 0}}}, "k",
     {-4, 4, 0, 5}},
    {"shift_constant", "int i, k; k = (i + i) << 3;", {{"i", {1, -1, 0, 100}}}, "k", {16, -16, 0, 1600}},
    {"shift_float_operand", "polyin a; int k; k = a >>> 1;", {{"a", {-8.5, 9.9, 1, 0}}}, "k", {-4, 4, 0, 0}},
    {"unary_minus_not", "polydoublein d; polydoubleout y; int i, j; bool b, c; y = -(d * d); i = -i; c = !b; j = ~i;",
     {{"d", {1.5, -2, 0, 3}}, {"i", {1, -5, 0, INT_MAX}}, {"b", {kTrue, 0, kTrue, 0}}}, "y", {-2.25, -4, -0.0, -9}},
    {"unary_int", "int i, j; i = -i; j = ~i;", {{"i", {1, -5, 0, INT_MAX}}}, "j", {0, -6, -1, INT_MAX - 1}},
    {"not_bool", "bool b, c; c = !b;", {{"b", {kTrue, 0, kTrue, 0}}}, "c", {0, kTrue, 0, kTrue}},

    // Comparisons, NaN lanes included. "==", "<" and "<=" are false for them; "!=", and ">" and ">="
    // (the packed predicates "not less or equal" and "not less"), are true.
    {"less", "polyin a, b; bool m; m = a < b;", {{"a", {1, kNaN, 3, 2}}, {"b", {2, 1, kNaN, 2}}}, "m", {kTrue, 0, 0, 0}},
    {"less_equal", "polyin a, b; bool m; m = a <= b;", {{"a", {1, kNaN, 3, 2}}, {"b", {2, 1, kNaN, 2}}}, "m",
     {kTrue, 0, 0, kTrue}},
    {"greater", "polyin a, b; bool m; m = a > b;", {{"a", {1, kNaN, 3, 2}}, {"b", {0, 1, kNaN, 2}}}, "m",
     {kTrue, kTrue, kTrue, 0}},
    {"greater_equal", "polyin a, b; bool m; m = a >= b;", {{"a", {1, kNaN, 3, 1}}, {"b", {0, 1, kNaN, 2}}}, "m",
     {kTrue, kTrue, kTrue, 0}},
    {"equal", "polyin a, b; bool m; m = a == b;", {{"a", {1, kNaN, kNaN, 2}}, {"b", {0, 1, kNaN, 2}}}, "m", {0, 0, 0, kTrue}},
    {"not_equal", "polyin a, b; bool m; m = a != b;", {{"a", {1, kNaN, kNaN, 2}}, {"b", {0, 1, kNaN, 2}}}, "m",
     {kTrue, kTrue, kTrue, 0}},
    {"less_right_in_register", "polyin a, b; bool m; m = a < (b + 0);", {{"a", {1, kNaN, 3, 2}}, {"b", {2, 1, kNaN, 2}}},
     "m", {kTrue, 0, 0, 0}},
    {"greater_right_in_register", "polyin a, b; bool m; m = a > b * 1;", {{"a", {1, kNaN, 3, 2}}, {"b", {0, 1, kNaN, 2}}},
     "m", {kTrue, kTrue, kTrue, 0}},
    {"constant_left", "polyin a; bool m; m = 1 < a;", {{"a", {2, kNaN, 1, 0}}}, "m", {kTrue, 0, 0, 0}},
    {"constant_right", "polyin a; bool m; m = a >= 1;", {{"a", {2, kNaN, 1, 0}}}, "m", {kTrue, kTrue, kTrue, 0}},
    {"constant_left_greater", "polyin a; bool m; m = 1 > a;", {{"a", {2, kNaN, 1, 0}}}, "m", {0, kTrue, 0, kTrue}},
    {"double_less", "polydoublein a, b; bool m; m = a < b;", {{"a", {1, kNaN, 3, 2}}, {"b", {2, 1, kNaN, 2}}}, "m",
     {kTrue, 0, 0, 0}},
    {"int_compare", "int i, j; bool m; m = i <= j;", {{"i", {1, -5, 7, INT_MIN}}, {"j", {1, -6, 8, INT_MAX}}}, "m",
     {kTrue, 0, kTrue, kTrue}},
    {"int_compare_one_lane", "int i, j, k; k(2) = i > j;", {{"i", {1, 1, 9, 1}}, {"j", {0, 0, 8, 0}}}, "k",
     {kTrue, kTrue, kTrue, kTrue}},
    {"min_max", "polyin a, b; polyout y; y = max(a, b) - min(a, 0.5);", {{"a", kA}, {"b", kB}}, "y",
     {2 - 0.5, 4 + 2.5, 3 - 0.5, 0.5 - 0.25}},
    {"int_min_max", "int i, j, k; k = max(i, j) * 100 + min(i, j);", {{"i", {1, -5, 7, 0}}, {"j", {2, -6, 7, -1}}}, "k",
     {201, -506, 707, -1}},
    {"conditional", "polyin a, b; polyout y; y = a > b ? a : b;", {{"a", {1, kNaN, 3, 2}}, {"b", {0, 1, kNaN, 5}}}, "y",
     {1, kNaN, 3, 5}},
    {"conditional_constants", "polyin c; int y; y = c ? 1 : 2;", {{"c", {kMask, 0, kMask, 0}}}, "y", {1, 2, 1, 2}},
    {"conditional_double", "polydoublein a, b; polydoubleout y; y = a < b ? a : b;",
     {{"a", {1, kNaN, 3, 0.1}}, {"b", {2, 1, kNaN, 0.2}}}, "y", {1, 1, kNaN, 0.1}},
    {"conditional_constant_condition", "polyin a, b; polyout y; y = 1 ? a : b;", {{"a", kA}, {"b", kB}}, "y", kA},

    {"spill_float", "polyin a, b; polyout y; y = (a+b)*((a+b)*((a+b)*((a+b)*((a+b)*((a+b)*((a+b)*((a+b)*((a+b)*(a+b)))))))));",
     {{"a", {1, 0.5, -1, 0}}, {"b", {1, 0.5, 0, 0.5}}}, "y", {1024, 1, 1, 1.0 / 1024}},
    {"spill_double", "polydoublein a; polydoubleout y; y = (a+a)*((a+a)*((a+a)*((a+a)*((a+a)*(a+a)))));",
     {{"a", {0.5, 1, -0.5, 0.25}}}, "y", {1, 64, 1, 1.0 / 64}},
    {"spill_int", "int i, k; k = (i+i)*((i+i)*((i+i)*((i+i)*((i+i)*((i+i)*((i+i)*((i+i)*((i+i)*(i+i)))))))));",
     {{"i", {1, -1, 0, 2}}}, "k", {1024, 1024, 0, 1048576}},
    {"mask_widened_to_double", "polydoublein a; polyin f; polydoubleout y; y = (f > 0) & a;",
     {{"a", {0.1, 0.2, 0.3, 0.4}}, {"f", {1, -1, 1, -1}}}, "y", {0.1, 0, 0.3, 0}},
    {"mask_selects_doubles", "polydoublein a, b; polyin f; polydoubleout y; y = f < 0 ? a : b;",
     {{"a", {0.1, 0.2, 0.3, 0.4}}, {"b", {1.1, 1.2, 1.3, 1.4}}, {"f", {1, -1, 1, -1}}}, "y", {1.1, 0.2, 1.3, 0.4}},
    {"double_mask_selects_floats", "polydoublein d, e; polyin a, b; polyout y; y = d < e ? a : b;",
     {{"d", {1, 2, kNaN, 0.1}}, {"e", {2, 1, 0, 0.2}}, {"a", kA}, {"b", kB}}, "y", {1.5, 4, -1, 0.25}},
    {"int_mask_selects_floats", "int i; polyin a, b; polyout y; y = i > 0 ? a : b;", {{"i", {1, 0, -5, 9}}, {"a", kA}, {"b", kB}},
     "y", {1.5, 4, -1, 0.25}},
    {"int_mask_and_float", "int i; polyin a; polyout y; y = (i == 3) & a;", {{"i", {3, 0, 3, 2}}, {"a", kA}}, "y",
     {1.5, 0, 3, 0}},
    {"declared_initial_values", "float v = {1, 2, 3, 4}, w = 0.5; int j = {5, 6, 7, -8}; polyout y; y = v * j + w;", {},
     "y", {5.5, 12.5, 21.5, -31.5}},
    {"declared_double_and_bool", "double d = {0.1, 0.2, 0.3, 0.4}; bool b = {true, false, false, true}; polydoubleout y; y = d & b;",
     {}, "y", {0.1, 0, 0, 0.4}},
    {"declared_array_lanes", "float t[3] = {1, 2, 3, 4}; polyout y; y = t[2] + t[0];", {}, "y", {2, 4, 6, 8}},
    {"double_hex_literal", "polydoubleout y; polydoublein a; y = a * 0x400921FB54442D18;", {{"a", {1, 2, -1, 0.5}}}, "y",
     {M_PI, 2 * M_PI, -M_PI, M_PI / 2}},
    {"user_names_like_generated_ones", "float _F_2 = 5, _f_tmp = 3, __f_st1 = 7; polyin a; polyout y; y = ln(a * 2) + a * 2 + _F_2 + _f_tmp + __f_st1;",
     {{"a", {0.5, 1, 2, 4}}}, "y", {0 + 1 + 15, F(std::log(2.0)) + 2 + 15, F(std::log(4.0)) + 4 + 15, F(std::log(8.0)) + 8 + 15},
     1, 1e-6},

    // Lane selection and broadcast.
    {"assign_selected_lanes", "polyin a; polyout y; y{0,2} = a;", {{"a", kA}, {"y", {9, 9, 9, 9}}}, "y", {1.5, 9, 3, 9}},
    {"assign_broadcast", "polyin a; polyout y; y(2) = a;", {{"a", kA}}, "y", {3, 3, 3, 3}},
    {"assign_selected_int", "int i; i{0,1} = 5;", {{"i", {9, 9, 9, 9}}}, "i", {5, 5, 9, 9}},
    {"assign_double_broadcast", "polydoublein e; polydoubleout d; d(3) = e;", {{"e", {0.1, 0.2, 0.3, 0.4}}}, "d",
     {0.4, 0.4, 0.4, 0.4}},
    {"assign_double_selected", "polydoublein e; polydoubleout d; d{1,2} = e * 2;", {{"e", {0.1, 0.2, 0.3, 0.4}}, {"d", {7, 7, 7, 7}}},
     "d", {7, 0.4, 0.6, 7}},
    {"operand_broadcast", "polyin x; polyout y; y = x(3) + x;", {{"x", kA}}, "y", {1.75, -2.25, 3.25, 0.5}},
    {"operand_lanes", "polyin x; polyout y; y = x{1};", {{"x", kA}}, "y", {0, -2.5, 0, 0}},
    {"operand_double_lanes", "polydoublein d; polydoubleout y; y = d{0,2};", {{"d", {0.1, 0.2, 0.3, 0.4}}}, "y",
     {0.1, 0, 0.3, 0}},
    {"operand_double_broadcast", "polydoublein d; polydoubleout y; y = d(1);", {{"d", {0.1, 0.2, 0.3, 0.4}}}, "y",
     {0.2, 0.2, 0.2, 0.2}},
    {"compound_assignment", "polyin a; polyout y; y += a; y *= 2;", {{"a", kA}, {"y", {1, 1, 1, 1}}}, "y", {5, -3, 8, 2.5}},
    {"compound_selected_lanes", "polyin a; polyout y; y{1,2} += a; y(0) *= 2;", {{"a", kA}, {"y", {1, 2, 3, 4}}}, "y",
     {2, 2, 2, 2}},
    {"compound_selected_lanes_kept", "polyin a; polyout y; y{1,2} += a;", {{"a", kA}, {"y", {1, 2, 3, 4}}}, "y",
     {1, -0.5, 6, 4}},
    {"compound_double_lane", "polydoublein e; polydoubleout d; d{3} -= e;", {{"e", {0.1, 0.2, 0.3, 0.4}}, {"d", {1, 1, 1, 1}}},
     "d", {1, 1, 1, 0.6}},
    {"compound_int_lanes", "int i, j; i{0,3} *= j;", {{"i", {2, 3, 4, 5}}, {"j", {10, 10, 10, -10}}}, "i", {20, 3, 4, -50}},
    {"compare_int_with_float", "int i; polyin a; bool m; m = i < a;", {{"i", {1, 2, 3, -4}}, {"a", {1.5, 1.5, 3, -3.5}}}, "m",
     {kTrue, 0, 0, kTrue}},
    {"power_one_lane", "polyin a, b; polyout y; y{1} = a ^ b;", {{"a", {2, 3, 4, 5}}, {"b", {2, 2, 2, 2}}}, "y",
     {0, 9, 0, 0}, 1, 1e-6},

    // Blocks.
    {"loop_count", "polyout y; y = 1; loop(3) { y = y * 2; }", {}, "y", {8, 8, 8, 8}},
    {"loop_hex_count", "polyout y; loop(0x10) { y = y + 1; }", {}, "y", {16, 16, 16, 16}},
    {"loops_nested", "polyout y; loop(2) { loop(3) { y = y + 1; } }", {}, "y", {6, 6, 6, 6}},
    {"loop_term_rounds", "polyin n; polyout y; loop(n) { y = y + 1; }", {{"n", {2.5, 9, 9, 9}}}, "y", {2, 2, 2, 2}},
    {"loop_term_below_one", "polyin n; polyout y; loop(n) { y = y + 1; }", {{"n", {-3, 9, 9, 9}}}, "y", {1, 1, 1, 1}},
    {"loop_term_limit", "polyin n; polyout y; loop(n) { y = y + 1; }", {{"n", {1e9, 0, 0, 0}}}, "y",
     {32768, 32768, 32768, 32768}},
    {"loop_term_after_selection", "polyin n; polyout y, z; z{1} = n; loop(n ^ 1) { y = y + 1; }", {{"n", {3, 5, 5, 5}}},
     "y", {3, 3, 3, 3}, 1, 1e-6},
    // Every x87 sequence leaves the register stack empty: twenty rounds would overflow it otherwise.
    {"x87_stack_stays_empty", "polyin a, b; polyout y; loop(20) { y = y + a ^ b + ln(a) + exp(b) + log2(a * 2); }",
     {{"a", {2, 1, 4, 0.5}}, {"b", {1, 0.5, 0, 2}}}, "y",
     {20 * (2 + std::log(2.0) + std::exp(1.0) + 2), 20 * (1 + 0 + std::exp(0.5) + 1), 20 * (1 + std::log(4.0) + 1 + 3),
      20 * (0.25 + std::log(0.5) + std::exp(2.0) + 0)},
     1, 1e-5},
    {"x87_stack_stays_empty_double", "polydoublein d; polydoubleout y, z; polyin n; loop(n) { z(2) = d; y = y + d ^ 2; }",
     {{"d", {1.5, 2, 3, 4}}, {"n", {12, 0, 0, 0}}}, "y", {27, 48, 108, 192}, 1, 1e-12},
    {"hop", "polyout x; hop(4) { x = x + 1; }", {}, "x", {3, 3, 3, 3}, 9},
    {"hops_nested", "polyout x, z; hop(2) { x = x + 1; hop(4) { z = z + 1; } } z = z * 1;", {}, "z", {2, 2, 2, 2}, 8},
    {"hop_in_loop", "polyout x; loop(3) { hop(2) { x = x + 1; } }", {}, "x", {6, 6, 6, 6}, 3},
    // The hop count stands at offset 65 and the loop's "{" at 95: the names equal the labels the
    // blocks would get.
    {"names_equal_to_block_labels",
     "polyin a; polyout y; float hop65 = 3, loop95 = 4; y = hop65; hop(2) { y = y + hop65; } loop(2) { y = y + loop95; }",
     {}, "y", {14, 14, 14, 14}},
    {"stage_init", "polyout x; stage(0) { x = 10; } x = x + 1;", {}, "x", {13, 13, 13, 13}, 3},
    {"stages_order", "polyout x; stage(3) { x = x * 2; } stage(1) { x = x + 1; } x = x * 10;", {}, "x",
     {20, 20, 20, 20}},

    // Arrays.
    {"array_read_float_index", "float t[4]; polyin i; polyout y; t[0] = 10; t[1] = 11; t[2] = 12; t[3] = 13; y = t[i];",
     {{"i", {2, 0, 7, 1.9}}}, "y", {12, 10, 13, 11}},
    {"array_read_negative_index", "float t[4]; polyin i; polyout y; t[0] = 10; t[3] = 13; y = t[i];",
     {{"i", {-1, -100, 3, kNaN}}}, "y", {10, 10, 13, 10}},
    {"array_read_int_index", "float t[4]; int k; polyout y; t[1] = 11; t[2] = 12; y = t[k];", {{"k", {2, 1, 9, -3}}},
     "y", {12, 11, 0, 0}},
    {"array_read_int_expression", "float t[4]; int k; polyout y; t[1] = 11; t[2] = 12; y = t[k + 1];",
     {{"k", {1, 0, 9, -3}}}, "y", {12, 11, 0, 0}},
    {"array_read_double", "double t[4]; polyin i; polydoubleout y; t[1] = 0.1; t[3] = 0.3; y = t[i];",
     {{"i", {1, 3, 0, 2}}}, "y", {F(0.1), F(0.3), 0, 0}},
    {"array_read_one_lane", "float t[4]; polyin i; polyout y; t[2] = 12; y(1) = t[i];", {{"i", {0, 2, 0, 0}}}, "y",
     {12, 12, 12, 12}},
    {"array_write_lanes", "float t[4]; polyin i; polyout y; t[i] = i + 100; y = t[2];", {{"i", {2, 0, 2, 3}}}, "y",
     {102, 0, 102, 0}},
    {"array_compound", "float t[4]; polyin i; polyout y; t[1] = 5; t[i] += 1; y = t[1];", {{"i", {1, 1, 2, 3}}}, "y",
     {6, 6, 5, 5}},
    {"array_index_selection_kept_apart", "float t[4]; polyin i; polyout y; t[2] = 7; y = t[i(1)] + t[i];",
     {{"i", {0, 2, 3, 2}}}, "y", {7, 14, 7, 14}},
    {"array_write_double", "double t[4]; polyin i; polydoubleout y; t[i] = i * 0.5; y = t[1];", {{"i", {1, 1, 3, 1}}}, "y",
     {0.5, 0.5, 0, 0.5}},
    {"array_write_int", "int t[4]; polyin i; int s; t[i] = 7; s = t[2];", {{"i", {2, 0, 2, 2}}}, "s", {7, 0, 7, 7}},
    {"array_write_selected_lanes", "float t[4]; polyin i; polyout y; t[i]{0,3} = 9; y = t[1];", {{"i", {1, 1, 1, 1}}}, "y",
     {9, 0, 0, 9}},
    {"array_write_constant_index_lane", "float t[4]; polyin a; polyout y; t[3](2) = a; y = t[3];", {{"a", kA}}, "y",
     {3, 3, 3, 3}},
    {"array_compound_selected_lanes", "float t[2]; polyin i; polyout y; t[i]{1,2} += 5; y = t[1];", {{"i", {1, 1, 1, 0}}},
     "y", {0, 5, 5, 0}},
    {"array_constant_index", "float a[4]; polyout y; a[1] = 3; a[3] = 4; y = a[1] + a[7];", {}, "y", {7, 7, 7, 7}},
    {"element_with_broadcast", "float a[4] = {1, 2, 3, 4}; polyout y; y = a[1](3);", {}, "y", {4, 4, 4, 4}},
    {"int_array", "int t[3]; int k, s; t[0] = 5; t[1] = 6; t[2] = 7; s = t[k] * 2;", {{"k", {0, 1, 2, 3}}}, "s",
     {10, 12, 14, 14}},

    // Built-in functions.
    {"abs_sign", "polyin a; polyout y; y = abs(a) * 10 + sign(a);", {{"a", kA}}, "y", {16, 24, 31, 3.5}},
    {"abs_int", "int i; i = abs(i);", {{"i", {-5, 5, 0, INT_MIN}}}, "i", {5, 5, 0, INT_MIN}},
    {"sqrt", "polyin a; int i; polyout y; y = sqrt(a) + sqrt(i);", {{"a", {4, 2, 0, 9}}, {"i", {9, 2, 0, 16}}}, "y",
     {5, F(std::sqrt(2.0f) + std::sqrt(2.0f)), 0, 7}, 1, 1e-7},
    {"exp", "polyin a; polyout y; y = exp(a);", {{"a", {0, 1, -2, 5}}}, "y", {1, std::exp(1.0), std::exp(-2.0), std::exp(5.0)},
     1, 1e-6},
    {"logarithms", "polyin a; polyout y, z, w; y = ln(a); z = log2(a); w = log10(a);", {{"a", {1, 8, 100, 0.5}}}, "z",
     {0, 3, std::log2(F(100)), -1}, 1, 1e-7},
    {"ln_register", "polyin x; polyout y; y = ln(x * x);", {{"x", {1, 2, 3, 0.5}}}, "y",
     {0, std::log(4.0), std::log(9.0), std::log(0.25)}, 1, 1e-6},
    {"log10_one_lane", "polyin x; polyout y; y(1) = log10(x);", {{"x", {1, 1000, 3, 0.5}}}, "y", {3, 3, 3, 3}, 1, 1e-7},
    {"floor_ceil", "polyin a; int i, j; i = floor(a); j = ceil(a) * 100 + i;", {{"a", {2.7, -2.7, -3, 0}}}, "j",
     {302, -203, -303, 0}},
    {"floor_of_int", "int i, j; j = floor(i) + ceil(i);", {{"i", {3, -3, 0, INT_MAX / 2}}}, "j", {6, -6, 0, INT_MAX - 1}},
    {"exp_one_lane", "polyin a; polyout y; y(0) = exp(a);", {{"a", {1, 2, 3, 4}}}, "y",
     {std::exp(1.0), std::exp(1.0), std::exp(1.0), std::exp(1.0)}, 1, 1e-6},
    {"sign_of_zero_and_int", "polyin a; int i; polyout y; y = sign(a) * 10 + sign(i);", {{"a", {0, -0.0, -3, 2}}, {"i", {-7, 0, 5, -1}}},
     "y", {10 - 1, -10 + 1, -10 + 1, 10 - 1}},
    {"floor_double", "polydoublein d; int i; i = floor(d * d);", {{"d", {1.5, -1.5, 3, 1e-5}}}, "i", {2, 2, 9, 0}},
    {"ceil_double", "polydoublein d; int i; i = ceil(d);", {{"d", {1.5, -1.5, 3, 1e-300}}}, "i", {2, -1, 3, 1}},
    {"conversions", "polydoublein d; polyin a; int i, j, k; bool b; i = int(d * d) + int(i); b = bool(a); k = round(a);",
     {{"d", {1.5, -1.5, 3, 0.5}}, {"a", {2.5, -2.5, 0, 1.4}}, {"i", {1, 2, 3, 4}}}, "i", {3, 4, 12, 4}},
    {"round_lanes", "polyin a; int k; k = round(a) * 10 + trunc(a);", {{"a", {2.5, -2.5, 3.5, 1.4}}}, "k",
     {22, -22, 43, 11}},
    {"bool_conversion", "polyin a; bool b; b = bool(a);", {{"a", {2.5, 0, kNaN, -0.0}}}, "b", {kTrue, 0, kTrue, 0}},
    {"float_double_conversion", "polydoublein d; int i; polyout y; polydoubleout z; y = float(d) + i; z = double(i) * 0.5;",
     {{"d", {0.1, 1e10, -2, 0.5}}, {"i", {1, 2, -3, 16777217}}}, "y", {F(F(0.1) + 1), F(1e10 + 2), -5, 16777216}},
    {"int_to_double", "int i; polydoubleout z; z = double(i) * 0.5;", {{"i", {1, 2, -3, 16777217}}}, "z",
     {0.5, 1, -1.5, 8388608.5}},
    {"bool_and_double", "bool b; polydoublein d; polydoubleout y; y = b + d;", {{"b", {kTrue, 0, kTrue, 0}}, {"d", {0.5, 0.5, 2, 2}}},
     "y", {1.5, 0.5, 3, 2}},
    {"double_abs_sign", "polydoublein d; polydoubleout y; y = abs(d) + sign(d);", {{"d", {-1.5, 2, -0.25, 0}}}, "y",
     {0.5, 3, -0.75, 1}},
    {"double_sqrt_min_max", "polydoublein a, b; polydoubleout y; y = sqrt(a) + max(a, b) + min(a, b) * 10;",
     {{"a", {2, 9, 0.25, 1e-300}}, {"b", {3, 1, 0.5, 0}}}, "y",
     {std::sqrt(2.0) + 3 + 20, 3 + 9 + 10, 0.5 + 0.5 + 2.5, std::sqrt(1e-300) + 1e-300}},
    {"double_round_trunc", "polydoublein d; int i; i = round(d) * 10 + trunc(d);", {{"d", {2.5, -2.5, 1.4999, -7.9}}}, "i",
     {22, -22, 11, -87}},
    {"double_to_bool", "polydoublein d; bool b; b = bool(d);", {{"d", {0, 1e-30, kNaN, -0.0}}}, "b", {0, kTrue, kTrue, 0}},
    {"double_exp_ln", "polydoublein d; polyout y; y = exp(d) + ln(d);", {{"d", {1, 2, 0.5, 3}}}, "y",
     {std::exp(1.0), std::exp(2.0) + std::log(2.0), std::exp(0.5) + std::log(0.5), std::exp(3.0) + std::log(3.0)}, 1, 1e-6},
    {"named_constants", "polyout y; polydoubleout z; y = _PI + _E; z = _DPI * _DSQRT2 + _DE;", {}, "z",
     {M_PI * M_SQRT2 + M_E, M_PI * M_SQRT2 + M_E, M_PI * M_SQRT2 + M_E, M_PI * M_SQRT2 + M_E}},
    {"named_float_constants", "polyout y; y = _PI + _E - _SQRT2;", {}, "y",
     {F(F(F(M_PI) + F(M_E)) - F(M_SQRT2)), F(F(F(M_PI) + F(M_E)) - F(M_SQRT2)), F(F(F(M_PI) + F(M_E)) - F(M_SQRT2)),
      F(F(F(M_PI) + F(M_E)) - F(M_SQRT2))}},

    // A double constant read lane by lane on its first use in the text.
    {"double_constant_lane_first_use", "polydoubleout w; w = _DPI(1);", {}, "w", {M_PI, M_PI, M_PI, M_PI}},
    {"double_constants_lanes_first_use", "polydoubleout w; w = _DE{0,2} + _DSQRT2(3);", {}, "w",
     {M_E + M_SQRT2, M_SQRT2, M_E + M_SQRT2, M_SQRT2}},
    // One lane set used twice takes one mask.
    {"lane_set_used_twice", "polyin a; polyout z, y; z = a{0,2}; y = z{0,2} + a{0,2};", {{"a", kA}}, "y",
     {3, 0, 6, 0}},
    // Exponentials far beyond the range of the result: +inf or 0, as their sign says.
    {"power_beyond_float_range", "polyin a; polyout y; y = a ^ 1e35;", {{"a", {2, 1.5, 0.5, 1}}}, "y",
     {kInf, kInf, 0, 1}},
    {"power_beyond_double_range", "polydoublein a, b; polydoubleout y; y = a ^ b;",
     {{"a", {3, 0, 0.25, 2}}, {"b", {1e300, 2, 1e300, -1e300}}}, "y", {kInf, 0, 0, 0}},
    {"power_nan_stays_nan", "polyin a, b; polyout y; y = a ^ b;", {{"a", {kNaN, 2, 2, 2}}, {"b", {2, kNaN, 3, 3}}},
     "y", {kNaN, kNaN, 8, 8}, 1, 1e-6},
    {"exp_beyond_float_range", "polyin a; polyout y; y = exp(a);", {{"a", {1e20, -1e20, 100, 0}}}, "y",
     {kInf, 0, kInf, 1}},

    {"compatibility_line", "#COMPATIBILITY_3_0_8\npolyin a; polyout y; y = a + 1;", {{"a", kA}}, "y", {2.5, -1.5, 4, 1.25}},

    // Folding: computed while translating, the lanes must carry the folded values.
    {"folding", "polyout y; y = 1 + 2 * 3 + max(1, 2) + floor(-1.5) + -(0);", {}, "y", {7, 7, 7, 7}},
    {"folded_mask", "polyout y; y = (1 < 2) & 3 + (2 < 1);", {}, "y", {3, 3, 3, 3}},
    {"folded_round_halves_away", "int i, j; i = round(2.5) * 10 + round(-2.5); j = 1 << 33;", {}, "i",
     {27, 27, 27, 27}},
    {"folded_shift_wraps", "int j; j = 1 << 33;", {}, "j", {2, 2, 2, 2}},
    {"folded_int_out_of_range", "int j; j{0,1} = int(1e20); j{2} = int(sqrt(-1)); j{3} = int(-3e9);", {}, "j",
     {INT_MIN, INT_MIN, INT_MIN, INT_MIN}},
    {"folded_constants_exact", "polyout y; y = 3.14159265 * 1;", {}, "y",
     {F(3.14159265), F(3.14159265), F(3.14159265), F(3.14159265)}},
    {"folded_double_exact", "polydoublein a; polydoubleout y; y = a * (1 / 3) + _DPI;", {{"a", {1, 3, -1, 0}}}, "y",
     {1.0 / 3 + M_PI, 3 * (1.0 / 3) + M_PI, -1.0 / 3 + M_PI, M_PI}},
    {"folded_float_exact", "polyin a; polyout y; y = a * (1 / 3);", {{"a", {1, 3, -1, 0}}}, "y",
     {F(1.0 / 3), F(3 * F(1.0 / 3)), -F(1.0 / 3), 0}},
    {"folded_decimal_float_precision", "polydoubleout y; y = 0.1 + 0.2;", {}, "y",
     {F(0.1) + F(0.2), F(0.1) + F(0.2), F(0.1) + F(0.2), F(0.1) + F(0.2)}},
    {"folded_functions", "polyout y; y = sqrt(16) + exp(0) + abs(-2) + sign(-5) + ln(1) + log2(8) + ceil(0.5);", {},
     "y", {4 + 1 + 2 - 1 + 0 + 3 + 1, 10, 10, 10}},
    {"folded_conditional", "polyout y; y = (2 > 1) ? 5 : 6;", {}, "y", {5, 5, 5, 5}},
    {"folded_modulo_power", "int k; polyout y; k = 7 % 3 + -7 % 3; y = 2 ^ 10 + 7.5 % 2;", {}, "y",
     {1025.5, 1025.5, 1025.5, 1025.5}},
};

// Decides whether one lane matches the value this file worked out.
bool Matches(double got, double want, double tolerance) {
  // A NaN expectation accepts any NaN; comparing with == would always fail.
  if (std::isnan(want)) return std::isnan(got);
  // Exact comparison uses ==, which counts -0.0 and 0 as equal, so an expected -0.0 lane also
  // accepts +0.
  if (tolerance == 0) return got == want;
  // The tolerance is relative to |want| but never smaller than for |want| = 1: with 1e-6, want 0
  // accepts |got| up to 1e-6, and want 1024 accepts an error up to 1.024e-3.
  return std::fabs(got - want) <= tolerance * std::max(1.0, std::fabs(want));
}

// Prints lanes as "{a, b, c, d}" for failure messages; std::to_string keeps six decimals, so two
// lanes that differ only slightly can print the same.
std::string Show(const Lanes& l) {
  std::string s;
  for (double v : l) s += (s.empty() ? "" : ", ") + std::to_string(v);
  return "{" + s + "}";
}

}  // namespace

// Each case is translated, run for its sample count, and its output lanes are checked; a
// translation failure ends the whole test through ASSERT, so later cases are not run.
TEST(DspRun, ProgramsComputeTheirLanes) {
  for (const RunCase& c : kCases) {
    SCOPED_TRACE(c.name);
    dsprun::DspProgram program(c.program);
    // On failure the generated assembly text is printed with the error, to show where translation
    // stopped.
    ASSERT_TRUE(program.Ok()) << program.Error() << "\n" << program.Text();
    const Lanes got = program.Run(c.inputs, c.samples).Get(c.output);
    bool ok = true;
    // All four lanes must match; once one lane fails the rest are not checked, but the message
    // shows every lane.
    for (int i = 0; i < 4; ++i) ok = ok && Matches(got[i], c.expected[i], c.tolerance);
    EXPECT_TRUE(ok) << c.name << ": got " << Show(got) << ", want " << Show(c.expected) << "\n" << program.Text();
  }
}

// A zero divisor (or INT_MIN / -1) in one lane must neither fault nor stop the code after it:
// that lane's quotient and remainder are 0 (INT_MIN and 0 for INT_MIN / -1), the other lanes
// divide as usual, and the statements after the division run on every sample.
// Above 2^24 elements the last index as a float can round up to the element count: the clamp of
// an index must land inside the array (here on 16777218, the largest float below 16777220), not
// on the variable after it.
TEST(DspRun, IndexClampOfAHugeArrayStaysInside) {
  // With 16777220 elements the last index is 16777219, which rounds to 16777220 as a float, one
  // past the end. u follows t and is never written, so y = 5 - 0 in every lane shows the clamped
  // writes landed on t[16777218] and not on u.
  dsprun::DspProgram program("float t[16777220], u; polyin i; polyout y; t[i] = 5; y = t[16777218] - u;");
  ASSERT_TRUE(program.Ok()) << program.Error();
  // Lanes 0, 1 and 3 ask for index 1e9 and lane 2 for 16777219; all must be clamped to the same
  // last element.
  EXPECT_EQ(program.Run({{"i", {1e9, 1e9, 16777219, 1e9}}}).Get("y"), (Lanes{5, 5, 5, 5}));
}

// Worked lanes: 7 / 0 gives 0 and 0; -7 / 2 truncates to -3 with remainder -1; INT_MIN / -1 gives
// INT_MIN and 0; 0 / 0 gives 0 and 0.
TEST(DspRun, ZeroIntDivisorGivesZeroAndTheCodeRunsOn) {
  // The same division is written three ways: with variables as operands, with both operands
  // computed first, and as compound /= and %= assignments.
  const char* const programs[] = {
      "int i, j, q, r, n; q = i / j; r = i % j; n = n + 1;",
      "int i, j, q, r, n; q = (i + 0) / (j + 0); r = (i + 0) % (j + 0); n = n + 1;",
      "int i, j, q, r, n; q = i; q /= j; r = i; r %= j; n = n + 1;",
  };
  for (const char* text : programs) {
    SCOPED_TRACE(text);
    dsprun::DspProgram program(text);
    ASSERT_TRUE(program.Ok()) << program.Error() << "\n" << program.Text();
    // Running 3 samples lets n reach 3 only if "n = n + 1" runs on every sample after the faulting
    // lanes.
    const auto result = program.Run({{"i", {7, -7, INT_MIN, 0}}, {"j", {0, 2, -1, 0}}}, 3);
    EXPECT_EQ(result.Get("q"), (Lanes{0, -3, INT_MIN, 0}));
    EXPECT_EQ(result.Get("r"), (Lanes{0, -1, 0, 0}));
    EXPECT_EQ(result.Get("n"), (Lanes{3, 3, 3, 3}));
  }
}

// min and max answer what minps/maxps (minpd/maxpd) compute: the left operand when it is strictly
// smaller (larger), else the right one, also for equal operands (the sign of zero) and when
// either is NaN. Two constants folded and the generated code with the left operand in a
// register, the right one, neither, or a constant right operand all give the instruction's answer.
TEST(DspRun, FloatMinMaxFoldedAndGeneratedAnswerAsTheInstruction) {
  // text is the spelling used in the folded program; value is what the a or b lanes receive in the
  // generated variants.
  struct Operand {
    const char* text;
    double value;
  };
  // NaN and negative zero are written as expressions, 0/0 and -(0), that fold to those values.
  const Operand kNaNText{"(0/0)", kNaN}, kMinusZero{"-(0)", -0.0};
  // The pairs cover both orders, equal values, signed zeros in both orders, and NaN on the left,
  // on the right, and against -0.
  const std::pair<Operand, Operand> kPairs[] = {
      {{"1", 1}, {"2", 2}},     {{"2", 2}, {"1", 1}},          {{"1.5", 1.5}, {"1.5", 1.5}},
      {{"0", 0}, kMinusZero},   {kMinusZero, {"0", 0}},        {kNaNText, {"1", 1}},
      {{"1", 1}, kNaNText},     {kNaNText, kMinusZero},        {{"-3", -3}, {"-(1024.5)", -1024.5}},
  };
  // Compares bits, so +0 and -0 count as different; a NaN expectation accepts any NaN.
  auto same = [](double got, double want) {
    return std::isnan(want) ? std::isnan(got) : std::bit_cast<uint64_t>(got) == std::bit_cast<uint64_t>(want);
  };
  for (const bool isDouble : {false, true}) {
    const std::string decl = isDouble ? "polydoublein a, b; polydoubleout y; " : "polyin a, b; polyout y; ";
    for (const char* fn : {"min", "max"}) {
      // The second letter tells "max" from "min".
      const bool isMax = fn[1] == 'a';
      for (const auto& [l, r] : kPairs) {
        double want;
        // The expected answer comes from the scalar SSE instruction with the same operand order:
        // min(0, -0) gives -0, since neither is strictly smaller; min(NaN, 1) gives 1 and min(1,
        // NaN) gives NaN, the right operand either way.
        if (isDouble) {
          const __m128d x = _mm_set_sd(l.value), y = _mm_set_sd(r.value);
          want = _mm_cvtsd_f64(isMax ? _mm_max_sd(x, y) : _mm_min_sd(x, y));
        } else {
          // The float variant narrows both operands to float first, like the lanes of a polyin
          // variable.
          const __m128 x = _mm_set_ss(static_cast<float>(l.value)), y = _mm_set_ss(static_cast<float>(r.value));
          want = _mm_cvtss_f32(isMax ? _mm_max_ss(x, y) : _mm_min_ss(x, y));
        }
        const std::string f = std::string(fn) + "(";
        // Only the first program folds; it ignores the a and b inputs it is still given, so its
        // answer must come from folding alone.
        const std::string programs[] = {
            decl + "y = " + f + l.text + "," + r.text + ");",  // folded
            decl + "y = " + f + "a,b);",
            decl + "y = " + f + "a*1,b);",
            decl + "y = " + f + "a,b*1);",
            decl + "y = " + f + "a," + r.text + ");",
        };
        for (const std::string& text : programs) {
          SCOPED_TRACE(text + " with a=" + std::to_string(l.value) + " b=" + std::to_string(r.value));
          dsprun::DspProgram program(text);
          ASSERT_TRUE(program.Ok()) << program.Error() << "\n" << program.Text();
          // Every lane gets the same pair, so all four lanes must equal the single expected value.
          const Lanes got =
              program.Run({{"a", {l.value, l.value, l.value, l.value}}, {"b", {r.value, r.value, r.value, r.value}}})
                  .Get("y");
          for (double lane : got) EXPECT_TRUE(same(lane, want)) << lane << " want " << want;
        }
      }
    }
  }
}

// Int min and max compare the values: operands whose difference does not fit in 32 bits still
// give the smaller and the larger one, folded or generated.
TEST(DspRun, IntMinMaxFoldedAndGeneratedCompareTheValues) {
  // Most pairs are chosen so that j - i does not fit in 32 bits, e.g. INT_MAX - INT_MIN is 2^32 -
  // 1; 2147483520 is 2^31 - 128, a value exact as a float.
  const std::pair<int32_t, int32_t> kPairs[] = {
      {INT_MIN, INT_MAX}, {INT_MAX, INT_MIN}, {-1, INT_MAX}, {INT_MAX, -1},     {INT_MIN, 1},
      {5, 5},             {-3, 2},            {INT_MIN, 2147483520}, {2147483520, -2},
  };
  // Literals are read at float precision, so only values exact as floats are folded.
  auto exact = [](int32_t v) { return static_cast<double>(static_cast<float>(v)) == v; };
  for (const auto& [a, b] : kPairs) {
    // int(...) turns the float-precision literal into an int operand, so the folded min and max
    // compare ints.
    const std::string ia = "int(" + std::to_string(a) + ")", ib = "int(" + std::to_string(b) + ")";
    // Either both operands are variables, or one side is computed first so that operand sits in a
    // register.
    std::vector<std::string> programs = {
        "int i, j, lo, hi; lo = min(i, j); hi = max(i, j);",
        "int i, j, lo, hi; lo = min(i + 0, j); hi = max(i, j + 0);",
    };
    // Pairs containing INT_MAX, or another value not exact as a float, skip the folded program.
    if (exact(a) && exact(b))
      programs.push_back("int i, j, lo, hi; lo = min(" + ia + "," + ib + "); hi = max(" + ia + "," + ib + ");");
    for (const std::string& text : programs) {
      SCOPED_TRACE(text + " with i=" + std::to_string(a) + " j=" + std::to_string(b));
      dsprun::DspProgram program(text);
      ASSERT_TRUE(program.Ok()) << program.Error() << "\n" << program.Text();
      // The int inputs are handed over as doubles, and all four lanes carry the same pair.
      const auto result = program.Run({{"i", {double(a), double(a), double(a), double(a)}},
                                       {"j", {double(b), double(b), double(b), double(b)}}});
      // The expected values come from std::min and std::max on the 32-bit ints and are only then
      // widened to double for the lane comparison.
      const double lo = std::min(a, b), hi = std::max(a, b);
      EXPECT_EQ(result.Get("lo"), (Lanes{lo, lo, lo, lo}));
      EXPECT_EQ(result.Get("hi"), (Lanes{hi, hi, hi, hi}));
    }
  }
}

// The same texts assemble for the 32-bit target as well (their x86_32 sections included).
TEST(DspRun, ProgramsAssembleForBothTargets) {
  // Only assembly is checked here: each case's text is translated again with a new translator and
  // compiled for x86_32, but not run.
  for (const RunCase& c : kCases) {
    CDspTranslator translator;
    const std::string text = translator.Translate(c.program);
    EXPECT_FALSE(CAsmCompiler::Compile(text, CAsmMem::kX86_32)->Failed()) << c.name << "\n" << text;
  }
  CDspTranslator translator;
  // sin1, cos1 and tan1 are not all in kCases, so their table code is assembled here for both
  // targets.
  const std::string waves = translator.Translate("polyin a; polyout y; y = sin1(a) + cos1(a) * tan1(a);");
  EXPECT_FALSE(CAsmCompiler::Compile(waves, CAsmMem::kX86_32)->Failed()) << waves;
  EXPECT_FALSE(CAsmCompiler::Compile(waves, CAsmMem::kX86_64)->Failed()) << waves;
}
