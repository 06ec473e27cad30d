/*
 * Assembles script images in memory and loads them into the engine, so that tests need no script
 * files. Small helpers append bytes, NUL-terminated strings and whole records; LoadedScript puts a
 * header in front of the given records, notes where they start, then attaches and loads the
 * result. The engine works on the object's own buffer, so a LoadedScript has to outlive the test's
 * use of the script.
 */
#include "script_builder.h"

#include <memory>

#include "engine/core/core_system.h"
#include "engine/core/interpreter.h"
#include "engine/core/script_format.h"
#include "engine/core/variables.h"

namespace engine_test {

void Put(Bytes* b, std::initializer_list<uint8_t> bytes) { b->insert(b->end(), bytes); }

void PutString(Bytes* b, const std::string& s) {
  b->insert(b->end(), s.begin(), s.end());
  b->push_back(0);
}

// The order and number of the strings are the format. A single language has a bare name; several
// have a caption, a prompt and then a name and a code apiece. After that come 55 strings per
// language, a title and 54 messages.
Bytes ScriptHeaderBytes(int languages, uint8_t flags) {
  Bytes b(37, 0);
  b[0] = flags;
  for (int i = 0; i < 5; ++i) PutString(&b, "");  // password, per-user texts
  b.push_back(0);                                  // perUserVersion
  PutString(&b, "");                               // webBase
  PutString(&b, "log.txt");
  PutString(&b, "MS Sans Serif");
  Put(&b, {8, 0, 0, 0, 0, 0});  // size, charset, diskOffsetAdjust
  b.push_back(static_cast<uint8_t>(languages));
  for (int i = 0; i < 7; ++i) PutString(&b, "");
  if (languages == 1) {
    PutString(&b, "L0");
  } else {
    PutString(&b, "Choose");
    PutString(&b, "Pick a language");
    for (int i = 0; i < languages; ++i) {
      PutString(&b, "L" + std::to_string(i));
      PutString(&b, "C" + std::to_string(i));
    }
  }
  for (int i = 0; i < languages; ++i) {
    PutString(&b, "Title" + std::to_string(i));
    for (int m = 0; m < 54; ++m) PutString(&b, "M" + std::to_string(i) + "." + std::to_string(m));
  }
  return b;
}

Bytes Condition(uint8_t op, uint8_t flags, const std::string& name, const std::string& value) {
  Bytes b{op, flags};
  PutString(&b, name);
  PutString(&b, value);
  return b;
}

Bytes EndBlock(bool loop) { return Bytes{0x08, static_cast<uint8_t>(loop ? 1 : 0)}; }

Bytes Blank(uint8_t op, int languages) {
  // b[0] below needs a fixed part of at least one byte; RecordFixedLength gives 0 for opcode 0x00
  // with no languages.
  Bytes b(engine::RecordFixedLength(op, languages), 0);
  b[0] = op;
  uint32_t n = engine::RecordStringCount(op, languages);
  for (uint32_t i = 0; i < n; ++i) b.push_back(0);
  return b;
}

namespace {
std::unique_ptr<engine::VariableTable> g_table;
}

LoadedScript::LoadedScript(int languages, const std::vector<Bytes>& records) {
  data_ = ScriptHeaderBytes(languages);
  for (const Bytes& r : records) {
    offsets_.push_back(static_cast<uint32_t>(data_.size()));
    data_.insert(data_.end(), r.begin(), r.end());
  }
  // Taken before the extra byte, which is not part of the script. That byte must be in place
  // before data() is read, because growing the vector can move it.
  uint32_t size = static_cast<uint32_t>(data_.size());
  data_.push_back(0);  // room for the end mark
  if (!g_table) g_table.reset(new engine::VariableTable);
  engine::UseVariableTable(g_table.get());
  engine::SetFixedSlot(0, "CMDLINE", "");
  engine::ResetInterpreter();
  engine::ClearRecordExecutors();
  engine::AttachScript(data_.data(), size);
  engine::HeaderLoadSettings settings = {0, false, false, "C:\\PKG\\setup.exe"};
  engine::LoadScriptHeader(settings);
}

LoadedScript::~LoadedScript() {
  engine::AttachScript(nullptr, 0);
  engine::SetCoreSystem(nullptr);
}

}  // namespace engine_test
