// Builds small scripts in memory for the core's tests.
#ifndef ENGINE_CORE_TESTS_SCRIPT_BUILDER_H_
#define ENGINE_CORE_TESTS_SCRIPT_BUILDER_H_

#include <stdint.h>

#include <string>
#include <vector>

namespace engine_test {

using Bytes = std::vector<uint8_t>;

// A header with languages named L0, L1, ... (codes C0, C1, ...), window
// titles "Title<i>" and messages "M<i>.<n>" (message 7 of language 0 is the
// corrupt-script text).
Bytes ScriptHeaderBytes(int languages, uint8_t flags = 0);

// Record pieces.
void Put(Bytes* b, std::initializer_list<uint8_t> bytes);
void PutString(Bytes* b, const std::string& s);
// If/While/ElseIf record: opcode, flags, variable name, value.
Bytes Condition(uint8_t op, uint8_t flags, const std::string& name, const std::string& value);
Bytes EndBlock(bool loop);
// A record of opcode with a zero fixed part and empty strings, framed for
// the given language count.
Bytes Blank(uint8_t op, int languages);

// A loaded script: header + records, attached, header loaded, a fresh
// variable table in use and every test hook reset.
class LoadedScript {
 public:
  LoadedScript(int languages, const std::vector<Bytes>& records);
  ~LoadedScript();
  // Script offset of record i.
  uint32_t Offset(size_t i) const { return offsets_[i]; }
  uint8_t* data() { return data_.data(); }

 private:
  std::vector<uint8_t> data_;
  std::vector<uint32_t> offsets_;
};

}  // namespace engine_test

#endif  // ENGINE_CORE_TESTS_SCRIPT_BUILDER_H_
