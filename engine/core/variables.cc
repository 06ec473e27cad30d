/*
 * Keeps named text values in a caller-owned table and substitutes them into text. UseVariableTable
 * must attach a table first; without one, lookups and changes fail and expansion just removes
 * references. Names are stored with their percent signs, so a stored name can be compared directly
 * with a reference in the text. SetVariable keeps the used slots packed by shifting later entries,
 * so slot numbers and value addresses can change with each call.
 */
#include "variables.h"

#include <stdlib.h>
#include <string.h>

#include "bounded_string.h"
#include "core_system.h"

namespace engine {
namespace {

using contract::kMaxNameLength;
using contract::kNameSlotSize;
using contract::kValueSlotSize;
using contract::kVariableSlots;

// The helpers below use this without a null check, so their callers must test it first.
VariableTable* g_table = nullptr;

// "%NAME%" of a bare name; false when it is empty or too long.
bool BuildKey(const char* name, BoundedString<kNameSlotSize>* key) {
  // The longest name, 14 characters, plus two percent signs and the NUL fills the 17-byte slot
  // exactly.
  size_t n = strlen(name);
  if (n == 0 || n > kMaxNameLength) return false;
  key->AppendChar('%');
  key->AppendN(name, n);
  key->AppendChar('%');
  return true;
}

// Expects the key in its %NAME% form. Empty names are skipped because they mark continuation slots
// or unset ones.
int FindSlot(const char* key) {
  for (uint32_t i = 0; i < g_table->count; ++i) {
    const char* slot = g_table->names[i];
    if (slot[0] && System().compareTextNoCase(slot, key) == 0) return static_cast<int>(i);
  }
  return -1;
}

// Counts room for the NUL: 0 to 255 characters take one slot, 256 take two.
size_t SlotsFor(size_t length) { return (length + kValueSlotSize) / kValueSlotSize; }

char* ValueSlot(uint32_t i) { return g_table->values + i * kValueSlotSize; }

// Length of the value starting at slot i, bounded by the end of the block.
size_t ValueLength(uint32_t i) {
  // A long value runs on through its continuation slots without a break, so the bound is the rest
  // of the block, not one slot.
  return BoundedLength(ValueSlot(i), (kVariableSlots - i) * kValueSlotSize);
}

// The name without its percent signs when given as %NAME%.
bool BareName(const char* name, BoundedString<kNameSlotSize + 2>* out) {
  size_t n = strlen(name);
  // A single "%" is too short to be stripped and stays a name; "%%" becomes empty and is refused
  // below.
  if (n >= 2 && name[0] == '%' && name[n - 1] == '%') {
    name += 1;
    n -= 2;
  }
  if (n == 0 || n > kMaxNameLength) return false;
  out->AppendN(name, n);
  return true;
}

}  // namespace

void UseVariableTable(VariableTable* table) {
  g_table = table;
  if (table) {
    memset(table->names, 0, sizeof table->names);
    memset(table->values, 0, sizeof table->values);
    table->count = 0;
  }
}

VariableTable* ActiveVariableTable() { return g_table; }

void SetFixedSlot(uint32_t slot, const char* name, const char* value) {
  if (!g_table || slot >= 8) return;
  BoundedString<kNameSlotSize> key;
  // Stored as it is, without further percent signs, so that "%%" in a text matches this slot like
  // any reference.
  if (strcmp(name, "%%") == 0) {
    key.Append("%%");
  } else if (!BuildKey(name, &key)) {
    return;
  }
  memcpy(g_table->names[slot], key.c_str(), key.length() + 1);
  BoundedCopy(ValueSlot(slot), kValueSlotSize, value);
  if (g_table->count < slot + 1) g_table->count = static_cast<uint16_t>(slot + 1);
}

bool GetVariable(const char* name, char* out, uint32_t size) {
  if (size == 0) return false;
  // Cleared before the lookup, so the failures below leave an empty text.
  out[0] = '\0';
  BoundedString<kNameSlotSize> key;
  if (!g_table || !BuildKey(name, &key)) return false;
  int i = FindSlot(key.c_str());
  if (i < 0) return false;
  size_t n = ValueLength(static_cast<uint32_t>(i));
  if (n >= size) n = size - 1;
  memcpy(out, ValueSlot(static_cast<uint32_t>(i)), n);
  out[n] = '\0';
  return true;
}

bool SetVariable(const char* name, const char* value) {
  BoundedString<kNameSlotSize> key;
  if (!g_table || !BuildKey(name, &key)) return false;
  size_t vlen = strlen(value);
  if (vlen >= kVariableSlots * kValueSlotSize) return false;
  size_t slots = SlotsFor(vlen);
  // The value may live in the table itself (a copy of another variable).
  char* copy = nullptr;
  // The slot moves below could shift or overwrite such a value before it is stored, so it is
  // copied out first.
  const char* table_begin = g_table->values;
  if (value >= table_begin && value < table_begin + sizeof g_table->values) {
    copy = static_cast<char*>(malloc(vlen + 1));
    if (!copy) return false;
    memcpy(copy, value, vlen + 1);
    value = copy;
  }
  uint32_t count = g_table->count;
  int found = FindSlot(key.c_str());
  uint32_t i;
  if (found >= 0) {
    i = static_cast<uint32_t>(found);
    // j becomes the first slot behind the old value, and target the first one behind the new
    // value. With i = 8, a one-slot value, count 12 and a new value of 300 characters, j is 9 and
    // target 10, so slots 9-11 move to 10-12 and the count becomes 13.
    uint32_t j = i + 1;
    while (j < count && g_table->names[j][0] == '\0') ++j;
    uint32_t target = i + static_cast<uint32_t>(slots);
    if (target != j) {
      uint32_t new_count = count - j + target;
      // Only growth can be refused, and this is tested before anything moves, so a refusal leaves
      // the table unchanged.
      if (target > j && new_count >= kVariableSlots) {
        free(copy);
        return false;
      }
      memmove(g_table->names[target], g_table->names[j], (count - j) * kNameSlotSize);
      memmove(ValueSlot(target), ValueSlot(j), (count - j) * kValueSlotSize);
      g_table->count = static_cast<uint16_t>(new_count);
    }
  } else {
    if (count + slots >= kVariableSlots) {
      free(copy);
      return false;
    }
    i = count;
    memcpy(g_table->names[i], key.c_str(), key.length() + 1);
    g_table->count = static_cast<uint16_t>(count + slots);
  }
  // These slots may still hold names of entries that were moved or dropped; left there, they would
  // be found as variables and would end this value's run of slots too early.
  for (uint32_t k = i + 1; k < i + slots; ++k) g_table->names[k][0] = '\0';
  memcpy(ValueSlot(i), value, vlen + 1);
  free(copy);
  return true;
}

char* GetOrCreateVariable(const char* name) {
  BoundedString<kNameSlotSize + 2> bare;
  BoundedString<kNameSlotSize> key;
  if (!g_table || !BareName(name, &bare) || !BuildKey(bare.c_str(), &key)) return nullptr;
  int i = FindSlot(key.c_str());
  if (i < 0) {
    if (!SetVariable(bare.c_str(), "")) return nullptr;
    // SetVariable reports only success, so the new slot has to be looked up.
    i = FindSlot(key.c_str());
    if (i < 0) return nullptr;
  }
  memcpy(g_table->names[i], key.c_str(), key.length() + 1);
  // The address holds only until a later SetVariable changes the slot count of an earlier
  // variable, which shifts this one.
  return ValueSlot(static_cast<uint32_t>(i));
}

void ExpandVariables(char* dest, const char* source, uint32_t size) {
  if (size == 0) return;
  size_t limit = size - 1;
  size_t len;
  if (dest != source) {
    len = BoundedLength(source, limit);
    memmove(dest, source, len);
    dest[len] = '\0';
  } else {
    len = BoundedLength(dest, limit);
    dest[len] = '\0';
  }
  // From here on dest[len] is the NUL and len stays within limit. Each pass either moves pos
  // behind an inserted value or shortens the text, so the loop ends.
  size_t pos = 0;
  for (;;) {
    char* hit = static_cast<char*>(memchr(dest + pos, '%', len - pos));
    if (!hit) break;
    size_t p = static_cast<size_t>(hit - dest);
    int match = -1;
    size_t name_len = 0;
    if (g_table) {
      for (uint32_t i = 0; i < g_table->count; ++i) {
        const char* slot = g_table->names[i];
        if (!slot[0]) continue;
        size_t n = BoundedLength(slot, kNameSlotSize - 1);
        // Keeps the probe from reading past the end of the text.
        if (p + n > len) continue;
        char probe[kNameSlotSize];
        memcpy(probe, dest + p, n);
        probe[n] = '\0';
        if (System().compareTextNoCase(probe, slot) == 0) {
          match = static_cast<int>(i);
          name_len = n;
          break;
        }
      }
    }
    if (match >= 0) {
      const char* value = ValueSlot(static_cast<uint32_t>(match));
      size_t vlen = ValueLength(static_cast<uint32_t>(match));
      size_t tail = len - p - name_len;
      // The value has priority over the tail when space runs out. With limit 7, "a%X%bcd" and X =
      // "12345", the tail is cut from 3 characters to 1, giving "a12345b".
      if (vlen > limit - p) vlen = limit - p;
      if (tail > limit - p - vlen) tail = limit - p - vlen;
      // The tail must move before the value is written, since a value longer than its reference
      // would overwrite it.
      memmove(dest + p + vlen, dest + p + name_len, tail);
      memcpy(dest + p, value, vlen);
      len = p + vlen + tail;
      dest[len] = '\0';
      pos = p + vlen;
    } else {
      char* close = static_cast<char*>(memchr(dest + p + 1, '%', len - p - 1));
      if (!close) {
        len = p;
        dest[len] = '\0';
        break;
      }
      size_t q = static_cast<size_t>(close - dest);
      memmove(dest + p, dest + q + 1, len - q);  // tail and its NUL
      len -= q + 1 - p;
      // The scan resumes at the same position because the text moved there may itself begin with a
      // percent sign.
      pos = p;
    }
  }
}

// The return value depends on the full field, not on the cut copy, so a small buffer does not
// disturb the walk through later fields. With size 0 the field is just skipped. At the end of text
// it returns the NUL, so further calls give empty fields.
const char* NextParameterField(char* out, uint32_t size, const char* text) {
  const char* p = text;
  while (*p && *p != '\x7f') ++p;
  size_t n = static_cast<size_t>(p - text);
  if (size) {
    if (n >= size) n = size - 1;
    memcpy(out, text, n);
    out[n] = '\0';
  }
  return *p ? p + 1 : p;
}

}  // namespace engine
