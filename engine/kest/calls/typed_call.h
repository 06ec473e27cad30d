// Typed calls: an export that takes ordinary arguments, built from the
// record's argument list, one line per argument (lines end at CR and/or LF):
//   char 1  the type digit in its low six bits ("0" i16, "1" u16, "2" i32,
//           "3" u32, "4" text address, "5"-"8" address of an i16/u16/i32/u32,
//           "9" a text buffer inside the structure area), and in its top two
//           bits the passing mode: 0x00 the value is the argument, 0x40 the
//           address of the line's place in the structure area is, 0x80 the
//           line only fills the structure area;
//   char 2  the source: "0" a variable named by the rest (created empty when
//           absent), "1" the rest as literal text, expanded, "2" the text
//           "0", "3" the owner window's handle in decimal;
//   type 9  chars 3 and 4 give the buffer length (value of char 3 plus value
//           of char 4 minus 64); the value text begins at char 5.
// Every line takes the next place of the structure area: 2 bytes for types
// 0 and 1, the buffer length for type 9, 4 bytes for the others; numbers are
// stored as 32-bit values, so a 16-bit field's upper half is overwritten by
// the next field.
//
// Addresses are 32-bit on the target; on a 64-bit host they are cut to their
// low 32 bits, which the host tests compare likewise.
#ifndef ENGINE_KEST_CALLS_TYPED_CALL_H_
#define ENGINE_KEST_CALLS_TYPED_CALL_H_

#include <stdint.h>

namespace kest {
namespace calls {

constexpr uint32_t kParameterBufferSize = 0xF000;
// The structure area lies in the upper half of the parameter buffer.
constexpr uint32_t kStructureAreaOffset = 30720;
constexpr uint32_t kStructureAreaSize = kParameterBufferSize - kStructureAreaOffset;
constexpr int kMaxTypedArguments = 12;
// Lines beyond this are refused like a thirteenth argument: no script needs
// more fields than a structure of 64.
constexpr int kMaxTypedLines = 64;
constexpr uint32_t kTypedTextSize = 256;

enum TypedPass : uint8_t { kPassValue = 0x00, kPassPlace = 0x40, kPassFillOnly = 0x80 };

struct TypedLine {
  uint8_t type;    // 0-9
  uint8_t pass;    // TypedPass
  char source;     // '0'-'3'
  uint32_t offset;  // in the structure area
  uint32_t length;  // type 9 only
  char variable[kTypedTextSize];  // source '0': the variable's name
  char text[kTypedTextSize];      // the value text
};

enum TypedBuild : int32_t {
  kTypedReady = 0,
  kTypedTooManyArguments = 1,
  kTypedAreaOverflow = 2,
  kTypedBadLength = 3,
  kTypedTooManyLines = 4,
  kTypedBadLine = 5,  // a type or source character outside the table
};

// What the builder reads from the engine.
struct TypedCallHost {
  // The value of variable `name`, created empty when absent.
  void (*readVariable)(const char* name, char* out, uint32_t size, void* user);
  void (*expand)(const char* text, char* out, uint32_t size, void* user);
  void (*setVariable)(const char* name, const char* value, void* user);
  uint32_t window;
  void* user;
};

struct TypedCallPlan {
  int lineCount;
  TypedLine lines[kMaxTypedLines];
  int argCount;
  uint32_t args[kMaxTypedArguments];
  int32_t numbers[kMaxTypedLines];  // the places the pointer types address
  uint8_t* area;
  uint32_t areaSize;
};

// The number in `text` for a line of `type`: "0x" then hexadecimal digits
// (either case) up to the first other character; else unsigned decimal
// digits for types 1, 3, 6, 8 and a signed decimal number (leading blanks,
// a sign) for the others. Arithmetic wraps at 32 bits.
uint32_t ConvertTypedArgument(const char* text, uint8_t type);

// Builds the structure area (zeroed first) and the arguments from
// `argumentList`. Every variable named as a source is read (and so created)
// even when the call is then refused; a refused plan must not be called.
TypedBuild BuildTypedCall(const char* argumentList, uint8_t* area, uint32_t areaSize,
                          const TypedCallHost& host, TypedCallPlan* plan);

// After the call: writes the variables of the lines that have one back.
void WriteBackTypedCall(const TypedCallPlan& plan, const TypedCallHost& host);

// The return description: a type digit and a variable name. Stores the
// result when both are present ("0" i16, "1" u16, "2" i32, "3" u32, "4" the
// text at `returnedText`, empty when null, at most 255 characters). False
// when nothing was stored.
bool StoreTypedReturn(const char* returnSpec, uint32_t result, const char* returnedText,
                      const TypedCallHost& host);

}  // namespace calls
}  // namespace kest

#endif  // ENGINE_KEST_CALLS_TYPED_CALL_H_
