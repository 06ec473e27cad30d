/*
 * Converts between the dialog model and the bytes of a set file, in both directions. The writer
 * appends everything in one pass through Out, reserving zeroed offset fields and filling them once
 * the position of their target is known. The decoder relies on the engine's reader for bounds and
 * structure, and copies what it finds into the model. It ends by writing the model out again and
 * accepts the file only if the bytes agree, so the two functions must be changed together.
 */
#include <string.h>

#include "engine/kest/dialogs/dialog_set_reader.h"
#include "tools/dialogc/dialog_model.h"

namespace dialogc {
namespace kd = kest::dialogs;
namespace {

// Appends to a vector it does not own, low byte first: U16(0x1234) adds 34 12. Since it only
// appends, size() is also the position of the next byte, and that is how offsets are taken.
struct Out {
  std::vector<uint8_t>* b;
  uint32_t size() const { return static_cast<uint32_t>(b->size()); }
  void U8(uint8_t v) { b->push_back(v); }
  void U16(uint16_t v) { U8(v & 0xFF); U8(v >> 8); }
  void U32(uint32_t v) { U16(v & 0xFFFF); U16(v >> 16); }
  void Sz(const std::string& s) { b->insert(b->end(), s.begin(), s.end()); U8(0); }
  void Wide(const std::u16string& s) {
    for (char16_t c : s) U16(c);
    U16(0);
  }
  // The word 0xFFFF announces an ordinal. Anything else is a zero-terminated text, so an empty
  // name takes a single zero word.
  void Name(const NameOrOrdinal& n) {
    if (n.isOrdinal) {
      U16(0xFFFF);
      U16(n.ordinal);
    } else {
      Wide(n.text);
    }
  }
  // Pads to a multiple of four counted from `from`, not from the start of the file. With from 26
  // and size 49 the distance is 23, so one zero byte is added.
  void Align(uint32_t from) {
    while ((size() - from) % 4) U8(0);
  }
  // Overwrites four bytes that must already exist, which is why the fields are first written as
  // zeros.
  void Put32(uint32_t at, uint32_t v) { kd::WriteU32(&(*b)[at], v); }
};

// Follows the Windows DLGTEMPLATE layout: a fixed head, three variable names, an optional font and
// then the items.
void WriteTemplate(Out& o, const Template& t) {
  uint32_t start = o.size();
  o.U32(t.style);
  o.U32(t.exStyle);
  o.U16(static_cast<uint16_t>(t.items.size()));
  // Coordinates are signed in the model and keep their bit pattern here: -1 is written as FF FF.
  o.U16(t.x); o.U16(t.y); o.U16(t.cx); o.U16(t.cy);
  o.Name(t.menu);
  o.Name(t.windowClass);
  o.Wide(t.title);
  // A reader learns from this style bit whether a size and face follow, so they are written
  // exactly when it is set.
  if (t.style & kd::kTemplateStyleSetFont) {
    o.U16(t.pointSize);
    o.Wide(t.face);
  }
  for (const TemplateItem& i : t.items) {
    // Items start on a four-byte boundary relative to the template. The last item gets no padding
    // after it, so the extra part follows directly.
    o.Align(start);
    o.U32(i.style);
    o.U32(i.exStyle);
    o.U16(i.x); o.U16(i.y); o.U16(i.cx); o.U16(i.cy);
    o.U16(i.id);
    o.Name(i.windowClass);
    o.Name(i.title);
    o.U16(static_cast<uint16_t>(i.data.size()));
    o.b->insert(o.b->end(), i.data.begin(), i.data.end());
  }
}

void WriteFont(Out& o, const LogFont& f) {
  o.U32(f.height); o.U32(f.width); o.U32(f.escapement); o.U32(f.orientation); o.U32(f.weight);
  for (uint8_t v : {f.italic, f.underline, f.strikeOut, f.charset, f.outPrecision,
                    f.clipPrecision, f.quality, f.pitchAndFamily})
    o.U8(v);
  // At most 31 bytes are copied into a zeroed field of 32, so the stored name is terminated. The
  // record comes to 20 + 8 + 32 = 60 bytes.
  char face[32] = {0};
  memcpy(face, f.face.data(), f.face.size() < 31 ? f.face.size() : 31);
  o.b->insert(o.b->end(), face, face + 32);
}

LogFont ReadFont(const uint8_t* p) {
  LogFont f;
  f.height = static_cast<int32_t>(kd::ReadU32(p));
  f.width = static_cast<int32_t>(kd::ReadU32(p + 4));
  f.escapement = static_cast<int32_t>(kd::ReadU32(p + 8));
  f.orientation = static_cast<int32_t>(kd::ReadU32(p + 12));
  f.weight = static_cast<int32_t>(kd::ReadU32(p + 16));
  f.italic = p[20]; f.underline = p[21]; f.strikeOut = p[22]; f.charset = p[23];
  f.outPrecision = p[24]; f.clipPrecision = p[25]; f.quality = p[26]; f.pitchAndFamily = p[27];
  const char* face = reinterpret_cast<const char*>(p + 28);
  // The search for the terminator stops at 32 bytes, so a face that fills its field does not run
  // into the next record.
  f.face.assign(face, strnlen(face, 32));
  return f;
}

NameOrOrdinal FromText(const kd::TemplateText& t) {
  NameOrOrdinal n;
  n.isOrdinal = t.isOrdinal;
  n.ordinal = t.ordinal;
  // Units are assembled from bytes, two per character, since the text may lie at an odd address. A
  // null text gives an empty string.
  for (uint32_t i = 0; t.text && i < t.length; ++i)
    n.text.push_back(static_cast<char16_t>(kd::ReadU16(t.text + 2 * i)));
  return n;
}

}  // namespace

// The steps run in a fixed order: lay out or copy raw bytes, apply patches, then cut. Patches and
// the cut therefore work on raw sets too, and a patch may touch bytes that the cut removes.
bool WriteDialogSet(const DialogSet& set, std::vector<uint8_t>* bytes, std::string* error) {
  bytes->clear();
  Out o{bytes};
  if (set.isRaw) {
    *bytes = set.raw;
  } else {
    // Reserves the table of three 32-bit offsets per dialog. A dialog without events keeps the
    // zero in its event field.
    for (size_t d = 0; d < set.dialogs.size(); ++d)
      for (int i = 0; i < 3; ++i) o.U32(0);
    for (size_t d = 0; d < set.dialogs.size(); ++d) {
      const Dialog& dlg = set.dialogs[d];
      uint32_t entry = static_cast<uint32_t>(d * kd::kDialogEntrySize);
      o.Put32(entry + kd::kEntryTemplateOffset, o.size());
      WriteTemplate(o, dlg.tmpl);
      // The extra part begins where the template ends, and DecodeDialogSet takes the template's
      // size from the difference of these two offsets.
      o.Put32(entry + kd::kEntryExtraOffset, o.size());
      if (dlg.fonts.empty()) {
        o.U8(static_cast<uint8_t>(dlg.storedFontCount));
      } else {
        o.U8(static_cast<uint8_t>(dlg.fonts.size()));
        for (const LogFont& f : dlg.fonts) WriteFont(o, f);
      }
      for (const std::string& t : dlg.titles) o.Sz(t);
      o.U16(dlg.placement);
      // Control and picture offsets count from this position, the control count byte, while those
      // in the dialog table count from the start of the file. With two controls the first record
      // is at 1 + 2 * 4 = 9.
      uint32_t table = o.size();
      o.U8(static_cast<uint8_t>(dlg.controls.size()));
      for (size_t c = 0; c < dlg.controls.size(); ++c) o.U32(0);
      std::vector<uint32_t> pictureSlots;  // where each control's offsets go
      for (size_t c = 0; c < dlg.controls.size(); ++c) {
        const Control& k = dlg.controls[c];
        o.Put32(table + 1 + 4 * static_cast<uint32_t>(c), o.size() - table);
        o.U8(k.kind); o.U8(k.firstId); o.U8(k.endId); o.U8(k.target); o.U8(k.action);
        o.U32(k.param);
        o.U16(k.flags);
        if (k.kind == kd::kKindStatic && k.action == kd::kStaticPicture) {
          o.U16(k.px); o.U16(k.py); o.U16(k.pwidth); o.U16(k.pheight);
          // One slot per language is left empty, because the pictures are placed after the last
          // control record. The text fields that follow belong to the other kinds, hence the
          // continue.
          pictureSlots.push_back(o.size());
          for (size_t l = 0; l < k.pictures.size(); ++l) o.U32(0);
          continue;
        }
        // Keeps pictureSlots in step with the controls. Zero can mark "no pictures" because a real
        // slot lies behind the dialog table.
        pictureSlots.push_back(0);
        for (const std::string& t : k.texts) o.Sz(t);
        o.Sz(k.variable);
        uint32_t valueAt = o.size();
        o.Sz(k.value);
        // A directory chooser's value has a field of fixed size. The padding is measured from the
        // start of the value, so the terminator counts towards it.
        if (k.kind == kd::kKindListBox && (k.flags & kd::kListTypeMask) == kd::kListDirectoryChooser)
          while (o.size() - valueAt < kd::kDirectoryFieldSize) o.U8(0);
        if (k.kind == kd::kKindButton) {
          o.U32(k.colour);
          o.U32(k.hoverColour);
          if (k.action == kd::kActionRun || k.action == kd::kActionEvent) o.Sz(k.extra);
        }
      }
      // Each picture is written once and its place remembered, so several slots can refer to the
      // same bytes.
      std::vector<uint32_t> pictureAt(dlg.pictures.size());
      for (size_t p = 0; p < dlg.pictures.size(); ++p) {
        pictureAt[p] = o.size() - table;
        o.b->insert(o.b->end(), dlg.pictures[p].bytes.begin(), dlg.pictures[p].bytes.end());
      }
      for (size_t c = 0; c < dlg.controls.size(); ++c) {
        const Control& k = dlg.controls[c];
        // The slot test skips controls that have no offsets to fill. An index outside the picture
        // list leaves a zero offset.
        for (size_t l = 0; pictureSlots[c] != 0 && l < k.pictures.size(); ++l) {
          int p = k.pictures[l];
          o.Put32(pictureSlots[c] + 4 * static_cast<uint32_t>(l),
                  p >= 0 && static_cast<size_t>(p) < pictureAt.size() ? pictureAt[p] : 0);
        }
      }
      if (dlg.hasEvents) {
        o.Put32(entry + kd::kEntryEventScriptOffset, o.size());
        o.b->insert(o.b->end(), dlg.events.begin(), dlg.events.end());
      }
    }
  }
  for (const DialogSet::Patch& p : set.patches) {
    // The sum is made in 64 bits: a patch at 0xFFFFFFFF would wrap to a small number in 32 bits
    // and pass. Patches are applied in order, so a later one wins where two overlap.
    if (static_cast<uint64_t>(p.at) + p.bytes.size() > bytes->size()) {
      *error = "patch at " + std::to_string(p.at) + " passes the end (" +
               std::to_string(bytes->size()) + " bytes)";
      return false;
    }
    memcpy(bytes->data() + p.at, p.bytes.data(), p.bytes.size());
  }
  // A negative value means no cut, and 0 leaves an empty file.
  if (set.truncateTo >= 0) {
    if (static_cast<uint64_t>(set.truncateTo) > bytes->size()) {
      *error = "truncate beyond the end";
      return false;
    }
    bytes->resize(static_cast<size_t>(set.truncateTo));
  }
  return true;
}

bool DecodeDialogSet(const std::vector<uint8_t>& bytes, int languages, DialogSet* out) {
  *out = DialogSet();
  out->languages = languages;
  kd::DialogSetView view{bytes.data(), static_cast<uint32_t>(bytes.size())};
  uint32_t count = kd::DialogCount(view);
  if (count == 0) return false;
  for (uint32_t d = 0; d < count; ++d) {
    Dialog dlg;
    // Dialog names are not stored in the file, so they are made from the index. The dumper prints
    // them also as targets of buttons.
    dlg.name = "Dialog" + std::to_string(d);
    kd::DialogLayout layouts[128];
    // The layouts array has 128 places, so the count must be checked before the loop below fills
    // it.
    if (languages < 1 || languages > 127) return false;
    // One layout is read per language, since titles and texts differ between them. The fields they
    // share are taken from language 0.
    for (int l = 0; l < languages; ++l)
      if (!kd::ReadDialogLayout(view, static_cast<int32_t>(d), languages, l, &layouts[l]))
        return false;
    const kd::DialogLayout& lay = layouts[0];
    const kd::DialogEntry& e = lay.entry;
    kd::DialogTemplateHeader th;
    const uint8_t* tp = bytes.data() + e.templateOffset;
    uint32_t tsize = e.extraOffset - e.templateOffset;
    // The first pass only finds the item count and the second fills the vector. The spare element
    // keeps the vector from being empty when there are no items.
    if (!kd::ParseDialogTemplate(tp, tsize, &th, nullptr, 0)) return false;
    std::vector<kd::DialogTemplateItem> items(th.itemCount + 1u);
    kd::ParseDialogTemplate(tp, tsize, &th, items.data(), th.itemCount);
    Template& t = dlg.tmpl;
    t.style = th.style; t.exStyle = th.exStyle;
    t.x = th.x; t.y = th.y; t.cx = th.cx; t.cy = th.cy;
    t.menu = FromText(th.menu);
    t.windowClass = FromText(th.windowClass);
    t.title = FromText(th.title).text;
    t.pointSize = th.pointSize;
    t.face = FromText(th.face).text;
    for (uint32_t i = 0; i < th.itemCount; ++i) {
      const kd::DialogTemplateItem& s = items[i];
      TemplateItem it;
      it.style = s.style; it.exStyle = s.exStyle;
      it.x = s.x; it.y = s.y; it.cx = s.cx; it.cy = s.cy; it.id = s.id;
      it.windowClass = FromText(s.windowClass);
      it.title = FromText(s.title);
      if (s.data) it.data.assign(s.data, s.data + s.dataSize);
      t.items.push_back(it);
    }
    // The count byte is signed: 0xFF is -1. It is kept even if no fonts follow, because the writer
    // needs it to give back the same byte.
    int8_t fonts = static_cast<int8_t>(bytes[e.extraOffset]);
    dlg.storedFontCount = fonts;
    for (int32_t f = 0; f < lay.fontCount; ++f) dlg.fonts.push_back(ReadFont(lay.fonts + 60 * f));
    for (int l = 0; l < languages; ++l) dlg.titles.push_back(layouts[l].title);
    dlg.placement = lay.placement;
    // Runs parallel to dlg.pictures: entry p is the stored offset of picture p.
    std::vector<uint32_t> pictureOffsets;  // from the control table
    for (int32_t c = 0; c < lay.controlCount; ++c) {
      Control k;
      for (int l = 0; l < languages; ++l) {
        kd::ControlRecord r;
        if (!kd::ReadControlRecord(view, layouts[l], c, languages, l, &r)) return false;
        // Fields common to the languages are taken once. Only the texts and picture indexes gather
        // an entry on each round.
        if (l == 0) {
          k.kind = r.kind; k.firstId = r.firstId; k.endId = r.endId; k.target = r.target;
          k.action = r.action; k.param = r.param; k.flags = r.flags;
          k.px = r.picture.x; k.py = r.picture.y;
          k.pwidth = r.picture.width; k.pheight = r.picture.height;
          k.variable = r.variable;
          k.value = reinterpret_cast<const char*>(bytes.data() + r.valueOffset);
          k.colour = r.colour; k.hoverColour = r.hoverColour;
          k.extra = r.extra;
        }
        if (kd::IsPicture(r)) {
          uint32_t off = kd::ReadU32(bytes.data() + r.picture.offsetsAt + 4 * l);
          // An offset seen before reuses its picture, so languages or controls that share one do
          // not duplicate it. Offsets 90, 90 and 200 give indexes 0, 0 and 1 and two stored
          // pictures.
          size_t p = 0;
          while (p < pictureOffsets.size() && pictureOffsets[p] != off) ++p;
          if (p == pictureOffsets.size()) {
            kd::DialogPictureView v;
            if (kd::ReadDialogPicture(view, lay, r, l, &v) != kd::kPictureOk) return false;
            const uint8_t* start = bytes.data() + lay.controlTable + off;
            // The model wants the record from its flags byte to the end of its data, which is the
            // end of the metafile or of the bitmap bits.
            const uint8_t* end = v.metafile ? v.metafile + v.metafileSize : v.bits + v.bitsSize;
            Picture pic;
            pic.bytes.assign(start, end);
            dlg.pictures.push_back(pic);
            pictureOffsets.push_back(off);
          }
          k.pictures.push_back(static_cast<int>(p));
        } else {
          k.texts.push_back(r.text);
        }
      }
      dlg.controls.push_back(k);
    }
    if (lay.eventScript) {
      dlg.hasEvents = true;
      const uint8_t* p = lay.eventScript;
      const uint8_t* end = p + lay.eventScriptSize;
      // The script is copied operation by operation up to and including the end opcode. An
      // operation whose length cannot be read refuses the set.
      while (true) {
        uint32_t length;
        if (!kd::EventOperationLength(p, end, languages, &length)) return false;
        dlg.events.insert(dlg.events.end(), p, p + length);
        if (*p == kd::kEventScriptEnd) break;
        p += length;
      }
    }
    out->dialogs.push_back(dlg);
  }
  // Only a file in the writer's own layout decodes; anything else stays raw.
  std::vector<uint8_t> again;
  std::string error;
  // Catches what the model does not hold, such as gaps, another order of parts or padding that is
  // not zero.
  if (!WriteDialogSet(*out, &again, &error) || again != bytes) return false;
  return true;
}

}  // namespace dialogc
