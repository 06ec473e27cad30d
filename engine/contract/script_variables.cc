#include "engine/contract/script_variables.h"

#include "engine/contract/bounded_string.h"

namespace contract {
namespace {

// "%" + name + "%" and the NUL.
constexpr uint32_t kKeySize = 32;

// A record whose geometry would let us address outside the two blocks is
// refused as a whole rather than trusted.
bool Usable(const VariableTableRef& t) {
  return t.names != nullptr && t.values != nullptr && t.nameSlotSize >= 3 &&
         t.nameSlotSize <= kKeySize && t.valueSlotSize >= 2 && t.maxVariables <= 0xFFFFu &&
         t.count <= t.maxVariables;
}

// Builds the key; false when the name cannot fit a name slot of this table.
bool BuildKey(const VariableTableRef& t, const char* name, BoundedString<kKeySize>* key) {
  uint32_t limit = t.nameSlotSize - 3;
  if (BoundedLength(name, limit + 1) > limit) return false;
  key->AppendChar('%');
  key->Append(name);
  key->AppendChar('%');
  return true;
}

// Exact-case comparison of a key with a name slot that may lack its NUL.
bool SlotMatches(const char* slot, uint32_t slotSize, const BoundedString<kKeySize>& key) {
  const char* k = key.c_str();
  uint32_t n = key.length();  // always < slotSize
  for (uint32_t i = 0; i < n; ++i) {
    if (slot[i] != k[i]) return false;
  }
  return n < slotSize && slot[n] == '\0';
}

// First slot holding the key, or -1.
int32_t FindSlot(const VariableTableRef& t, const BoundedString<kKeySize>& key) {
  for (uint32_t i = 0; i < t.count; ++i) {
    if (SlotMatches(t.names + i * t.nameSlotSize, t.nameSlotSize, key)) {
      return static_cast<int32_t>(i);
    }
  }
  return -1;
}

// Copies up to the NUL or `limit` bytes into out[capacity]; true when whole.
bool CopyBounded(char* out, uint32_t capacity, const char* src, uint32_t limit) {
  uint32_t i = 0;
  for (; i < limit && src[i] != '\0'; ++i) {
    if (i + 1 == capacity) {
      out[i] = '\0';
      return false;
    }
    out[i] = src[i];
  }
  out[i] = '\0';
  return true;
}

VarStatus GiveFallback(char* out, uint32_t capacity, const char* fallback) {
  if (fallback == nullptr) {
    out[0] = '\0';
    return kVarAbsent;
  }
  return CopyBounded(out, capacity, fallback, 0xFFFFFFFFu) ? kVarAbsent : kVarCut;
}

}  // namespace

namespace {

// Both records carry the same geometry fields; only their widths differ.
template <typename Params>
VariableTableRef TableOfRecord(const Params& p) {
  return VariableTableRef{p.variableNames, p.variableValues, p.maxVariables,
                          p.nameSlotSize,  p.valueSlotSize,  p.variableCount};
}

}  // namespace

VariableTableRef TableOf(const DllCallParams& p) { return TableOfRecord(p); }
VariableTableRef TableOf(const CompactDllCallParams& p) { return TableOfRecord(p); }

VarStatus GetTableVariable(const VariableTableRef* table, const char* name, char* out,
                           uint32_t capacity, const char* fallback) {
  if (name == nullptr || out == nullptr || capacity == 0) return kVarBadArgs;
  if (table == nullptr) return GiveFallback(out, capacity, fallback);
  if (!Usable(*table)) {
    out[0] = '\0';
    return kVarBadArgs;
  }
  BoundedString<kKeySize> key;
  if (!BuildKey(*table, name, &key)) {
    GiveFallback(out, capacity, fallback);
    return kVarRefused;
  }
  int32_t slot = FindSlot(*table, key);
  if (slot < 0) return GiveFallback(out, capacity, fallback);
  // The value runs over its continuation slots, but never past the block.
  uint32_t i = static_cast<uint32_t>(slot);
  uint32_t limit = (table->maxVariables - i) * table->valueSlotSize;
  return CopyBounded(out, capacity, table->values + i * table->valueSlotSize, limit) ? kVarOk
                                                                                     : kVarCut;
}

VarStatus SetTableVariable(VariableTableRef* table, const char* name, const char* value) {
  if (table == nullptr || name == nullptr || value == nullptr) return kVarBadArgs;
  if (!Usable(*table)) return kVarBadArgs;
  BoundedString<kKeySize> key;
  if (!BuildKey(*table, name, &key)) return kVarRefused;
  int32_t found = FindSlot(*table, key);
  uint32_t slot;
  if (found >= 0) {
    slot = static_cast<uint32_t>(found);
  } else {
    if (table->count >= table->maxVariables) return kVarFull;
    slot = table->count;
    char* n = table->names + slot * table->nameSlotSize;
    CopyBounded(n, table->nameSlotSize, key.c_str(), key.length());
    ++table->count;
  }
  char* v = table->values + slot * table->valueSlotSize;
  return CopyBounded(v, table->valueSlotSize, value, 0xFFFFFFFFu) ? kVarOk : kVarCut;
}

namespace {

template <typename Params>
VarStatus GetRecordVariable(const Params* params, const char* name, char* out,
                            uint32_t capacity, const char* fallback) {
  if (params == nullptr) return GetTableVariable(nullptr, name, out, capacity, fallback);
  VariableTableRef t = TableOf(*params);
  return GetTableVariable(&t, name, out, capacity, fallback);
}

// The record's count follows a new variable; it is 16 bits in the compact one.
template <typename Params>
VarStatus SetRecordVariable(Params* params, const char* name, const char* value) {
  if (params == nullptr) return kVarBadArgs;
  VariableTableRef t = TableOf(*params);
  VarStatus s = SetTableVariable(&t, name, value);
  params->variableCount = static_cast<decltype(params->variableCount)>(t.count);
  return s;
}

}  // namespace

VarStatus GetScriptVariable(const DllCallParams* params, const char* name, char* out,
                            uint32_t capacity, const char* fallback) {
  return GetRecordVariable(params, name, out, capacity, fallback);
}

VarStatus SetScriptVariable(DllCallParams* params, const char* name, const char* value) {
  return SetRecordVariable(params, name, value);
}

VarStatus GetScriptVariable(const CompactDllCallParams* params, const char* name, char* out,
                            uint32_t capacity, const char* fallback) {
  return GetRecordVariable(params, name, out, capacity, fallback);
}

VarStatus SetScriptVariable(CompactDllCallParams* params, const char* name, const char* value) {
  return SetRecordVariable(params, name, value);
}

}  // namespace contract
