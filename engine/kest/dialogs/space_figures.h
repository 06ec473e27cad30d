// Size expressions and the "%ld k" figures of space labels. A size
// expression (in KB) stands in a control record's variable field:
//
//   base ' ' name [' ' name ...] [TAB [' '] term [' ' term ...]] (NUL | 0x7F)
//
// A term is a size (decimal digits) or a condition: a word of letters that
// tests variable 0 of the list, or TAB, a decimal index into the list, an
// optional blank and a word of letters. Portable; variables come through a
// lookup function.
#ifndef ENGINE_KEST_DIALOGS_SPACE_FIGURES_H_
#define ENGINE_KEST_DIALOGS_SPACE_FIGURES_H_

#include <stdint.h>

namespace kest {
namespace dialogs {

constexpr int kMaxSizeVariables = 64;
// Figures saturate here: a KB count of a large volume stays positive.
constexpr int64_t kMaxFigureKb = 2147483647;

// The current value of a variable (name given with its length), or null
// when it is not defined.
typedef const char* (*SizeVariableLookup)(const char* name, uint32_t length, void* user);

struct SizeResult {
  bool ok;            // false: not an expression (no base, over 64 names)
  int64_t total;      // base plus the counted sizes, within +-kMaxFigureKb
  int64_t base;
  const char* after;  // the text behind the ending byte, or null at a NUL
};

// Evaluates the expression at `text`. Sizes are summed in 64 bits and held
// within kMaxFigureKb, so that no sum can overflow.
SizeResult EvaluateSizeExpression(const char* text, SizeVariableLookup lookup, void* user);

// value clamped to +-kMaxFigureKb.
int64_t SaturateKb(int64_t value);

// Writes "%ld k" of the saturated value into out (at least 16 bytes).
void FormatKbFigure(int64_t value, char* out, uint32_t size);

// What a kind-0 text label shows: the free space of the path variable
// minus the total, or the selected sum (total - base) when no variable is
// named. freeKb < 0: no free-space figure is asked for.
int64_t SpaceFigure(const SizeResult& r, int64_t freeKb);

}  // namespace dialogs
}  // namespace kest

#endif  // ENGINE_KEST_DIALOGS_SPACE_FIGURES_H_
