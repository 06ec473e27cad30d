// A script source that uses every record kind, for round-trip tests.
#ifndef TOOLS_SCRIPTC_TESTS_FULL_SOURCE_H_
#define TOOLS_SCRIPTC_TESTS_FULL_SOURCE_H_

#include <string>

namespace scriptc_test {

// The header for the given languages (names English, Deutsch, ...).
std::string HeaderSource(int languages);
// Header and records using every opcode; per-language values have one
// string per language.
std::string FullSource(int languages);
// A manifest naming the entries FullSource refers to.
std::string FullManifest();

}  // namespace scriptc_test

#endif  // TOOLS_SCRIPTC_TESTS_FULL_SOURCE_H_
