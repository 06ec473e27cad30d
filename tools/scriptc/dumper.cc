/*
 * Prints a compiled script as source text, falling back to raw bytes for records that do not
 * frame, do not nest or hold an overlong variable name. The header is parsed and printed first,
 * then the records area is cut into a list of pieces, and a nesting check runs over that list
 * until it marks nothing more. Only then are the records printed, since indentation and End lines
 * rely on blocks that pair up. Labels are indexed by offset before the cutting, because a label
 * splits a run of fillers. The text reaches the caller only on success.
 */
#include "tools/scriptc/dumper.h"

#include <stdio.h>
#include <string.h>

#include <map>
#include <set>
#include <set>

#include "engine/contract/variable_geometry.h"
#include "engine/core/interpreter.h"
#include "engine/core/record_tables.h"
#include "engine/core/script_format.h"
#include "tools/scriptc/schema.h"
#include "tools/scriptc/source_text.h"

namespace scriptc {
namespace {

using engine::ScriptHeaderLayout;

// Assembles width bytes with the lowest first, so 34 12 with width 2 gives 0x1234. The caller must
// make sure that width bytes can be read at p.
uint64_t ReadLE(const uint8_t* p, int width) {
  uint64_t v = 0;
  for (int i = 0; i < width; ++i) v |= static_cast<uint64_t>(p[i]) << (8 * i);
  return v;
}

std::string Hex(uint64_t v) {
  char b[24];
  snprintf(b, sizeof b, "0x%llx", static_cast<unsigned long long>(v));
  return b;
}

std::string HexBytes(const uint8_t* p, size_t n) {
  std::string s;
  char b[4];
  for (size_t i = 0; i < n; ++i) {
    snprintf(b, sizeof b, "%02x", p[i]);
    s += b;
  }
  return s;
}

std::string Str(const char* s) { return QuoteString(s); }

// One piece of the records area: offset counts from the start of the script, not of the records,
// and op is the piece's first byte. At most one of raw and fillers is set.
struct Rec {
  uint32_t offset, length;
  uint8_t op;
  bool raw;       // printed as bytes
  bool fillers;   // a run of filler bytes
};

// The block openers that an End record closes. Closing kWhile or kCallWhile implies a loop byte of
// 1 in the End, closing the others implies 0.
enum Kind { kIf, kWhile, kMessage, kCallIf, kCallWhile };

// Picks the fields that print in hex, by exact name. Any other unsigned field prints in decimal,
// so a new flag field in the schema needs one of these names to show as hex.
bool IsFlagsField(const char* name) {
  std::string n = name;
  return n == "flags" || n == "style" || n == "flag" || n == "mode";
}

// Keeps references to the caller's vectors, which must outlive it. Run appends to members that it
// does not clear first, so an object serves for one run.
class Dumper {
 public:
  Dumper(const std::vector<uint8_t>& script, const std::vector<layout::Label>& labels,
         const std::vector<layout::ManifestEntry>& manifest)
      : s_(script), labels_(labels), manifest_(manifest) {}

  bool Run(std::string* out, std::string* error) {
    if (!engine::ParseScriptHeaderLayout(s_.data(), static_cast<uint32_t>(s_.size()), &h_)) {
      *error = "the script header does not frame (cut, or no language)";
      return false;
    }
    L_ = h_.languageCount;
    // Several labels may share an offset; they print in the order of the label list.
    for (const layout::Label& l : labels_)
      if (l.name != "RecordsStart" && l.name != "ScriptEnd") at_[l.offset].push_back(l.name);
    Header();
    Split();
    // Marking one record can orphan others, hence the repeats. Each pass that reports a change has
    // turned at least one more record raw, and raw records are skipped, so the loop ends.
    while (Structure()) {
    }
    Records();
    *out = o_;
    return true;
  }

 private:
  const uint8_t* End() const { return s_.data() + s_.size(); }
  uint32_t Off(const uint8_t* p) const { return static_cast<uint32_t>(p - s_.data()); }

  void Header() {
    const uint8_t* d = s_.data();
    o_ += "# InstallScript source (scriptc)\n";
    o_ += "script flags=" + Hex(h_.scriptFlags) + " progressMaximum=" + std::to_string(h_.progressMaximum) +
          " diskSize=" + std::to_string(h_.diskSize) + " buildStamp=" + std::to_string(h_.buildStamp) +
          " options=" + Hex(h_.scriptOptions);
    // These bytes are printed only when nonzero, so a missing reserved item in the dump stands for
    // zero.
    uint64_t r01 = ReadLE(d + 1, 4), r0D = ReadLE(d + 0x0D, 4);
    if (r01) o_ += " reserved01=" + Hex(r01);
    if (r0D) o_ += " reserved0D=" + Hex(r0D);
    bool r19 = false;
    for (int i = 0; i < 12; ++i) r19 |= d[0x19 + i] != 0;
    if (r19) o_ += " reserved19=" + HexBytes(d + 0x19, 12);
    o_ += "\n";
    if (*h_.installPassword) o_ += "password form=" + Str(h_.installPassword) + "\n";
    o_ += "perUser id=" + Str(h_.perUserId) + " display=" + Str(h_.perUserDisplay) +
          " local=" + Str(h_.perUserLocal) + " user=" + Str(h_.perUserUser) +
          " version=" + std::to_string(h_.perUserVersion) + "\n";
    o_ += "webBase " + Str(h_.webBase) + "\n";
    o_ += "logPath " + Str(h_.logPath) + "\n";
    o_ += "font face=" + Str(h_.dialogFontFace) + " size=" + std::to_string(h_.dialogPointSize) +
          " charset=" + std::to_string(h_.dialogCharset) + "\n";
    o_ += "diskOffsetAdjust " + std::to_string(h_.diskOffsetAdjust) + "\n";
    static const char* const names[] = {"fileName", "fileText", "manufacturer", "product",
                                        "version",  "serial",   "uninstall"};
    o_ += "status";
    for (int i = 0; i < 7; ++i) o_ += std::string(" ") + names[i] + "=" + Str(h_.status[i]);
    o_ += "\n";
    if (L_ >= 2) o_ += "languages caption=" + Str(h_.languageCaption) + " prompt=" + Str(h_.languagePrompt) + "\n";
    // p runs on through all languages without a reset: each group must hold exactly
    // kLanguageGroupSize strings, or every later text would land under the wrong language or
    // number.
    const uint8_t* p = h_.groups;
    for (int l = 0; l < L_; ++l) {
      o_ += "\nlanguage name=" + Str(h_.languageName[l]);
      if (L_ >= 2) o_ += " code=" + Str(h_.languageCode[l]);
      o_ += "\n";
      for (int i = 0; i < engine::kLanguageGroupSize; ++i) {
        const char* text = reinterpret_cast<const char*>(p);
        // The first string of a group is the title, so message numbers lag the index by one:
        // string 1 prints as message 0.
        if (i == 0) o_ += "title " + Str(text) + "\n";
        else o_ += "message " + std::to_string(i - 1) + " " + Str(text) + "\n";
        p = engine::SkipStringBounded(p, End());
      }
    }
    o_ += "\nrecords\n";
  }

  // Cuts the records area into records, filler runs and a raw tail.
  void Split() {
    const uint8_t* p = h_.records;
    while (p < End()) {
      if (*p == engine::kOpFiller) {
        // The run stops before a labelled byte, so that the label gets a piece starting at its own
        // offset. Fillers at 100 to 104 with a label at 102 give one run of 2 and one of 3.
        const uint8_t* q = p + 1;
        while (q < End() && *q == engine::kOpFiller && !at_.count(Off(q))) ++q;
        recs_.push_back({Off(p), static_cast<uint32_t>(q - p), engine::kOpFiller, false, true});
        p = q;
        continue;
      }
      // Without a known length there is no way to find the next record, so everything from here to
      // the end of the script becomes one raw piece.
      const uint8_t* q = engine::SkipRecordBounded(p, End(), L_);
      if (!q) {
        recs_.push_back({Off(p), static_cast<uint32_t>(End() - p), *p, true, false});
        return;
      }
      recs_.push_back({Off(p), static_cast<uint32_t>(q - p), *p, false, false});
      p = q;
    }
  }

  // Tells whether a variable name exceeds the length limit, in which case Structure keeps the
  // record as raw bytes. Conditions hold the name right behind opcode and flags; for other opcodes
  // the strings are walked in schema order up to the named ones.
  bool LongVariable(const Rec& r) {
    const uint8_t* p = s_.data() + r.offset;
    if (r.op == engine::kOpIfWhile || r.op == engine::kOpElseIf)
      return strlen(reinterpret_cast<const char*>(p + 2)) > contract::kMaxNameLength;
    const RecordSchema* s = SchemaByOpcode(r.op);
    // SchemaFixedSize counts the picture figures of one language only, so the string start
    // computed below would be wrong for such a record with several languages.
    if (!s || s->pictures) return false;
    const uint8_t* q = p + SchemaFixedSize(*s);
    for (const StringSpec& x : s->strings) {
      if (x.perLanguage) {
        // Skips one string per language for each group member. The file interleaves the members by
        // language, but after the whole group the same number of strings has been passed.
        for (int l = 0; l < L_; ++l) q = engine::SkipStringBounded(q, End());
        continue;
      }
      std::string name = x.name;
      if ((name == "variable" || name == "managerVar" || name == "driverVar") &&
          strlen(reinterpret_cast<const char*>(q)) > contract::kMaxNameLength)
        return true;
      q = engine::SkipStringBounded(q, End());
    }
    return false;
  }

  // Marks records that do not nest as the compiler requires; true when
  // anything changed (another pass is needed).
  bool Structure() {
    // index points into recs_, so that an opener still on the stack after the pass can be marked
    // raw.
    struct Open {
      Kind kind;
      size_t index;
      bool sawElse;
    };
    std::vector<Open> stack;
    bool changed = false;
    auto mark = [&](Rec& r) {
      r.raw = true;
      changed = true;
    };
    for (size_t i = 0; i < recs_.size(); ++i) {
      Rec& r = recs_[i];
      if (r.raw || r.fillers) continue;
      // Tested before the switch, so an opener that goes raw for its name is never pushed and its
      // End has to find another partner or go raw too.
      if (LongVariable(r)) {
        mark(r);
        continue;
      }
      const uint8_t* p = s_.data() + r.offset;
      switch (r.op) {
        case engine::kOpIfWhile:
          // Bit 0x10 of the flags turns the shared opcode from If into While.
          stack.push_back({(p[1] & 0x10) ? kWhile : kIf, i, false});
          break;
        case engine::kOpDisplayMessage:
          if (p[1] & 1) stack.push_back({kMessage, i, false});
          break;
        case engine::kOpCallDll:
          // The low two bits decide: 2 opens a conditional block, 3 a loop, while 0 and 1 open
          // nothing. Records must use the same test for its indentation.
          if ((p[1] & 3) == 2) stack.push_back({kCallIf, i, false});
          if ((p[1] & 3) == 3) stack.push_back({kCallWhile, i, false});
          break;
        case engine::kOpElseIf:
          // ElseIf fits only directly in an If block that has had no Else; message and DLL call
          // blocks do not take it.
          if (stack.empty() || stack.back().kind != kIf || stack.back().sawElse) mark(r);
          break;
        case engine::kOpElse:
          // Else fits once in any block that is not a loop, including message and DLL call blocks.
          if (stack.empty() || stack.back().kind == kWhile || stack.back().kind == kCallWhile ||
              stack.back().sawElse)
            mark(r);
          else
            stack.back().sawElse = true;
          break;
        case engine::kOpEndBlock:
          if (stack.empty()) {
            mark(r);
          } else {
            Kind k = stack.back().kind;
            // Remembers the loop byte this End should carry. The last pass marks nothing, so it
            // has rewritten the entry of every End that will be printed as such.
            endLoop_[i] = (k == kWhile || k == kCallWhile) ? 1 : 0;
            stack.pop_back();
          }
          break;
        default:
          break;
      }
    }
    // Openers without an End go raw, which may strand their branches. For an If and an Else with
    // no End, the first pass marks the If, the second the Else, and the third changes nothing.
    for (const Open& o : stack) mark(recs_[o.index]);
    return changed;
  }

  void Line(int depth, const std::string& text) {
    o_ += std::string(static_cast<size_t>(2 * (depth < 0 ? 0 : depth)), ' ') + text + "\n";
  }

  // Splits the bytes into groups of 32 parted by blanks; 70 bytes give groups of 32, 32 and 6.
  std::string Raw(const Rec& r) {
    std::string s = "raw";
    for (uint32_t i = 0; i < r.length; i += 32)
      s += " " + HexBytes(s_.data() + r.offset + i, std::min<uint32_t>(32, r.length - i));
    return s;
  }

  // Builds the line from the flags byte: bits 0-3 choose the operator and the upper bits the form.
  // For an If record with flags 0x32 that is While, contains and a trailing do, with no bits left
  // over. In an ElseIf, 0x10 has no wording of its own and prints as bits=0x10.
  std::string Condition(const Rec& r) {
    const uint8_t* p = s_.data() + r.offset;
    uint8_t flags = p[1];
    const char* var = reinterpret_cast<const char*>(p + 2);
    std::string value = reinterpret_cast<const char*>(engine::SkipStringBounded(p + 2, End()));
    int op = flags & 0x0F;
    std::string s;
    uint8_t bits = flags & 0xF0;
    if (r.op == engine::kOpElseIf) {
      s = "ElseIf";
    } else if (flags & 0x10) {
      s = "While";
      bits &= ~0x10;
    } else {
      s = "If";
    }
    std::string valueText;
    std::string expr;
    // The bracket form is used only if it compiles back to the same bytes; otherwise the quoted
    // string carries them unchanged.
    if (op == engine::kCondExpression && DecompileExpression(value, &expr)) valueText = expr;
    else valueText = QuoteString(value);
    // These operators can stand without a variable, so an empty one is left out. With the others
    // an empty name prints as "" and keeps its place before the operator.
    if (!*var && (op == engine::kCondExpression || op >= engine::kCondPassword))
      s += std::string(" ") + kConditionNames[op] + " " + valueText;
    else
      s += " " + (IsPlainWord(var) ? std::string(var) : QuoteString(var)) + " " + kConditionNames[op] + " " +
           valueText;
    if (s.compare(0, 5, "While") == 0 && (bits & 0x20)) {
      s += " do";
      bits &= ~0x20;
    }
    if (bits) s += " bits=" + Hex(bits);
    return s;
  }

  // The manifest entry whose figures the record's fields hold, if any.
  const layout::ManifestEntry* MatchEntry(const RecordSchema& s, const std::map<std::string, uint64_t>& f) {
    // All figures have to agree, and the first matching entry wins. f.at throws for an absent key,
    // so a schema with an entry kind must define the fields named here.
    for (const layout::ManifestEntry& e : manifest_) {
      bool same = s.entry == EntryFill::kInstallFile
                      ? f.at("dataStart") == e.start && f.at("dataEnd") == e.end && f.at("fileSize") == e.size &&
                            f.at("dataCrc") == e.crc && f.at("fileDate") == e.date && f.at("fileTime") == e.time
                      : f.at("start") == e.start && f.at("end") == e.end && f.at("size") == e.size;
      if (same) return &e;
    }
    return nullptr;
  }

  const layout::ManifestEntry* MatchPicture(uint64_t start, uint64_t end, uint64_t size) {
    for (const layout::ManifestEntry& e : manifest_)
      if (start == e.start && end == e.end && size == e.size) return &e;
    return nullptr;
  }

  // Prints mnemonic, fields, pictures and strings in schema order, leaving out zero fields and
  // empty strings. Each opcode that reaches this point must have a schema, as s is used directly.
  std::string Generic(const Rec& r) {
    const RecordSchema* s = SchemaByOpcode(r.op);
    const uint8_t* p = s_.data() + r.offset + 1;
    std::string out = s->mnemonic;
    std::map<std::string, uint64_t> fields;
    const uint8_t* f0 = p;
    // A first pass collects all values, because the manifest match needs them before any field is
    // printed.
    for (const FieldSpec& f : s->fields) {
      fields[f.name] = ReadLE(f0, f.width);
      f0 += f.width;
    }
    const layout::ManifestEntry* entry = s->entry != EntryFill::kNone ? MatchEntry(*s, fields) : nullptr;
    static const std::set<std::string> kEntryFields = {"dataStart", "dataEnd", "fileSize", "dataCrc",
                                                       "fileDate",  "fileTime", "start",   "end", "size"};
    if (entry) out += " entry=" + entry->name;
    for (const FieldSpec& f : s->fields) {
      uint64_t v = ReadLE(p, f.width);
      p += f.width;
      // Fields that entry=NAME stands for are dropped too; the rest, such as flags or version
      // numbers, still print next to it.
      if (!v || (entry && kEntryFields.count(f.name))) continue;
      std::string text;
      // The cast restores the sign that ReadLE loses: 0xFFFF prints as -1, not 65535. It suits
      // 2-byte fields, the only signed width in the schema.
      if (f.isSigned) text = std::to_string(static_cast<int16_t>(v));
      else if (IsFlagsField(f.name)) text = Hex(v);
      else text = std::to_string(v);
      out += std::string(" ") + f.name + "=" + text;
    }
    if (s->pictures) {
      std::string list;
      bool any = false;
      for (int l = 0; l < L_; ++l) {
        // Each language has 12 bytes of start, end and size. They print as @NAME on an exact match
        // and as start:end:size otherwise, and the list is left out if all figures are zero.
        uint64_t a = ReadLE(p, 4), b = ReadLE(p + 4, 4), c = ReadLE(p + 8, 4);
        any |= a || b || c;
        const layout::ManifestEntry* e = MatchPicture(a, b, c);
        if (e) list += " @" + e->name;
        else list += " " + std::to_string(a) + ":" + std::to_string(b) + ":" + std::to_string(c);
        p += 12;
      }
      if (any) out += " pictures={" + list + " }";
    }
    const uint8_t* q = p;
    std::vector<const StringSpec*> group;
    // Per-language strings are stored by language: a Message in two languages holds title, text,
    // title, text. The members are gathered first so that the texts can be regrouped by name.
    for (const StringSpec& x : s->strings)
      if (x.perLanguage) group.push_back(&x);
    bool groupDone = false;
    for (const StringSpec& x : s->strings) {
      if (!x.perLanguage) {
        const char* text = reinterpret_cast<const char*>(q);
        if (*text) out += std::string(" ") + x.name + "=" + QuoteString(text);
        q = engine::SkipStringBounded(q, End());
        continue;
      }
      // The first member reads the strings of the whole group, so q already stands behind them
      // when the later members come up.
      if (groupDone) continue;
      groupDone = true;
      std::vector<std::vector<std::string>> texts(group.size());
      for (int l = 0; l < L_; ++l)
        for (size_t g = 0; g < group.size(); ++g) {
          texts[g].push_back(reinterpret_cast<const char*>(q));
          q = engine::SkipStringBounded(q, End());
        }
      for (size_t g = 0; g < group.size(); ++g) {
        bool any = false;
        for (const std::string& t : texts[g]) any |= !t.empty();
        // A member is dropped only if it is empty in every language. Otherwise its empty texts
        // print as "", since the position in the list tells the language.
        if (!any) continue;
        out += std::string(" ") + group[g]->name + "=";
        if (L_ == 1) {
          out += QuoteString(texts[g][0]);
        } else {
          out += "{";
          for (const std::string& t : texts[g]) out += " " + QuoteString(t);
          out += " }";
        }
      }
    }
    return out;
  }

  void Records() {
    int depth = 0;
    for (size_t i = 0; i < recs_.size(); ++i) {
      const Rec& r = recs_[i];
      auto names = at_.find(r.offset);
      // Labels use the depth before the record changes it, so a label on an End is indented like
      // the block's body.
      if (names != at_.end())
        for (const std::string& n : names->second) Line(depth, ":" + n);
      if (r.raw) {
        Line(depth, Raw(r));
        continue;
      }
      if (r.fillers) {
        Line(depth, r.length == 1 ? "Filler" : "Filler count=" + std::to_string(r.length));
        continue;
      }
      const uint8_t* p = s_.data() + r.offset;
      switch (r.op) {
        case engine::kOpIfWhile:
          // The opener prints at the outer depth and its body one level deeper; ElseIf and Else
          // step back one level to line up with it.
          Line(depth++, Condition(r));
          break;
        case engine::kOpElseIf:
          Line(depth - 1, Condition(r));
          break;
        case engine::kOpElse:
          Line(depth - 1, "Else");
          break;
        case engine::kOpEndBlock: {
          --depth;
          std::string s = "End";
          // The loop byte shows only when it differs from what the closed block implies: an End
          // with 0 after a While prints loop=0, one with 1 prints nothing extra.
          if (p[1] != endLoop_[i]) s += " loop=" + std::to_string(p[1]);
          Line(depth, s);
          break;
        }
        default: {
          Line(depth, Generic(r));
          // Must agree with the blocks that Structure opens, or the depth would no longer return
          // to its level at the matching End.
          bool opens = (r.op == engine::kOpDisplayMessage && (p[1] & 1)) ||
                       (r.op == engine::kOpCallDll && (p[1] & 3) >= 2);
          if (opens) ++depth;
          break;
        }
      }
    }
  }

  const std::vector<uint8_t>& s_;
  const std::vector<layout::Label>& labels_;
  const std::vector<layout::ManifestEntry>& manifest_;
  // Its groups and records pointers point into s_, which must not be resized while they are in
  // use.
  ScriptHeaderLayout h_;
  int L_ = 1;
  // Label names by script offset.
  std::map<uint32_t, std::vector<std::string>> at_;
  std::vector<Rec> recs_;
  // Expected loop byte by index into recs_, written by Structure and read by Records.
  std::map<size_t, uint8_t> endLoop_;
  std::string o_;
};

}  // namespace

// On failure *source keeps its old content, and only *error is set.
bool DumpScript(const std::vector<uint8_t>& script, const std::vector<layout::Label>& labels,
                std::string* source, std::string* error,
                const std::vector<layout::ManifestEntry>& manifest) {
  Dumper d(script, labels, manifest);
  return d.Run(source, error);
}

}  // namespace scriptc
