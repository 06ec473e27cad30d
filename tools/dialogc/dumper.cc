/*
 * Turns the bytes of a compiled dialog set into source text and picture files, then proves the
 * result by compiling it again. DumpDialogSet first decodes the bytes into the model and prints
 * each dialog in turn: template, items, fonts, controls and events. Pictures go to disk before the
 * controls that name them are printed, because the final recompile reads them from there. The
 * event script has a round trip of its own in EventLines, so an unusual script costs only its own
 * readability. Whenever the model cannot be expressed, or the recompiled bytes differ, the whole
 * set is written as raw hex lines instead.
 */
#include "tools/dialogc/dumper.h"

#include <stdio.h>
#include <stdlib.h>
#include <string.h>

#include <fstream>
#include <sstream>

#include "engine/kest/dialogs/dialog_set_reader.h"
#include "tools/dialogc/compiler.h"
#include "tools/scriptc/schema.h"
#include "tools/scriptc/source_text.h"

namespace dialogc {
namespace kd = kest::dialogs;
using scriptc::QuoteString;

namespace {

// Gives two lowercase digits per byte, high half first, with no separators: the bytes 0x2F 0x01
// become "2f01".
std::string Hex(const uint8_t* p, size_t n) {
  static const char d[] = "0123456789abcdef";
  std::string s;
  for (size_t i = 0; i < n; ++i) {
    s.push_back(d[p[i] >> 4]);
    s.push_back(d[p[i] & 15]);
  }
  return s;
}

std::string Num(int64_t v) { return std::to_string(v); }
std::string HexNum(uint32_t v) {
  char b[16];
  snprintf(b, sizeof b, "0x%X", v);
  return b;
}

// Template texts are kept as bytes in the source; false for a code unit
// above 0xFF (such a set stays raw).
bool Narrow(const std::u16string& w, std::string* out) {
  // A zero unit is refused as well as a wide one. On failure *out holds the part converted so far,
  // so callers must not use it. An empty text succeeds and gives an empty string.
  out->clear();
  for (char16_t c : w) {
    if (c > 0xFF || c == 0) return false;
    out->push_back(static_cast<char>(c));
  }
  return true;
}

// An ordinal is printed as bare digits and a text in quotes, which keeps ordinal 5 and the text
// "5" apart in the source.
bool NameValue(const NameOrOrdinal& n, std::string* out) {
  if (n.isOrdinal) {
    *out = Num(n.ordinal);
    return true;
  }
  std::string s;
  if (!Narrow(n.text, &s)) return false;
  *out = QuoteString(s);
  return true;
}

// With one language the text stands alone in quotes. With more, the texts are listed in language
// order inside braces, as in { "Yes" "Ja" }.
std::string Texts(const std::vector<std::string>& t) {
  if (t.size() == 1) return QuoteString(t[0]);
  std::string s = "{";
  for (const std::string& x : t) s += " " + QuoteString(x);
  return s + " }";
}

// Indexed by the predefined class ordinal less 0x80, so 0x80 is button and 0x85 is combobox. The
// order must stay as it is.
const char* const kClassWords[] = {"button", "edit", "static", "listbox", "scrollbar", "combobox"};
// Indexed by a button's action byte. Values of 8 and above have no word and are printed as
// numbers.
const char* const kActionWords[8] = {"back", "next", "goto", "cancel", "help", "nested", "run", "event"};
const char* const kKindWords[7] = {"", "edit", "button", "radio", "check", "combo", "list"};
// Indexed by the action byte of a static control, which selects its sort. From 5 on the word
// "static" is printed with a sub= field.
const char* const kStaticWords[5] = {"text", "caption", "picture", "frame", "frame4"};

// One event operation in source form; false when it has none.
bool EventLine(const uint8_t* p, uint32_t length, int L, std::string* out) {
  const uint8_t* end = p + length;
  // Reads string n of the operation for language 0. The langs helper below reads the same string
  // once for each language and is used where the text is translated.
  auto str = [&](int n) { return std::string(kd::EventOperationString(p, end, L, 0, n)); };
  auto langs = [&](int n) {
    std::vector<std::string> v;
    for (int l = 0; l < L; ++l) v.push_back(kd::EventOperationString(p, end, L, l, n));
    return Texts(v);
  };
  switch (p[0]) {
    case kd::kEventIf:
    case kd::kEventElseIf: {
      // The low four bits of the condition byte select the comparison name and the high four are
      // flags: 0x12 uses name 2 and leaves 0x10 as the flag part.
      uint8_t c = p[1];
      *out = std::string(p[0] == kd::kEventIf ? "If " : "ElseIf ") + QuoteString(str(0)) + " " +
             scriptc::kConditionNames[c & 15] + " " + QuoteString(str(1));
      uint8_t high = c & 0xF0;
      // The loop flags have words only on an If. On an ElseIf the same bits stay in `high` and
      // come out through bits= below, so no bit is lost.
      if (p[0] == kd::kEventIf) {
        if (high & kd::kConditionWhile) *out += " while";
        if (high & kd::kConditionDoFirst) *out += " do";
        // Clears the bits already printed as words, leaving bits= for those without a name.
        high &= static_cast<uint8_t>(~(kd::kConditionWhile | kd::kConditionDoFirst));
      }
      if (high) *out += " bits=" + HexNum(high);
      return true;
    }
    case kd::kEventElse: *out = "Else"; return true;
    case kd::kEventEnd: *out = "End"; return true;
    case kd::kEventIfConfiguration:
      *out = "IfConfig code=" + Num(p[1]) + " text=" + langs(0);
      return true;
    case kd::kEventSystemInfo:
      *out = "SystemInfo selector=" + Num(p[1]) + " variable=" + QuoteString(str(0)) +
             " argument=" + QuoteString(str(1));
      return true;
    case kd::kEventSetVariable: {
      // The second string is a list of bytes, each holding its number plus one. Stored bytes 1 and
      // 4 are printed as "0 3".
      std::string refresh, list = str(1);
      for (unsigned char c : list) refresh += (refresh.empty() ? "" : " ") + Num(c - 1);
      *out = "SetVariable flags=" + Num(p[1]) + " fields=" + QuoteString(str(0)) +
             " refresh=" + QuoteString(refresh);
      return true;
    }
    case kd::kEventMessage:
      *out = "Message style=" + Num(p[1]) + " title=" + langs(0) + " text=" + langs(1);
      return true;
    case kd::kEventCallDll:
      *out = "CallDll flags=" + Num(p[1]) + " dll=" + QuoteString(str(0)) + " function=" +
             QuoteString(str(1)) + " arguments=" + QuoteString(str(2)) + " returns=" +
             QuoteString(str(3)) + " parameter=" + langs(4);
      return true;
    case kd::kEventEnableControl:
      *out = "Enable mode=" + Num(p[1]) + " control=" + Num(p[2]);
      return true;
    case kd::kEventFocusControl:
      *out = "Focus unused=" + Num(p[1]) + " control=" + Num(p[2]);
      return true;
    case kd::kEventSetControlText:
      *out = "SetText unused=" + Num(p[1]) + " control=" + Num(p[2]) + " text=" + langs(0);
      return true;
    case kd::kEventBrowseFile:
      *out = "Browse flags=" + Num(p[1]) + " fields=" + QuoteString(str(0)) +
             " languageFields=" + langs(1);
      return true;
    default:
      // An operation without a source form, the end opcode included, is reported to EventLines,
      // which uses its raw line.
      return false;
  }
}

// The event script in source form; an operation whose form does not give
// back its bytes (or blocks that do not nest) falls back to raw lines.
std::vector<std::string> EventLines(const std::vector<uint8_t>& bytes, int L) {
  // Two versions are built side by side: `lines` prefers the readable form, while `raw` has hex
  // for each operation. The second is returned if the first does not compile back to the same
  // bytes.
  std::vector<std::string> lines, raw;
  const uint8_t* p = bytes.data();
  const uint8_t* end = p + bytes.size();
  uint32_t length;
  while (p < end && kd::EventOperationLength(p, end, L, &length)) {
    // Only an end opcode that closes the byte sequence is left out of `lines`, since the compiler
    // appends one itself. An end opcode with bytes after it keeps its raw line.
    bool last = p[0] == kd::kEventScriptEnd && p + length == end;
    raw.push_back("raw " + Hex(p, length));
    if (!last) {
      std::string line;
      // The fallback works per operation first, so one unknown operation does not turn its
      // neighbours into hex.
      lines.push_back(EventLine(p, length, L, &line) ? line : raw.back());
    }
    p += length;
  }
  std::vector<uint8_t> again;
  std::string error;
  // Comparing bytes also covers a loop that stopped early: the unread tail would be absent from
  // `again`, and the comparison would fail.
  if (CompileEventLines(lines, L, &again, &error) && again == bytes) return lines;
  // Raw lines and no end opcode of their own: the compiler appends it.
  if (!raw.empty() && bytes.back() == kd::kEventScriptEnd &&
      raw.back() == "raw " + Hex(&bytes.back(), 1))
    raw.pop_back();
  return raw;
}

// Lines other than If, ElseIf, Else and Browse that open a block.
bool OpensBlock(const std::string& line) {
  // Finds the first occurrence of the name and reads the decimal number behind it. The fields
  // asked for here are the first ones on their lines, so quoted text later in the line cannot be
  // matched instead.
  auto field = [&](const char* name) {
    size_t at = line.find(name);
    return at == std::string::npos ? -1 : atoi(line.c_str() + at + strlen(name));
  };
  // A message opens a block when bit 0 of its style is set: style 1 does and style 4 does not.
  if (line.compare(0, 8, "Message ") == 0) return (field(" style=") & 1) != 0;
  // The low two bits of the flags must be 2 or 3. Flags 6 open a block (6 & 3 is 2), flags 5 do
  // not (5 & 3 is 1).
  if (line.compare(0, 8, "CallDll ") == 0) return (field(" flags=") & 3) >= 2;
  if (line.compare(0, 9, "IfConfig ") == 0) return kd::ConfigurationForm(static_cast<uint8_t>(field(" code="))) == kd::kConfigFormIf;
  return false;
}

}  // namespace

// False is returned only when a picture's stored bytes cannot be written. A set that has no source
// form is still a success, given as raw lines.
bool DumpDialogSet(const std::vector<uint8_t>& bytes, int languages, const std::string& pictureDir,
                   const std::string& pictureStem, std::string* source, std::string* error) {
  std::ostringstream o;
  // The language count comes first in both the readable and the raw form.
  o << "languages " << languages << "\n";
  DialogSet set;
  if (!DecodeDialogSet(bytes, languages, &set)) {
    o << "# not in the compiler's layout: kept as bytes\n";
    // Each raw line holds 32 bytes and the last one the remainder: 70 bytes give lines of 32, 32
    // and 6.
    for (size_t i = 0; i < bytes.size(); i += 32)
      o << "raw " << Hex(bytes.data() + i, bytes.size() - i < 32 ? bytes.size() - i : 32) << "\n";
    *source = o.str();
    return true;
  }
  for (size_t d = 0; d < set.dialogs.size(); ++d) {
    const Dialog& g = set.dialogs[d];
    o << "dialog " << g.name << " title=" << Texts(g.titles) << " placement=" << HexNum(g.placement);
    // A count without font records, such as a negative one, has no font lines to carry it, so it
    // needs this field to survive the round trip. Zero is the model's default and is left out.
    if (g.fonts.empty() && g.storedFontCount != 0) o << " storedFonts=" << Num(g.storedFontCount);
    o << "\n";
    const Template& t = g.tmpl;
    std::string caption, menu, cls, face;
    if (!Narrow(t.title, &caption) && !t.title.empty()) goto raw;
    // The font bit is taken out of the printed style because the font= and size= fields below
    // stand for it.
    o << "  template style=" << HexNum(t.style & ~kd::kTemplateStyleSetFont)
      << " exStyle=" << HexNum(t.exStyle) << " x=" << t.x << " y=" << t.y << " cx=" << t.cx
      << " cy=" << t.cy;
    // A menu or class that is an empty text is left out. An ordinal is printed even when it is 0.
    if (t.menu.isOrdinal || !t.menu.text.empty()) {
      if (!NameValue(t.menu, &menu)) goto raw;
      o << " menu=" << menu;
    }
    if (t.windowClass.isOrdinal || !t.windowClass.text.empty()) {
      if (!NameValue(t.windowClass, &cls)) goto raw;
      o << " class=" << cls;
    }
    o << " caption=" << QuoteString(caption);
    if (t.style & kd::kTemplateStyleSetFont) {
      if (!Narrow(t.face, &face) && !t.face.empty()) goto raw;
      o << " font=" << QuoteString(face) << " size=" << t.pointSize;
    }
    o << "\n";
    for (const TemplateItem& it : t.items) {
      std::string c, title;
      // Only the six predefined ordinals have words. Another ordinal, such as 0x86, goes through
      // NameValue and is printed as 134.
      if (it.windowClass.isOrdinal && it.windowClass.ordinal >= 0x80 && it.windowClass.ordinal <= 0x85)
        c = kClassWords[it.windowClass.ordinal - 0x80];
      else if (!NameValue(it.windowClass, &c))
        goto raw;
      if (!NameValue(it.title, &title)) goto raw;
      o << "  item " << c << " id=" << it.id << " x=" << it.x << " y=" << it.y << " cx=" << it.cx
        << " cy=" << it.cy << " style=" << HexNum(it.style) << " exStyle=" << HexNum(it.exStyle)
        << " text=" << title;
      if (!it.data.empty()) o << " data=" << QuoteString(Hex(it.data.data(), it.data.size()));
      o << "\n";
    }
    for (const LogFont& f : g.fonts)
      o << "  font height=" << f.height << " width=" << f.width << " escapement=" << f.escapement
        << " orientation=" << f.orientation << " weight=" << f.weight
        << " italic=" << int(f.italic) << " underline=" << int(f.underline)
        << " strikeOut=" << int(f.strikeOut) << " charset=" << int(f.charset)
        << " outPrecision=" << int(f.outPrecision) << " clipPrecision=" << int(f.clipPrecision)
        << " quality=" << int(f.quality) << " pitchAndFamily=" << int(f.pitchAndFamily)
        << " face=" << QuoteString(f.face) << "\n";
    // Pictures go to files beside the source.
    std::vector<std::string> pictureNames;
    for (size_t p = 0; p < g.pictures.size(); ++p) {
      const std::vector<uint8_t>& b = g.pictures[p].bytes;
      // Dialog and picture numbers keep the names distinct within one dump: stem "menu" gives
      // menu_d0_p1 for the second picture of the first dialog.
      std::string base = pictureStem + "_d" + Num(d) + "_p" + Num(p);
      std::vector<uint8_t> file;
      std::string name;
      bool centred = (b[0] & kd::kPictureOwnSize) != 0;
      // A metafile's file is the stored record without its head. The head is rebuilt on loading
      // and checked by the comparison further down.
      if (b[0] & kd::kPictureMetafile) {
        name = base + ".wmf";
        file.assign(b.begin() + kd::kPictureMetafileHead, b.end());
      } else {
        name = base + ".bmp";
        // A bitmap is stored without the 14-byte BMP file header, so one is made here: the letters
        // BM, the total size, four reserved zero bytes and the offset of the pixel bits. An info
        // part of 40 bytes puts the bits at 54. The numbers are written low byte first.
        uint32_t infoSize = kd::ReadU32(&b[5]);
        uint32_t total = 14 + static_cast<uint32_t>(b.size() - kd::kPictureBitmapHead);
        file = {'B', 'M'};
        for (uint32_t v : {total, 0u, 14 + infoSize})
          for (int i = 0; i < 4; ++i) file.push_back(static_cast<uint8_t>(v >> (8 * i)));
        file.insert(file.end(), b.begin() + kd::kPictureBitmapHead, b.end());
      }
      // A picture whose head does not follow from its file stays as stored.
      std::string path = pictureDir + "/" + name;
      std::vector<uint8_t> back;
      std::string e;
      {
        // The stream lives in its own block so that it is flushed and closed before
        // LoadPictureFile opens the same path.
        std::ofstream out(path, std::ios::binary | std::ios::trunc);
        out.write(reinterpret_cast<const char*>(file.data()), static_cast<std::streamsize>(file.size()));
      }
      // The file is kept only if loading it gives exactly the stored bytes. Otherwise it is
      // removed and the stored bytes go to a .pic file, which needs no head rebuilt.
      if (!LoadPictureFile(path, centred, &back, &e) || back != b) {
        remove(path.c_str());
        name = base + ".pic";
        path = pictureDir + "/" + name;
        std::ofstream out(path, std::ios::binary | std::ios::trunc);
        out.write(reinterpret_cast<const char*>(b.data()), static_cast<std::streamsize>(b.size()));
        if (!out) {
          *error = "cannot write " + path;
          return false;
        }
      }
      // One name is added per picture in order, so a control's picture index also finds its file
      // name.
      pictureNames.push_back(name);
    }
    for (const Control& c : g.controls) {
      o << "  control ";
      bool picture = c.kind == kd::kKindStatic && c.action == kd::kStaticPicture;
      if (c.kind == kd::kKindStatic)
        o << (c.action < 5 ? kStaticWords[c.action] : "static");
      else
        o << kKindWords[c.kind < kd::kKindCount ? c.kind : 0];
      // The table lookup above uses entry 0 for such a kind merely to stay in range. The
      // half-written line is thrown away at the raw label.
      if (c.kind >= kd::kKindCount) goto raw;
      o << " first=" << int(c.firstId) << " end=" << int(c.endId) << " flags=" << HexNum(c.flags);
      // An edit control packs two lengths into its parameter, so they are printed apart. Other
      // kinds show the number whole.
      if (c.kind == kd::kKindEdit)
        o << " min=" << kd::MinimumLength(c.param) << " max=" << kd::MaximumLength(c.param);
      else
        o << " param=" << c.param;
      if (c.kind == kd::kKindStatic) {
        if (c.action >= 5) o << " sub=" << int(c.action);
        o << " target=" << int(c.target);
      } else if (c.kind == kd::kKindButton) {
        o << " action=" << (c.action < 8 ? kActionWords[c.action] : Num(c.action).c_str());
        // The target byte is read as signed before it is used as an index, so 0xFF is -1 and is
        // printed as the number 255, not as a dialog name. Names are used only for goto and nested
        // actions that point at a dialog in this set.
        int8_t target = static_cast<int8_t>(c.target);
        if ((c.action == kd::kActionGoTo || c.action == kd::kActionNested) && target >= 0 &&
            static_cast<size_t>(target) < set.dialogs.size())
          o << " target=" << set.dialogs[target].name;
        else
          o << " target=" << int(c.target);
        o << " colour=" << HexNum(c.colour) << " hover=" << HexNum(c.hoverColour);
        if (c.action == kd::kActionRun) o << " exec=" << QuoteString(c.extra);
        if (c.action == kd::kActionEvent) o << " event=" << QuoteString(c.extra);
      } else {
        o << " target=" << int(c.target) << " action=" << int(c.action);
      }
      if (picture) {
        o << " x=" << c.px << " y=" << c.py << " width=" << c.pwidth << " height=" << c.pheight;
        std::vector<std::string> names;
        bool centred = false;
        for (int p : c.pictures) {
          names.push_back(pictureNames[p]);
          // The source has one centred field per control, so the flag of the last language's
          // picture is the one printed.
          centred = (g.pictures[p].bytes[0] & kd::kPictureOwnSize) != 0;
        }
        o << " centred=" << (centred ? 1 : 0) << " pictures=" << Texts(names);
      } else {
        o << " text=" << Texts(c.texts) << " variable=" << QuoteString(c.variable)
          << " value=" << QuoteString(c.value);
      }
      o << "\n";
    }
    if (g.hasEvents) {
      o << "  events\n";
      int depth = 0;
      for (const std::string& l : EventLines(g.events, languages)) {
        // Else and ElseIf both close the block before them and open the next, so they step back
        // here and forward again after printing. The depth affects only the indentation, and the
        // test against zero keeps it from going negative on unbalanced raw lines.
        bool closes = l == "End" || l == "Else" || l.compare(0, 7, "ElseIf ") == 0;
        if (closes && depth > 0) --depth;
        o << std::string(4 + 2 * depth, ' ') << l << "\n";
        if (l != "End" && (l == "Else" || l.compare(0, 3, "If ") == 0 || l.compare(0, 7, "ElseIf ") == 0 ||
                           l.compare(0, 7, "Browse ") == 0 || OpensBlock(l)))
          ++depth;
      }
      o << "  endevents\n";
    }
    o << "end\n";
  }
  *source = o.str();
  {
    // The dump must compile to the same bytes; otherwise keep them raw.
    DialogSet again;
    // This check guards the promise of the whole dump. It reads the pictures back from pictureDir,
    // so they must already be on disk under the names printed above.
    std::vector<uint8_t> out;
    std::string e;
    if (CompileDialogSource(*source, "dump", pictureDir, &again, &e) &&
        WriteDialogSet(again, &out, &e) && out == bytes)
      return true;
  }
// Reached by goto from inside the dialog loop, or by falling through when the recompiled bytes
// differ. The locals of the check above sit in their own block, so the jump does not cross their
// initialisation.
raw:
  // Discards everything printed so far, as a source is either readable throughout or raw
  // throughout.
  o.str("");
  o << "languages " << languages << "\n# not in the compiler's layout: kept as bytes\n";
  for (size_t i = 0; i < bytes.size(); i += 32)
    o << "raw " << Hex(bytes.data() + i, bytes.size() - i < 32 ? bytes.size() - i : 32) << "\n";
  *source = o.str();
  return true;
}

}  // namespace dialogc
