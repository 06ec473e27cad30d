// Evaluation of compiled (postfix) expressions.
//
// Tokens, separated by optional blanks: a decimal digit run; a text literal
// in double quotes ("" inside stands for one quote); a variable reference
// (a letter and every character up to the next blank); an operator byte
// 0x80-0xBD (0x80-0x9D take one operand, 0x9E-0xBB two, 0xBC-0xBD three;
// even bytes give a number written as decimal text, odd bytes a text).
#ifndef ENGINE_CORE_EXPRESSION_H_
#define ENGINE_CORE_EXPRESSION_H_

#include <stdint.h>

namespace engine {

constexpr int kExpressionStackSize = 128;
constexpr int kExpressionNameMax = 31;

// The operator bytes with a defined operation.
enum ExpressionOperator : uint8_t {
  kExprLength = 0x80,
  kExprTrimLeading = 0x81,
  kExprNot = 0x82,
  kExprTrimTrailing = 0x83,
  kExprUpper = 0x85,
  kExprLower = 0x87,
  kExprAnd = 0x9E,
  kExprBefore = 0x9F,
  kExprOr = 0xA0,
  kExprAfter = 0xA1,
  kExprEqual = 0xA2,
  kExprLeft = 0xA3,
  kExprLess = 0xA4,
  kExprRight = 0xA5,
  kExprGreater = 0xA6,
  kExprConcat = 0xA7,
  kExprNotEqual = 0xA8,
  kExprLessEqual = 0xAA,
  kExprGreaterEqual = 0xAC,
  kExprAdd = 0xAE,
  kExprSubtract = 0xB0,
  kExprMultiply = 0xB2,
  kExprDivide = 0xB4,
  kExprFind = 0xB6,
  kExprMid = 0xBD,
};

// True when byte is an operator with a defined operation.
bool IsExpressionOperator(uint8_t byte);
// Operands an operator byte takes (1, 2 or 3); 0 for bytes outside 0x80-0xBD.
int ExpressionOperatorArity(uint8_t byte);

// Evaluates expression and leaves the result text at the start of output
// (size bytes, normally 61,440). Any error (an invalid token, an operator
// without an operation or with too few operands, a stack of more than 128
// values, a name over 31 characters, a division by zero or overflow, a
// result that does not fit) leaves the empty text. References to missing
// variables create them empty.
void EvaluateExpression(const char* expression, char* output, uint32_t size);

}  // namespace engine

#endif  // ENGINE_CORE_EXPRESSION_H_
