#include "tools/scriptc/source_text.h"

#include <ctype.h>
#include <errno.h>
#include <stdio.h>
#include <stdlib.h>

#include "tools/scriptc/schema.h"

namespace scriptc {
namespace {

// Characters such as ':', '@', '-' and '$' count as word characters, so 1:2:3, @NAME and -5 each
// stay one word.
bool IsWordChar(char c) {
  return c && !isspace(static_cast<unsigned char>(c)) && c != '=' && c != '"' && c != '[' &&
         c != ']' && c != '{' && c != '}' && c != '#';
}

int HexValue(char c) {
  if (c >= '0' && c <= '9') return c - '0';
  if (c >= 'a' && c <= 'f') return c - 'a' + 10;
  if (c >= 'A' && c <= 'F') return c - 'A' + 10;
  return -1;
}

// Reads a quoted string at line[*i] == '"'.
bool ReadString(const std::string& line, size_t* i, std::string* out, std::string* error) {
  // Works on a copy of the index; *i moves past the closing quote only on success.
  size_t p = *i + 1;
  out->clear();
  while (p < line.size() && line[p] != '"') {
    char c = line[p++];
    if (c != '\\') {
      out->push_back(c);
      continue;
    }
    // A backslash at the very end of the line leaves p at the end, which the check after the loop
    // reports as a missing quote.
    if (p >= line.size()) break;
    char e = line[p++];
    switch (e) {
      case '\\': out->push_back('\\'); break;
      case '"': out->push_back('"'); break;
      case 'r': out->push_back('\r'); break;
      case 'n': out->push_back('\n'); break;
      case 't': out->push_back('\t'); break;
      case 'x': {
        // Takes exactly two digits, so \x410 is the byte 0x41 followed by the character 0.
        int hi = p < line.size() ? HexValue(line[p]) : -1;
        int lo = p + 1 < line.size() ? HexValue(line[p + 1]) : -1;
        if (hi < 0 || lo < 0) {
          *error = "\\x needs two hex digits";
          return false;
        }
        char b = static_cast<char>(hi * 16 + lo);
        if (b == '\0') {
          *error = "a string cannot hold a NUL byte";
          return false;
        }
        out->push_back(b);
        p += 2;
        break;
      }
      default:
        *error = std::string("unknown escape \\") + e;
        return false;
    }
  }
  if (p >= line.size()) {
    *error = "string without closing quote";
    return false;
  }
  *i = p + 1;
  return true;
}

// Declared early because the two readers call each other: ReadValue reads list items through
// ReadToken.
bool ReadToken(const std::string& line, size_t* i, Token* t, std::string* error);

void SkipBlanks(const std::string& line, size_t* i) {
  while (*i < line.size() && isspace(static_cast<unsigned char>(line[*i]))) ++*i;
}

// The first character selects string, expression, list or word. Callers skip blanks and check for
// the end of the line beforehand.
bool ReadValue(const std::string& line, size_t* i, Token* t, std::string* error) {
  char c = line[*i];
  if (c == '"') {
    t->kind = Token::kString;
    return ReadString(line, i, &t->text, error);
  }
  if (c == '[') {
    // The body runs to the first ']' outside string literals.
    size_t p = *i + 1;
    // A ']' inside a literal does not end the expression, and an escaped quote does not end the
    // literal: ["a]b" concat x] runs to the last bracket.
    bool quoted = false;
    for (; p < line.size(); ++p) {
      if (line[p] == '\\' && quoted) {
        ++p;
        continue;
      }
      if (line[p] == '"') quoted = !quoted;
      if (line[p] == ']' && !quoted) break;
    }
    if (p >= line.size()) {
      *error = "expression without closing ]";
      return false;
    }
    t->kind = Token::kExpression;
    // The token's text receives the compiled bytes, not the source between the brackets.
    if (!CompileExpressionSource(line.substr(*i + 1, p - *i - 1), &t->text, error)) return false;
    *i = p + 1;
    return true;
  }
  if (c == '{') {
    t->kind = Token::kList;
    ++*i;
    for (;;) {
      SkipBlanks(line, i);
      if (*i >= line.size()) {
        *error = "list without closing }";
        return false;
      }
      if (line[*i] == '}') {
        ++*i;
        return true;
      }
      Token item;
      if (!ReadToken(line, i, &item, error)) return false;
      // Items are read as full tokens so that a key or an inner list is recognized here and
      // refused with a clear reason.
      if (!item.key.empty() || item.kind == Token::kList) {
        *error = "a list holds only values";
        return false;
      }
      t->items.push_back(item);
    }
  }
  size_t start = *i;
  while (*i < line.size() && IsWordChar(line[*i])) ++*i;
  if (*i == start) {
    *error = std::string("unexpected character '") + c + "'";
    return false;
  }
  t->kind = Token::kWord;
  t->text = line.substr(start, *i - start);
  return true;
}

bool ReadToken(const std::string& line, size_t* i, Token* t, std::string* error) {
  if (!ReadValue(line, i, t, error)) return false;
  // Only a bare word can be a key: size=12 gives key size and text 12. The value itself is not
  // checked for another '=', so a=b=c fails at the second one.
  if (t->kind == Token::kWord && *i < line.size() && line[*i] == '=') {
    t->key = t->text;
    // A list value does not set the text, which would otherwise still hold the key.
    t->text.clear();
    ++*i;
    if (*i >= line.size() || isspace(static_cast<unsigned char>(line[*i]))) {
      *error = "no value after " + t->key + "=";
      return false;
    }
    return ReadValue(line, i, t, error);
  }
  return true;
}

}  // namespace

bool Tokenize(const std::string& line, std::vector<Token>* out, std::string* error) {
  out->clear();
  size_t i = 0;
  for (;;) {
    SkipBlanks(line, &i);
    // A '#' starts a comment between tokens or right after a word; inside a string it is an
    // ordinary character.
    if (i >= line.size() || line[i] == '#') return true;
    Token t;
    if (!ReadToken(line, &i, &t, error)) return false;
    out->push_back(t);
  }
}

std::string QuoteString(const std::string& bytes) {
  std::string s = "\"";
  // The unsigned type matters for the hex form: byte 0xE9 becomes \xe9, where a signed char would
  // be sign-extended.
  for (unsigned char c : bytes) {
    if (c == '"' || c == '\\') {
      s += '\\';
      s += static_cast<char>(c);
    } else if (c == '\r') {
      s += "\\r";
    } else if (c == '\n') {
      s += "\\n";
    } else if (c == '\t') {
      s += "\\t";
    } else if (c < 0x20 || c >= 0x7F) {
      char hex[8];
      snprintf(hex, sizeof hex, "\\x%02x", c);
      s += hex;
    } else {
      s += static_cast<char>(c);
    }
  }
  return s + "\"";
}

// False for an empty text, so that callers quote it and it stays visible.
bool IsPlainWord(const std::string& text) {
  if (text.empty()) return false;
  for (char c : text)
    if (!isalnum(static_cast<unsigned char>(c)) && c != '_') return false;
  return true;
}

// Joins the compiled pieces with exactly one blank, whatever the spacing in the source: x add 10
// becomes x, the byte 0xAE and 10.
bool CompileExpressionSource(const std::string& body, std::string* compiled, std::string* error) {
  compiled->clear();
  size_t i = 0;
  for (;;) {
    SkipBlanks(body, &i);
    if (i >= body.size()) return true;
    std::string piece;
    if (body[i] == '"') {
      std::string text;
      if (!ReadString(body, &i, &text, error)) return false;
      piece = "\"";
      for (char c : text) {
        piece += c;
        // A quote inside a literal is doubled in the compiled form, so the text a"b is stored as
        // "a""b".
        if (c == '"') piece += '"';
      }
      piece += '"';
    } else {
      size_t start = i;
      while (i < body.size() && !isspace(static_cast<unsigned char>(body[i])) && body[i] != '"') ++i;
      std::string word = body.substr(start, i - start);
      // Operator names win over variables, so a variable called len has to be written $len.
      int op = ExpressionOperatorByName(word);
      if (op >= 0) {
        piece = std::string(1, static_cast<char>(op));
      } else if (isdigit(static_cast<unsigned char>(word[0]))) {
        for (char c : word)
          if (!isdigit(static_cast<unsigned char>(c))) {
            *error = "bad number '" + word + "' in expression";
            return false;
          }
        piece = word;
      } else {
        std::string name = word[0] == '$' ? word.substr(1) : word;
        if (name.empty() || !isalpha(static_cast<unsigned char>(name[0]))) {
          *error = "bad expression token '" + word + "'";
          return false;
        }
        if (name.size() > 31) {
          *error = "variable name '" + name + "' longer than 31 characters";
          return false;
        }
        piece = name;
      }
    }
    if (!compiled->empty()) *compiled += ' ';
    *compiled += piece;
  }
}

// Takes only the exact form that CompileExpressionSource writes and returns false for anything
// else, leaving *source unchanged. An empty input gives "[ ]".
bool DecompileExpression(const std::string& c, std::string* source) {
  std::string out = "[";
  size_t i = 0;
  while (i < c.size()) {
    unsigned char b = static_cast<unsigned char>(c[i]);
    std::string piece;
    if (isdigit(b)) {
      size_t s = i;
      while (i < c.size() && isdigit(static_cast<unsigned char>(c[i]))) ++i;
      piece = c.substr(s, i - s);
    } else if (b == '"') {
      std::string text;
      ++i;
      for (;;) {
        if (i >= c.size()) return false;  // unclosed: not our form
        if (c[i] == '"') {
          // Two quotes in a row are one quote of the text; a single one closes the literal.
          if (i + 1 < c.size() && c[i + 1] == '"') {
            text += '"';
            i += 2;
            continue;
          }
          ++i;
          break;
        }
        text += c[i++];
      }
      piece = QuoteString(text);
    } else if (isalpha(b)) {
      size_t s = i;
      while (i < c.size() && c[i] != ' ') ++i;
      std::string name = c.substr(s, i - s);
      if (!IsPlainWord(name) || name.size() > 31) return false;
      // The $ keeps a variable with an operator's name from being read back as that operator.
      piece = ExpressionOperatorByName(name) >= 0 ? "$" + name : name;
    } else if (ExpressionOperatorName(b)) {
      piece = ExpressionOperatorName(b);
      ++i;
    } else {
      return false;
    }
    out += ' ';
    out += piece;
    if (i < c.size()) {
      // Pieces must be parted by a single blank, as a second one could not be reproduced from the
      // source.
      if (c[i] != ' ') return false;
      ++i;
      if (i >= c.size()) return false;  // a trailing blank is not our form
    }
  }
  out += " ]";
  std::string again, error;
  // Final proof: the text between the brackets is compiled again and must give back the input byte
  // for byte.
  if (!CompileExpressionSource(out.substr(1, out.size() - 2), &again, &error) || again != c) return false;
  *source = out;
  return true;
}

bool ParseNumber(const std::string& text, int64_t* value) {
  if (text.empty()) return false;
  const char* s = text.c_str();
  char* end = nullptr;
  // The conversion functions set errno on overflow but do not clear it, so an old value would make
  // a good number fail.
  errno = 0;
  long long v;
  // Hex goes through the unsigned conversion, so 0xFFFFFFFFFFFFFFFF is accepted and gives -1. A
  // bare 0x is too short for this branch and fails as decimal at the x; 010 is ten, not octal.
  if (text.size() > 2 && text[0] == '0' && (text[1] == 'x' || text[1] == 'X'))
    v = static_cast<long long>(strtoull(s + 2, &end, 16));
  else
    v = strtoll(s, &end, 10);
  if (*end || errno) return false;
  *value = v;
  return true;
}

}  // namespace scriptc
