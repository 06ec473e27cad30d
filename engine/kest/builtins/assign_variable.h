// f16, AssignVariable: sets a variable from a value, an answer-file line or
// the variable's own value, with an optional operation. The decisions live
// here; the engine hands in its variables and the system's conversions.
//
// Answer-file lines end at a CR, at an LF that does not follow a CR, or at
// the end; at most 254 characters of a line are kept and the rest of a
// longer line is passed over. A line whose first character (after leading
// white space) is a letter and that holds "=" names a variable: the name
// part ends at its first white space and is compared ignoring case; the
// text after "=" is the value, not trimmed at its start.
#ifndef ENGINE_KEST_BUILTINS_ASSIGN_VARIABLE_H_
#define ENGINE_KEST_BUILTINS_ASSIGN_VARIABLE_H_

#include <stdint.h>

namespace kest {
namespace builtins {

constexpr uint32_t kAnswerLineKept = 254;

// Reads up to `size` bytes; 0 at the end (or on a read error).
typedef uint32_t (*ReadBytes)(void* user, char* buffer, uint32_t size);

// The value of the first line that names `name`, cut to `size` - 1 and not
// yet expanded. False when no line does.
bool FindAnswerLine(ReadBytes read, void* user, const char* name,
                    int (*compareNoCase)(const char*, const char*), char* out, uint32_t size);

// Flags of the first field.
constexpr uint32_t kAssignAppend = 0x01;
constexpr uint32_t kAssignCutFileName = 0x02;
constexpr uint32_t kAssignFromAnswerFile = 0x80;

struct AssignHost {
  bool (*getVariable)(const char* name, char* out, uint32_t size);
  bool (*setVariable)(const char* name, const char* value);  // false: not stored
  void (*expand)(char* out, const char* text, uint32_t size);
  // Opens the answer file; false when none was named or it cannot be read.
  bool (*openAnswers)(void** user);
  ReadBytes readAnswers;
  void (*closeAnswers)(void* user);
  // Long (true) or short path form into out; false leaves the text as it is.
  bool (*convertPath)(bool longForm, const char* path, char* out, uint32_t size);
  void (*upperCase)(char* text);
  void (*lowerCase)(char* text);
  void (*evaluate)(const char* expression, char* out, uint32_t size);
  void (*setProgressMaximum)(uint32_t value);
  int (*compareNoCase)(const char* a, const char* b);
};

enum AssignResult : int32_t {
  kAssigned = 0,
  kAssignNotStored = 1,  // the name is too long or the table is full
};

// Runs f16 on `parameters` (flags 0x7F name 0x7F value) with `work` as the
// work text (workSize bytes, the engine's large text buffer).
AssignResult AssignVariable(const char* parameters, const AssignHost& host, char* work,
                            uint32_t workSize);

// Decimal reading as the fields are read: white space, a sign, digits up
// to the first other character; wraps at 32 bits.
int32_t ReadDecimal(const char* text);

}  // namespace builtins
}  // namespace kest

#endif  // ENGINE_KEST_BUILTINS_ASSIGN_VARIABLE_H_
