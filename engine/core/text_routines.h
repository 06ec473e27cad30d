// The engine's small text routines. They step through text by characters
// (the system's character stepping), so the trail byte of a double-byte
// character is never taken for the character searched.
#ifndef ENGINE_CORE_TEXT_ROUTINES_H_
#define ENGINE_CORE_TEXT_ROUTINES_H_

#include <stdint.h>

namespace engine {

// First occurrence of c in text, or nullptr.
const char* FindChar(const char* text, char c);
// Last occurrence of c in text, or text itself when c does not occur.
const char* FindLastChar(const char* text, char c);
// The last character of text (its first byte), or NUL for an empty text.
char LastChar(const char* text);
// Cuts off the trailing characters of text that belong to set.
void TrimTrailingChars(char* text, const char* set);
// out = text without leading and trailing blanks (0x20), cut to size - 1.
void TrimBlanks(char* out, uint32_t size, const char* text);
// Position behind the last backslash of path, or path when it has none.
const char* AfterLastBackslash(const char* path);
// Position behind the NUL of the string at p (the record's next string).
const char* NextString(const char* p);
// 0 when entry occurs in text (ignoring case) preceded by a blank, ';' or
// '=' and followed by a blank, ';' or the end; 1 when it does not. The
// character before text counts for a match at its first position.
int FindListEntry(const char* text, const char* entry);

// A new empty file with a temporary name and the three-letter prefix (or
// "QMR" when prefix is null) in the system's temporary directory; its path
// goes to out (256 bytes). With a null prefix the file is deleted again and
// out keeps only the directory, without a trailing backslash: the value of
// TEMP. False with out empty when no file could be made.
bool CreateTempFile(char* out, const char* prefix);

// Reads a signed 32-bit decimal number: optional white space and sign, then
// digits; saturates at the 32-bit limits; a text without digits reads 0.
// When end is given it receives the position behind the digits (or text
// when there were none) and digits the length of the digit run.
int32_t ReadLong(const char* text, const char** end = nullptr, uint32_t* digits = nullptr);

}  // namespace engine

#endif  // ENGINE_CORE_TEXT_ROUTINES_H_
