/*
 * Turns a RecordSpec into script bytes and lets the executor run them in place. BuildRecord writes
 * the fields in a fixed order without padding; RunRecord points the engine's script, header and
 * instruction pointer at the result. The bytes stay in the file's own g_script, so each run
 * replaces the record before it.
 */
#include "record_builder.h"

#include "engine/core/interpreter.h"
#include "engine/core/script_format.h"
#include "engine/kest/dll/core_seam.h"
#include "engine/kest/install/install_file.h"

namespace {

void Put16(std::string* s, uint16_t v) {
  // Low byte first: 0x0040 is stored as 40 00.
  s->push_back(char(v & 0xFF));
  s->push_back(char(v >> 8));
}
void Put32(std::string* s, uint32_t v) {
  for (int i = 0; i < 4; ++i) s->push_back(char(v >> (8 * i)));
}

std::string g_script;

}  // namespace

std::string BuildRecord(const RecordSpec& r) {
  std::string s(1, char(r.opcode));
  Put16(&s, r.flags);
  Put32(&s, r.dataStart);
  Put32(&s, r.dataEnd);
  Put16(&s, r.fileDate);
  Put16(&s, r.fileTime);
  Put32(&s, r.fileSize);
  Put32(&s, r.versionMS);
  Put32(&s, r.versionLS);
  Put32(&s, r.versionOS);
  Put32(&s, r.versionType);
  Put32(&s, r.versionSubtype);
  Put32(&s, r.dataCrc);
  s += r.destination + '\0';
  s += r.description + '\0';
  s += r.patchSource + '\0';
  // Only opcode 0x12 carries a source string; with another opcode the spec's source is left out.
  if (r.opcode == 0x12) s += r.source + '\0';
  return s;
}

int32_t RunRecord(const RecordSpec& spec) {
  // One byte follows the record but is not counted in the size. A default spec takes 43 fixed
  // bytes and four terminators, so the size is 47 and the buffer holds 48.
  g_script = BuildRecord(spec) + '\x3F';
  engine::g_script.data = reinterpret_cast<uint8_t*>(&g_script[0]);
  engine::g_script.size = uint32_t(g_script.size() - 1);
  engine::g_header.languageCount = 1;
  engine::g_header.chosenLanguage = 0;
  engine::g_ip = engine::g_script.data;
  engine::g_interp.ignoredInUse = false;
  return kest::InstallFileOrWildcard();
}

std::string Variable(const char* name) {
  char value[1024];
  kest::seam::GetVariable(name, value, sizeof value);
  return value;
}
