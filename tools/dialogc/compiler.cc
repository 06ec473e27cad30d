/*
 * Turns the text description of a set of dialogs into a DialogSet, one statement per line. Run
 * tokenises a line and hands it to Line, which splits it into Fields and calls the method for that
 * statement; FieldReader takes known fields out of Fields, so whatever is left at Done is an
 * error. dialog_ points at the open dialog between dialog and end, and the statements inside fill
 * it in. Event script lines are gathered as text and compiled to bytes in one go by
 * CompileEventLines. Button targets given by name wait until Resolve, when all dialogs are known.
 * The first failure stops the work, and Run puts the file name and line number before its message.
 */
#include "tools/dialogc/compiler.h"

#include <fstream>
#include <iterator>
#include <map>
#include <set>
#include <sstream>

#include "engine/kest/dialogs/dialog_set_format.h"
#include "tools/scriptc/schema.h"
#include "tools/scriptc/source_text.h"

namespace dialogc {
namespace kd = kest::dialogs;
using scriptc::Token;

namespace {

// The arguments of one statement, split into name=value fields and bare ones. Readers erase a
// named field once they have taken it, so named shrinks to the fields nobody knew.
struct Fields {
  std::map<std::string, Token> named;
  std::vector<Token> positional;
};

// Sorts the tokens from index `from` on into f; callers pass 1 to step over the statement word.
// Bare tokens keep their order, and a repeated name is refused because emplace does not replace
// the first value.
bool SplitFields(const std::vector<Token>& tokens, size_t from, Fields* f, std::string* error) {
  for (size_t i = from; i < tokens.size(); ++i) {
    if (tokens[i].key.empty()) {
      f->positional.push_back(tokens[i]);
    } else if (!f->named.emplace(tokens[i].key, tokens[i]).second) {
      *error = "field '" + tokens[i].key + "' given twice";
      return false;
    }
  }
  return true;
}

// Takes typed values out of a Fields. An absent field is a success that leaves a default in place,
// so a caller that needs the field must ask for `present` or test the value. Call Done after the
// last read, since it is what catches misspelt names.
class FieldReader {
 public:
  FieldReader(Fields* f, std::string* error) : f_(f), error_(error) {}
  // Leaves *v alone when the field is absent. `present` is set before the value is checked, so it
  // tells that the field was written, not that it was good. Both ends of the range are allowed.
  bool Number(const char* name, int64_t lo, int64_t hi, int64_t* v, bool* present = nullptr) {
    auto it = f_->named.find(name);
    if (present) *present = it != f_->named.end();
    if (it == f_->named.end()) return true;
    int64_t n;
    if (it->second.kind != Token::kWord || !scriptc::ParseNumber(it->second.text, &n)) {
      *error_ = std::string(name) + "= needs a number";
      return false;
    }
    if (n < lo || n > hi) {
      *error_ = std::string(name) + "=" + it->second.text + " is out of range";
      return false;
    }
    *v = n;
    f_->named.erase(it);
    return true;
  }
  template <typename T>
  bool Num(const char* name, T* out, int64_t lo, int64_t hi, bool* present = nullptr) {
    // Starting from the current *out makes an absent field write the same value back, so the
    // defaults of the target structure survive. lo and hi must fit T, because the cast below does
    // not check.
    int64_t v = static_cast<int64_t>(*out);
    if (!Number(name, lo, hi, &v, present)) return false;
    *out = static_cast<T>(v);
    return true;
  }
  bool Text(const char* name, std::string* out) {
    auto it = f_->named.find(name);
    if (it == f_->named.end()) return true;
    if (it->second.kind == Token::kList) {
      *error_ = std::string(name) + "= takes one text";
      return false;
    }
    *out = it->second.text;
    f_->named.erase(it);
    return true;
  }
  // One text per language: a list of exactly L, or one text when L is 1.
  bool Texts(const char* name, int languages, std::vector<std::string>* out) {
    // Gives an absent field one empty text per language, so callers may index out by language
    // without testing its size.
    out->assign(languages, std::string());
    auto it = f_->named.find(name);
    if (it == f_->named.end()) return true;
    const Token& t = it->second;
    if (t.kind == Token::kList) {
      if (static_cast<int>(t.items.size()) != languages) {
        *error_ = std::string(name) + "= has " + std::to_string(t.items.size()) +
                  " texts, the set has " + std::to_string(languages) + " languages";
        return false;
      }
      for (int i = 0; i < languages; ++i) (*out)[i] = t.items[i].text;
    } else if (languages == 1) {
      (*out)[0] = t.text;
    } else {
      *error_ = std::string(name) + "= needs " + std::to_string(languages) +
                " texts, one per language";
      return false;
    }
    f_->named.erase(it);
    return true;
  }
  // Like Text, but reports whether the field was there, for callers that treat a missing field and
  // an empty one differently.
  bool Word(const char* name, std::string* out, bool* present) {
    auto it = f_->named.find(name);
    *present = it != f_->named.end();
    if (!*present) return true;
    *out = it->second.text;
    f_->named.erase(it);
    return true;
  }
  bool Done() {
    // The map is sorted, so with several unknown fields the alphabetically first one is named, not
    // the first on the line.
    if (f_->named.empty()) return true;
    *error_ = "unknown field '" + f_->named.begin()->first + "'";
    return false;
  }

 private:
  Fields* f_;
  std::string* error_;
};

// Turns pairs of hex digits into bytes, ignoring white space anywhere, even inside a pair: "0A f
// f" gives 0x0A 0xFF. Empty text gives no bytes and succeeds, which is how an omitted data= on an
// item passes.
bool ParseHex(const std::string& text, std::vector<uint8_t>* out, std::string* error) {
  out->clear();
  std::string digits;
  for (char c : text)
    if (!isspace(static_cast<unsigned char>(c))) digits.push_back(c);
  if (digits.size() % 2) {
    *error = "hex bytes need an even number of digits";
    return false;
  }
  for (size_t i = 0; i < digits.size(); i += 2) {
    char* end = nullptr;
    std::string pair = digits.substr(i, 2);
    long v = strtol(pair.c_str(), &end, 16);
    // strtol stops at the first character it cannot use, so an end short of the terminator means
    // the pair was not all digits, as with "1G".
    if (*end != '\0') {
      *error = "bad hex digits '" + pair + "'";
      return false;
    }
    out->push_back(static_cast<uint8_t>(v));
  }
  return true;
}

// Makes one UTF-16 unit of each byte, which reads the source as Latin-1. Going through unsigned
// char matters: byte 0xE9 must become 0x00E9, not a sign-extended 0xFFE9.
std::u16string Widen(const std::string& s) {
  std::u16string w;
  for (unsigned char c : s) w.push_back(c);
  return w;
}

// Fails when the file cannot be opened; an empty file succeeds with no bytes, so callers check the
// size themselves.
bool ReadFileBytes(const std::string& path, std::vector<uint8_t>* out) {
  std::ifstream in(path, std::ios::binary);
  if (!in) return false;
  out->assign(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
  return true;
}

// NameOrOrdinal from a field: a number is an ordinal, a text a name.
bool NameField(Fields* f, const char* name, NameOrOrdinal* out, std::string* error) {
  auto it = f->named.find(name);
  if (it == f->named.end()) return true;
  int64_t n;
  // The token kind decides, not the look of the text: a bare 12 is ordinal 12, while a quoted "12"
  // is a name. A bare word that is no number is refused below.
  if (it->second.kind == Token::kWord && scriptc::ParseNumber(it->second.text, &n)) {
    if (n < 0 || n > 0xFFFF) {
      *error = std::string(name) + "= ordinal out of range";
      return false;
    }
    out->isOrdinal = true;
    out->ordinal = static_cast<uint16_t>(n);
  } else if (it->second.kind == Token::kString) {
    out->text = Widen(it->second.text);
  } else {
    *error = std::string(name) + "= needs an ordinal or a text";
    return false;
  }
  f->named.erase(it);
  return true;
}

struct ClassName {
  const char* name;
  uint16_t ordinal;
};
const ClassName kClasses[] = {{"button", kd::kClassButton},       {"edit", kd::kClassEdit},
                              {"static", kd::kClassStatic},       {"listbox", kd::kClassListBox},
                              {"scrollbar", kd::kClassScrollBar}, {"combobox", kd::kClassComboBox}};

// Source names for control kinds. Several names share kind 0 and differ in the static sub-kind,
// which ControlLine puts into the control's action.
struct KindName {
  const char* name;
  uint8_t kind;
  int sub;  // static sub-kind, or -1
};
const KindName kKinds[] = {{"text", 0, 0},  {"caption", 0, 1}, {"picture", 0, 2},
                           {"frame", 0, 3}, {"frame4", 0, 4},  {"static", 0, -1},
                           {"edit", 1, -1}, {"button", 2, -1}, {"radio", 3, -1},
                           {"check", 4, -1}, {"combo", 5, -1},  {"list", 6, -1}};
const char* const kActionNames[8] = {"back", "next", "goto", "cancel",
                                     "help", "nested", "run", "event"};

// Number of list lines the engine makes of a text: split at CR, runs of CR
// and LF are one separator.
int CountLines(const std::string& text) {
  int n = 0;
  size_t i = 0;
  // Each turn skips a run of separators and then one run of text, so blank lines do not count:
  // "a\r\n\r\nb" gives 2, and text made of separators alone gives 0.
  while (i < text.size()) {
    while (i < text.size() && (text[i] == '\r' || text[i] == '\n')) ++i;
    if (i >= text.size()) break;
    ++n;
    while (i < text.size() && text[i] != '\r' && text[i] != '\n') ++i;
  }
  return n;
}

// Holds the state of one pass over one source. Run does not reset it, so a new Compiler is needed
// for each source.
class Compiler {
 public:
  Compiler(const std::string& fileName, const std::string& baseDir, DialogSet* out)
      : file_(fileName), base_(baseDir), set_(out) {}

  bool Run(const std::string& text, std::string* error);

 private:
  bool Line(const std::vector<Token>& t);
  bool DialogLine(Fields& f);
  bool TemplateLine(Fields& f);
  bool ItemLine(Fields& f);
  bool FontLine(Fields& f);
  bool ControlLine(Fields& f);
  bool FinishDialog();
  bool Resolve();
  bool Fail(const std::string& why) {
    error_ = why;
    return false;
  }

  std::string file_, base_;
  DialogSet* set_;
  std::string error_;
  // The line named in an error message, counted from 1. Code that finds a fault belonging to an
  // earlier line sets this back before it fails.
  int line_ = 0;
  bool haveLanguages_ = false;
  // The dialog being filled, or null outside dialog and end. It points into set_->dialogs, whose
  // growth could move the elements; Line refuses a dialog inside another, so nothing is added
  // while this pointer is in use.
  Dialog* dialog_ = nullptr;
  bool haveTemplate_ = false;
  bool inEvents_ = false;
  // Line of the events statement, to which the line numbers relative to the script are added.
  int eventsLine_ = 0;
  std::vector<std::string> eventLines_;
  // A button target written as a dialog name. It stores indexes instead of pointers because both
  // vectors may still grow before Resolve uses them, and the source line so that an unknown name
  // is reported where it was written.
  struct PendingTarget {
    int dialog, control, line;
    std::string name;
  };
  std::vector<PendingTarget> targets_;
  std::vector<int> controlLines_;  // of the current dialog
  // Maps a picture name plus its centred mark to its index in the current dialog's pictures.
  // DialogLine clears it, because the indexes mean nothing in another dialog.
  std::map<std::string, int> pictureIndex_;
};

bool Compiler::Run(const std::string& text, std::string* error) {
  std::istringstream in(text);
  std::string line;
  bool ok = true;
  while (ok && std::getline(in, line)) {
    ++line_;
    // getline leaves the CR of a CRLF file on the line; it must go before the tokeniser or the
    // event script sees it.
    if (!line.empty() && line.back() == '\r') line.pop_back();
    // Inside a script a line is kept as text unless it consists of the word endevents alone. A
    // line that does not tokenise is kept too, and CompileEventLines reports it when the script
    // ends.
    if (inEvents_) {
      std::vector<Token> t;
      std::string e;
      if (scriptc::Tokenize(line, &t, &e) && t.size() == 1 && t[0].kind == Token::kWord &&
          t[0].text == "endevents") {
        inEvents_ = false;
        std::vector<uint8_t> bytes;
        if (!CompileEventLines(eventLines_, set_->languages, &bytes, &e)) {
          // e starts with the line relative to the first event line.
          size_t colon = e.find(':');
          int rel = atoi(e.substr(0, colon).c_str());
          line_ = eventsLine_ + rel;
          ok = Fail(e.substr(colon + 2));
          break;
        }
        dialog_->hasEvents = true;
        dialog_->events = bytes;
        eventLines_.clear();
      } else {
        eventLines_.push_back(line);
      }
      continue;
    }
    std::vector<Token> tokens;
    if (!scriptc::Tokenize(line, &tokens, &error_)) {
      ok = false;
      break;
    }
    if (tokens.empty()) continue;
    ok = Line(tokens);
  }
  // An open script also means an open dialog, so this test comes first to give the more exact
  // message.
  if (ok && inEvents_) ok = Fail("events without endevents");
  if (ok && dialog_ != nullptr) ok = Fail("dialog without end");
  if (ok) {
    // Resolve works on the whole set, not on a line; it sets line_ itself when a target fails.
    line_ = 0;
    ok = Resolve();
  }
  if (!ok) {
    *error = file_ + ":" + std::to_string(line_) + ": " + error_;
    return false;
  }
  return true;
}

// Dispatches one statement, and the order of the tests is the grammar: languages first, then the
// statements for the whole set, then dialog, then those that need an open dialog. The caller must
// pass at least one token.
bool Compiler::Line(const std::vector<Token>& t) {
  if (t[0].kind != Token::kWord || !t[0].key.empty()) return Fail("expected a statement");
  const std::string& w = t[0].text;
  Fields f;
  if (!SplitFields(t, 1, &f, &error_)) return false;
  if (w == "languages") {
    int64_t n;
    if (haveLanguages_ || !set_->dialogs.empty() || set_->isRaw)
      return Fail("languages comes once, first");
    if (f.positional.size() != 1 || !f.named.empty() ||
        !scriptc::ParseNumber(f.positional[0].text, &n) || n < 1 || n > 127)
      return Fail("languages needs a count from 1 to 127");
    // Later statements size their text lists by this count, which is why it must be known before
    // anything else is read.
    set_->languages = static_cast<int>(n);
    haveLanguages_ = true;
    return true;
  }
  if (!haveLanguages_) return Fail("the set begins with 'languages N'");
  if (w == "raw" && dialog_ == nullptr) {
    if (!set_->dialogs.empty()) return Fail("raw replaces the whole set: no dialogs with it");
    std::vector<uint8_t> bytes;
    for (const Token& p : f.positional) {
      if (!ParseHex(p.text, &bytes, &error_)) return false;
      // Appends, so the bytes may be spread over several raw statements. Raw bytes and dialogs
      // exclude each other in either order, here and at the dialog statement.
      set_->raw.insert(set_->raw.end(), bytes.begin(), bytes.end());
    }
    set_->isRaw = true;
    return true;
  }
  if (w == "patch" && dialog_ == nullptr) {
    FieldReader r(&f, &error_);
    DialogSet::Patch p{0, {}};
    std::string hex;
    if (!r.Num("at", &p.at, 0, 0xFFFFFFFFll) || !r.Text("bytes", &hex) || !r.Done()) return false;
    if (!ParseHex(hex, &p.bytes, &error_)) return false;
    // Patches are recorded in source order here, not applied.
    set_->patches.push_back(p);
    return true;
  }
  if (w == "truncate" && dialog_ == nullptr) {
    int64_t n;
    if (f.positional.size() != 1 || !scriptc::ParseNumber(f.positional[0].text, &n) || n < 0)
      return Fail("truncate needs a length");
    set_->truncateTo = n;
    return true;
  }
  if (w == "dialog") {
    if (dialog_ != nullptr) return Fail("dialog inside a dialog: 'end' missing");
    if (set_->isRaw) return Fail("raw replaces the whole set: no dialogs with it");
    return DialogLine(f);
  }
  if (dialog_ == nullptr) return Fail("'" + w + "' outside a dialog");
  if (w == "template") return TemplateLine(f);
  if (w == "item") return ItemLine(f);
  if (w == "font") return FontLine(f);
  if (w == "control") return ControlLine(f);
  if (w == "events") {
    // hasEvents is set once a script has compiled, so a second events statement in the same dialog
    // ends up here.
    if (dialog_->hasEvents) return Fail("a dialog has one event script");
    inEvents_ = true;
    eventsLine_ = line_;
    return true;
  }
  if (w == "end") return FinishDialog();
  return Fail("unknown statement '" + w + "'");
}

bool Compiler::DialogLine(Fields& f) {
  if (f.positional.size() != 1 || f.positional[0].kind != Token::kWord)
    return Fail("dialog needs a name");
  std::string name = f.positional[0].text;
  for (const Dialog& d : set_->dialogs)
    if (d.name == name) return Fail("dialog '" + name + "' named twice");
  // The dialog enters the set at once and is filled in place, so after a failure the set may hold
  // a half-built dialog. The state kept per dialog is reset below.
  set_->dialogs.emplace_back();
  dialog_ = &set_->dialogs.back();
  dialog_->name = name;
  haveTemplate_ = false;
  controlLines_.clear();
  pictureIndex_.clear();
  FieldReader r(&f, &error_);
  return r.Texts("title", set_->languages, &dialog_->titles) &&
         r.Num("placement", &dialog_->placement, 0, 0xFFFF) &&
         r.Num("storedFonts", &dialog_->storedFontCount, -128, 127) && r.Done();
}

bool Compiler::TemplateLine(Fields& f) {
  if (haveTemplate_) return Fail("a dialog has one template");
  if (!dialog_->tmpl.items.empty()) return Fail("template comes before its items");
  haveTemplate_ = true;
  Template& t = dialog_->tmpl;
  FieldReader r(&f, &error_);
  std::string caption, face;
  bool hasFace = false;
  if (!r.Num("style", &t.style, 0, 0xFFFFFFFFll) || !r.Num("exStyle", &t.exStyle, 0, 0xFFFFFFFFll) ||
      !r.Num("x", &t.x, -32768, 32767) || !r.Num("y", &t.y, -32768, 32767) ||
      !r.Num("cx", &t.cx, -32768, 32767) || !r.Num("cy", &t.cy, -32768, 32767) ||
      !NameField(&f, "menu", &t.menu, &error_) || !NameField(&f, "class", &t.windowClass, &error_) ||
      !r.Text("caption", &caption) || !r.Num("size", &t.pointSize, 0, 0xFFFF))
    return false;
  // font= is taken by hand because its presence matters, not just its text: even an empty font=
  // switches the style bit on. It must be erased before Done, or it would count as unknown.
  auto it = f.named.find("font");
  if (it != f.named.end()) {
    hasFace = true;
    face = it->second.text;
    f.named.erase(it);
  }
  if (!r.Done()) return false;
  t.title = Widen(caption);
  // Keeps the style bit and the face name in step: font= sets the bit by itself, and a style= that
  // carries the bit without font= is refused.
  if (hasFace) {
    t.style |= kd::kTemplateStyleSetFont;
    t.face = Widen(face);
  } else if (t.style & kd::kTemplateStyleSetFont) {
    return Fail("style 0x40 (font given) needs font=");
  }
  return true;
}

// Adds one item to the template. The class is a quoted window class name, a name from kClasses, or
// a bare ordinal from 0 to 65535.
bool Compiler::ItemLine(Fields& f) {
  if (!haveTemplate_) return Fail("item before the template");
  TemplateItem it;
  if (f.positional.size() != 1) return Fail("item needs a class");
  const Token& cls = f.positional[0];
  if (cls.kind == Token::kString) {
    it.windowClass.text = Widen(cls.text);
  } else {
    int64_t n;
    bool found = false;
    for (const ClassName& c : kClasses)
      if (cls.text == c.name) {
        it.windowClass.isOrdinal = true;
        it.windowClass.ordinal = c.ordinal;
        found = true;
      }
    if (!found && scriptc::ParseNumber(cls.text, &n) && n >= 0 && n <= 0xFFFF) {
      it.windowClass.isOrdinal = true;
      it.windowClass.ordinal = static_cast<uint16_t>(n);
      found = true;
    }
    if (!found) return Fail("unknown item class '" + cls.text + "'");
  }
  FieldReader r(&f, &error_);
  std::string hex;
  bool idGiven = false;
  if (!r.Num("id", &it.id, 0, 0xFFFF, &idGiven) || !r.Num("style", &it.style, 0, 0xFFFFFFFFll) ||
      !r.Num("exStyle", &it.exStyle, 0, 0xFFFFFFFFll) || !r.Num("x", &it.x, -32768, 32767) ||
      !r.Num("y", &it.y, -32768, 32767) || !r.Num("cx", &it.cx, -32768, 32767) ||
      !r.Num("cy", &it.cy, -32768, 32767) || !NameField(&f, "text", &it.title, &error_) ||
      !r.Text("data", &hex) || !r.Done())
    return false;
  // id= has no usable default, so its absence is an error of its own. The read above accepts up to
  // 65535 so that an id such as 200 gets the message below, which names the permitted range.
  if (!idGiven) return Fail("item needs id=");
  if (it.id < 1 || it.id > kd::kMaxItemId)
    return Fail("item id " + std::to_string(it.id) + " is outside 1-127");
  // Ids must be unique in a dialog, since controls refer to items by id.
  for (const TemplateItem& o : dialog_->tmpl.items)
    if (o.id == it.id) return Fail("item id " + std::to_string(it.id) + " used twice");
  if (!ParseHex(hex, &it.data, &error_)) return false;
  dialog_->tmpl.items.push_back(it);
  return true;
}

bool Compiler::FontLine(Fields& f) {
  if (dialog_->fonts.size() >= static_cast<size_t>(kd::kMaxDialogFonts))
    return Fail("more than 16 fonts");
  LogFont lf;
  FieldReader r(&f, &error_);
  const int64_t lo = INT32_MIN, hi = INT32_MAX;
  if (!r.Num("height", &lf.height, lo, hi) || !r.Num("width", &lf.width, lo, hi) ||
      !r.Num("escapement", &lf.escapement, lo, hi) ||
      !r.Num("orientation", &lf.orientation, lo, hi) || !r.Num("weight", &lf.weight, lo, hi) ||
      !r.Num("italic", &lf.italic, 0, 255) || !r.Num("underline", &lf.underline, 0, 255) ||
      !r.Num("strikeOut", &lf.strikeOut, 0, 255) || !r.Num("charset", &lf.charset, 0, 255) ||
      !r.Num("outPrecision", &lf.outPrecision, 0, 255) ||
      !r.Num("clipPrecision", &lf.clipPrecision, 0, 255) ||
      !r.Num("quality", &lf.quality, 0, 255) ||
      !r.Num("pitchAndFamily", &lf.pitchAndFamily, 0, 255) || !r.Text("face", &lf.face) ||
      !r.Done())
    return false;
  // A Windows LOGFONT face has 32 characters including the terminating zero, which leaves 31 for
  // the name.
  if (lf.face.size() > 31) return Fail("a font face holds at most 31 characters");
  dialog_->fonts.push_back(lf);
  return true;
}

// Reads one control in stages: the common fields, those of its kind, then its pictures or texts,
// and last the checks against the template. Items must come before the controls that use them,
// since the checks see the items added so far.
bool Compiler::ControlLine(Fields& f) {
  if (dialog_->controls.size() >= static_cast<size_t>(kd::kMaxControls))
    return Fail("more than 127 controls");
  if (f.positional.size() != 1) return Fail("control needs a kind");
  const KindName* kind = nullptr;
  for (const KindName& k : kKinds)
    if (f.positional[0].text == k.name) kind = &k;
  if (kind == nullptr) return Fail("unknown control kind '" + f.positional[0].text + "'");
  Control c;
  c.kind = kind->kind;
  FieldReader r(&f, &error_);
  bool endGiven = false, firstGiven = false;
  if (!r.Num("first", &c.firstId, 0, 255, &firstGiven) ||
      !r.Num("end", &c.endId, 0, 255, &endGiven) || !r.Num("param", &c.param, 0, 0xFFFFFFFFll) ||
      !r.Num("flags", &c.flags, 0, 0xFFFF))
    return false;
  if (!firstGiven) return Fail("control needs first=");
  // endId is one past the last item, so a control without end= covers the single item first. For
  // first=255 the sum wraps to 0, but the id check further down refuses that first id anyway.
  if (!endGiven) c.endId = static_cast<uint8_t>(c.firstId + 1);
  // min/max: the entry lengths in param.
  uint16_t minLen = kd::MinimumLength(c.param), maxLen = kd::MaximumLength(c.param);
  // minLen and maxLen start from the lengths already in param, so giving one of min= and max=
  // keeps the other.
  if (!r.Num("min", &minLen, 0, 0xFFFF) || !r.Num("max", &maxLen, 0, 0xFFFF)) return false;
  // Packs the maximum into the high half and the minimum into the low half: min=3 max=10 gives
  // 0x000A0003.
  c.param = static_cast<uint32_t>(maxLen) << 16 | minLen;
  if (c.kind == kd::kKindStatic) {
    // For a static control action holds the sub-kind. The kind name supplies it, the plain name
    // "static" starts at 0, and sub= overrides either.
    c.action = static_cast<uint8_t>(kind->sub < 0 ? 0 : kind->sub);
    if (!r.Num("sub", &c.action, 0, 255)) return false;
    if (!r.Num("target", &c.target, 0, 255)) return false;
  } else if (c.kind == kd::kKindButton) {
    std::string action;
    bool present;
    if (!r.Word("action", &action, &present)) return false;
    int64_t n;
    int a = -1;
    // An action is matched by name first, its number being the position in kActionNames, so "goto"
    // is 2. Failing that, a number from 0 to 255 is taken as it stands.
    for (int i = 0; i < 8; ++i)
      if (action == kActionNames[i]) a = i;
    if (a < 0 && present && scriptc::ParseNumber(action, &n) && n >= 0 && n <= 255)
      a = static_cast<int>(n);
    if (a < 0) return Fail(present ? "unknown action '" + action + "'" : "a button needs action=");
    c.action = static_cast<uint8_t>(a);
    std::string target;
    if (!r.Word("target", &target, &present)) return false;
    if (present) {
      if (scriptc::ParseNumber(target, &n)) {
        if (n < 0 || n > 255) return Fail("target out of range");
        c.target = static_cast<uint8_t>(n);
      } else {
        // Dialogs may refer to ones written later, so a name has to wait. controls.size() is the
        // index this control gets when it is appended at the end of this method; nothing may be
        // added to controls in between.
        targets_.push_back({static_cast<int>(set_->dialogs.size() - 1),
                            static_cast<int>(dialog_->controls.size()), line_, target});
      }
    } else if (c.action == kd::kActionGoTo || c.action == kd::kActionNested) {
      return Fail("a go-to or nested button needs target=");
    }
    if (!r.Num("colour", &c.colour, 0, 0xFFFFFFFFll) ||
        !r.Num("hover", &c.hoverColour, 0, 0xFFFFFFFFll))
      return false;
    std::string exec, event;
    if (!r.Text("exec", &exec) || !r.Text("event", &event)) return false;
    if (!exec.empty() && c.action != kd::kActionRun) return Fail("exec= belongs to action run");
    if (!event.empty() && c.action != kd::kActionEvent) return Fail("event= belongs to action event");
    // One field serves both actions. The two checks above make sure that a text given for the
    // wrong action is refused instead of being dropped, so other actions get an empty extra.
    c.extra = c.action == kd::kActionRun ? exec : event;
  } else {
    if (!r.Num("target", &c.target, 0, 255) || !r.Num("action", &c.action, 0, 255)) return false;
  }
  if (c.kind == kd::kKindStatic && c.action == kd::kStaticPicture) {
    if (!r.Num("x", &c.px, 0, 0xFFFF) || !r.Num("y", &c.py, 0, 0xFFFF) ||
        !r.Num("width", &c.pwidth, 0, 0xFFFF) || !r.Num("height", &c.pheight, 0, 0xFFFF))
      return false;
    std::vector<std::string> files;
    int centred = 0;
    if (!r.Texts("pictures", set_->languages, &files) || !r.Num("centred", &centred, 0, 1))
      return false;
    for (const std::string& name : files) {
      if (name.empty()) return Fail("a picture control needs a picture per language");
      // The centred mark is part of the key because it changes the flag byte LoadPictureFile
      // writes for bitmaps and metafiles. Languages or controls that name the same file with the
      // same mark share one stored picture.
      std::string key = name + (centred ? "|c" : "|s");
      auto found = pictureIndex_.find(key);
      if (found == pictureIndex_.end()) {
        Picture p;
        std::string path = name[0] == '/' ? name : base_ + "/" + name;
        if (!LoadPictureFile(path, centred != 0, &p.bytes, &error_)) return false;
        dialog_->pictures.push_back(p);
        found = pictureIndex_.emplace(key, static_cast<int>(dialog_->pictures.size() - 1)).first;
      }
      c.pictures.push_back(found->second);
    }
  } else {
    if (!r.Texts("text", set_->languages, &c.texts) || !r.Text("variable", &c.variable) ||
        !r.Text("value", &c.value))
      return false;
  }
  // Comes after all branches, so a field of another kind, such as pictures= on a list, is reported
  // as unknown.
  if (!r.Done()) return false;

  // Checks the engine relies on.
  if (c.firstId > kd::kMaxItemId || (c.endId > c.firstId && c.endId - 1 > kd::kMaxItemId) ||
      (c.firstId == 0 && c.endId > c.firstId))
    return Fail("control ids " + std::to_string(c.firstId) + " to " +
                std::to_string(c.endId - 1) + " are outside 1-127");
  // An end equal to first is allowed and means a control without template items; first=0 end=0 is
  // such a case. A range that is not empty must lie within 1 to 127, as checked above.
  if (c.endId < c.firstId) return Fail("end= lies before first=");
  // A directory chooser takes a fixed number of items from first on, whatever end= says, so its
  // last id is worked out from kChooserItems.
  bool chooser = c.kind == kd::kKindListBox && (c.flags & kd::kListTypeMask) == kd::kListDirectoryChooser;
  uint8_t lastId = chooser ? static_cast<uint8_t>(c.firstId + kd::kChooserItems - 1)
                           : static_cast<uint8_t>(c.endId - 1);
  if (chooser && lastId > kd::kMaxItemId) return Fail("a directory chooser needs ids up to 127");
  // Counts the items whose value is a single letter; 26 is the length of the alphabet. A check
  // group with size labels uses two ids per box, so 7 ids make (7 + 1) / 2 = 4 letters. For a list
  // the language with the most lines decides.
  int letters = 0;
  if (c.kind == kd::kKindRadioGroup) letters = c.endId - c.firstId;
  if (c.kind == kd::kKindCheckGroup)
    letters = (c.flags & kd::kCheckSizeLabels) ? (c.endId - c.firstId + 1) / 2 : c.endId - c.firstId;
  if (c.kind == kd::kKindListBox && (c.flags & kd::kListLetters))
    for (const std::string& t : c.texts) letters = std::max(letters, CountLines(t));
  if (letters > 26) return Fail("a letter-valued group holds at most 26 items");
  if ((c.kind == kd::kKindRadioGroup || c.kind == kd::kKindCheckGroup))
    for (const std::string& t : c.texts)
      if (CountLines(t) > 26) return Fail("a letter-valued group holds at most 26 items");
  // The endId test is needed for empty ranges: with first=0 end=0 lastId wraps to 255, and without
  // the test the loop would look for items that were never asked for.
  for (int id = c.firstId; c.endId > c.firstId && id <= lastId; ++id) {
    bool found = false;
    for (const TemplateItem& it : dialog_->tmpl.items) found = found || it.id == id;
    if (!found) return Fail("the template has no item " + std::to_string(id));
  }
  // One place of the field is left for the terminating zero.
  if (chooser && c.value.size() > kd::kDirectoryFieldSize - 1)
    return Fail("a directory chooser's value holds at most 255 characters");
  dialog_->controls.push_back(c);
  controlLines_.push_back(line_);
  return true;
}

// Closes the dialog. Clearing dialog_ is what lets Line accept dialog, patch and truncate again.
bool Compiler::FinishDialog() {
  if (!haveTemplate_) return Fail("dialog without a template");
  dialog_ = nullptr;
  return true;
}

// Replaces target names by dialog indexes after the whole source is read. DialogLine refuses
// repeated names, so at most one dialog matches; an index above 127 is refused.
bool Compiler::Resolve() {
  for (const PendingTarget& t : targets_) {
    int found = -1;
    for (size_t d = 0; d < set_->dialogs.size(); ++d)
      if (set_->dialogs[d].name == t.name) found = static_cast<int>(d);
    if (found < 0 || found > 127) {
      line_ = t.line;
      return Fail(found < 0 ? "no dialog named '" + t.name + "'" : "target beyond dialog 127");
    }
    set_->dialogs[t.dialog].controls[t.control].target = static_cast<uint8_t>(found);
  }
  return true;
}

// ---- event scripts ----

struct EventOpName {
  const char* name;
  uint8_t op;
};

// What an open block was started by. Else and ElseIf are accepted in an If block alone, and End
// writes a different byte for a loop.
enum BlockKind { kBlockIf, kBlockLoop };

bool ParseRefresh(const std::string& text, std::string* out, std::string* error) {
  out->clear();
  std::istringstream in(text);
  std::string w;
  while (in >> w) {
    int64_t n;
    if (!scriptc::ParseNumber(w, &n) || n < 0 || n > 126) {
      *error = "refresh= lists control indexes 0 to 126";
      return false;
    }
    // Stores index + 1 because the list is written as a zero-terminated string, where index 0
    // would end it early: "0 4" becomes bytes 1 and 5. The top index 126 becomes 127, which still
    // fits a signed char.
    out->push_back(static_cast<char>(n + 1));
  }
  return true;
}

}  // namespace

// Compiles a script to operations of one code byte, then fixed bytes, then zero-terminated texts.
// Errors read "N: reason" with N counted from 1 in `lines`, a form that Run takes apart, so keep
// it. On failure out holds the part written so far.
bool CompileEventLines(const std::vector<std::string>& lines, int languages,
                       std::vector<uint8_t>* out, std::string* error) {
  out->clear();
  struct Block {
    BlockKind kind;
    bool sawElse;
    int line;
  };
  // The open blocks, innermost last; Else, ElseIf and End act on the last one.
  std::vector<Block> blocks;
  auto fail = [&](int line, const std::string& why) {
    *error = std::to_string(line) + ": " + why;
    return false;
  };
  // Writes a text with its terminating zero, so an absent field still takes up one byte and the
  // texts after it keep their places.
  auto sz = [&](const std::string& s) {
    out->insert(out->end(), s.begin(), s.end());
    out->push_back(0);
  };
  for (size_t n = 0; n < lines.size(); ++n) {
    int line = static_cast<int>(n + 1);
    std::vector<Token> t;
    std::string e;
    if (!scriptc::Tokenize(lines[n], &t, &e)) return fail(line, e);
    if (t.empty()) continue;
    if (t[0].kind != Token::kWord || !t[0].key.empty()) return fail(line, "expected an operation");
    std::string w = t[0].text;
    if (w == "If" || w == "ElseIf") {
      // If VAR OP VALUE [while] [do]
      if (t.size() < 4) return fail(line, w + " takes a variable, an operator and a value");
      int op = scriptc::ConditionByName(t[2].text);
      if (op < 0 || t[2].kind != Token::kWord) return fail(line, "unknown operator '" + t[2].text + "'");
      uint8_t cond = static_cast<uint8_t>(op);
      // ElseIf accepts bits= here but not while or do, which belong to the start of a block.
      for (size_t i = 4; i < t.size(); ++i) {
        if (t[i].text == "while" && w == "If") cond |= kd::kConditionWhile;
        else if (t[i].text == "do" && w == "If") cond |= kd::kConditionDoFirst;
        else if (t[i].key == "bits") {
          int64_t b;
          // The mask lets through bits 4 to 7 alone: 0x30 passes, while 0x18, 0x100 and negative
          // numbers are refused.
          if (!scriptc::ParseNumber(t[i].text, &b) || (b & ~0xF0) != 0)
            return fail(line, "bits= takes the high four bits");
          cond |= static_cast<uint8_t>(b);
        } else {
          return fail(line, "unexpected '" + t[i].text + "'");
        }
      }
      if (w == "ElseIf") {
        if (blocks.empty() || blocks.back().kind != kBlockIf) return fail(line, "ElseIf outside an If");
        if (blocks.back().sawElse) return fail(line, "ElseIf after Else");
      }
      out->push_back(w == "If" ? kd::kEventIf : kd::kEventElseIf);
      out->push_back(cond);
      sz(t[1].text);
      sz(t[3].text);
      // An ElseIf continues the block already open, so it adds none. Whether an If opens a loop
      // depends on the while flag, and End later writes 1 or 0 to match.
      if (w == "If") blocks.push_back({(cond & kd::kConditionWhile) ? kBlockLoop : kBlockIf, false, line});
      continue;
    }
    if (w == "Else") {
      if (t.size() != 1) return fail(line, "Else takes nothing");
      if (blocks.empty() || blocks.back().kind != kBlockIf) return fail(line, "Else outside an If");
      if (blocks.back().sawElse) return fail(line, "a second Else");
      blocks.back().sawElse = true;
      out->push_back(kd::kEventElse);
      continue;
    }
    if (w == "End") {
      if (t.size() != 1) return fail(line, "End takes nothing");
      if (blocks.empty()) return fail(line, "End without a block");
      out->push_back(kd::kEventEnd);
      out->push_back(blocks.back().kind == kBlockLoop ? 1 : 0);
      blocks.pop_back();
      continue;
    }
    if (w == "raw") {
      std::vector<uint8_t> bytes;
      for (size_t i = 1; i < t.size(); ++i) {
        if (!ParseHex(t[i].text, &bytes, &e)) return fail(line, e);
        // Raw bytes go out unread, so a block opened or closed this way is not counted and the
        // check for a missing End does not see it.
        out->insert(out->end(), bytes.begin(), bytes.end());
      }
      continue;
    }
    Fields f;
    if (!SplitFields(t, 1, &f, &e)) return fail(line, e);
    if (!f.positional.empty()) return fail(line, "fields are written name=value");
    FieldReader r(&f, &e);
    uint8_t b = 0;
    std::string s1, s2, s3, s4;
    std::vector<std::string> l1, l2;
    // Set by the operations that start a block of their own; the block is opened after the
    // branches, once the operation has been written.
    bool opensIf = false, opensLoop = false;
    if (w == "IfConfig") {
      if (!r.Num("code", &b, 0, 255) || !r.Texts("text", languages, &l1) || !r.Done())
        return fail(line, e);
      out->push_back(kd::kEventIfConfiguration);
      out->push_back(b);
      for (auto& s : l1) sz(s);
      opensIf = kd::ConfigurationForm(b) == kd::kConfigFormIf;
    } else if (w == "SystemInfo") {
      if (!r.Num("selector", &b, 0, 255) || !r.Text("variable", &s1) ||
          !r.Text("argument", &s2) || !r.Done())
        return fail(line, e);
      out->push_back(kd::kEventSystemInfo);
      out->push_back(b);
      sz(s1);
      sz(s2);
    } else if (w == "SetVariable") {
      if (!r.Num("flags", &b, 0, 255) || !r.Text("fields", &s1) || !r.Text("refresh", &s3) ||
          !r.Done())
        return fail(line, e);
      if (!ParseRefresh(s3, &s2, &e)) return fail(line, e);
      out->push_back(kd::kEventSetVariable);
      out->push_back(b);
      sz(s1);
      sz(s2);
    } else if (w == "Message") {
      if (!r.Num("style", &b, 0, 255) || !r.Texts("title", languages, &l1) ||
          !r.Texts("text", languages, &l2) || !r.Done())
        return fail(line, e);
      out->push_back(kd::kEventMessage);
      out->push_back(b);
      // Title and text alternate by language: for two languages the order is title 1, text 1,
      // title 2, text 2.
      for (int l = 0; l < languages; ++l) {
        sz(l1[l]);
        sz(l2[l]);
      }
      opensIf = (b & kd::kMessageOpensBlock) != 0;
    } else if (w == "CallDll") {
      if (!r.Num("flags", &b, 0, 255) || !r.Text("dll", &s1) || !r.Text("function", &s2) ||
          !r.Text("arguments", &s3) || !r.Text("returns", &s4) ||
          !r.Texts("parameter", languages, &l1) || !r.Done())
        return fail(line, e);
      out->push_back(kd::kEventCallDll);
      out->push_back(b);
      sz(s1); sz(s2); sz(s3); sz(s4);
      for (auto& s : l1) sz(s);
      uint8_t mode = b & kd::kCallResultModeMask;
      // Result mode 2 makes the call act like an If and mode 3 like a loop; either way the script
      // then needs an End.
      opensIf = mode == 2;
      opensLoop = mode == 3;
    } else if (w == "Enable" || w == "Focus" || w == "SetText") {
      uint8_t index = 0;
      // The three operations share one layout: code, a byte, the control index. The byte is called
      // mode for Enable and unused for the others, so mode= on Focus or SetText is refused.
      const char* first = w == "Enable" ? "mode" : "unused";
      if (!r.Num(first, &b, 0, 255) || !r.Num("control", &index, 0, 255)) return fail(line, e);
      if (w == "SetText" && !r.Texts("text", languages, &l1)) return fail(line, e);
      if (!r.Done()) return fail(line, e);
      out->push_back(w == "Enable" ? kd::kEventEnableControl
                                   : w == "Focus" ? kd::kEventFocusControl : kd::kEventSetControlText);
      out->push_back(b);
      out->push_back(index);
      // l1 is filled for SetText alone, so Enable and Focus write no texts here.
      for (auto& s : l1) sz(s);
    } else if (w == "Browse") {
      if (!r.Num("flags", &b, 0, 255) || !r.Text("fields", &s1) ||
          !r.Texts("languageFields", languages, &l1) || !r.Done())
        return fail(line, e);
      out->push_back(kd::kEventBrowseFile);
      out->push_back(b);
      sz(s1);
      for (auto& s : l1) sz(s);
      // Browse opens a block whatever its flags are, so each one needs its own End.
      opensIf = true;
    } else {
      return fail(line, "unknown operation '" + w + "'");
    }
    if (opensIf) blocks.push_back({kBlockIf, false, line});
    if (opensLoop) blocks.push_back({kBlockLoop, false, line});
  }
  // Names the line of the innermost block still open, the one opened last.
  if (!blocks.empty()) return fail(blocks.back().line, "block without End");
  out->push_back(kd::kEventScriptEnd);
  return true;
}

// Converts a picture file to stored form: a flag byte, then the layout for its type. The extension
// picks .pic and .wmf, in either case; anything else must be a BMP.
bool LoadPictureFile(const std::string& path, bool centred, std::vector<uint8_t>* out,
                     std::string* error) {
  std::vector<uint8_t> f;
  if (!ReadFileBytes(path, &f)) {
    *error = "cannot read picture " + path;
    return false;
  }
  out->clear();
  // Write the low byte first, whatever the byte order of the machine that runs this.
  auto u16 = [&](uint16_t v) { out->push_back(v & 0xFF); out->push_back(v >> 8); };
  auto u32 = [&](uint32_t v) { u16(v & 0xFFFF); u16(v >> 16); };
  std::string ext = path.size() >= 4 ? path.substr(path.size() - 4) : "";
  for (char& c : ext) c = static_cast<char>(tolower(static_cast<unsigned char>(c)));
  // A .pic file is copied whole, flag byte included, so `centred` has no effect on it.
  if (ext == ".pic") {
    *out = f;
    return true;
  }
  uint8_t flags = centred ? kd::kPictureOwnSize : 0;
  if (ext == ".wmf") {
    size_t skip = 0;
    if (f.size() >= 22 && kd::ReadU32(f.data()) == 0x9AC6CDD7u) skip = 22;  // placeable header
    // A metafile starts with an 18-byte header, and something must follow it. This also makes sure
    // the size minus skip written below cannot go negative.
    if (f.size() <= skip + 18) {
      *error = "picture " + path + " is not a metafile";
      return false;
    }
    out->push_back(flags | kd::kPictureMetafile);
    u32(static_cast<uint32_t>(f.size() - skip));
    out->insert(out->end(), f.begin() + skip, f.end());
    return true;
  }
  // Both headers, 14 bytes for the file and 40 for the bitmap, must be there before the fields are
  // read at fixed offsets.
  if (f.size() < 14 + 40 || f[0] != 'B' || f[1] != 'M') {
    *error = "picture " + path + " is not a BMP or WMF file";
    return false;
  }
  uint32_t offBits = kd::ReadU32(&f[10]);
  const uint8_t* bi = &f[14];
  int32_t w = static_cast<int32_t>(kd::ReadU32(bi + 4));
  // A negative height marks a bitmap stored top row first. The sign stays in the copied header,
  // while the separate height field gets the absolute value.
  int32_t h = static_cast<int32_t>(kd::ReadU32(bi + 8));
  uint16_t bits = kd::ReadU16(bi + 14);
  uint32_t compression = kd::ReadU32(bi + 16);
  uint32_t used = kd::ReadU32(bi + 32);
  if (offBits < 14 + 40 || offBits > f.size() || w <= 0 || h == 0 ||
      (bits != 1 && bits != 4 && bits != 8 && bits != 16 && bits != 24 && bits != 32) ||
      (compression != 0 && compression != 3)) {
    *error = "picture " + path + ": an uncompressed bitmap of 1 to 32 bits per pixel is needed";
    return false;
  }
  // Number of palette entries: up to 8 bits per pixel a count of 0 means the full palette, so 4
  // bits give 16. Deeper bitmaps are recorded with 0.
  uint32_t table = bits <= 8 ? (used ? used : 1u << bits) : 0;
  // Rows are padded to 4 bytes: 10 pixels of 24 bits are 240 bits, (240 + 31) / 32 = 8 words, so
  // 32 bytes.
  uint64_t stride = ((static_cast<uint64_t>(w) * bits + 31) / 32) * 4;
  // Worked out in 64 bits: the largest width and height give less than 2^64, so the product cannot
  // wrap and slip past the size check. Widening h before negating it covers the lowest 32-bit
  // value too.
  uint64_t image = stride * static_cast<uint64_t>(h < 0 ? -static_cast<int64_t>(h) : h);
  // Distance from the bitmap header to the pixels, palette included. With 8 bits and 256 entries
  // the pixels usually start at 1078, which gives 1064.
  uint32_t infoSize = offBits - 14;
  // The order matters: the image tests already reject the lowest 32-bit height, so the plain -h at
  // the end is not reached with a value it cannot negate. The last two tests keep width and height
  // within their 16-bit fields.
  if (offBits + image > f.size() || image > 0x7FFFFFFF || w > 0xFFFF || (h < 0 ? -h : h) > 0xFFFF) {
    *error = "picture " + path + " is cut short or too large";
    return false;
  }
  out->push_back(flags);
  u16(static_cast<uint16_t>(w));
  u16(static_cast<uint16_t>(h < 0 ? -h : h));
  u32(infoSize);
  u16(static_cast<uint16_t>(table));
  // Copies from the bitmap header to the end of the pixels as worked out above; bytes after them
  // in the file are left out.
  out->insert(out->end(), f.begin() + 14, f.begin() + offBits + static_cast<size_t>(image));
  return true;
}

// Empties *out before compiling, so nothing from an earlier call stays in it. When this returns
// false, *out may be partly filled and should not be used.
bool CompileDialogSource(const std::string& text, const std::string& fileName,
                         const std::string& baseDir, DialogSet* out, std::string* error) {
  *out = DialogSet();
  Compiler c(fileName, baseDir, out);
  return c.Run(text, error);
}

}  // namespace dialogc
