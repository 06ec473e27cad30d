// The record layouts the compiler and the dumper know by name: per opcode
// the mnemonic, the fixed fields behind the opcode byte and the strings in
// record order. Their sizes must agree with the engine's RecordSizeTables.
#ifndef TOOLS_SCRIPTC_SCHEMA_H_
#define TOOLS_SCRIPTC_SCHEMA_H_

#include <stdint.h>

#include <string>
#include <vector>

namespace scriptc {

struct FieldSpec {
  const char* name;
  uint8_t width;  // 1, 2 or 4 bytes, little-endian
  bool isSigned;
};

struct StringSpec {
  const char* name;
  bool perLanguage;  // one string per language; members of a record's
                     // language group stand together, language-major
};

// What a package entry named with entry=NAME fills in.
enum class EntryFill { kNone, kInstallFile, kDialogSet };

struct RecordSchema {
  uint8_t op;
  const char* mnemonic;
  std::vector<FieldSpec> fields;
  std::vector<StringSpec> strings;
  EntryFill entry;
  bool pictures;  // Display Graphic: start/end/size per language
};

// Every valid opcode's schema, in opcode order.
const std::vector<RecordSchema>& Schemas();
const RecordSchema* SchemaByOpcode(uint8_t op);
const RecordSchema* SchemaByMnemonic(const std::string& mnemonic);

// Fixed bytes (opcode included) for one language, plain strings and
// per-language strings of a schema, computed from its fields.
uint32_t SchemaFixedSize(const RecordSchema& s);
uint32_t SchemaPlainStrings(const RecordSchema& s);
uint32_t SchemaLanguageStrings(const RecordSchema& s);

// Condition operator names (RecordFlags bits 0-3), index = operator.
extern const char* const kConditionNames[16];
int ConditionByName(const std::string& name);

// Expression operator names; nullptr for bytes without an operation.
const char* ExpressionOperatorName(uint8_t byte);
int ExpressionOperatorByName(const std::string& name);

}  // namespace scriptc

#endif  // TOOLS_SCRIPTC_SCHEMA_H_
