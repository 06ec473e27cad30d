// Text rules of the directory chooser and the path entries: cleaning a
// typed directory, shortening a path to fit its control, what the chooser's
// edit and lists show. Portable; widths come through a measure function.
#ifndef ENGINE_KEST_DIALOGS_DIRECTORY_TEXT_H_
#define ENGINE_KEST_DIALOGS_DIRECTORY_TEXT_H_

#include <stdint.h>

namespace kest {
namespace dialogs {

constexpr uint32_t kPathTextSize = 256;  // paths, with their NUL

// Cleans a typed directory in place (a buffer of `size` bytes): leading
// blanks, trailing blanks and backslashes go; a "\\" path stays as it is;
// otherwise a backslash is put behind the drive colon (or in front without
// a drive), the current drive (letter and colon) in front of a path
// without one, and a result shorter than 4 characters becomes its drive
// alone. False (the path unchanged) when the result would not fit, or when
// nothing but blanks and backslashes was typed: an empty entry is refused,
// never made the current drive's root.
bool NormalizeDirectoryInput(char* path, uint32_t size, char currentDrive);

enum PathEntryCheck {
  kPathEntryOk,
  kPathEntryEmpty,
  kPathEntryTooLong,     // over 255 characters
  kPathEntryBadChar,     // a character the system refuses in names
  kPathEntryNotAbsolute, // neither "X:\" nor "\\server\share"
};
// Whether a path may be created or asked about.
PathEntryCheck CheckPathEntry(const char* path);

// Width of a text in pixels, as the control's font draws it.
typedef int32_t (*TextWidthFn)(const char* text, uint32_t length, void* user);

// Shortens text (a buffer of `size` bytes, at most 255 characters used)
// until it is narrower than `width`: from behind the first component, the
// next component that is followed by another (together with a "..."
// placed before it) becomes "..."; without one, the last four characters
// become "...". Stops at four characters, where nothing shorter can be
// made. True when the text changed.
bool ShortenPathToFit(char* text, uint32_t size, int32_t width, TextWidthFn measure, void* user);

// The chooser edit's text: the browsed folder, a backslash when it has
// none at its end, and part of the default path: the whole default without
// its drive and leading backslash at a drive root, else its last
// component; the browsed folder alone with browseDefault outside a root or
// an empty default. False when it does not fit.
bool ChooserEditText(const char* browsed, const char* defaultPath, bool browseDefault, char* out,
                     uint32_t size);

// A folder name as the lists show it: in lower case when it has no
// lowercase letter. In place.
void FolderDisplayName(char* name);

// The folder of a chooser default of the form drive, parent, new folder:
// the default without its last component (the browsing starts there).
bool ParentOfDefault(const char* defaultPath, char* out, uint32_t size);

// Tree entry i (0 = the drive root, with its backslash) of a browsed
// path, into out; false when there is no such entry.
bool PathComponent(const char* browsed, int index, char* out, uint32_t size);
int PathComponentCount(const char* browsed);

// The path of tree entries 0 to last joined by backslashes.
bool JoinComponents(const char* const* entries, int last, char* out, uint32_t size);

}  // namespace dialogs
}  // namespace kest

#endif  // ENGINE_KEST_DIALOGS_DIRECTORY_TEXT_H_
