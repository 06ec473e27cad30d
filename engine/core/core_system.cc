/*
 * Holds the one set of services that the core calls through System(). The table is a copy: it is
 * taken from the default implementation on the first call, or from the caller's table in
 * SetCoreSystem, where null entries are filled from the default.
 */
#include "core_system.h"

namespace engine {
namespace {

CoreSystem g_active;
bool g_ready = false;

template <typename F>
void Fill(F& slot, F fallback) {
  if (!slot) slot = fallback;
}

// Each entry of CoreSystem needs its line here; one left out would stay null when the caller's
// table does not set it.
void Merge(CoreSystem* s, const CoreSystem& d) {
  Fill(s->compareText, d.compareText);
  Fill(s->compareTextNoCase, d.compareTextNoCase);
  Fill(s->upperCase, d.upperCase);
  Fill(s->lowerCase, d.lowerCase);
  Fill(s->nextChar, d.nextChar);
  Fill(s->pumpMessages, d.pumpMessages);
  Fill(s->updateScreen, d.updateScreen);
  Fill(s->repaintBackground, d.repaintBackground);
  Fill(s->closeProgressDialog, d.closeProgressDialog);
  Fill(s->destroyWizardFrame, d.destroyWizardFrame);
  Fill(s->showMessage, d.showMessage);
  Fill(s->showError, d.showError);
  Fill(s->setWindowTitle, d.setWindowTitle);
  Fill(s->readSystemLanguage, d.readSystemLanguage);
  Fill(s->chooseLanguage, d.chooseLanguage);
  Fill(s->getWindowsDirectory, d.getWindowsDirectory);
  Fill(s->getSystemDirectory, d.getSystemDirectory);
  Fill(s->getTempDirectory, d.getTempDirectory);
  Fill(s->getFontsDirectory, d.getFontsDirectory);
  Fill(s->askDirectory, d.askDirectory);
  Fill(s->createDirectoryChain, d.createDirectoryChain);
  Fill(s->currentTime, d.currentTime);
  Fill(s->createTempFile, d.createTempFile);
  Fill(s->waitForMessage, d.waitForMessage);
}

}  // namespace

const CoreSystem& System() {
  if (!g_ready) {
    g_active = *DefaultCoreSystem();
    g_ready = true;
  }
  return g_active;
}

void SetCoreSystem(const CoreSystem* system) {
  // A null system clears every entry, so Merge restores the full default set.
  g_active = system ? *system : CoreSystem{};
  Merge(&g_active, *DefaultCoreSystem());
  g_ready = true;
}

}  // namespace engine
