/*
 * Turns a list of argument lines into 32-bit call arguments and a packed structure area, and turns
 * results back into variable text afterwards. BuildTypedCall splits the list, ParseLine decodes a
 * line and fetches its text through the host callbacks, and ConvertTypedArgument makes the number.
 * The plan carries all of this to WriteBackTypedCall. Arguments may be addresses into the plan and
 * the area, so both must stay where they are from the build until the write-back. StoreTypedReturn
 * needs no plan.
 */
#include "engine/kest/calls/typed_call.h"

#include <stdio.h>
#include <string.h>

namespace kest {
namespace calls {
namespace {

bool IsUnsignedType(uint8_t t) { return t == 1 || t == 3 || t == 6 || t == 8; }
// Types 5 to 8 mirror 0 to 3, so the unsigned and 16-bit tests list each pair together, such as 1
// and 6.
bool IsPointerType(uint8_t t) { return t >= 5 && t <= 8; }
bool IsSixteenBit(uint8_t t) { return t == 0 || t == 1 || t == 5 || t == 6; }

uint32_t Address(const void* p) { return static_cast<uint32_t>(reinterpret_cast<uintptr_t>(p)); }

// Byte by byte, low byte first, so the place needs no alignment: a 16-bit line advances by 2 and
// can leave the next field off a 4-byte boundary.
void Put32(uint8_t* p, uint32_t v) {
  p[0] = uint8_t(v);
  p[1] = uint8_t(v >> 8);
  p[2] = uint8_t(v >> 16);
  p[3] = uint8_t(v >> 24);
}
uint32_t Get32(const uint8_t* p) {
  return uint32_t(p[0]) | uint32_t(p[1]) << 8 | uint32_t(p[2]) << 16 | uint32_t(p[3]) << 24;
}

// Longer text is cut to size - 1 characters to leave room for the terminator; size must be at
// least 1.
void CopyCut(char* out, uint32_t size, const char* from, const char* to) {
  uint32_t n = 0;
  while (from < to && n + 1 < size) out[n++] = *from++;
  out[n] = 0;
}

// The text of a number as the write-back formats it.
void FormatNumber(uint8_t type, uint32_t v, char* out, uint32_t size) {
  if (IsSixteenBit(type)) {
    // The low 16 bits alone count: 0xFFFF gives "-1" for types 0 and 5, "65535" for 1 and 6.
    if (type == 0 || type == 5) snprintf(out, size, "%d", int(int16_t(v)));
    else snprintf(out, size, "%d", int(uint16_t(v)));
  } else if (type == 2 || type == 7) {
    snprintf(out, size, "%ld", long(int32_t(v)));
  } else {
    snprintf(out, size, "%lu", static_cast<unsigned long>(v));
  }
}

// Reads one line [p, end) into `line`; false for a line outside the grammar.
TypedBuild ParseLine(const char* p, const char* end, const TypedCallHost& host, TypedLine* line) {
  if (end - p < 2) return kTypedBadLine;
  uint8_t c = uint8_t(p[0]);
  // Example: 0x75 has low bits 0x35, type 5, and top bits 0x40, the place mode. Low bits under '0'
  // wrap to a large number, and both top bits together name no mode.
  line->type = uint8_t((c & 0x3F) - '0');
  line->pass = uint8_t(c & 0xC0);
  line->source = p[1];
  if ((c & 0x3F) < '0' || line->type > 9 || line->pass == 0xC0) return kTypedBadLine;
  if (line->source < '0' || line->source > '3') return kTypedBadLine;
  const char* rest = p + 2;
  line->length = 0;
  if (line->type == 9) {
    if (end - p < 4) return kTypedBadLength;
    // Two '@' characters (64 each) give 64 + 64 - 64 = 64 bytes.
    int32_t length = int32_t(uint8_t(p[2])) + int32_t(uint8_t(p[3])) - 64;
    if (length < 1) return kTypedBadLength;
    line->length = uint32_t(length);
    rest = p + 4;
  }
  line->variable[0] = 0;
  switch (line->source) {
    case '0':
      CopyCut(line->variable, sizeof line->variable, rest, end);
      host.readVariable(line->variable, line->text, sizeof line->text, host.user);
      break;
    case '1': {
      // The line ends at a CR, LF or the list's end, so expand gets a terminated copy of just this
      // line's text.
      char literal[kTypedTextSize];
      CopyCut(literal, sizeof literal, rest, end);
      host.expand(literal, line->text, sizeof line->text, host.user);
      break;
    }
    case '2':
      strcpy(line->text, "0");
      break;
    default:
      snprintf(line->text, sizeof line->text, "%lu", static_cast<unsigned long>(host.window));
      break;
  }
  return kTypedReady;
}

}  // namespace

// The hexadecimal prefix is recognised for all types, but only at the very start, before blanks or
// a sign. Null text converts to 0.
uint32_t ConvertTypedArgument(const char* text, uint8_t type) {
  const char* p = text ? text : "";
  if (p[0] == '0' && (p[1] == 'x' || p[1] == 'X')) {
    uint32_t v = 0;
    for (p += 2;; ++p) {
      char c = *p;
      uint32_t d;
      if (c >= '0' && c <= '9') d = uint32_t(c - '0');
      else if (c >= 'a' && c <= 'f') d = uint32_t(c - 'a' + 10);
      else if (c >= 'A' && c <= 'F') d = uint32_t(c - 'A' + 10);
      else break;
      // Digits beyond eight push the highest ones out: "0x123456789" gives 0x23456789.
      v = v * 16 + d;
    }
    return v;
  }
  bool negative = false;
  if (!IsUnsignedType(type)) {
    while (*p == ' ' || *p == '\t') ++p;
    if (*p == '-' || *p == '+') negative = *p++ == '-';
  }
  uint32_t v = 0;
  while (*p >= '0' && *p <= '9') v = v * 10 + uint32_t(*p++ - '0');
  // Unsigned negation gives the two's complement pattern, so "-1" becomes 0xFFFFFFFF.
  return negative ? 0u - v : v;
}

TypedBuild BuildTypedCall(const char* argumentList, uint8_t* area, uint32_t areaSize,
                          const TypedCallHost& host, TypedCallPlan* plan) {
  plan->lineCount = 0;
  plan->argCount = 0;
  plan->area = area;
  plan->areaSize = areaSize;
  // The zeroes also pad a type 9 text shorter than its buffer. A text that fills the buffer gets
  // no terminator.
  memset(area, 0, areaSize);
  // Holds the first failure; later ones don't replace it.
  TypedBuild verdict = kTypedReady;
  int arguments = 0;
  uint32_t offset = 0;
  const char* p = argumentList ? argumentList : "";
  while (*p) {
    if (*p == '\r' || *p == '\n') {
      ++p;
      continue;
    }
    const char* end = p;
    while (*end && *end != '\r' && *end != '\n') ++end;
    if (plan->lineCount == kMaxTypedLines) {
      if (verdict == kTypedReady) verdict = kTypedTooManyLines;
      p = end;
      continue;
    }
    // The slot is claimed only once the line parses, so a refused line's slot is used again by the
    // next one.
    TypedLine& line = plan->lines[plan->lineCount];
    TypedBuild b = ParseLine(p, end, host, &line);
    p = end;
    if (b != kTypedReady) {
      if (verdict == kTypedReady) verdict = b;
      continue;
    }
    int index = plan->lineCount++;
    line.offset = offset;
    uint32_t step = line.type == 9 ? line.length : (line.type <= 1 ? 2 : 4);
    // A 16-bit number is still stored as 32 bits.
    uint32_t need = line.type == 9 ? line.length : 4;
    // Comparing with the space left avoids a wrapping sum. A 16-bit line at offset 4 of a 6-byte
    // area is refused: it advances 2 bytes but stores 4.
    if (offset > areaSize || need > areaSize - offset) {
      if (verdict == kTypedReady) verdict = kTypedAreaOverflow;
      continue;
    }
    offset += step;
    // Counts past the size of args, so the check after the loop can tell that there were too many.
    if (line.pass != kPassFillOnly) ++arguments;
    // After a failure, lines are still parsed, which reads their variables, but nothing more is
    // stored.
    if (verdict != kTypedReady) continue;

    uint8_t* place = area + line.offset;
    uint32_t value = 0;
    if (line.type == 9) {
      uint32_t n = 0;
      while (line.text[n] && n < line.length) {
        place[n] = uint8_t(line.text[n]);
        ++n;
      }
      value = Address(place);
    } else if (line.type == 4) {
      // This address points into the plan itself, so the plan must not be copied or moved before
      // the call.
      value = Address(line.text);
      Put32(place, value);
    } else if (IsPointerType(line.type)) {
      // The number's slot has the same index as its line, which is how WriteBackTypedCall finds it
      // again.
      plan->numbers[index] = int32_t(ConvertTypedArgument(line.text, line.type));
      value = Address(&plan->numbers[index]);
      Put32(place, value);
    } else {
      value = ConvertTypedArgument(line.text, line.type);
      Put32(place, value);
    }
    if (line.pass == kPassFillOnly) continue;
    if (plan->argCount < kMaxTypedArguments)
      plan->args[plan->argCount++] = line.pass == kPassPlace ? Address(place) : value;
  }
  if (verdict == kTypedReady && arguments > kMaxTypedArguments) verdict = kTypedTooManyArguments;
  return verdict;
}

void WriteBackTypedCall(const TypedCallPlan& plan, const TypedCallHost& host) {
  for (int i = 0; i < plan.lineCount; ++i) {
    const TypedLine& line = plan.lines[i];
    // Literal, "0" and window lines have no variable to receive a result.
    if (line.source != '0' || !line.variable[0]) continue;
    char text[kTypedTextSize];
    const uint8_t* place = plan.area + line.offset;
    // A buffer is read from the area whatever its passing mode, up to a zero byte, its length or
    // 255 characters.
    if (line.type == 9) {
      uint32_t n = 0;
      while (n < line.length && n + 1 < sizeof text && place[n]) {
        text[n] = char(place[n]);
        ++n;
      }
      text[n] = 0;
    } else if (line.pass == kPassValue && IsPointerType(line.type)) {
      // The callee was given the address of this slot, so its result is here and not in the area.
      FormatNumber(line.type, uint32_t(plan.numbers[i]), text, sizeof text);
    } else if (line.pass != kPassValue && line.type <= 3) {
      // For 16-bit fields holding 1 and 2, Get32 at the first reads 0x00020001; FormatNumber drops
      // the upper half and gives "1".
      FormatNumber(line.type, Get32(place), text, sizeof text);
    } else {
      // Plain numbers passed by value can't be changed by the callee, and text addresses are not
      // read back.
      continue;
    }
    host.setVariable(line.variable, text, host.user);
  }
}

bool StoreTypedReturn(const char* returnSpec, uint32_t result, const char* returnedText,
                      const TypedCallHost& host) {
  // Both the type digit and at least one character of the name are required.
  if (!returnSpec || !returnSpec[0] || !returnSpec[1]) return false;
  uint8_t type = uint8_t(returnSpec[0] - '0');
  const char* name = returnSpec + 1;
  char text[kTypedTextSize];
  switch (returnSpec[0]) {
    case '0': snprintf(text, sizeof text, "%d", int(int16_t(result))); break;
    case '1': snprintf(text, sizeof text, "%d", int(uint16_t(result))); break;
    case '2': case '3': FormatNumber(type, result, text, sizeof text); break;
    case '4': {
      uint32_t n = 0;
      while (returnedText && returnedText[n] && n + 1 < sizeof text) {
        text[n] = returnedText[n];
        ++n;
      }
      text[n] = 0;
      break;
    }
    default:
      return false;
  }
  host.setVariable(name, text, host.user);
  return true;
}

}  // namespace calls
}  // namespace kest
