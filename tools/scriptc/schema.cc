/*
 * Holds the tables that give names to opcodes, fields, strings, condition operators and expression
 * operators, with lookups from number to name and back. The record table is built on first use and
 * then shared; the size and count helpers are computed from it rather than stored. Its order of
 * fields and strings is the order of the bytes in a record, which the dumper follows when it reads
 * one.
 */
#include "tools/scriptc/schema.h"

#include "engine/core/expression.h"

namespace scriptc {
namespace {

constexpr FieldSpec U8(const char* n) { return {n, 1, false}; }
constexpr FieldSpec U16(const char* n) { return {n, 2, false}; }
constexpr FieldSpec U32(const char* n) { return {n, 4, false}; }
constexpr FieldSpec I16(const char* n) { return {n, 2, true}; }
// S is a string stored once per record, L one stored for each language.
constexpr StringSpec S(const char* n) { return {n, false}; }
constexpr StringSpec L(const char* n) { return {n, true}; }

// Shared by InstallFile and CopyLocalFile: 12 fields of 42 bytes in all. The dumper looks up the
// offset, size, date and CRC fields by these names, so a rename here must be made there as well.
std::vector<FieldSpec> InstallFields() {
  return {U16("flags"),     U32("dataStart"), U32("dataEnd"),   U16("fileDate"),
          U16("fileTime"),  U32("fileSize"),  U32("versionMS"), U32("versionLS"),
          U32("versionOS"), U32("versionType"), U32("versionSubtype"), U32("dataCrc")};
}

// Each row gives opcode, mnemonic, fields, strings, entry kind and pictures. Some names steer the
// dumper: flags, flag, style and mode print in hex, and variable, managerVar and driverVar are
// checked for length.
std::vector<RecordSchema> Build() {
  using E = EntryFill;
  return {
      {0x00, "InstallFile", InstallFields(), {S("dest"), L("description"), S("patchSource")}, E::kInstallFile, false},
      {0x02, "NoOp", {U8("flag")}, {S("text"), L("s1"), L("s2"), L("s3"), L("s4")}, E::kNone, false},
      {0x03, "Message", {U8("style")}, {L("title"), L("text")}, E::kNone, false},
      {0x04, "ProgManCommand", {U8("flags")}, {L("command")}, E::kNone, false},
      {0x05, "EditIni", {}, {S("file"), S("section"), S("item")}, E::kNone, false},
      {0x06, "DisplayGraphic", {U16("flags"), U16("x"), U16("y")}, {S("file")}, E::kNone, true},
      {0x07, "ExecuteProgram", {U8("flags")}, {S("program"), S("arguments"), S("directory")}, E::kNone, false},
      {0x08, "End", {U8("loop")}, {}, E::kNone, false},
      {0x09, "CallDll", {U8("flags")},
       {S("dll"), S("function"), S("arguments"), S("returns"), L("parameter")}, E::kNone, false},
      {0x0A, "EditRegistry", {U8("flags"), U8("type")}, {S("key"), S("data"), S("name")}, E::kNone, false},
      {0x0B, "DeleteFile", {U8("flags")}, {S("pattern")}, E::kNone, false},
      {0x0C, "If", {U8("flags")}, {S("variable"), S("value")}, E::kNone, false},
      {0x0D, "Else", {}, {}, E::kNone, false},
      {0x0F, "StartProgMan", {}, {}, E::kNone, false},
      {0x10, "EndProgMan", {}, {}, E::kNone, false},
      {0x11, "CreateDirectory", {}, {S("path")}, E::kNone, false},
      {0x12, "CopyLocalFile", InstallFields(), {S("dest"), L("description"), S("patchSource"), S("source")},
       E::kInstallFile, false},
      {0x14, "CustomDialogSet", {U32("start"), U32("end"), U32("size")}, {S("variable"), S("value")},
       E::kDialogSet, false},
      {0x15, "GetSystemInfo", {U8("selector")}, {S("variable"), S("parameter")}, E::kNone, false},
      {0x16, "TempFileName", {}, {S("variable")}, E::kNone, false},
      {0x17, "PlayMultimedia", {U8("flags"), I16("x"), I16("y")}, {S("file")}, E::kNone, false},
      {0x18, "EndOfEvent", {}, {}, E::kNone, false},
      {0x19, "InstallOdbcDriver", {U8("library")}, {S("managerVar"), S("driverVar"), S("driver")}, E::kNone, false},
      {0x1A, "ConfigureOdbc", {U8("flags")}, {S("driver"), S("attributes")}, E::kNone, false},
      {0x1B, "Filler", {}, {}, E::kNone, false},
      {0x1C, "AddLogText", {}, {S("text")}, E::kNone, false},
      {0x1D, "RenameFile", {}, {S("path"), S("newName")}, E::kNone, false},
      {0x1E, "LogControl", {U8("mode")}, {S("path")}, E::kNone, false},
      {0x23, "ElseIf", {U8("flags")}, {S("variable"), S("value")}, E::kNone, false},
  };
}

struct OperatorName {
  uint8_t byte;
  const char* name;
};
// Bytes and names must both be unique, so that the two lookups undo each other. All bytes are 0x80
// or above, which keeps them apart from the ASCII digits, letters, quotes and blanks of a compiled
// expression.
const OperatorName kOperators[] = {
    {0x80, "len"},    {0x81, "ltrim"}, {0x82, "not"},   {0x83, "rtrim"}, {0x85, "upper"},
    {0x87, "lower"},  {0x9E, "and"},   {0x9F, "before"}, {0xA0, "or"},   {0xA1, "after"},
    {0xA2, "eq"},     {0xA3, "left"},  {0xA4, "lt"},    {0xA5, "right"}, {0xA6, "gt"},
    {0xA7, "concat"}, {0xA8, "ne"},    {0xAA, "le"},    {0xAC, "ge"},    {0xAE, "add"},
    {0xB0, "sub"},    {0xB2, "mul"},   {0xB4, "div"},   {0xB6, "find"},  {0xBD, "mid"},
};

}  // namespace

const std::vector<RecordSchema>& Schemas() {
  // Built on the first call and never changed, so pointers that the lookups return stay valid
  // while the program runs.
  static const std::vector<RecordSchema> schemas = Build();
  return schemas;
}

// Returns nullptr for an opcode without a row, such as 0x01.
const RecordSchema* SchemaByOpcode(uint8_t op) {
  for (const RecordSchema& s : Schemas())
    if (s.op == op) return &s;
  return nullptr;
}

const RecordSchema* SchemaByMnemonic(const std::string& m) {
  for (const RecordSchema& s : Schemas())
    if (m == s.mnemonic) return &s;
  return nullptr;
}

// Starts at 1 for the opcode byte. InstallFile gives 43, and DisplayGraphic 1 + 6 + 12 = 19 with
// the figures of a single language; more languages need 12 bytes each on top.
uint32_t SchemaFixedSize(const RecordSchema& s) {
  uint32_t n = 1;
  for (const FieldSpec& f : s.fields) n += f.width;
  if (s.pictures) n += 12;
  return n;
}

// Counts the strings stored once, adding each bool as 0 or 1; CallDll has 4.
uint32_t SchemaPlainStrings(const RecordSchema& s) {
  uint32_t n = 0;
  for (const StringSpec& x : s.strings) n += !x.perLanguage;
  return n;
}

// Counts group members, not stored strings: NoOp gives 4, and a script with two languages then
// stores 8.
uint32_t SchemaLanguageStrings(const RecordSchema& s) {
  uint32_t n = 0;
  for (const StringSpec& x : s.strings) n += x.perLanguage;
  return n;
}

// The position is the operator number in the record, so the order is fixed. With 16 names, any
// value of the four flag bits has an entry.
const char* const kConditionNames[16] = {
    "eq", "ne", "contains", "notcontains", "eqi", "nei", "gt", "ge",
    "lt", "le", "anyof", "notonlyof", "length", "expr", "password", "notpassword"};

// Index 0 is a valid result, for eq, so callers must test for a negative value and not for zero.
int ConditionByName(const std::string& name) {
  for (int i = 0; i < 16; ++i)
    if (name == kConditionNames[i]) return i;
  return -1;
}

const char* ExpressionOperatorName(uint8_t byte) {
  for (const OperatorName& o : kOperators)
    if (o.byte == byte) return o.name;
  return nullptr;
}

// Gives the byte as a positive int, for instance 174 for add, which leaves -1 free to mean that
// the word is no operator.
int ExpressionOperatorByName(const std::string& name) {
  for (const OperatorName& o : kOperators)
    if (name == o.name) return o.byte;
  return -1;
}

}  // namespace scriptc
