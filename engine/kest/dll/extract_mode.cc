/*
 * Copies packaged files to disk without running the script. The install records are first walked
 * into a flat list, and the option's text then picks one of three ways to choose targets from it.
 * All three write through ExtractItem, which positions the shared package reader through the
 * context and reports failure through the context's error and cancel fields. Those fields are what
 * stops the loops, so they must be looked at between items.
 */
#include "engine/kest/dll/extract_mode.h"

#include <windows.h>

#include "engine/kest/dll/core_seam.h"
#include "engine/kest/dll/engine_state.h"
#include "engine/kest/dll/message_dialog.h"
#include "engine/kest/dll/package_access.h"
#include "engine/kest/dll/progress_dialog.h"
#include "engine/kest/dialogs/engine_dialogs.h"
#include "engine/kest/install/file_helpers.h"
#include "engine/kest/logic/extract_list.h"
#include "engine/kest/logic/message_style.h"
#include "engine/kest/system/system_library.h"

namespace kest {
namespace {

struct ExtractList {
  ExtractListItem* items = nullptr;
  uint32_t count = 0;
};

// Visitor for the record walk: true asks for the next record, false stops. Skipped records return
// true without using a slot, so the list has no gaps.
bool Collect(const seam::InstallRecordInfo& r, void* user) {
  ExtractList* list = static_cast<ExtractList*>(user);
  if (g.ctx->cancelRequested || g.ctx->errorCode) return false;
  if (r.helperFile || r.hasPatchSource) return true;
  if ((g.headerFlags & (1u << 22)) && !r.inPackage) return true;
  if (r.end < r.start) return true;  // a record that addresses nothing
  ExtractListItem& it = list->items[list->count++];
  SetItemName(&it, r.destination ? r.destination : "");
  it.start = r.start;
  // An end equal to the start is kept as an item of 0 stored bytes; start 100 and end 340 give
  // 240.
  it.stored = r.end - r.start;
  it.size = r.size;
  it.crc = r.crc;
  it.date = r.date & 0xFFFF;
  it.time = r.time & 0xFFFF;
  // The low byte still holds bit 7, the one AskInstallPassword tests.
  it.flags = uint8_t(r.flags);
  // Stops the walk as the last slot is filled, because the array has a fixed capacity and the next
  // record would be written behind it.
  return list->count < kExtractListCapacity;
}

// Builds the list with the run mode set to normal while the header loads.
int32_t BuildExtractList(ExtractList* list) {
  RunMode saved = g.runMode;
  g.runMode = kRunNormal;
  int32_t r = seam::WalkInstallRecords(Collect, list);
  g.runMode = saved;
  // Any result of the walk other than 0 counts as no list.
  return r == 0 ? 0 : 1;
}

void ShowOpenFailure(const char* path) {
  char system[256] = "";
  // The system error is read before any other call here can replace it.
  FormatMessageA(FORMAT_MESSAGE_FROM_SYSTEM | FORMAT_MESSAGE_IGNORE_INSERTS, nullptr,
                 GetLastError(), 0, system, sizeof(system), nullptr);
  char text[1024];
  // The message holds one %s for the path; the system's text follows.
  wsprintfA(text, StandardMessage(kMsgOpenFailed, "%s"), path);
  lstrcatA(text, " ");
  int used = lstrlenA(text);
  // The limit is the room left behind the text already built, so a long system message is cut at
  // the buffer's end.
  lstrcpynA(text + used, system, int(sizeof(text)) - used);
  ShowMessage(nullptr, text, StandardMessage(kMsgErrorTitle, "Error"), kStyleOk);
}

// Extracts one item to `path`. False when the target could not be created
// (the remaining items are then left alone, never replaced by empty files).
bool ExtractItem(const ExtractListItem& it, const char* path, bool failRun) {
  int32_t out = CreateOutputFile(path);
  if (out == -1) {
    ShowOpenFailure(path);
    if (failRun) g.ctx->cancelRequested = kCancelUser;
    return false;
  }
  StubContext& c = Ctx();
  // The offset must be set before SeekPackage, which takes no position of its own. Item starts are
  // relative to entryBase: base 1000 and start 200 give 1200.
  c.readOffset = int32_t(g.entryBase + it.start);
  c.bytesWritten = 0;
  SeekPackage();
  ExtractPackageEntry(c.packageFile, out, it.stored, nullptr);
  FILETIME local, utc;
  // DOS stamps are local time while SetFileTime wants UTC. A stamp that does not convert leaves
  // the file with its current time. This has to happen while the handle is still open.
  if (DosDateTimeToFileTime(WORD(it.date), WORD(it.time), &local) &&
      LocalFileTimeToFileTime(&local, &utc))
    SetFileTime(reinterpret_cast<HANDLE>(intptr_t(out)), nullptr, nullptr, &utc);
  CloseOutputFile(out);
  if (c.errorCode != kErrorNone) DeleteFileA(path);  // never leave a bad copy
  return c.errorCode == kErrorNone && c.cancelRequested == kCancelNone;
}

// Reads the list byte by byte and extracts each line that parses and matches an item; other lines
// are passed over. A list that cannot be opened extracts nothing. A refused password or a failed
// item ends the whole list.
void ExtractByListFile(const ExtractList& list, const char* listPath) {
  HANDLE f = CreateFileA(listPath, GENERIC_READ, FILE_SHARE_READ, nullptr, OPEN_EXISTING, 0,
                         nullptr);
  if (f == INVALID_HANDLE_VALUE) return;
  char line[kListLineMax + 2];
  uint32_t len = 0;
  bool overlong = false;
  bool more = true;
  while (more && g.ctx->cancelRequested == kCancelNone && g.ctx->errorCode == kErrorNone) {
    char ch;
    DWORD got = 0;
    // At the end of the file `more` turns false but the code below still runs once, so a last line
    // without a newline is handled too.
    more = ReadFile(f, &ch, 1, &got, nullptr) && got == 1;
    if (more && ch != '\n') {
      if (ch == '\r') continue;
      // At most kListLineMax characters are stored, which leaves room for the terminating zero.
      if (len < kListLineMax) line[len++] = ch; else overlong = true;
      continue;
    }
    line[len] = 0;
    bool take = !overlong && len > 0;
    len = 0;
    overlong = false;  // an over-long line is passed over, never split
    if (!take) continue;
    ListLine parsed;
    if (ParseListLine(line, &parsed) != LineStatus::kOk) continue;
    const ExtractListItem* it = MatchListLine(parsed, list.items, list.count);
    if (!it) continue;
    if (seam::AskInstallPassword(it->flags)) break;
    CreateDirectoryChain(parsed.target.c_str());
    if (!ExtractItem(*it, parsed.target.c_str(), true)) break;
  }
  CloseHandle(f);
}

void ExtractIntoFolder(const ExtractList& list, const char* folder) {
  contract::BoundedString<kPathSize> probe;
  // The dummy name gives the folder the form of a file path, as CreateDirectoryChain gets for real
  // targets. A folder too long even for this cancels the run before anything is written.
  if (!JoinTarget(folder, "x", &probe)) {
    g.ctx->cancelRequested = kCancelUser;
    return;
  }
  CreateDirectoryChain(probe.c_str());
  for (uint32_t i = 0; i < list.count; ++i) {
    const ExtractListItem& it = list.items[i];
    contract::BoundedString<kPathSize> target;
    // A name that could leave the folder, or a target that does not fit,
    // stops the run rather than writing anywhere else.
    if (!ItemNameIsSafe(it.name) || !JoinTarget(folder, it.name, &target)) {
      ShowOpenFailure(it.name);
      g.ctx->cancelRequested = kCancelUser;
      return;
    }
    if (seam::AskInstallPassword(it.flags)) return;
    if (!ExtractItem(it, target.c_str(), true)) return;
  }
}

// The file-list form: the language dialog lists the items, several
// selectable; each chosen one is offered in the save dialog.
void ExtractByFileList(const ExtractList& list) {
  // This form needs a user, so a silent run extracts nothing.
  if (Silent() || list.count == 0) return;
  bool* selected = static_cast<bool*>(
      HeapAlloc(GetProcessHeap(), HEAP_ZERO_MEMORY, list.count * sizeof(bool)));
  if (!selected) return;
  int r = dialogs::ChooseFiles(list.items, list.count, selected);
  // Testing the dialog's result in the loop condition lets a cancelled choice fall through to the
  // HeapFree below.
  for (uint32_t i = 0; r == 1 && i < list.count; ++i) {
    if (!selected[i]) continue;
    const ExtractListItem& it = list.items[i];
    char path[MAX_PATH];
    lstrcpynA(path, it.name, sizeof(path));
    OPENFILENAMEA ofn = {};
    ofn.lStructSize = sizeof(ofn);
    ofn.hwndOwner = g.hwndMain;
    ofn.lpstrFilter = "All files (*.*)\0*.*\0";
    ofn.lpstrFile = path;
    ofn.nMaxFile = sizeof(path);
    ofn.Flags = OFN_OVERWRITEPROMPT | OFN_PATHMUSTEXIST | OFN_HIDEREADONLY;
    // Cancelling the save dialog skips this item only; the remaining selected ones are still
    // offered.
    if (!ShowFileDialog(&ofn, true)) continue;
    if (seam::AskInstallPassword(it.flags)) break;
    // With failRun false, a target that cannot be created ends the loop without marking the run as
    // cancelled.
    if (!ExtractItem(it, path, false)) break;
  }
  HeapFree(GetProcessHeap(), 0, selected);
}

}  // namespace

// The first character decides the form: "=files.txt" reads that list file, an empty or null
// argument opens the file list, and "C:\out" is taken as the folder. The return value is -1 on
// every path, so failures are told only through the context.
int32_t RunExtractMode(const char* argument) {
  ExtractList list;
  list.items = static_cast<ExtractListItem*>(HeapAlloc(
      GetProcessHeap(), HEAP_ZERO_MEMORY, kExtractListCapacity * sizeof(ExtractListItem)));
  if (!list.items) {
    ShowInternalError();
    g.ctx->cancelRequested = kCancelUser;
    return -1;
  }
  if (BuildExtractList(&list) == 0) {
    UpdateScreen(0);
    const char* a = argument ? argument : "";
    if (a[0] == '=')
      ExtractByListFile(list, a + 1);
    else if (a[0] == 0)
      ExtractByFileList(list);
    else
      ExtractIntoFolder(list, a);
  } else {
    g.ctx->cancelRequested = kCancelUser;  // no script, nothing to extract
  }
  HeapFree(GetProcessHeap(), 0, list.items);
  return -1;
}

}  // namespace kest
