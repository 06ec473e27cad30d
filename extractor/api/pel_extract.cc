// The script's entry: KstPelExtract reads its three variables, PelExtract
// shows the progress dialog around one QX_ZExpand run, and the error text of
// a failed run goes back to the script in CABE_ERROR.
#include <windows.h>
#include <commctrl.h>

#include "api/pel_module.h"
#include "api/progress_math.h"
#include "api/qx_api.h"
#include "engine/contract/bounded_string.h"
#include "engine/contract/dll_call_params.h"
#include "engine/contract/script_variables.h"

namespace {

constexpr int kDialogId = 101;
constexpr int kProgressId = 1000;
constexpr int kStatusId = 1002;

// DestroyProgressDialog sets all three handles back to null, and SetStatus and SetPosition do
// nothing while they are null.
HWND g_dialog = nullptr;
HWND g_status = nullptr;
HWND g_progress = nullptr;
uint32_t g_fileCount = 0;
int32_t g_filesDone = 0;
int32_t g_lastErrorCode = 0;
// Borrowed and not freed here: either a literal from ExtractErrorText or the text behind
// RefusedNameText, which the next QX_ZExpand run replaces.
const char* g_lastErrorText = nullptr;

INT_PTR CALLBACK DialogProc(HWND dialog, UINT message, WPARAM, LPARAM) try {
  if (message != WM_INITDIALOG) return FALSE;
  g_progress = GetDlgItem(dialog, kProgressId);
  ShowWindow(g_progress, SW_SHOW);
  // ProgressPosition yields a percentage, so the bar runs from 0 to 100.
  SendMessageA(g_progress, PBM_SETRANGE, 0, MAKELPARAM(0, 100));
  g_status = GetDlgItem(dialog, kStatusId);
  RECT desk, own;
  GetWindowRect(GetDesktopWindow(), &desk);
  GetWindowRect(dialog, &own);
  // Centres the dialog on the desktop: a width of 1920 and a dialog 400 wide give x = 760.
  int x = ((desk.right - desk.left) - (own.right - own.left)) / 2;
  int y = ((desk.bottom - desk.top) - (own.bottom - own.top)) / 2;
  SetWindowPos(dialog, nullptr, x, y, 0, 0, SWP_NOSIZE | SWP_NOACTIVATE | SWP_NOOWNERZORDER);
  return TRUE;
} catch (...) {
  return FALSE;
}

void SetStatus(const char* text) {
  if (g_status && IsWindow(g_status)) SetWindowTextA(g_status, text);
}

void SetPosition(int32_t position) {
  if (g_progress && IsWindow(g_progress)) SendMessageA(g_progress, PBM_SETPOS, position, 0);
}

void CreateProgressDialog() {
  // The progress bar class has to be registered first; a dialog template with such a control
  // cannot be created without it.
  INITCOMMONCONTROLSEX icc = {sizeof icc, ICC_PROGRESS_CLASS};
  InitCommonControlsEx(&icc);
  // Cleared before the creation, not after it: WM_INITDIALOG arrives inside CreateDialogParamA,
  // and DialogProc fills both handles there.
  g_status = g_progress = nullptr;
  g_dialog = CreateDialogParamA(pel::ModuleInstance(), MAKEINTRESOURCEA(kDialogId), nullptr,
                                DialogProc, 0);
  if (!g_dialog) {
    GetLastError();  // no dialog: the extraction runs without visible progress
    return;
  }
  ShowWindow(g_dialog, SW_SHOW);
  SetWindowPos(g_dialog, HWND_TOPMOST, 0, 0, 0, 0, SWP_NOMOVE | SWP_NOSIZE | SWP_NOACTIVATE);
}

// Tolerates a missing or already destroyed dialog, so PelExtract can call it after the run and
// again from its catch block.
void DestroyProgressDialog() {
  if (g_dialog && IsWindow(g_dialog)) DestroyWindow(g_dialog);
  g_dialog = g_status = g_progress = nullptr;
}

// Answers 1 to go on, even after an exception, so a display problem does not stop the extraction.
// A null record answers 0, which stops it.
int32_t QX_STDCALL OnProgress(QX_NOTIFICATIONTYPE type, QX_NOTIFICATION* info) {
  try {
    if (!info) return 0;
    if (type == QX_NOTIFY_FILE_BEGIN && info->filePath) {
      SetStatus(info->filePath);
      if (g_fileCount != 0) {
        // The position is taken before the file is counted, so 4 files show 0, 25, 50 and 75. With
        // a count of 0 the bar stays put and only the name changes.
        int32_t position = pel::ProgressPosition(g_filesDone, g_fileCount);
        ++g_filesDone;
        SetPosition(position);
      }
    }
    return 1;
  } catch (...) {
    return 1;
  }
}

void StoreFailure(int32_t code) {
  g_lastErrorCode = code;
  g_lastErrorText = pel::ExtractErrorText(code);
}

// Reads a path variable whole into its buffer; a value that does not fit is
// taken as absent, since a cut path names another file.
void ReadPath(const contract::DllCallParams* params, const char* name,
              contract::BoundedString<4096>* out) {
  contract::VarStatus s = contract::GetScriptVariable(params, name, out->data(), 4096, "");
  out->Adopt();
  if (s != contract::kVarOk && s != contract::kVarAbsent) out->Clear();
}

}  // namespace

namespace pel {
HWND ProgressDialogForTest() { return g_dialog; }
}  // namespace pel

extern "C" int32_t QX_STDCALL PelExtract(const char* packagePath, const char* destination,
                                         uint32_t count, uint32_t /*reserved*/) {
  try {
    if (!packagePath || !destination) return 0;
    if (!QX_ZIsPelsaCab(packagePath)) return 0;
    contract::BoundedString<260> temp;
    if (!temp.Append(destination) || !temp.Append("\\pel_temp")) {
      // No work folder fits the path: nothing could be written there.
      StoreFailure(5);
      return 0;
    }
    CreateProgressDialog();
    SetStatus("Preparing to extract Zib files");
    g_fileCount = count;
    g_filesDone = 0;
    // CreateDirectoryA makes one level, so the destination comes before its subfolder. The results
    // are not checked, since the call also fails for a folder that already exists.
    CreateDirectoryA(destination, nullptr);
    CreateDirectoryA(temp.c_str(), nullptr);
    int32_t result = QX_ZExpand(packagePath, destination, temp.c_str(), 1, OnProgress, nullptr);
    DestroyProgressDialog();
    // QX_ZExpand reports success as 0 and PelExtract as 1; KstPelExtract turns that back into 0
    // for its caller.
    if (result == 0) return 1;
    StoreFailure(result);
    // Has to follow StoreFailure, which sets the general text for the code; the text about the
    // refused name then replaces it. The numeric code stays as stored.
    if (*pel::RefusedNameText()) g_lastErrorText = pel::RefusedNameText();
    return 0;
  } catch (...) {
    DestroyProgressDialog();
    StoreFailure(3);
    return 0;
  }
}

extern "C" int32_t QX_STDCALL KstPelExtract(void* dllCallParams) {
  try {
    auto* params = static_cast<contract::DllCallParams*>(dllCallParams);
    // Only the engine's 72-byte record carries the variable table this reads.
    if (!params || params->structSize != contract::kDllCallParamsSize) return 1;
    contract::BoundedString<4096> package, destination;
    contract::BoundedString<20> count;
    ReadPath(params, "CABE_CABFILE", &package);
    ReadPath(params, "CABE_DESTDIR", &destination);
    contract::VarStatus s = contract::GetScriptVariable(params, "CABE_FILECOUNT", count.data(), 20, "0");
    count.Adopt();
    // A count that cannot be read whole becomes 0, which costs only the moving bar, not the
    // extraction.
    if (s != contract::kVarOk && s != contract::kVarAbsent) count.Assign("0");
    int32_t result = PelExtract(package.c_str(), destination.c_str(),
                                static_cast<uint32_t>(pel::ParseCount(count.c_str())), 0);
    if (result != 0)
      contract::SetScriptVariable(params, "CABE_ERROR", "Success");
    else if (g_lastErrorText)
      contract::SetScriptVariable(params, "CABE_ERROR", g_lastErrorText);
    return result == 1 ? 0 : 1;
  } catch (...) {
    return 1;
  }
}
