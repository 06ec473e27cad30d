/*
 * Evaluates a postfix expression inside the caller's output buffer, which doubles as the storage
 * of the value stack. Run reads tokens from left to right and pushes numbers, literals and
 * variable values as NUL-terminated texts, packed one behind the other; stack_ keeps the offset of
 * each. Apply takes the topmost texts as operands and, through Finish or in place, puts the result
 * where the first operand began. So the last remaining value starts at offset 0, where the caller
 * expects it.
 */
#include "expression.h"

#include <stdio.h>
#include <string.h>

#include "core_system.h"
#include "text_routines.h"
#include "variables.h"

namespace engine {

bool IsExpressionOperator(uint8_t b) {
  switch (b) {
    case 0x80: case 0x81: case 0x82: case 0x83: case 0x85: case 0x87:
    case 0x9E: case 0x9F: case 0xA0: case 0xA1: case 0xA2: case 0xA3: case 0xA4:
    case 0xA5: case 0xA6: case 0xA7: case 0xA8: case 0xAA: case 0xAC: case 0xAE:
    case 0xB0: case 0xB2: case 0xB4: case 0xB6: case 0xBD:
      return true;
    default:
      return false;
  }
}

int ExpressionOperatorArity(uint8_t b) {
  if (b < 0x80 || b > 0xBD) return 0;
  if (b <= 0x9D) return 1;
  if (b <= 0xBB) return 2;
  return 3;
}

namespace {

// Empty text is not a number here, so "" and "0" are compared as texts and not by SameNumber.
bool IsDigits(const char* s) {
  if (!*s) return false;
  for (; *s; ++s)
    if (*s < '0' || *s > '9') return false;
  return true;
}

// Compares two digit-only texts by their numbers, of any length.
bool SameNumber(const char* a, const char* b) {
  while (*a == '0' && a[1]) ++a;
  while (*b == '0' && b[1]) ++b;
  // The last digit is kept, so "000" ends as "0"; comparing the digits as text also works beyond
  // 32 bits.
  return strcmp(a, b) == 0;
}

bool IsWhite(char c) { return c == ' ' || c == '\t' || c == '\r' || c == '\n' || c == '\v' || c == '\f'; }

class Evaluator {
 public:
  Evaluator(char* out, uint32_t size) : out_(out), size_(size) {}

  bool Run(const char* e) {
    const char* p = e;
    while (*p == ' ') ++p;
    while (*p) {
      unsigned char c = static_cast<unsigned char>(*p);
      if (c >= '0' && c <= '9') {
        const char* s = p;
        while (*p >= '0' && *p <= '9') ++p;
        if (!Push(s, static_cast<size_t>(p - s))) return false;
      } else if (c == '"') {
        if (!PushLiteral(&p)) return false;
      } else if ((c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z')) {
        // A name runs to the next blank, so an operator byte needs a blank before it here, while
        // it may follow a digit run or a closing quote directly.
        const char* s = p;
        while (*p && *p != ' ') ++p;
        size_t n = static_cast<size_t>(p - s);
        if (n > static_cast<size_t>(kExpressionNameMax)) return false;
        char name[kExpressionNameMax + 1];
        memcpy(name, s, n);
        name[n] = '\0';
        const char* value = GetOrCreateVariable(name);
        if (!Push(value ? value : "", value ? strlen(value) : 0)) return false;
      } else if (IsExpressionOperator(c)) {
        ++p;
        if (!Apply(c)) return false;
      } else {
        return false;
      }
      while (*p == ' ') ++p;
    }
    // Leftover operands and an expression without tokens both fail here.
    return depth_ == 1;
  }

 private:
  char* Top(int k) { return out_ + stack_[depth_ - 1 - k]; }

  bool Push(const char* s, size_t n) {
    // write_ never exceeds size_, so the subtraction cannot wrap; n must be smaller than the room
    // left because the NUL needs a byte.
    if (depth_ >= kExpressionStackSize || n >= size_ - write_) return false;
    memmove(out_ + write_, s, n);
    out_[write_ + n] = '\0';
    stack_[depth_++] = write_;
    write_ += static_cast<uint32_t>(n) + 1;
    return true;
  }

  bool PushLiteral(const char** pp) {
    const char* p = *pp + 1;
    if (depth_ >= kExpressionStackSize) return false;
    uint32_t start = write_;
    for (;;) {
      if (*p == '\0') break;  // an unclosed literal ends with the expression
      if (*p == '"') {
        if (p[1] != '"') {
          ++p;
          break;
        }
        ++p;
      }
      if (write_ + 1 >= size_) return false;
      out_[write_++] = *p++;
    }
    if (write_ >= size_) return false;
    out_[write_++] = '\0';
    stack_[depth_++] = start;
    *pp = p;
    return true;
  }

  // Replaces the operands by the result text, which starts where the first
  // operand did.
  bool Finish(int arity, const char* text, size_t n) {
    char* first = Top(arity - 1);
    uint32_t at = static_cast<uint32_t>(first - out_);
    if (n >= size_ - at) return false;
    // text often points into the operands themselves, so the ranges may overlap.
    memmove(first, text, n);
    first[n] = '\0';
    depth_ -= arity - 1;
    write_ = at + static_cast<uint32_t>(n) + 1;
    return true;
  }

  bool FinishNumber(int arity, int32_t v) {
    char text[16];
    int n = snprintf(text, sizeof text, "%ld", static_cast<long>(v));
    return Finish(arity, text, static_cast<size_t>(n));
  }

  bool Apply(uint8_t op) {
    int arity = ExpressionOperatorArity(op);
    if (depth_ < arity) return false;
    // a is the operand pushed first: "abc" 2 with kExprLeft has a = "abc" and b = "2" and gives
    // "ab".
    char* a = Top(arity - 1);
    char* b = arity >= 2 ? Top(arity - 2) : nullptr;
    char* c = arity >= 3 ? Top(0) : nullptr;
    size_t la = strlen(a);
    switch (op) {
      case kExprLength:
        return FinishNumber(1, static_cast<int32_t>(la));
      case kExprTrimLeading: {
        const char* s = a;
        while (*s == ' ') ++s;
        return Finish(1, s, strlen(s));
      }
      case kExprNot:
        return FinishNumber(1, ReadLong(a) == 0);
      case kExprTrimTrailing: {
        size_t n = la;
        while (n > 0 && IsWhite(a[n - 1])) --n;
        return Finish(1, a, n == 0 ? la : n);
      }
      case kExprUpper:
        System().upperCase(a);
        return Finish(1, a, strlen(a));
      case kExprLower:
        System().lowerCase(a);
        return Finish(1, a, strlen(a));
      case kExprAnd:
        return FinishNumber(2, ReadLong(a) != 0 && ReadLong(b) != 0);
      case kExprOr:
        return FinishNumber(2, ReadLong(a) != 0 || ReadLong(b) != 0);
      case kExprBefore: {
        // Without a hit, or with an empty b, the whole of a is the result; kExprAfter gives the
        // empty text for no hit.
        const char* hit = *b ? strstr(a, b) : nullptr;
        return Finish(2, a, hit ? static_cast<size_t>(hit - a) : la);
      }
      case kExprAfter: {
        if (!*b) return Finish(2, a, la);
        const char* hit = strstr(a, b);
        if (!hit) return Finish(2, "", 0);
        const char* s = hit + strlen(b);
        return Finish(2, s, strlen(s));
      }
      case kExprEqual:
        if (IsDigits(a) && IsDigits(b)) return FinishNumber(2, SameNumber(a, b));
        return FinishNumber(2, System().compareText(a, b) == 0);
      case kExprNotEqual:
        if (IsDigits(a) && IsDigits(b)) return FinishNumber(2, !SameNumber(a, b));
        // For texts the raw comparison result is written, so true can be another nonzero number
        // than 1.
        return FinishNumber(2, System().compareText(a, b));
      case kExprLeft: {
        int32_t n = ReadLong(b);
        size_t keep = n <= 0 ? 0 : (static_cast<size_t>(n) < la ? static_cast<size_t>(n) : la);
        return Finish(2, a, keep);
      }
      case kExprRight: {
        int32_t n = ReadLong(b);
        // A negative count, like one past the end, gives all of a.
        if (n >= 0 && static_cast<size_t>(n) < la) return Finish(2, a + la - n, static_cast<size_t>(n));
        return Finish(2, a, la);
      }
      case kExprConcat: {
        size_t lb = strlen(b);
        memmove(a + la, b, lb + 1);  // b follows a's NUL: close the gap
        depth_ -= 1;
        // No size check is needed, since joining drops one NUL: with "ab" at 0 and "cd" at 3,
        // write_ goes from 6 to 5.
        write_ = static_cast<uint32_t>(a - out_) + static_cast<uint32_t>(la + lb) + 1;
        return true;
      }
      case kExprLess:
        return FinishNumber(2, ReadLong(a) < ReadLong(b));
      case kExprGreater:
        return FinishNumber(2, ReadLong(a) > ReadLong(b));
      case kExprLessEqual:
        return FinishNumber(2, ReadLong(a) <= ReadLong(b));
      case kExprGreaterEqual:
        return FinishNumber(2, ReadLong(a) >= ReadLong(b));
      case kExprAdd:
        // Unsigned arithmetic wraps where signed overflow would be undefined: 2147483647 plus 1
        // gives -2147483648. Subtraction and multiplication do the same.
        return FinishNumber(2, static_cast<int32_t>(static_cast<uint32_t>(ReadLong(a)) +
                                                     static_cast<uint32_t>(ReadLong(b))));
      case kExprSubtract:
        return FinishNumber(2, static_cast<int32_t>(static_cast<uint32_t>(ReadLong(a)) -
                                                     static_cast<uint32_t>(ReadLong(b))));
      case kExprMultiply:
        return FinishNumber(2, static_cast<int32_t>(static_cast<uint32_t>(ReadLong(a)) *
                                                     static_cast<uint32_t>(ReadLong(b))));
      case kExprDivide: {
        int32_t x = ReadLong(a), y = ReadLong(b);
        // The quotient of INT32_MIN and -1 does not fit int32_t, so this pair fails like a zero
        // divisor.
        if (y == 0 || (x == INT32_MIN && y == -1)) return false;
        return FinishNumber(2, x / y);
      }
      case kExprFind: {
        if (!*b) return FinishNumber(2, 1);
        const char* hit = strstr(a, b);
        // Positions count from 1 so that 0 can mean no hit: "nan" in "banana" gives 3.
        return FinishNumber(2, hit ? static_cast<int32_t>(hit - a) + 1 : 0);
      }
      case kExprMid: {
        int32_t i = ReadLong(b), n = ReadLong(c);
        if (i < 1) i = 1;
        if (n < 1 || static_cast<size_t>(i) > la) return Finish(3, "", 0);
        // "abcdef" from 2 for 3: from is 1, five characters remain, take becomes 3 and the result
        // is "bcd".
        size_t from = static_cast<size_t>(i) - 1;
        size_t take = la - from;
        if (static_cast<size_t>(n) < take) take = static_cast<size_t>(n);
        return Finish(3, a + from, take);
      }
      default:
        return false;
    }
  }

  char* out_;
  uint32_t size_;
  uint32_t write_ = 0;
  int depth_ = 0;
  uint32_t stack_[kExpressionStackSize];
};

}  // namespace

// expression must not lie inside output, which is overwritten while the tokens are still being
// read.
void EvaluateExpression(const char* expression, char* output, uint32_t size) {
  if (size == 0) return;
  Evaluator ev(output, size);
  bool ok = ev.Run(expression);
  // A failed run may leave partial operands at the start of the buffer.
  if (!ok) output[0] = '\0';
}

}  // namespace engine
