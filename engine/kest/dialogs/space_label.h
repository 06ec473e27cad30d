// Space figures in custom dialogs and the texts that controls are given:
// labels in KB from the current selection and the free space of a drive,
// paths shortened to fit their control, text streamed into rich edits.
#ifndef ENGINE_KEST_DIALOGS_SPACE_LABEL_H_
#define ENGINE_KEST_DIALOGS_SPACE_LABEL_H_

#include <windows.h>

namespace kest {
namespace dialogs {

// Refreshes the "%ld k" figure of the kind-0 text item `item` from its
// record's variable field (a SizeExpression, or empty) and value field.
// Sets the text only when it differs. Nothing when both fields are empty.
void UpdateSpaceLabel(HWND dialog, int item, const char* variableField, const char* valueField);

// Shortens `text` (at most 255 characters) until it fits the control in
// its font, and sets it.
void SetPathTextToFit(HWND control, const char* text);

// Streams text into a rich edit control as RTF, each part once.
void StreamTextToRichEdit(HWND richEdit, const char* text);

}  // namespace dialogs
}  // namespace kest

#endif  // ENGINE_KEST_DIALOGS_SPACE_LABEL_H_
