// Named, typed settings of a run, in the order of their first setting.
#ifndef EXTRACTOR_RUN_PARAM_STORE_H_
#define EXTRACTOR_RUN_PARAM_STORE_H_

#include <stdint.h>

#include "base/grow_array.h"
#include "base/pel_string.h"

namespace pel {

// What a value is: a plain 32-bit integer or a String.
class ParamKind {
 public:
  virtual ~ParamKind() {}
  virtual bool IsInteger() const = 0;
  virtual ParamKind* Clone() const = 0;
  virtual void* CopyValue(const void* value) const = 0;
  virtual void Release(void* value) const = 0;
  // "=123" for integers, "==" and the quoted text for strings.
  virtual String TextForm(const void* value) const = 0;
};

class IntegerKind : public ParamKind {
 public:
  bool IsInteger() const override { return true; }
  ParamKind* Clone() const override { return new IntegerKind; }
  void* CopyValue(const void* value) const override;
  void Release(void* value) const override;
  String TextForm(const void* value) const override;
};

class TextKind : public ParamKind {
 public:
  bool IsInteger() const override { return false; }
  ParamKind* Clone() const override { return new TextKind; }
  void* CopyValue(const void* value) const override;
  void Release(void* value) const override;
  String TextForm(const void* value) const override;
};

class ParamStore {
 public:
  ParamStore();
  ~ParamStore();
  ParamStore(const ParamStore&) = delete;
  ParamStore& operator=(const ParamStore&) = delete;

  // Exact-case comparison in entry order; -1 when absent.
  int32_t Find(const String& name) const;
  int32_t FindOrCreate(const String& name);
  void Set(int32_t index, const void* value, const ParamKind& kind);
  // Null for an entry that was never given a value.
  const void* Get(int32_t index) const;
  const ParamKind* KindOf(int32_t index) const;
  uint32_t Count() const { return count_; }

 private:
  uint32_t count_;
  GrowArray<String> names_;
  GrowArray<void*> values_;
  GrowArray<ParamKind*> kinds_;
};

// A short-lived reference to one parameter; finds its index on first use.
class ParamHandle {
 public:
  ParamHandle(ParamStore& store, const char* name) : store_(store), name_(name), index_(-1) {}

  int32_t GetInt();
  String GetText();
  void SetInt(int32_t value);
  void SetText(const String& value);

 private:
  // The entry of the expected kind; a name that was never set is a failure.
  const void* Value(bool integer);

  ParamStore& store_;
  String name_;
  int32_t index_;
};

// Every parameter a run knows, set to its default in table order.
void SetDefaultParams(ParamStore& store);

}  // namespace pel

#endif  // EXTRACTOR_RUN_PARAM_STORE_H_
