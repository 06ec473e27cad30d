// The helpers' readers of outside text: ShellLink's and DoService's
// parameter fields, and OCXREG32's command line.
#include <stddef.h>
#include <stdint.h>

#include <string>

#include "engine/ocxreg32/command_line.h"
#include "engine/w32inst/w32inst_text.h"

namespace {
// Fixed answers replace the disk, so that a run depends on the input alone. With nothing existing,
// the first backup name is free; with everything existing, a service path with a blank counts as a
// file that needs quotes.
bool NothingExists(const char*, void*) { return false; }
bool EverythingExists(const char*, void*) { return true; }
}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  // The string adds the terminator that the readers rely on. Input with a zero byte inside is read
  // only up to that byte.
  std::string text(reinterpret_cast<const char*>(data), size);
  const char* t = text.c_str();
  w32inst::LinkFields link;
  if (w32inst::ParseLinkFields(t, &link) == w32inst::FieldsError::kNone) {
    w32inst::LinkText target;
    w32inst::AppShortcutTarget(link.description.c_str(), link.target.c_str(), &target);
    w32inst::PathText backup, profile;
    w32inst::MakeBackupName(link.workingDirectory.c_str(), link.shortcut.c_str(), NothingExists,
                            nullptr, &backup);
    w32inst::ProfileFolderOf(link.iconPath.c_str(), &profile);
    contract::BoundedString<1024> key;
    w32inst::PerUserLinkKey(link.arguments.c_str(), profile.c_str(), link.shortcut.c_str(), &key);
  }
  w32inst::ServiceFields service;
  // The result is ignored on purpose, so QuoteServicePath also meets the fields that a refused
  // record leaves behind.
  w32inst::ParseServiceFields(t, &service);
  w32inst::ServiceText quoted;
  w32inst::QuoteServicePath(service.binaryPath.c_str(), EverythingExists, nullptr, &quoted);
  // The lowest bit of the size picks the system, so inputs of odd and even length reach both sets
  // of folder numbers.
  w32inst::SpecialFolderId(t, size & 1);
  ocxreg32::CommandLine copy;
  const char* path = nullptr;
  if (ocxreg32::FilePathOf(t, &copy, &path)) {
    // The path lies inside the copy.
    if (path < copy.c_str() || path > copy.c_str() + copy.length()) __builtin_trap();
    ocxreg32::FolderLength(path);
  }
  return 0;
}
