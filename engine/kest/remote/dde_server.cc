// The DDE instance and the remote-control service on it. The service name
// is registered only for a run started with /M2; any other run gets a
// client-only instance, so no other program can set variables in, cancel
// or step a run that was not started for it.
#include <windows.h>
#include <ddeml.h>

#include "engine/core/interpreter.h"
#include "engine/core/script_format.h"
#include "engine/kest/dialogs/custom_dialog.h"
#include "engine/kest/dll/core_seam.h"
#include "engine/kest/dll/engine_state.h"
#include "engine/kest/remote/dde_instance.h"
#include "engine/kest/remote/remote_requests.h"

extern "C" HDDEDATA CALLBACK DDECallback(UINT type, UINT format, HCONV conv, HSZ hsz1,
                                         HSZ hsz2, HDDEDATA data, ULONG_PTR data1,
                                         ULONG_PTR data2);

namespace kest {
namespace remote {
namespace {

DWORD g_instance = 0;
HSZ g_service = nullptr;
bool g_registered = false;

uint32_t CurrentOffset() { return engine::g_ip ? engine::ScriptOffset(engine::g_ip) : 0; }

// The message dialog and the custom dialogs close while the cancel field
// is 4 and return at once.
void CloseDialogs() {
  if (g.messageDialog) SendMessageA(g.messageDialog, WM_CLOSE, 0, 0);
  dialogs::CloseCustomDialogs();
}

RemoteTarget Target() {
  RemoteTarget t;
  t.state = &engine::g_remote;
  t.cancelRequested = &Ctx().cancelRequested;
  t.scriptOffset = CurrentOffset;
  t.closeDialogs = CloseDialogs;
  return t;
}

// A string handle's text, read up to limit characters.
DWORD QueryText(HSZ hsz, char* out, DWORD limit) {
  out[0] = '\0';
  if (!hsz) return 0;
  DWORD n = DdeQueryStringA(g_instance, hsz, out, limit + 1, CP_WINANSI);
  out[limit] = '\0';
  return n > limit ? limit : n;
}

HDDEDATA Request(UINT format, HSZ topic, HSZ item) {
  char topicText[kMaxTopicLength + 1];
  char itemText[kMaxItemLength + 1];
  DWORD tn = QueryText(topic, topicText, kMaxTopicLength);
  DWORD in = QueryText(item, itemText, kMaxItemLength);
  RemoteAnswer a = HandleRemoteRequest(Target(), topicText, tn, itemText, in, format == CF_TEXT);
  if (a.kind == RemoteAnswer::kNone) return nullptr;
  DWORD size = DWORD(a.bytes.size()) + (a.kind == RemoteAnswer::kText ? 1 : 0);
  return DdeCreateDataHandle(g_instance, reinterpret_cast<LPBYTE>(const_cast<char*>(a.bytes.c_str())),
                             size, 0, item, format, 0);
}

HDDEDATA Execute(HSZ topic, HDDEDATA data) {
  char topicText[kMaxExecuteTopicLength + 1];
  DWORD tn = QueryText(topic, topicText, kMaxExecuteTopicLength);
  BYTE value[kMaxSetValueLength + 1] = {};
  DWORD vn = data ? DdeGetData(data, value, kMaxSetValueLength, 0) : 0;
  if (vn > kMaxSetValueLength) vn = kMaxSetValueLength;
  bool ok = HandleRemoteExecute(Target(), topicText, tn, value, vn);
  return reinterpret_cast<HDDEDATA>(static_cast<ULONG_PTR>(ok ? DDE_FACK : DDE_FNOTPROCESSED));
}

}  // namespace

uint32_t DdeInstance() { return g_instance; }

}  // namespace remote

namespace seam {

bool StartRemoteControl(const char* service, bool startedForRemote) {
  remote::ClearPendingSets();
  engine::g_beforeRecord = remote::ApplyPendingSets;
  if (!remote::g_instance) {
    DWORD flags = APPCLASS_STANDARD | CBF_FAIL_POKES | CBF_SKIP_REGISTRATIONS |
                  CBF_SKIP_UNREGISTRATIONS;
    if (!startedForRemote) flags |= APPCMD_CLIENTONLY;
    DWORD id = 0;
    if (DdeInitializeA(&id, reinterpret_cast<PFNCALLBACK>(DDECallback), flags, 0) !=
        DMLERR_NO_ERROR)
      id = 0;
    remote::g_instance = id;
  }
  if (!remote::g_instance || !startedForRemote || !service || !*service) return false;
  remote::g_service = DdeCreateStringHandleA(remote::g_instance, service, CP_WINANSI);
  remote::g_registered =
      remote::g_service && DdeNameService(remote::g_instance, remote::g_service, nullptr,
                                          DNS_REGISTER) != nullptr;
  return remote::g_registered;
}

void StopRemoteControl() {
  if (remote::g_registered)
    DdeNameService(remote::g_instance, remote::g_service, nullptr, DNS_UNREGISTER);
  remote::g_registered = false;
  if (remote::g_service) DdeFreeStringHandle(remote::g_instance, remote::g_service);
  remote::g_service = nullptr;
  // What was set after the last record still reaches the variables.
  remote::ApplyPendingSets();
}

void EndRemoteControl() {
  StopRemoteControl();
  if (remote::g_instance) DdeUninitialize(remote::g_instance);
  remote::g_instance = 0;
  engine::g_beforeRecord = nullptr;
}

}  // namespace seam
}  // namespace kest

extern "C" HDDEDATA CALLBACK DDECallback(UINT type, UINT format, HCONV, HSZ hsz1, HSZ hsz2,
                                         HDDEDATA data, ULONG_PTR, ULONG_PTR) {
  using namespace kest::remote;
  try {
    if (!kest::g.ctx) return nullptr;
    switch (type) {
      case XTYP_CONNECT:
        return reinterpret_cast<HDDEDATA>(static_cast<ULONG_PTR>(TRUE));
      case XTYP_REQUEST:
        return Request(format, hsz1, hsz2);
      case XTYP_EXECUTE:
        return Execute(hsz1, data);
      default:
        return nullptr;
    }
  } catch (...) {
    return nullptr;
  }
}
