// f23 in the engine: the drives' free space and cluster sizes, the message
// dialog with Abort, Retry and Ignore, the abort text and the progress.
#include <windows.h>

#include "engine/core/core_system.h"
#include "engine/core/script_format.h"
#include "engine/core/variables.h"
#include "engine/kest/builtins/builtin_exports.h"
#include "engine/kest/builtins/builtin_support.h"
#include "engine/kest/builtins/disk_space.h"
#include "engine/kest/dll/engine_state.h"
#include "engine/kest/dll/message_dialog.h"
#include "engine/kest/logic/message_style.h"
#include "engine/kest/system/free_space.h"
#include "stub/layout/package_layout.h"

namespace {

using namespace kest::builtins;

constexpr int kMsgShortOfSpace = 11;
// Abort, Retry and Ignore with the exclamation icon; the cancel confirmation
// is asked here, after Abort.
constexpr int32_t kStyleAbortRetryIgnore = 0x41 | (kest::kIconExclamation << 2);
constexpr uint32_t kCountGroupTotals = 1u << 16;

// The trailing pointer parameter of these callbacks goes unused: they reach the engine through
// globals, so f23 leaves the user pointers null.
bool Get(const char* name, char* out, uint32_t size, void*) {
  return engine::GetVariable(name, out, size);
}
// The drive number passed here counts from 1, so 'C' gives 3. A drive that cannot be read falls
// back to class 1. The product is taken in 64 bits: 8 sectors of 512 bytes make 4,096, which is
// class 3.
uint8_t ClassOf(char drive, void*) {
  kest::DiskFreeInfo info = {};
  if (kest::GetDiskFreeInfo(drive - 'A' + 1, &info) != 0) return 1;
  return ClusterClass(uint64_t(info.sectorsPerCluster) * info.bytesPerSector);
}
const char* Next(const char* p) { return engine::System().nextChar(p); }
// The drive index here counts from 0, so 'C' gives 2, unlike the number used in ClassOf.
uint64_t FreeKb(char drive, void*) { return kest::GetFreeDiskSpaceKb(nullptr, drive - 'A'); }
bool Set(const char* name, const char* value, void*) { return StoreVariable(name, value); }
void SetProgress(int64_t value, void*) {
  engine::g_header.progressMaximum = uint32_t(int32_t(value));
}
void ResetBytes(void*) {
  if (kest::g.ctx) kest::g.ctx->progressBytes = 0;
}
int Ask(const char* text, void*) {
  return kest::ShowMessage(nullptr, text, kest::StandardMessage(kest::kMsgInstallTitle, ""),
                           kStyleAbortRetryIgnore);
}
bool Confirm(void*) { return kest::ConfirmCancel(nullptr); }
// Cleared first, because AppendN adds to what is there; at most 255 characters of the text are
// taken over.
void AbortText(const char* text, void*) {
  kest::g.errorText.Clear();
  kest::g.errorText.AppendN(text, 255);
}

}  // namespace

extern "C" int32_t f23(contract::CompactDllCallParams* params) {
  DiskSpaceHost host = {};
  host.table = {Get, ClassOf, Next, nullptr};
  host.freeKb = FreeKb;
  host.setVariable = Set;
  host.setProgressMaximum = SetProgress;
  host.resetProgressBytes = ResetBytes;
  host.ask = Ask;
  host.confirmCancel = Confirm;
  host.setAbortText = AbortText;
  const char* pattern = engine::Message(kMsgShortOfSpace);
  // An empty message text selects the built-in English one. A replacement must keep the same order
  // of placeholders, the long number first and the drive letter second.
  host.shortfallMessage =
      *pattern ? pattern
               : "This software requires an additional %ld K bytes free on the %c: drive to "
                 "install.  Please remove any unnecessary files and try again.";
  host.silent = kest::Silent();
  host.countProgress = (kest::g.headerFlags & kCountGroupTotals) != 0;
  DiskSpaceResult r = CheckDiskSpace(params->parameterString, host);
  // An abort and a variable that could not be stored both reach the caller as 1.
  return r == kSpaceGoOn ? 0 : 1;
}
