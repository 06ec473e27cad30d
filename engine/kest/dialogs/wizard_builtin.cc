// f31: the wizard built-in. Fields separated by 0x7F: picture flags,
// direction variable, page variable, picture x and y, box colour, the
// picture's package entry (start, stored size, size), then the pages.
#include <stdlib.h>

#include "engine/core/conditions.h"
#include "engine/core/variables.h"
#include "engine/kest/dialogs/wizard_frame.h"
#include "engine/kest/dialogs/wizard_pages.h"
#include "engine/kest/dll/engine_state.h"
#include "engine/kest/dll/package_access.h"
#include "engine/kest/dll/progress_dialog.h"

namespace kest {
namespace dialogs {
namespace {

uint32_t Number(const char* field) { return uint32_t(strtoul(field, nullptr, 10)); }

bool PageSkipped(const char* variable, const char* value, int op, void*) {
  return engine::TestCondition(op, variable, value) != 0;
}

// The wizard picture from the package; left out when it cannot be had.
void LoadWizardPicture(uint32_t start, uint32_t stored, uint32_t size) {
  if (g_wizard.picture) HeapFree(GetProcessHeap(), 0, g_wizard.picture);
  g_wizard.picture = nullptr;
  g_wizard.pictureSize = 0;
  if (size == 0 || !g.ctx) return;
  uint8_t* block = static_cast<uint8_t*>(HeapAlloc(GetProcessHeap(), HEAP_ZERO_MEMORY, size));
  if (!block) return;
  StubContext& c = Ctx();
  c.readOffset = int32_t(g.entryBase + start);
  SeekPackage();
  c.memoryTarget = block;  // a heap block: the decompressor stops at its end
  ExtractPackageEntry(c.packageFile, 0, stored, nullptr);
  bool whole = c.memoryTarget == block + size && c.errorCode == kErrorNone;
  c.memoryTarget = nullptr;
  g_currentFile.size = 0;
  g_currentFile.startBytes = c.progressBytes;
  if (!whole) {
    HeapFree(GetProcessHeap(), 0, block);
    return;
  }
  g_wizard.picture = block;
  g_wizard.pictureSize = size;
}

int32_t Navigate(contract::CompactDllCallParams* params) {
  if (Silent()) return 0;
  const char* p = params && params->parameterString ? params->parameterString : "";
  char field[9][256];
  for (auto& f : field) p = engine::NextParameterField(f, sizeof f, p);
  char direction[256] = "", current[256] = "";
  engine::GetVariable(field[1], direction, sizeof direction);
  engine::GetVariable(field[2], current, sizeof current);
  char d = direction[0];
  if (d != 'B' && d != 'N' && g_wizard.mode) return 1;
  if (!g_wizard.mode) {
    LoadWizardPicture(Number(field[6]), Number(field[7]), Number(field[8]));
    g_wizard.mode = true;
  }
  g_wizard.flags = Number(field[0]);
  g_wizard.x = int32_t(Number(field[3]));
  g_wizard.y = int32_t(Number(field[4]));
  g_wizard.colour = COLORREF(Number(field[5]));
  if (params) {
    params->wizardPicture = g_wizard.picture;
    params->wizardValue = g_wizard.colour;
  }
  // Direction other than B and N starts a sequence going next.
  WizardChoice choice = ChooseWizardPage(p, current, d == 'B' ? 'B' : 'N', false, PageSkipped,
                                         nullptr);
  switch (choice.move) {
    case kWizardShow:
      engine::SetVariable(field[2], choice.page);
      return 1;
    case kWizardStay:
      return 1;
    case kWizardEnd:
    default:
      EndWizardSequence();
      engine::SetVariable(field[2], "");
      return 0;
  }
}

}  // namespace
}  // namespace dialogs
}  // namespace kest

extern "C" int32_t f31(contract::CompactDllCallParams* params) {
  try {
    return kest::dialogs::Navigate(params);
  } catch (...) {
    return 0;
  }
}
