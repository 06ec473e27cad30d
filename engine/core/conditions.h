// Conditions of If, While and ElseIf records: the sixteen operators and
// the ordered comparison of texts that hold numbers, versions and dates.
#ifndef ENGINE_CORE_CONDITIONS_H_
#define ENGINE_CORE_CONDITIONS_H_

namespace engine {

// Operators of If While and ElseIf records (RecordFlags bits 0-3).
enum ConditionOperator {
  kCondEqual = 0, kCondNotEqual, kCondContains, kCondNotContains, kCondEqualNoCase,
  kCondNotEqualNoCase, kCondGreater, kCondGreaterEqual, kCondLess, kCondLessEqual,
  kCondAnyOf, kCondNotOnlyOf, kCondLength, kCondExpression, kCondPassword,
  kCondNotPassword,
};
// Nonzero when the condition holds. value is the expanded comparison value
// S; operators 0-12 compare the value V of the variable name with it
// (0/1 equal, 2/3 contains, 4/5 equal ignoring case, 6-9 ordered, 10 any
// character of S in V, 11 a character of V not in S, 12 length of V equals
// the number S); 13 is true when the expression S gives a nonzero number;
// 14/15 when S is / is not the installation password.
int TestCondition(int op, const char* name, const char* value);

// The ordered comparison of operators 6-9: -1, 0 or 1 for v against s.
int CompareOrdered(const char* v, const char* s);

}  // namespace engine

#endif  // ENGINE_CORE_CONDITIONS_H_
