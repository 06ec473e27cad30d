#include "engine/kest/dialogs/dd_entry.h"

#include <stdlib.h>
#include <string.h>

#include "engine/core/script_format.h"
#include "engine/core/variables.h"
#include "engine/kest/dialogs/dialog_set_reader.h"
#include "engine/kest/dialogs/directory_chooser.h"
#include "engine/kest/dll/core_seam.h"
#include "engine/kest/dll/engine_state.h"

namespace kest {
namespace dialogs {

ShowSetFn g_ddShow = seam::ShowCustomDialog;

namespace {

// The set's size as far as its own table and records reach: DD is given
// no size, so the set is taken to end behind the last dialog's data.
uint32_t TrustedSetSize(const uint8_t* set) {
  if (!set) return 0;
  uint32_t first = uint32_t(set[0]) | uint32_t(set[1]) << 8 | uint32_t(set[2]) << 16 |
                   uint32_t(set[3]) << 24;
  // A set far larger than any dialog set is not believed.
  constexpr uint32_t kLargestSet = 16u << 20;
  return first >= kDialogEntrySize && first < kLargestSet ? kLargestSet : 0;
}

}  // namespace

uint16_t DdResult(const uint8_t* set, uint32_t size, int languageCount, int32_t result,
                  uint16_t variableCount) {
  if (result < 0) return 0;
  DialogSetView view = {set, size};
  DialogLayout layout;
  ControlRecord c;
  if (!ReadDialogLayout(view, 0, languageCount, 0, &layout)) return 0;
  if (result >= layout.controlCount) return 0;  // finished or aborted
  if (!ReadControlRecord(view, layout, result, languageCount, 0, &c)) return 0;
  if (c.kind == kKindButton && (c.action == kActionNext || c.action == kActionCancel)) return 0;
  return variableCount;
}

}  // namespace dialogs
}  // namespace kest

extern "C" uint16_t __stdcall DD(HWND owner, const char* const* messageTable,
                                 int32_t languageCount, uint8_t* set, char* names,
                                 char* values, int32_t count) {
  using namespace kest;
  using namespace kest::dialogs;
  try {
    if (!set || !names || !values || languageCount < 1 || count < 0 ||
        count >= int32_t(contract::kVariableSlots))
      return 0;
    // Everything installed here lives for this one call.
    StubContext* savedCtx = g.ctx;
    HWND savedMain = g.hwndMain;
    bool savedLight = g.lightMessageFont;
    HFONT savedFont = g.dialogFont;
    engine::VariableTable* outerTable = engine::ActiveVariableTable();
    int outerLanguages = engine::g_header.languageCount;
    int outerChosen = engine::g_header.chosenLanguage;
    auto* table = static_cast<engine::VariableTable*>(calloc(1, sizeof(engine::VariableTable)));
    auto* ctx = static_cast<StubContext*>(calloc(1, sizeof(StubContext)));
    if (!table || !ctx) {
      free(table);
      free(ctx);
      return 0;
    }
    // Installing a table empties it: a table in use around the call is
    // kept aside and put back afterwards.
    engine::VariableTable* backup = nullptr;
    if (outerTable) {
      backup = static_cast<engine::VariableTable*>(malloc(sizeof(engine::VariableTable)));
      if (!backup) {
        free(table);
        free(ctx);
        return 0;
      }
      memcpy(backup, outerTable, sizeof *backup);
    }
    engine::UseVariableTable(table);
    memcpy(table->names, names, size_t(count) * contract::kNameSlotSize);
    memcpy(table->values, values, size_t(count) * contract::kValueSlotSize);
    table->count = uint16_t(count);
    HDC dc = GetDC(owner);
    ctx->hwndMain = owner;
    ctx->packageFile = -1;
    ctx->clientWidth = GetDeviceCaps(dc, HORZRES);
    ctx->clientHeight = GetDeviceCaps(dc, VERTRES);
    ReleaseDC(owner, dc);
    ctx->messageTable = messageTable;
    g.ctx = ctx;
    g.hwndMain = owner;
    g.lightMessageFont = true;
    g.dialogFont = nullptr;
    engine::g_header.languageCount = languageCount;
    engine::g_header.chosenLanguage = 0;
    EngineBitmap(kFolderSub);  // the chooser's bitmaps for this call

    bool cancelAction = false;
    uint32_t size = TrustedSetSize(set);
    int32_t r = size ? g_ddShow(set, size, &cancelAction) : -1;
    uint16_t added = table->count;
    uint16_t result = DdResult(set, size, languageCount, r, added);

    // The caller's blocks receive what the dialog wrote.
    memcpy(names, table->names, size_t(added) * contract::kNameSlotSize);
    memcpy(values, table->values, size_t(added) * contract::kValueSlotSize);
    ReleaseEngineBitmaps();
    ForgetItemHeight();
    if (g.dialogFont) DeleteObject(g.dialogFont);
    engine::UseVariableTable(outerTable);
    if (backup) {
      memcpy(outerTable, backup, sizeof *backup);
      free(backup);
    }
    engine::g_header.languageCount = outerLanguages;
    engine::g_header.chosenLanguage = outerChosen;
    g.ctx = savedCtx;
    g.hwndMain = savedMain;
    g.lightMessageFont = savedLight;
    g.dialogFont = savedFont;
    free(table);
    free(ctx);
    return result;
  } catch (...) {
    return 0;
  }
}
