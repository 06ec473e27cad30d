/*
 * Turns script source, one statement a line, into the bytes of a script and a table of named
 * offsets. Statements before 'records' only fill fields; that line checks the last language group
 * and writes the whole header, and from then on each record line appends its own bytes. A
 * reference to a label is written as zeros and patched after the last line, so records can point
 * forward. A stack of open blocks checks nesting as the lines go by. The first error ends the run
 * and is reported with file name and line.
 */
#include "tools/scriptc/compiler.h"

#include <map>
#include <random>
#include <sstream>

#include "engine/contract/variable_geometry.h"
#include "engine/core/install_password.h"
#include "engine/core/record_tables.h"
#include "engine/core/script_format.h"
#include "tools/scriptc/schema.h"
#include "tools/scriptc/source_text.h"

namespace scriptc {
namespace {

using engine::kMessageCount;

// What opened a block. End takes its default loop byte from this, and Else and ElseIf use it to
// refuse blocks they do not belong to.
enum BlockKind { kIfBlock, kWhileBlock, kMessageBlock, kCallIfBlock, kCallWhileBlock };

struct OpenBlock {
  BlockKind kind;
  // Where the block was opened, so that the error for an unclosed block points there and not at
  // the end of the source.
  int line;
  bool sawElse;
};

struct Language {
  std::string name, code, title;
  std::string messages[kMessageCount];
  // Kept apart from the texts because an empty message is valid and must still count as given.
  bool have[kMessageCount] = {};
  bool haveTitle = false;
  int line = 0;
};

// A label reference to patch later. The place is an index into script_, not a pointer, because the
// vector moves its bytes as it grows.
struct Fixup {
  size_t at;
  std::string label;
  int line;
};

// Writes the low byte first: 0x1234 at width 4 becomes 34 12 00 00. Bits above the width are
// dropped without an error, so callers check the range beforehand.
void PutLE(std::vector<uint8_t>* b, uint64_t v, int width) {
  for (int i = 0; i < width; ++i) b->push_back(static_cast<uint8_t>(v >> (8 * i)));
}

// An empty string still takes one byte, so a string field left out of the source keeps its place
// in the output.
void PutSz(std::vector<uint8_t>* b, const std::string& s) {
  b->insert(b->end(), s.begin(), s.end());
  b->push_back(0);
}

// The string fields that Generic holds to the length limit for variable names.
bool IsVariableField(const std::string& name) {
  return name == "variable" || name == "managerVar" || name == "driverVar";
}

// One object compiles one script: the line counter, the output and the tables are not reset
// between runs.
class Compiler {
 public:
  explicit Compiler(const CompileInput& in) : in_(in) {}

  // Fills out only on success and error only on failure. Each step is skipped once ok is false, so
  // the first error is the one reported.
  bool Run(CompileOutput* out, std::string* error) {
    std::istringstream lines(in_.source);
    std::string text;
    bool ok = true;
    while (ok && std::getline(lines, text)) {
      // Counted before anything can skip the line, so lines without tokens keep the numbering
      // right.
      ++line_;
      // getline leaves the carriage return of a CRLF line in place.
      if (!text.empty() && text.back() == '\r') text.pop_back();
      std::vector<Token> tokens;
      std::string why;
      if (!Tokenize(text, &tokens, &why)) {
        ok = Fail(why);
        break;
      }
      if (tokens.empty()) continue;
      ok = inRecords_ ? Record(tokens) : HeaderStatement(tokens);
    }
    if (ok && !inRecords_) ok = Fail("no 'records' section");
    if (ok && !blocks_.empty()) {
      // Fail reports line_, so it is set back to the line that opened the innermost block.
      line_ = blocks_.back().line;
      ok = Fail("block opened here is not closed");
    }
    if (ok) ok = ResolveFixups();
    if (!ok) {
      *error = error_;
      return false;
    }
    // The offset is the script's full size, one past its last byte.
    labels_.push_back({"ScriptEnd", static_cast<uint32_t>(script_.size())});
    out->script = script_;
    out->labels = labels_;
    return true;
  }

 private:
  // Returns false so that callers can report and leave in one statement. The position comes from
  // line_; a caller that blames an earlier line sets it first.
  bool Fail(const std::string& why) {
    error_ = in_.fileName + ":" + std::to_string(line_) + ": " + why;
    return false;
  }

  // Both limits are allowed values. The messages quote the token's key, so callers holding a bare
  // token pass a copy with a key filled in.
  bool Number(const Token& t, int64_t lo, int64_t hi, int64_t* v) {
    if (t.kind != Token::kWord || !ParseNumber(t.text, v)) return Fail("'" + t.key + "' needs a number");
    if (*v < lo || *v > hi) return Fail("'" + t.key + "' out of range: " + t.text);
    return true;
  }

  // A bare word is refused, so text in the source has to be quoted or be an expression.
  bool Text(const Token& t, std::string* s) {
    if (t.kind != Token::kString && t.kind != Token::kExpression)
      return Fail("'" + (t.key.empty() ? t.text : t.key) + "' needs a string");
    *s = t.text;
    return true;
  }

  // Splits keyed tokens into a map, refusing unknown and repeated keys.
  bool Keyed(const std::vector<Token>& tokens, size_t from, const std::vector<std::string>& allowed,
             std::map<std::string, const Token*>* out) {
    // The map points into tokens and must not outlive that vector. The from index skips the
    // statement name and any bare arguments the caller handles itself.
    for (size_t i = from; i < tokens.size(); ++i) {
      const Token& t = tokens[i];
      if (t.key.empty()) return Fail("expected name=value, found '" + t.text + "'");
      bool known = false;
      for (const std::string& a : allowed) known |= a == t.key;
      if (!known) return Fail("unknown field '" + t.key + "'");
      if (out->count(t.key)) return Fail("field '" + t.key + "' given twice");
      (*out)[t.key] = &t;
    }
    return true;
  }

  // Header statements before 'records'.
  bool HeaderStatement(const std::vector<Token>& t) {
    // A line that starts with a quoted or keyed token gives an empty w, which matches no statement
    // and ends in the error at the bottom.
    const std::string& w = t[0].kind == Token::kWord && t[0].key.empty() ? t[0].text : "";
    std::map<std::string, const Token*> k;
    int64_t v;
    // An absent key is a success and leaves the target at its default. The value is cast to the
    // target's type, so the limits passed in must fit that type.
    auto num = [&](const char* key, int64_t lo, int64_t hi, auto* target) {
      if (!k.count(key)) return true;
      if (!Number(*k[key], lo, hi, &v)) return false;
      *target = static_cast<std::remove_pointer_t<decltype(target)>>(v);
      return true;
    };
    auto str = [&](const char* key, std::string* target) {
      return !k.count(key) || Text(*k[key], target);
    };
    auto single = [&](std::string* target) {
      if (t.size() != 2 || !t[1].key.empty()) return Fail("'" + w + "' takes one string");
      return Text(t[1], target);
    };
    if (w == "script") {
      if (!Keyed(t, 1, {"flags", "progressMaximum", "diskSize", "buildStamp", "options", "reserved01",
                        "reserved0D", "reserved19"}, &k))
        return false;
      if (!num("flags", 0, 255, &flags_) || !num("progressMaximum", 0, 0xFFFFFFFF, &progress_) ||
          !num("diskSize", 0, 0xFFFFFFFF, &diskSize_) || !num("buildStamp", 0, 0xFFFFFFFF, &stamp_) ||
          !num("options", 0, 0xFFFFFFFF, &options_) || !num("reserved01", 0, 0xFFFFFFFF, &res01_) ||
          !num("reserved0D", 0, 0xFFFFFFFF, &res0D_))
        return false;
      if (k.count("reserved19")) {
        const std::string& h = k["reserved19"]->text;
        if (h.size() != 24) return Fail("reserved19 needs 24 hex digits");
        // Takes two digits at a time: a text starting 0A1B gives the bytes 0A and 1B. The length
        // check above keeps substr inside the string.
        for (int i = 0; i < 12; ++i) {
          int64_t b;
          if (!ParseNumber("0x" + h.substr(2 * i, 2), &b)) return Fail("reserved19 needs hex digits");
          res19_[i] = static_cast<uint8_t>(b);
        }
      }
      return true;
    }
    if (w == "password") {
      // A bare string is the plain password, converted here with a salt; otherwise form= supplies
      // the converted text, which is stored as it stands.
      if (t.size() >= 2 && t[1].key.empty()) {
        std::string plain;
        if (!Text(t[1], &plain) || !Keyed(t, 2, {"salt"}, &k)) return false;
        if (plain.size() > 256) return Fail("password longer than 256 characters");
        uint8_t salt[8];
        if (k.count("salt")) {
          const std::string& h = k["salt"]->text;
          for (int i = 0; i < 8; ++i) {
            int64_t b;
            // The length is tested ahead of substr in the same condition, so a short salt is
            // refused in the first pass, before substr could throw.
            if (h.size() != 16 || !ParseNumber("0x" + h.substr(2 * i, 2), &b))
              return Fail("salt needs 16 hex digits");
            salt[i] = static_cast<uint8_t>(b);
          }
        } else {
          // Without salt= the salt is drawn anew on each run; giving it fixes the salt for a
          // repeatable build.
          std::random_device rd;
          for (uint8_t& b : salt) b = static_cast<uint8_t>(rd());
        }
        // The extra byte is for the closing zero that the assignment to password_ needs.
        char form[engine::kPasswordFormLength + 1];
        engine::MakePasswordForm(plain.c_str(), salt, form);
        password_ = form;
        return true;
      }
      return Keyed(t, 1, {"form"}, &k) && str("form", &password_);
    }
    if (w == "perUser")
      return Keyed(t, 1, {"id", "display", "local", "user", "version"}, &k) && str("id", &perUser_[0]) &&
             str("display", &perUser_[1]) && str("local", &perUser_[2]) && str("user", &perUser_[3]) &&
             num("version", 0, 255, &perUserVersion_);
    if (w == "webBase") return single(&webBase_);
    if (w == "logPath") return single(&logPath_);
    if (w == "font")
      return Keyed(t, 1, {"face", "size", "charset"}, &k) && str("face", &fontFace_) &&
             num("size", 0, 255, &fontSize_) && num("charset", 0, 255, &charset_);
    if (w == "diskOffsetAdjust") {
      if (t.size() != 2) return Fail("diskOffsetAdjust takes one number");
      Token n = t[1];
      n.key = "diskOffsetAdjust";
      // The comma expression makes the result true even when the number assigned is 0.
      return Number(n, 0, 0xFFFFFFFF, &v) && (adjust_ = static_cast<uint32_t>(v), true);
    }
    if (w == "status") {
      // The order must match status_, since BuildHeader writes that array by index without names.
      static const char* const names[] = {"fileName", "fileText", "manufacturer", "product",
                                          "version",  "serial",   "uninstall"};
      if (!Keyed(t, 1, std::vector<std::string>(names, names + 7), &k)) return false;
      for (int i = 0; i < 7; ++i)
        if (!str(names[i], &status_[i])) return false;
      return true;
    }
    if (w == "languages")
      return Keyed(t, 1, {"caption", "prompt"}, &k) && str("caption", &caption_) && str("prompt", &prompt_);
    if (w == "language") {
      // A group has no closing statement, so the next 'language' or 'records' line is where the
      // previous group is checked.
      if (!CloseLanguage()) return false;
      Language l;
      l.line = line_;
      if (!Keyed(t, 1, {"name", "code"}, &k) || !str("name", &l.name) || !str("code", &l.code)) return false;
      if (!k.count("name")) return Fail("language needs name=");
      if (languages_.size() >= static_cast<size_t>(engine::kMaxLanguages)) return Fail("too many languages");
      languages_.push_back(l);
      return true;
    }
    if (w == "title" || w == "message") {
      if (languages_.empty()) return Fail("'" + w + "' outside a language group");
      Language& l = languages_.back();
      if (w == "title") {
        if (l.haveTitle) return Fail("language '" + l.name + "' has two titles");
        l.haveTitle = true;
        return single(&l.title);
      }
      if (t.size() != 3 || !t[1].key.empty() || !t[2].key.empty())
        return Fail("message takes an index and a string");
      Token n = t[1];
      n.key = "message";
      // The range check must come first, as v indexes the arrays below.
      if (!Number(n, 0, kMessageCount - 1, &v)) return false;
      if (l.have[v]) return Fail("message " + std::to_string(v) + " given twice");
      l.have[v] = true;
      return Text(t[2], &l.messages[v]);
    }
    if (w == "records") {
      if (t.size() != 1) return Fail("'records' takes nothing");
      if (!CloseLanguage()) return false;
      // Needed as well as CloseLanguage, which accepts an empty list.
      if (languages_.empty()) return Fail("the script has no language");
      // Must be set before BuildHeader, which writes it and chooses the layout by it. Records
      // later size their string groups and pictures from it.
      L_ = static_cast<int>(languages_.size());
      BuildHeader();
      // Nothing sets this back, so a header statement further down is read as a record.
      inRecords_ = true;
      // Pushed right after the header, so its offset is the header's length.
      labels_.push_back({"RecordsStart", static_cast<uint32_t>(script_.size())});
      return true;
    }
    return Fail("unknown header statement '" + (w.empty() ? t[0].key : w) + "'");
  }

  // A language group holds its title and the 54 messages, each once.
  bool CloseLanguage() {
    if (languages_.empty()) return true;
    const Language& l = languages_.back();
    int have = 0, missing = -1;
    for (int i = 0; i < kMessageCount; ++i) {
      have += l.have[i];
      // Keeps the first gap only: with messages 7 and 9 absent, the error names 7.
      if (!l.have[i] && missing < 0) missing = i;
    }
    if (have == kMessageCount && l.haveTitle) return true;
    // The error should point at the start of the group, so line_ is moved for the call to Fail and
    // then restored.
    int at = line_;
    line_ = l.line;
    std::string why = "language '" + l.name + "' has " + std::to_string(have) + " of 54 messages";
    if (missing >= 0) why += " (message " + std::to_string(missing) + " missing)";
    if (!l.haveTitle) why += ", no title";
    Fail(why);
    line_ = at;
    return false;
  }

  // The order and widths here are the header format. One byte and six 32-bit numbers come before
  // res19_, so it starts at 1 + 6 * 4 = 25, which is 0x19.
  void BuildHeader() {
    std::vector<uint8_t>& b = script_;
    b.push_back(flags_);
    PutLE(&b, res01_, 4);
    PutLE(&b, progress_, 4);
    PutLE(&b, diskSize_, 4);
    PutLE(&b, res0D_, 4);
    PutLE(&b, stamp_, 4);
    PutLE(&b, options_, 4);
    b.insert(b.end(), res19_, res19_ + 12);
    PutSz(&b, password_);
    for (const std::string& s : perUser_) PutSz(&b, s);
    b.push_back(perUserVersion_);
    PutSz(&b, webBase_);
    PutSz(&b, logPath_);
    PutSz(&b, fontFace_);
    b.push_back(fontSize_);
    b.push_back(charset_);
    PutLE(&b, adjust_, 4);
    b.push_back(static_cast<uint8_t>(L_));
    for (const std::string& s : status_) PutSz(&b, s);
    // With one language only its name is stored; caption, prompt and code are left out of the
    // bytes even if the source gives them.
    if (L_ == 1) {
      PutSz(&b, languages_[0].name);
    } else {
      PutSz(&b, caption_);
      PutSz(&b, prompt_);
      for (const Language& l : languages_) {
        PutSz(&b, l.name);
        PutSz(&b, l.code);
      }
    }
    // Grouped by language: the title and messages of the first, then those of the second, and so
    // on.
    for (const Language& l : languages_) {
      PutSz(&b, l.title);
      for (const std::string& m : l.messages) PutSz(&b, m);
    }
  }

  // Labels and events share one set of names. The offset is the current size, where the next
  // record will begin, and no bytes are written.
  bool AddLabel(const std::string& name) {
    if (name.empty()) return Fail("empty label");
    if (name == "ScriptEnd") return Fail("label name 'ScriptEnd' is reserved");
    for (const layout::Label& l : labels_)
      if (l.name == name) return Fail("label '" + name + "' defined twice");
    labels_.push_back({name, static_cast<uint32_t>(script_.size())});
    return true;
  }

  // An empty name passes, which the conditions without a variable depend on.
  bool CheckVariableName(const std::string& name) {
    if (name.size() > contract::kMaxNameLength)
      return Fail("variable name '" + name + "' longer than 14 characters");
    return true;
  }

  // Special forms are handled first, and what remains is looked up in the schema. The handlers
  // append to script_ directly, so an error can leave half a record there; Run then discards the
  // result.
  bool Record(const std::vector<Token>& t) {
    const Token& head = t[0];
    if (!head.key.empty() || head.kind != Token::kWord) return Fail("a record line starts with its name");
    const std::string& w = head.text;
    if (w[0] == ':') {
      if (t.size() != 1) return Fail("a label stands alone on its line");
      return AddLabel(w.substr(1));
    }
    if (w == "event") {
      if (t.size() != 2 || t[1].kind != Token::kWord || !t[1].key.empty()) return Fail("event takes a name");
      // Keeps each block within a single event. Plain labels are allowed inside blocks.
      if (!blocks_.empty()) return Fail("event inside an open block");
      return AddLabel(t[1].text);
    }
    if (w == "If" || w == "While" || w == "ElseIf") return Condition(w, t);
    if (w == "Else") return Else(t);
    if (w == "End") return End(t);
    if (w == "Filler") {
      std::map<std::string, const Token*> k;
      int64_t n = 1;
      if (!Keyed(t, 1, {"count"}, &k) || (k.count("count") && !Number(*k["count"], 1, 1 << 24, &n)))
        return false;
      script_.insert(script_.end(), static_cast<size_t>(n), engine::kOpFiller);
      return true;
    }
    if (w == "raw") return Raw(t);
    const RecordSchema* s = SchemaByMnemonic(w);
    if (!s) return Fail("unknown record '" + w + "'");
    return Generic(*s, t);
  }

  // Writes bytes without consulting the schema, so 0A1B "x" becomes 0A 1B 78 00. The block stack
  // is not updated for records written this way.
  bool Raw(const std::vector<Token>& t) {
    if (t.size() < 2) return Fail("raw needs bytes");
    for (size_t i = 1; i < t.size(); ++i) {
      const Token& x = t[i];
      if (!x.key.empty()) return Fail("raw takes hex bytes and strings");
      if (x.kind == Token::kString) {
        PutSz(&script_, x.text);
        continue;
      }
      if (x.kind != Token::kWord || x.text.size() % 2) return Fail("raw bytes are pairs of hex digits");
      for (size_t j = 0; j < x.text.size(); j += 2) {
        int64_t b;
        // The sign test refuses a pair such as +5, whatever ParseNumber makes of it.
        if (!ParseNumber("0x" + x.text.substr(j, 2), &b) || x.text[j] == '-' || x.text[j] == '+')
          return Fail("raw bytes are pairs of hex digits");
        script_.push_back(static_cast<uint8_t>(b));
      }
    }
    return true;
  }

  // Handles If, While and ElseIf, which share one layout: op code, flag byte, variable, value.
  // ElseIf continues the block on top of the stack and pushes none.
  bool Condition(const std::string& w, const std::vector<Token>& t) {
    std::vector<const Token*> pos;
    std::map<std::string, const Token*> k;
    bool bodyFirst = false;
    for (size_t i = 1; i < t.size(); ++i) {
      if (!t[i].key.empty()) {
        if (t[i].key != "bits" || k.count("bits")) return Fail("unknown field '" + t[i].key + "'");
        k["bits"] = &t[i];
      } else if (w == "While" && t[i].kind == Token::kWord && t[i].text == "do" && pos.size() >= 2 &&
                 !bodyFirst) {
        // Only a bare do after at least two arguments is taken as the marker; a quoted "do"
        // remains a value.
        bodyFirst = true;
      } else {
        pos.push_back(&t[i]);
      }
    }
    std::string var, value, opName;
    if (pos.size() == 2 && pos[0]->kind == Token::kWord &&
        (pos[0]->text == "expr" || pos[0]->text == "password" || pos[0]->text == "notpassword")) {
      opName = pos[0]->text;
      // These operators have no variable. The null entry stands in for it so that the value is at
      // pos[2] in both forms; pos[0] must not be read after this.
      pos.insert(pos.begin(), nullptr);
    } else if (pos.size() == 3) {
      if (pos[0]->kind == Token::kWord || pos[0]->kind == Token::kString) var = pos[0]->text;
      else return Fail("the variable is a name or a string");
      if (pos[1]->kind != Token::kWord) return Fail("expected an operator name");
      opName = pos[1]->text;
    } else {
      return Fail(w + " takes a variable, an operator and a value");
    }
    int op = ConditionByName(opName);
    if (op < 0) return Fail("unknown operator '" + opName + "'");
    const Token* vt = pos[2];
    if (vt->kind == Token::kList) return Fail("the value is a string");
    value = vt->text;
    if (!CheckVariableName(var)) return false;
    int64_t bits = 0;
    if (k.count("bits") && !Number(*k["bits"], 0, 0xF0, &bits)) return false;
    // The operator code and bits are merged into one byte, so low bits given here would change the
    // operator.
    if (bits & 0x0F) return Fail("bits holds only the high four bits");
    uint8_t flags = static_cast<uint8_t>(op | bits);
    // A While sets 0x10, and do adds 0x20: operator code 3 with do and no bits gives 0x33.
    if (w == "While") flags |= 0x10 | (bodyFirst ? 0x20 : 0);
    if (w == "ElseIf") {
      if (blocks_.empty()) return Fail("ElseIf outside a block");
      OpenBlock& top = blocks_.back();
      if (top.kind == kWhileBlock || top.kind == kCallWhileBlock) return Fail("ElseIf directly inside a While");
      if (top.kind != kIfBlock) return Fail("ElseIf belongs to an If");
      if (top.sawElse) return Fail("ElseIf after Else");
    }
    script_.push_back(w == "ElseIf" ? engine::kOpElseIf : engine::kOpIfWhile);
    script_.push_back(flags);
    PutSz(&script_, var);
    PutSz(&script_, value);
    // The kind is taken from the flag byte and not from the word, so an If with bits=0x10 is
    // tracked as a While.
    if (w != "ElseIf") blocks_.push_back({(flags & 0x10) ? kWhileBlock : kIfBlock, line_, false});
    return true;
  }

  bool Else(const std::vector<Token>& t) {
    if (t.size() != 1) return Fail("Else takes nothing");
    if (blocks_.empty()) return Fail("Else outside a block");
    OpenBlock& top = blocks_.back();
    // Besides If blocks, the blocks opened by a message or a DLL call may have an Else.
    if (top.kind == kWhileBlock || top.kind == kCallWhileBlock) return Fail("Else directly inside a While");
    if (top.sawElse) return Fail("second Else in one block");
    // Blocks a second Else and also an ElseIf that comes after this one.
    top.sawElse = true;
    script_.push_back(engine::kOpElse);
    return true;
  }

  bool End(const std::vector<Token>& t) {
    std::map<std::string, const Token*> k;
    if (!Keyed(t, 1, {"loop"}, &k)) return false;
    if (blocks_.empty()) return Fail("End without an open block");
    BlockKind kind = blocks_.back().kind;
    blocks_.pop_back();
    // Loops default to 1 and other blocks to 0; loop= overrides either.
    int64_t loop = (kind == kWhileBlock || kind == kCallWhileBlock) ? 1 : 0;
    if (k.count("loop") && !Number(*k["loop"], 0, 255, &loop)) return false;
    script_.push_back(engine::kOpEndBlock);
    script_.push_back(static_cast<uint8_t>(loop));
    return true;
  }

  // Returns the first entry of that name, or null. The pointer leads into the caller's manifest.
  const layout::ManifestEntry* Entry(const std::string& name) {
    for (const layout::ManifestEntry& e : in_.manifest)
      if (e.name == name) return &e;
    return nullptr;
  }

  // Writes a record as its schema describes: op code, numeric fields, pictures, then strings. The
  // schema's order sets the byte order, so the order of fields on the source line does not matter.
  bool Generic(const RecordSchema& s, const std::vector<Token>& t) {
    std::vector<std::string> allowed;
    for (const FieldSpec& f : s.fields) allowed.push_back(f.name);
    for (const StringSpec& x : s.strings) allowed.push_back(x.name);
    if (s.entry != EntryFill::kNone) allowed.push_back("entry");
    if (s.pictures) allowed.push_back("pictures");
    std::map<std::string, const Token*> k;
    if (!Keyed(t, 1, allowed, &k)) return false;

    std::map<std::string, uint64_t> values;
    if (k.count("entry")) {
      const Token& e = *k["entry"];
      const layout::ManifestEntry* m = e.kind == Token::kWord ? Entry(e.text) : nullptr;
      if (!m) return Fail("entry '" + e.text + "' is not in the manifest");
      std::map<std::string, uint64_t> filled;
      if (s.entry == EntryFill::kInstallFile)
        filled = {{"dataStart", m->start}, {"dataEnd", m->end}, {"fileSize", m->size},
                  {"dataCrc", m->crc},     {"fileDate", m->date}, {"fileTime", m->time}};
      else
        filled = {{"start", m->start}, {"end", m->end}, {"size", m->size}};
      for (auto& f : filled) {
        // A field set both by the entry and by hand is an error, so neither value silently wins.
        if (k.count(f.first)) return Fail("'" + f.first + "' comes from entry=; give one of them");
        values[f.first] = f.second;
      }
    }
    size_t recordStart = script_.size();
    script_.push_back(s.op);
    for (const FieldSpec& f : s.fields) {
      // A field that neither the entry nor the line supplies is written as 0.
      uint64_t v = values.count(f.name) ? values[f.name] : 0;
      if (k.count(f.name)) {
        const Token& x = *k[f.name];
        if (x.kind == Token::kWord && !x.text.empty() && x.text[0] == '&') {
          if (f.width != 4) return Fail("a label offset needs a 32-bit field");
          // Recorded before PutLE below, so the current size is exactly where the field's four
          // zero bytes will go.
          fixups_.push_back({script_.size(), x.text.substr(1), line_});
        } else {
          int64_t n;
          // The limits follow from the width: two signed bytes allow -32768 to 32767, one unsigned
          // byte 0 to 255. They are worked out in 64 bits so that the unsigned 32-bit limit fits.
          int64_t lo = f.isSigned ? -(int64_t(1) << (8 * f.width - 1)) : 0;
          int64_t hi = f.isSigned ? (int64_t(1) << (8 * f.width - 1)) - 1 : (int64_t(1) << (8 * f.width)) - 1;
          if (!Number(x, lo, hi, &n)) return false;
          v = static_cast<uint64_t>(n);
        }
      }
      PutLE(&script_, v, f.width);
    }
    if (s.pictures && !Pictures(k.count("pictures") ? k["pictures"] : nullptr)) return false;
    // Strings: plain ones in place, the language group at its first member.
    std::vector<const StringSpec*> group;
    for (const StringSpec& x : s.strings)
      if (x.perLanguage) group.push_back(&x);
    bool groupDone = false;
    for (const StringSpec& x : s.strings) {
      if (!x.perLanguage) {
        std::string v;
        if (k.count(x.name) && !Text(*k[x.name], &v)) return false;
        if (IsVariableField(x.name) && !CheckVariableName(v)) return false;
        PutSz(&script_, v);
        continue;
      }
      // The first member writes the strings of the whole group, so later members must be skipped
      // or they would appear twice.
      if (groupDone) continue;
      groupDone = true;
      std::vector<std::vector<std::string>> perMember;
      for (const StringSpec* g : group) {
        std::vector<std::string> texts;
        if (!LanguageStrings(g->name, k.count(g->name) ? k[g->name] : nullptr, &texts)) return false;
        perMember.push_back(texts);
      }
      // Language is the outer loop: members A and B in two languages come out as A1 B1 A2 B2.
      for (int l = 0; l < L_; ++l)
        for (const auto& texts : perMember) PutSz(&script_, texts[l]);
    }
    // Records that open blocks.
    uint8_t flags = script_.size() > recordStart + 1 ? script_[recordStart + 1] : 0;
    // The byte after the op code is read back as flags, whichever way it was set. For a message,
    // bit 0 opens a block.
    if (s.op == engine::kOpDisplayMessage && (flags & 1)) blocks_.push_back({kMessageBlock, line_, false});
    // For a DLL call the low two bits decide: 2 opens a conditional block, 3 a loop, and 0 or 1
    // none.
    if (s.op == engine::kOpCallDll && (flags & 3) == 2) blocks_.push_back({kCallIfBlock, line_, false});
    if (s.op == engine::kOpCallDll && (flags & 3) == 3) blocks_.push_back({kCallWhileBlock, line_, false});
    return true;
  }

  // On success out holds one string per language, empty ones if the field is absent. A single
  // string outside a list is accepted only when there is one language.
  bool LanguageStrings(const std::string& name, const Token* t, std::vector<std::string>* out) {
    out->assign(static_cast<size_t>(L_), "");
    if (!t) return true;
    if (t->kind != Token::kList) {
      if (L_ != 1) return Fail("'" + name + "' needs a list of " + std::to_string(L_) + " strings");
      return Text(*t, &(*out)[0]);
    }
    if (t->items.size() != static_cast<size_t>(L_))
      return Fail("'" + name + "' has " + std::to_string(t->items.size()) + " strings for " +
                  std::to_string(L_) + " languages");
    for (int l = 0; l < L_; ++l)
      if (!Text(t->items[l], &(*out)[l])) return false;
    return true;
  }

  bool Pictures(const Token* t) {
    if (!t) {
      // Three 32-bit numbers per language, zero when no pictures are given: 24 bytes for two
      // languages.
      script_.insert(script_.end(), static_cast<size_t>(12 * L_), 0);
      return true;
    }
    if (t->kind != Token::kList || t->items.size() != static_cast<size_t>(L_))
      return Fail("pictures needs a list of " + std::to_string(L_) + " entries");
    for (const Token& x : t->items) {
      if (x.kind != Token::kWord) return Fail("a picture is @ENTRY or START:END:SIZE");
      uint64_t v[3];
      if (x.text[0] == '@') {
        const layout::ManifestEntry* m = Entry(x.text.substr(1));
        if (!m) return Fail("entry '" + x.text.substr(1) + "' is not in the manifest");
        v[0] = m->start, v[1] = m->end, v[2] = m->size;
      } else {
        std::string parts = x.text;
        // For 10:20:30 the first two passes cut off 10 and 20, and the last takes all that is
        // left, so a fourth part would reach ParseNumber with its colon.
        for (int i = 0; i < 3; ++i) {
          size_t colon = parts.find(':');
          std::string n = i < 2 ? parts.substr(0, colon) : parts;
          int64_t number;
          if ((i < 2 && colon == std::string::npos) || !ParseNumber(n, &number) || number < 0 ||
              number > 0xFFFFFFFFLL)
            return Fail("a picture is @ENTRY or START:END:SIZE");
          v[i] = static_cast<uint64_t>(number);
          if (i < 2) parts = parts.substr(colon + 1);
        }
      }
      for (uint64_t n : v) PutLE(&script_, n, 4);
    }
    return true;
  }

  // Runs after the last line, when all labels of the source are known. It overwrites bytes in
  // place and so shifts no offset.
  bool ResolveFixups() {
    for (const Fixup& f : fixups_) {
      const layout::Label* found = nullptr;
      for (const layout::Label& l : labels_)
        if (l.name == f.label) found = &l;
      if (!found) {
        line_ = f.line;
        return Fail("label '" + f.label + "' is not defined");
      }
      // Low byte first, as PutLE writes: offset 0x0123 becomes 23 01 00 00.
      for (int i = 0; i < 4; ++i) script_[f.at + i] = static_cast<uint8_t>(found->offset >> (8 * i));
    }
    return true;
  }

  // A reference, so the input must outlive this object.
  const CompileInput& in_;
  int line_ = 0;
  std::string error_;
  bool inRecords_ = false;
  // Number of languages; 0 until the 'records' line sets it.
  int L_ = 0;
  uint8_t flags_ = 0;
  uint32_t progress_ = 0, diskSize_ = 0, stamp_ = 0, options_ = 0, res01_ = 0, res0D_ = 0;
  uint8_t res19_[12] = {};
  std::string password_;
  // In the order written: id, display, local, user.
  std::string perUser_[4];
  uint8_t perUserVersion_ = 0;
  std::string webBase_, logPath_, fontFace_;
  uint8_t fontSize_ = 0, charset_ = 0;
  uint32_t adjust_ = 0;
  std::string status_[7];
  std::string caption_, prompt_;
  std::vector<Language> languages_;
  std::vector<uint8_t> script_;
  std::vector<Fixup> fixups_;
  // Begins with RecordsStart, which therefore cannot be defined again in the source.
  std::vector<layout::Label> labels_;
  // The innermost open block is last.
  std::vector<OpenBlock> blocks_;
};

}  // namespace

bool CompileScript(const CompileInput& input, CompileOutput* output, std::string* error) {
  Compiler c(input);
  return c.Run(output, error);
}

// Offsets are decimal: a label Main at 300 gives the line "label Main 300".
std::string FormatLabelMap(const std::vector<layout::Label>& labels) {
  std::string s = "# script labels: label NAME OFFSET\n";
  for (const layout::Label& l : labels) s += "label " + l.name + " " + std::to_string(l.offset) + "\n";
  return s;
}

}  // namespace scriptc
