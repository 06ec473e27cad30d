// Messages of the script's MessageTable that carry placeholders. The texts
// come from the script, so they are never handed to printf: only the
// placeholders a message is meant to hold are filled, in order, each from
// an argument of the kind it names; any other '%' stays as it stands, and
// the result is cut to the buffer.
#ifndef ENGINE_KEST_CALLS_MESSAGE_FORMAT_H_
#define ENGINE_KEST_CALLS_MESSAGE_FORMAT_H_

#include <stdint.h>

namespace kest {
namespace calls {

// One argument for FillPlaceholders: a text (for %s), a signed number
// (%d, %ld, %i, %li, %u, %lu) or a character (%c).
struct MessageArg {
  enum Kind { kText, kNumber, kChar } kind;
  const char* text;
  int64_t number;
};

// Writes `pattern` into out (size bytes, size >= 1) with the first
// placeholder of each argument's kind, in argument order, replaced; "%%"
// becomes "%". Returns false when the result was cut.
bool FillPlaceholders(char* out, uint32_t size, const char* pattern, const MessageArg* args,
                      int count);

}  // namespace calls
}  // namespace kest

#endif  // ENGINE_KEST_CALLS_MESSAGE_FORMAT_H_
