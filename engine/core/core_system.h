// The few services of the operating system and of the engine's windows that
// the portable core needs. The core calls them only through the active
// CoreSystem; the target implementation (target/) uses Windows, the host
// implementation (host/) plain C for unit tests. The engine DLL replaces the
// window-related entries (messages, progress, dialogs) with its own.
#ifndef ENGINE_CORE_CORE_SYSTEM_H_
#define ENGINE_CORE_CORE_SYSTEM_H_

#include <stdint.h>

namespace engine {

// What the language dialog shows; see LoadScriptHeader.
struct LanguageDialogRequest {
  const char* caption;       // languageCaption, cut to 63 characters
  const char* prompt;        // languagePrompt, cut to 511 characters
  int count;                 // number of languages, >= 2
  const char* const* names;  // languageName per language
  int preselected;           // last language whose code matched, or -1
};

struct CoreSystem {
  // Linguistic comparison of the system (lstrcmpA / lstrcmpiA): <0, 0, >0.
  int (*compareText)(const char* a, const char* b);
  int (*compareTextNoCase)(const char* a, const char* b);
  // In-place case conversion of the system (CharUpperA / CharLowerA).
  void (*upperCase)(char* text);
  void (*lowerCase)(char* text);
  // The position of the next character (CharNextA): one or two bytes on.
  // Never moves past the terminating NUL.
  const char* (*nextChar)(const char* p);

  // Handles the waiting window messages once.
  void (*pumpMessages)();
  // Progress and message pump after a record; force = 0 after each record.
  void (*updateScreen)(int force);
  // Repaints the background window at once.
  void (*repaintBackground)();
  void (*closeProgressDialog)();
  // Destroys the wizard frame window when one is open.
  void (*destroyWizardFrame)();
  // Shows a message with a MessageStyle byte. Returns 1 for OK, Yes, Abort
  // or Resume, 2 for Cancel (the run ends), 3 for No.
  int (*showMessage)(uint8_t style, const char* title, const char* text);
  // Shows an error box with the given text.
  void (*showError)(const char* text);
  // Sets the text of the background window (the chosen window title).
  void (*setWindowTitle)(const char* title);

  // Reads the system's language code ("sLanguage"); false leaves it empty.
  bool (*readSystemLanguage)(char* out, uint32_t size);
  // Runs the language dialog; returns the chosen index or -1 for Cancel.
  int (*chooseLanguage)(const LanguageDialogRequest* request);

  // Directories read at header load, without a trailing backslash. Each
  // returns false when the system gives none (the value stays empty).
  bool (*getWindowsDirectory)(char* out, uint32_t size);
  bool (*getSystemDirectory)(char* out, uint32_t size);
  bool (*getTempDirectory)(char* out, uint32_t size);
  bool (*getFontsDirectory)(const char* windowsDir, const char* systemDir, char* out,
                            uint32_t size);
  // Manual mode: shows the path dialog for one directory, editing value in
  // place. Returns false when the user cancelled.
  bool (*askDirectory)(const char* caption, const char* prompt, char* value, uint32_t size);
  // Creates a directory and its missing parents; failures are ignored.
  void (*createDirectoryChain)(const char* path);
  // Seconds since 1970-01-01 UTC.
  uint32_t (*currentTime)();
  // Creates a new empty file with a system-made temporary name in the
  // system's temporary directory and the three-letter prefix, and writes
  // its path into out. False (out empty) when the system refuses.
  bool (*createTempFile)(const char* prefix, char* out, uint32_t size);
  // Waits until a window message arrives, at most 100 ms; used between
  // pumps while the run is paused.
  void (*waitForMessage)();
};

// The services the core uses. Until SetCoreSystem is called this is the
// host implementation (host tree) or the target one (win32 tree) when linked.
const CoreSystem& System();
// Makes system the active services; the object must outlive its use.
// Entries left null fall back to the default implementation's entries.
void SetCoreSystem(const CoreSystem* system);

// The two implementations; each exists only in the tree that builds it.
const CoreSystem* HostCoreSystem();
const CoreSystem* TargetCoreSystem();
// The implementation linked into this program (host or target).
const CoreSystem* DefaultCoreSystem();

}  // namespace engine

#endif  // ENGINE_CORE_CORE_SYSTEM_H_
