/*
 * Turns the texts of a DDE peer into variable reads, changes of the run's flags, or variable sets.
 * Topic, item and data are first copied into bounded local buffers; a request topic starting with
 * '*' then goes to ControlRequest, another one to a variable lookup. An execute cancels the run or
 * sets a variable, at once while the run is paused, otherwise through a fixed queue that
 * ApplyPendingSets empties before the next record. That queue is one for the process, so a new run
 * has to begin with ClearPendingSets.
 */
#include "engine/kest/remote/remote_requests.h"

#include <stdio.h>
#include <string.h>

#include "engine/contract/bounded_string.h"
#include "engine/contract/variable_geometry.h"
#include "engine/core/variables.h"

namespace kest {
namespace remote {
namespace {

using contract::kNameSlotSize;
using contract::kValueSlotSize;

struct PendingSet {
  char name[contract::kMaxNameLength + 1];
  char value[kMaxSetValueLength + 1];
};
PendingSet g_pending[kMaxPendingSets];
uint32_t g_pendingCount = 0;

// Copies at most limit bytes of text (stopping at a NUL) into out, which
// holds limit + 1.
uint32_t CopyBounded(char* out, const char* text, uint32_t length, uint32_t limit) {
  uint32_t n = 0;
  // A null text counts as empty. The length is tested before the byte is read, so a text without a
  // NUL is not read past its end.
  if (text)
    while (n < length && n < limit && text[n] != '\0') {
      out[n] = text[n];
      ++n;
    }
  out[n] = '\0';
  return n;
}

char Upper(char c) { return (c >= 'a' && c <= 'z') ? char(c - 'a' + 'A') : c; }

bool EqualsNoCase(const char* a, const char* b) {
  for (; *a && *b; ++a, ++b)
    if (Upper(*a) != Upper(*b)) return false;
  // The loop stops at the end of the shorter text, so two NULs are needed here for a match: "PASS"
  // against "PASSWORD" compares NUL with 'W' and fails.
  return *a == *b;
}

// The one variable the service never hands out.
bool IsPasswordName(const char* name) { return EqualsNoCase(name, "PASSWORD"); }

bool IsBlank(char c) { return c == ' '; }

// A decimal number as the C library's atol reads it, saturated to 32 bits.
int32_t ReadNumber(const char* p, const char* end) {
  while (p < end && (*p == ' ' || (*p >= '\t' && *p <= '\r'))) ++p;
  bool negative = false;
  if (p < end && (*p == '-' || *p == '+')) negative = *p++ == '-';
  int64_t v = 0;
  while (p < end && *p >= '0' && *p <= '9') {
    // Once v exceeds INT32_MAX further digits are passed over but not added, so the 64-bit value
    // cannot overflow: 99999999999 stops at 9999999999 and is clamped below.
    if (v <= INT32_MAX) v = v * 10 + (*p - '0');
    ++p;
  }
  if (negative) v = -v;
  if (v > INT32_MAX) return INT32_MAX;
  if (v < INT32_MIN) return INT32_MIN;
  return int32_t(v);
}

// The state letter and the offset, such as "S2715" while paused or " 2715" while running. An ended
// run shows 'E' even if it is also paused.
std::string StatusText(const RemoteTarget& t) {
  char c = t.state->ended ? 'E' : t.state->paused ? 'S' : ' ';
  char text[24];
  uint32_t offset = t.scriptOffset ? t.scriptOffset() : 0;
  snprintf(text, sizeof text, "%c%ld", c, long(int32_t(offset)));
  return text;
}

// Copies the name slots as they lie in the table, padding included. Slot i here belongs to slot i
// of ValueSlots, so both must cover the same count.
std::string NameSlots() {
  engine::VariableTable* table = engine::ActiveVariableTable();
  if (!table) return std::string();
  return std::string(&table->names[0][0], size_t(table->count) * kNameSlotSize);
}

// The value slots in use, the PASSWORD variable's slots zeroed.
std::string ValueSlots() {
  engine::VariableTable* table = engine::ActiveVariableTable();
  if (!table) return std::string();
  std::string out(table->values, size_t(table->count) * kValueSlotSize);
  for (uint32_t i = 0; i < table->count; ++i) {
    char name[kNameSlotSize];
    memcpy(name, table->names[i], kNameSlotSize);
    name[kNameSlotSize - 1] = '\0';
    size_t len = strlen(name);
    // Stored names carry percent signs, as in %PASSWORD%. A continuation slot has an empty name
    // and is passed over here, as are "%" and "%%", which have nothing between the signs.
    if (len < 3 || name[0] != '%' || name[len - 1] != '%') continue;
    name[len - 1] = '\0';
    if (!IsPasswordName(name + 1)) continue;
    uint32_t j = i;
    // A long value runs on into following slots with empty names. If PASSWORD fills slots 1 and 2,
    // both are zeroed and the named slot 3 ends the loop. The zeroing is done in the copy, so the
    // table keeps its value.
    do {
      memset(&out[size_t(j) * kValueSlotSize], 0, kValueSlotSize);
      ++j;
    } while (j < table->count && table->names[j][0] == '\0');
  }
  return out;
}

RemoteAnswer Text(std::string s) {
  RemoteAnswer a;
  a.kind = RemoteAnswer::kText;
  a.bytes = std::move(s);
  return a;
}

RemoteAnswer Raw(std::string s) {
  RemoteAnswer a;
  a.kind = RemoteAnswer::kRaw;
  a.bytes = std::move(s);
  return a;
}

RemoteAnswer ControlRequest(const RemoteTarget& t, const char* item, uint32_t length) {
  switch (length ? item[0] : '\0') {
    case '*':
      return Text(StatusText(t));
    case 'E':
      *t.cancelRequested = 4;
      t.state->ended = true;
      t.state->paused = false;
      // The cancel field must already be 4 here, because the dialogs close while it holds that
      // value.
      if (t.closeDialogs) t.closeDialogs();
      return Text("");
    case 'G':
      t.state->paused = false;
      return Text("");
    case 'B':
      ParseBreakpointList(t.state, item + 1, length - 1);
      return Text("");
    case 'N':
      return Raw(NameSlots());
    case 'V':
      return Raw(ValueSlots());
    default:
      return Text("");
  }
}

}  // namespace

bool IsRemoteVariableName(const char* text, uint32_t length) {
  if (length == 0 || length > contract::kMaxNameLength) return false;
  for (uint32_t i = 0; i < length; ++i)
    if (text[i] == '%' || text[i] == '\0') return false;
  return true;
}

RemoteAnswer HandleRemoteRequest(const RemoteTarget& target, const char* topic,
                                 uint32_t topicLength, const char* item, uint32_t itemLength,
                                 bool textFormat) {
  if (!textFormat) return RemoteAnswer();
  char topicText[kMaxTopicLength + 1];
  char itemText[kMaxItemLength + 1];
  uint32_t tn = CopyBounded(topicText, topic, topicLength, kMaxTopicLength);
  uint32_t in = CopyBounded(itemText, item, itemLength, kMaxItemLength);
  // This test has to come before the name check, which would accept "*" as a variable name.
  if (tn > 0 && topicText[0] == '*') return ControlRequest(target, itemText, in);
  if (!IsRemoteVariableName(topicText, tn)) return RemoteAnswer();
  // Answered like a variable that does not exist, so the peer sees an empty text rather than a
  // refusal.
  if (IsPasswordName(topicText)) return Text("");
  char value[contract::kValueSlotSize];
  engine::GetVariable(topicText, value, sizeof value);
  return Text(value);
}

bool HandleRemoteExecute(const RemoteTarget& target, const char* topic, uint32_t topicLength,
                         const uint8_t* data, uint32_t dataLength) {
  char topicText[kMaxExecuteTopicLength + 1];
  uint32_t tn = CopyBounded(topicText, topic, topicLength, kMaxExecuteTopicLength);
  if (EqualsNoCase(topicText, "CANCEL")) {
    *target.cancelRequested = 1;
    return true;
  }
  if (!IsRemoteVariableName(topicText, tn)) return false;
  char value[kMaxSetValueLength + 1];
  CopyBounded(value, reinterpret_cast<const char*>(data), data ? dataLength : 0,
              kMaxSetValueLength);
  // While paused no record is running, so the set skips the queue and the peer learns
  // SetVariable's own result.
  if (target.state->paused) return engine::SetVariable(topicText, value);
  if (g_pendingCount == kMaxPendingSets) return false;
  PendingSet& p = g_pending[g_pendingCount++];
  // The name check has limited tn to 14, so the name and its NUL fit the slot.
  memcpy(p.name, topicText, tn + 1);
  memcpy(p.value, value, sizeof value);
  return true;
}

void ParseBreakpointList(engine::RemoteControl* state, const char* text, uint32_t length) {
  // The old list is dropped before parsing, so an empty text leaves no list and -2 in the first
  // entry.
  state->hasBreakpoints = false;
  state->breakpoints[0] = -2;
  uint32_t n = 0;
  const char* p = text;
  const char* end = text + contract::BoundedLength(text, length);
  while (p < end && n < uint32_t(engine::kMaxBreakpoints)) {
    // The number is read in place; its blanks and its word are then passed.
    state->breakpoints[n++] = ReadNumber(p, end);
    while (p < end && IsBlank(*p)) ++p;
    while (p < end && !IsBlank(*p)) ++p;
  }
  if (n == 0) return;
  // n can be 256 here, so the array needs one entry beyond kMaxBreakpoints for the end mark.
  state->breakpoints[n] = -1;
  state->hasBreakpoints = true;
}

void ApplyPendingSets() {
  // A set may pump nothing, but keep the count stable while applying.
  uint32_t count = g_pendingCount;
  g_pendingCount = 0;
  for (uint32_t i = 0; i < count; ++i) engine::SetVariable(g_pending[i].name, g_pending[i].value);
}

void ClearPendingSets() { g_pendingCount = 0; }
uint32_t PendingSetCount() { return g_pendingCount; }

}  // namespace remote
}  // namespace kest
