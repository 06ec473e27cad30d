// A dialog set as the compiler and the dumper see it: every field of the
// file by name. WriteDialogSet lays it out; DecodeDialogSet reads a file
// back through the engine's bounded reader.
#ifndef TOOLS_DIALOGC_DIALOG_MODEL_H_
#define TOOLS_DIALOGC_DIALOG_MODEL_H_

#include <stdint.h>

#include <string>
#include <vector>

namespace dialogc {

// A template's menu, class or title: an ordinal or a text (kept as the
// UTF-16 code units).
struct NameOrOrdinal {
  bool isOrdinal = false;
  uint16_t ordinal = 0;
  std::u16string text;
};

struct TemplateItem {
  uint32_t style = 0, exStyle = 0;
  int16_t x = 0, y = 0, cx = 0, cy = 0;
  uint16_t id = 0;
  NameOrOrdinal windowClass, title;
  std::vector<uint8_t> data;
};

struct Template {
  uint32_t style = 0, exStyle = 0;
  int16_t x = 0, y = 0, cx = 0, cy = 0;
  NameOrOrdinal menu, windowClass;
  std::u16string title;
  uint16_t pointSize = 0;  // with style DS_SETFONT
  std::u16string face;
  std::vector<TemplateItem> items;
};

// LOGFONTA, 60 bytes.
struct LogFont {
  int32_t height = 0, width = 0, escapement = 0, orientation = 0, weight = 0;
  uint8_t italic = 0, underline = 0, strikeOut = 0, charset = 0, outPrecision = 0,
          clipPrecision = 0, quality = 0, pitchAndFamily = 0;
  std::string face;  // at most 31 bytes
};

// One stored DialogPicture, as bytes from its flags byte on.
struct Picture {
  std::vector<uint8_t> bytes;
};

struct Control {
  uint8_t kind = 0, firstId = 0, endId = 0, target = 0, action = 0;
  uint32_t param = 0;
  uint16_t flags = 0;
  // Picture controls.
  uint16_t px = 0, py = 0, pwidth = 0, pheight = 0;
  std::vector<int> pictures;  // index into Dialog::pictures, one per language
  // Every other control.
  std::vector<std::string> texts;  // one per language
  std::string variable, value;
  uint32_t colour = 0, hoverColour = 0;  // buttons
  std::string extra;                     // run record or event name
};

struct Dialog {
  std::string name;
  Template tmpl;
  std::vector<LogFont> fonts;
  int8_t storedFontCount = 0;  // written when fonts is empty (0 or negative)
  std::vector<std::string> titles;
  uint16_t placement = 0;
  std::vector<Control> controls;
  std::vector<Picture> pictures;
  bool hasEvents = false;
  std::vector<uint8_t> events;  // the DialogEventScript, end opcode included
};

struct DialogSet {
  int languages = 1;
  std::vector<Dialog> dialogs;
  // Fixtures: bytes that replace the whole file, patches written over the
  // laid-out bytes, and a length to cut the file to.
  bool isRaw = false;
  std::vector<uint8_t> raw;
  struct Patch {
    uint32_t at;
    std::vector<uint8_t> bytes;
  };
  std::vector<Patch> patches;
  int64_t truncateTo = -1;
};

// Lays the set out: table, then per dialog its template, extra, control
// records, pictures and event script. False with a reason when a patch
// lies outside the bytes.
bool WriteDialogSet(const DialogSet& set, std::vector<uint8_t>* out, std::string* error);

// Reads bytes into the model. False when the engine's reader refuses the
// set or the file is not in the layout WriteDialogSet makes (the caller
// then keeps it as raw bytes).
bool DecodeDialogSet(const std::vector<uint8_t>& bytes, int languages, DialogSet* out);

}  // namespace dialogc

#endif  // TOOLS_DIALOGC_DIALOG_MODEL_H_
