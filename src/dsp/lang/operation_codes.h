// The codes by which the DSP grammar names operators and functions to its action class.
#pragma once

namespace dsplang {

// Binary operators, by the character the generated comments show ("// '+' Operator"); the
// shifts have characters of their own. A compound assignment "x += e" names its operator by
// the first character of its assignment text.
enum class BinaryOp : char {
  Add = '+',
  Subtract = '-',
  Multiply = '*',
  Divide = '/',
  Modulo = '%',
  Power = '^',
  And = '&',
  Or = '|',
  Xor = '~',
  ShiftLeft = '<',
  ShiftRight = '>',
  ShiftRightArithmetic = '}',
};

enum class UnaryOp : char { Negate = '-', Not = '~' };

// Comparisons, by the predicate of the packed compare (cmpps and cmppd) that computes them.
enum class Predicate : int { Equal = 0, Less = 1, LessEqual = 2, NotEqual = 4, NotLess = 5, NotLessEqual = 6 };

enum class MinMax { Max, Min };

// The one-operand functions whose constant arguments fold through one rule.
enum class FoldedFunction { Abs, Sin, Floor, Ceil };

}  // namespace dsplang
