// Outside bytes read as a dialog set: every dialog's layout, controls and
// pictures, and each event script stepped to its end and skipped from
// every operation. The first byte picks
// the language count.
#include <stddef.h>
#include <stdint.h>

#include <vector>

#include "engine/kest/dialogs/dialog_events.h"
#include "engine/kest/dialogs/dialog_set_reader.h"

using namespace kest::dialogs;

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size < 1 || size > (1u << 20)) return 0;
  int languages = 1 + data[0] % 3;
  // An exact-size copy, so that a read past the end is an overrun.
  std::vector<uint8_t> bytes(data + 1, data + size);
  DialogSetView set{bytes.data(), static_cast<uint32_t>(bytes.size())};
  uint32_t dialogs = DialogCount(set);
  if (dialogs > 64) dialogs = 64;
  for (uint32_t d = 0; d < dialogs; ++d) {
    DialogEntry entry;
    if (ReadDialogEntry(set, static_cast<int32_t>(d), &entry)) {
      DialogTemplateHeader th;
      DialogTemplateItem items[8];
      ParseDialogTemplate(set.data + entry.templateOffset,
                          entry.extraOffset - entry.templateOffset, &th, items, 8);
    }
    for (int lang = 0; lang < languages; ++lang) {
      DialogLayout layout;
      if (!ReadDialogLayout(set, static_cast<int32_t>(d), languages, lang, &layout)) continue;
      for (int32_t c = 0; c < layout.controlCount; ++c) {
        ControlRecord control;
        if (!ReadControlRecord(set, layout, c, languages, lang, &control)) __builtin_trap();
        if (control.valueOffset + control.valueCapacity > set.size) __builtin_trap();
        if (IsPicture(control)) {
          DialogPictureView pic;
          if (ReadDialogPicture(set, layout, control, lang, &pic) == kPictureOk && pic.bits &&
              pic.bits + pic.bitsSize > set.data + set.size)
            __builtin_trap();
        }
      }
      if (layout.eventScript != nullptr) {
        const uint8_t* p = layout.eventScript;
        const uint8_t* end = p + layout.eventScriptSize;
        uint32_t length;
        while (EventOperationLength(p, end, languages, &length) && *p != kEventScriptEnd) {
          for (int n = 0; n < 6; ++n) EventOperationString(p, end, languages, lang, n);
          uint32_t cursor = static_cast<uint32_t>(p - layout.eventScript);
          if (SkipEventBlock(layout.eventScript, layout.eventScriptSize, languages, &cursor) &&
              cursor >= layout.eventScriptSize)
            __builtin_trap();
          p += length;
        }
      }
    }
  }
  return 0;
}
