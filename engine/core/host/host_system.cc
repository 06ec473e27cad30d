// Host services for unit tests and host tools: byte-wise comparison in the C
// locale, ASCII case, one byte per character, no windows. Dialog services
// answer as an unattended run would (OK, the preselected language).
#include <ctype.h>
#include <stdio.h>
#include <string.h>
#include <time.h>

#include "../bounded_string.h"
#include "../core_system.h"

namespace engine {
namespace {

int Sign(int v) { return v < 0 ? -1 : (v > 0 ? 1 : 0); }

int CompareText(const char* a, const char* b) { return Sign(strcmp(a, b)); }

int CompareTextNoCase(const char* a, const char* b) {
  for (;; ++a, ++b) {
    int ca = tolower(static_cast<unsigned char>(*a));
    int cb = tolower(static_cast<unsigned char>(*b));
    if (ca != cb || ca == 0) return Sign(ca - cb);
  }
}

void UpperCase(char* t) {
  for (; *t; ++t) *t = static_cast<char>(toupper(static_cast<unsigned char>(*t)));
}

void LowerCase(char* t) {
  for (; *t; ++t) *t = static_cast<char>(tolower(static_cast<unsigned char>(*t)));
}

const char* NextChar(const char* p) { return *p ? p + 1 : p; }

void Nothing() {}
void UpdateScreen(int) {}
int ShowMessage(uint8_t, const char*, const char*) { return 1; }
void ShowError(const char* text) { fprintf(stderr, "engine error: %s\n", text); }
void SetWindowTitle(const char*) {}
bool ReadSystemLanguage(char* out, uint32_t size) {
  if (size) out[0] = '\0';
  return false;
}
int ChooseLanguage(const LanguageDialogRequest* r) { return r->preselected < 0 ? 0 : r->preselected; }

bool Fixed(const char* value, char* out, uint32_t size) { return BoundedCopy(out, size, value); }
bool WindowsDir(char* out, uint32_t size) { return Fixed("C:\\WINDOWS", out, size); }
bool SystemDir(char* out, uint32_t size) { return Fixed("C:\\WINDOWS\\SYSTEM32", out, size); }
bool TempDir(char* out, uint32_t size) { return Fixed("C:\\TEMP", out, size); }
bool FontsDir(const char* win, const char*, char* out, uint32_t size) {
  BoundedString<260> s;
  s.Append(win);
  s.Append("\\Fonts");
  return BoundedCopy(out, size, s.c_str());
}
bool AskDirectory(const char*, const char*, char*, uint32_t) { return true; }
void CreateDirectoryChain(const char*) {}
uint32_t CurrentTime() { return static_cast<uint32_t>(time(nullptr)); }

// Host tools and tests have no Windows temporary directory: the names are
// made up and no file is created.
bool CreateTempFile(const char* prefix, char* out, uint32_t size) {
  static unsigned counter = 0;
  char name[64];
  snprintf(name, sizeof name, "C:\\TEMP\\%.3s%X.TMP", prefix, ++counter);
  return BoundedCopy(out, size, name);
}

// Filled by field name: a new entry of CoreSystem cannot shift the others.
CoreSystem MakeHost() {
  CoreSystem s = {};
  s.compareText = CompareText;
  s.compareTextNoCase = CompareTextNoCase;
  s.upperCase = UpperCase;
  s.lowerCase = LowerCase;
  s.nextChar = NextChar;
  s.pumpMessages = Nothing;
  s.updateScreen = UpdateScreen;
  s.repaintBackground = Nothing;
  s.closeProgressDialog = Nothing;
  s.destroyWizardFrame = Nothing;
  s.showMessage = ShowMessage;
  s.showError = ShowError;
  s.setWindowTitle = SetWindowTitle;
  s.readSystemLanguage = ReadSystemLanguage;
  s.chooseLanguage = ChooseLanguage;
  s.getWindowsDirectory = WindowsDir;
  s.getSystemDirectory = SystemDir;
  s.getTempDirectory = TempDir;
  s.getFontsDirectory = FontsDir;
  s.askDirectory = AskDirectory;
  s.createDirectoryChain = CreateDirectoryChain;
  s.currentTime = CurrentTime;
  s.createTempFile = CreateTempFile;
  s.waitForMessage = Nothing;
  return s;
}
const CoreSystem kHost = MakeHost();

}  // namespace

const CoreSystem* HostCoreSystem() { return &kHost; }
const CoreSystem* DefaultCoreSystem() { return &kHost; }

}  // namespace engine
