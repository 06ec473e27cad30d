/*
 * Keeps named settings in three parallel arrays that share one index, and finds a name by linear
 * search. A value is a heap copy owned by the store, and the kind object stored beside it knows
 * its real type, so that kind must make, read and free it. Handles turn a name into an index on
 * first use and check the kind before a read. SetDefaultParams goes through the same handles to
 * fill a store.
 */
#include "run/param_store.h"

#include <string.h>

#include "base/exception.h"
#include "base/fsys.h"

namespace pel {

void* IntegerKind::CopyValue(const void* value) const {
  return new int32_t(*static_cast<const int32_t*>(value));
}
void IntegerKind::Release(void* value) const { delete static_cast<int32_t*>(value); }
String IntegerKind::TextForm(const void* value) const {
  return String("=") + String::FromInt(*static_cast<const int32_t*>(value));
}

void* TextKind::CopyValue(const void* value) const {
  return new String(*static_cast<const String*>(value));
}
void TextKind::Release(void* value) const { delete static_cast<String*>(value); }
String TextKind::TextForm(const void* value) const {
  return String("==") + static_cast<const String*>(value)->Quoted();
}

ParamStore::ParamStore() : count_(0), names_(10), values_(10), kinds_(10) {}

ParamStore::~ParamStore() {
  for (uint32_t i = 0; i < count_; ++i) {
    // The kind must outlive its value, since it alone knows the type to delete. Entries that were
    // created but never set hold null in both arrays.
    if (kinds_[i] && values_[i]) kinds_[i]->Release(values_[i]);
    delete kinds_[i];
  }
}

int32_t ParamStore::Find(const String& name) const {
  for (uint32_t i = 0; i < count_; ++i)
    if (names_.At(i) == name) return static_cast<int32_t>(i);
  return -1;
}

// A new entry has neither value nor kind until Set is called, so Get returns null for it. The
// count grows last, after the three slots are written.
int32_t ParamStore::FindOrCreate(const String& name) {
  int32_t i = Find(name);
  if (i >= 0) return i;
  names_[count_] = name;
  values_[count_] = nullptr;
  kinds_[count_] = nullptr;
  return static_cast<int32_t>(count_++);
}

void ParamStore::Set(int32_t index, const void* value, const ParamKind& kind) {
  uint32_t i = static_cast<uint32_t>(index);
  if (index < 0 || i >= count_) ThrowText("parameter index out of range\n");
  // Both copies are made before the old entry is touched, so a throw leaves it intact, and value
  // may even point at the entry's present value.
  void* fresh = kind.CopyValue(value);
  ParamKind* freshKind;
  try {
    freshKind = kind.Clone();
  } catch (...) {
    kind.Release(fresh);
    throw;
  }
  // The old value is freed through its old kind, because the new kind may be of another type.
  if (kinds_[i] && values_[i]) kinds_[i]->Release(values_[i]);
  delete kinds_[i];
  values_[i] = fresh;
  kinds_[i] = freshKind;
}

// The store keeps ownership: the pointer is valid until the next Set on this index. An index of -1
// from a failed Find is accepted and gives null.
const void* ParamStore::Get(int32_t index) const {
  if (index < 0 || static_cast<uint32_t>(index) >= count_) return nullptr;
  return values_.At(static_cast<uint32_t>(index));
}

const ParamKind* ParamStore::KindOf(int32_t index) const {
  if (index < 0 || static_cast<uint32_t>(index) >= count_) return nullptr;
  return kinds_.At(static_cast<uint32_t>(index));
}

// A found index can be kept because entries are never removed or moved; a failed search leaves -1
// and is repeated next time. A missing name, an unset entry and a wrong kind all throw the same
// text. The kind check is what makes the callers' casts valid.
const void* ParamHandle::Value(bool integer) {
  if (index_ < 0) index_ = store_.Find(name_);
  const void* v = store_.Get(index_);
  const ParamKind* k = store_.KindOf(index_);
  if (!v || !k || k->IsInteger() != integer) ThrowText("unknown parameter\n");
  return v;
}

int32_t ParamHandle::GetInt() { return *static_cast<const int32_t*>(Value(true)); }
String ParamHandle::GetText() { return *static_cast<const String*>(Value(false)); }

// Creates the entry if needed and replaces its kind too, so a text parameter becomes an integer
// one.
void ParamHandle::SetInt(int32_t value) {
  if (index_ < 0) index_ = store_.FindOrCreate(name_);
  store_.Set(index_, &value, IntegerKind());
}

void ParamHandle::SetText(const String& value) {
  if (index_ < 0) index_ = store_.FindOrCreate(name_);
  store_.Set(index_, &value, TextKind());
}

void SetDefaultParams(ParamStore& store) {
  char temp[261];
  if (!fsys::TempFolder(temp, sizeof temp)) temp[0] = 0;
  struct Default {
    const char* name;
    const char* text;  // null for an integer
    int32_t number;
  };
  // A null text selects the integer branch, and number is then the value. Row order fixes the
  // indices in a new store.
  static const Default kDefaults[] = {
      {"tempPath", "", 0},      {"delta", "delta.qxd", 0}, {"method", "dir", 0},
      {"Multi", "off", 0},      {"moveSize", nullptr, 10}, {"buffSize", nullptr, 10000},
      {"FileReport", nullptr, 1}, {"accumulate", nullptr, 100}, {"minMatch", nullptr, 10},
      {"minMatchBin", nullptr, 30}, {"iterations", nullptr, 3}, {"saveMem", nullptr, 1},
      {"VersionSerial", nullptr, -1}, {"VersionName", "", 0}, {"OldPath", "././", 0},
      {"NewPath", "././", 0},   {"WorkPrefix", "pe_", 0},  {"Reverse", nullptr, 0},
      {"fast", nullptr, 0},     {"WaitThread", nullptr, 0}, {"Threads", "none", 0},
      {"test", nullptr, 0},     {"OneProcess", nullptr, 1}, {"pathFile", "", 0},
      {"StripPrefix", "", 0},   {"Recurse", nullptr, 1},   {"ReservedSize", nullptr, 0},
      {"saveSizes", nullptr, 0}, {"saveAttrib", nullptr, 0}, {"PreservePaths", nullptr, 1},
      {"cabFormat", nullptr, 1},
  };
  for (const Default& d : kDefaults) {
    ParamHandle h(store, d.name);
    if (!d.text)
      h.SetInt(d.number);
    else
      h.SetText(strcmp(d.name, "tempPath") == 0 ? String(temp) : String(d.text));
  }
}

}  // namespace pel
