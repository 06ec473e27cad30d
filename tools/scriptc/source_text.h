// Tokens of the script source form, string escapes and the expression
// notation [ ... ] with operator names.
#ifndef TOOLS_SCRIPTC_SOURCE_TEXT_H_
#define TOOLS_SCRIPTC_SOURCE_TEXT_H_

#include <stdint.h>

#include <string>
#include <vector>

namespace scriptc {

struct Token {
  enum Kind { kWord, kString, kExpression, kList };
  Kind kind = kWord;
  std::string key;           // the name before '=', or empty
  std::string text;          // word, decoded string bytes, compiled expression
  std::vector<Token> items;  // kList only
};

// Splits one source line into tokens; '#' outside strings starts a
// comment. False with a reason for an unclosed string, list or expression,
// a bad escape or a bad expression token.
bool Tokenize(const std::string& line, std::vector<Token>* out, std::string* error);

// A string in source form: quoted, with \\ \" \r \n \t and \xHH escapes.
std::string QuoteString(const std::string& bytes);

// True when text is a word that needs no quotes (letters, digits, '_').
bool IsPlainWord(const std::string& text);

// The compiled form of an expression body: tokens numbers, "literals",
// operator names (add, sub, len, ...), variables (a word beginning with a
// letter, or $NAME), joined by single blanks.
bool CompileExpressionSource(const std::string& body, std::string* compiled, std::string* error);

// The source form "[ ... ]" of a compiled expression, or false when the
// bytes are not in the form CompileExpressionSource writes.
bool DecompileExpression(const std::string& compiled, std::string* source);

// Parses a decimal (optionally negative) or 0x hexadecimal number.
bool ParseNumber(const std::string& text, int64_t* value);

}  // namespace scriptc

#endif  // TOOLS_SCRIPTC_SOURCE_TEXT_H_
