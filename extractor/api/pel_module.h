// Module state of PelExtract.dll shared by its entry and its dialog.
#ifndef EXTRACTOR_API_PEL_MODULE_H_
#define EXTRACTOR_API_PEL_MODULE_H_

#include <windows.h>

namespace pel {

// The instance handle the module entry stored.
HINSTANCE ModuleInstance();
// The progress dialog while a PelExtract call shows it, else null.
HWND ProgressDialogForTest();

}  // namespace pel

#endif  // EXTRACTOR_API_PEL_MODULE_H_
