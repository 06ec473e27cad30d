// f12, CheckConfiguration: one property of the machine, with an optional
// message when the result is true.
#include <windows.h>
#include <mmsystem.h>

#include "engine/contract/bounded_string.h"
#include "engine/core/variables.h"
#include "engine/kest/builtins/builtin_exports.h"
#include "engine/kest/builtins/builtin_support.h"
#include "engine/kest/builtins/configuration_code.h"
#include "engine/kest/builtins/assign_variable.h"
#include "engine/kest/dll/message_dialog.h"
#include "engine/kest/logic/message_style.h"
#include "engine/kest/system/system_library.h"
#include "engine/kest/system/windows_version.h"

namespace {

using kest::builtins::MachineProbe;

// The exported function fills a MachineProbe with the Windows version flags and pointers to the
// small query functions here, then lets CheckConfigurationCode pick and run the test. The main
// window travels as the untyped user pointer and is cast back here. A query that fails answers
// with a value that makes its test false, and a message is shown only for a result of 1.
HWND Owner(void* user) { return static_cast<HWND>(user); }

int32_t BitsPerPixel(void* user) {
  HDC dc = GetDC(Owner(user));
  if (!dc) return -1;
  // Planar displays spread a pixel over planes: 1 bit on 4 planes counts as 4 bits.
  int32_t bits = GetDeviceCaps(dc, BITSPIXEL) * GetDeviceCaps(dc, PLANES);
  ReleaseDC(Owner(user), dc);
  return bits;
}

bool ScreenSize(void* user, int32_t* width, int32_t* height) {
  HDC dc = GetDC(Owner(user));
  if (!dc) return false;
  *width = GetDeviceCaps(dc, HORZRES);
  *height = GetDeviceCaps(dc, VERTRES);
  ReleaseDC(Owner(user), dc);
  return true;
}

uint64_t PhysicalMemory(void*) {
  MEMORYSTATUSEX m = {};
  m.dwLength = sizeof m;
  // 0 on failure is below every amount tested, so the memory tests turn false.
  return GlobalMemoryStatusEx(&m) ? m.ullTotalPhys : 0;
}

typedef UINT(WINAPI* DeviceCountFn)();

// No sound library, no devices.
int32_t DeviceCount(const char* name) {
  // Looked up at run time, so a system without the library or the export still gets an answer.
  DeviceCountFn count = kest::SystemFunction<DeviceCountFn>("WINMM.DLL", name);
  return count ? int32_t(count()) : 0;
}

int32_t WaveOut(void*) { return DeviceCount("waveOutGetNumDevs"); }
int32_t MidiOut(void*) { return DeviceCount("midiOutGetNumDevs"); }
bool IsAdmin(void*) { return kest::builtins::IsAdminViaHelper() != 0; }

}  // namespace

extern "C" int32_t f12(contract::CompactDllCallParams* params) {
  char field[256];
  const char* rest = engine::NextParameterField(field, sizeof field, params->parameterString);
  const kest::WindowsVersionFlags& v = kest::WindowsVersion();
  // Filled by position: the order must follow the fields of MachineProbe, as several neighbours
  // share a type and a swap would compile.
  MachineProbe probe = {v.WinNT, v.Win9x, v.Win98, v.WinNT5, v.NewShell,
                        BitsPerPixel, ScreenSize, PhysicalMemory, WaveOut, MidiOut, IsAdmin,
                        params->hwndMain};
  int32_t result = kest::builtins::CheckConfigurationCode(kest::builtins::ReadDecimal(field),
                                                          probe);
  // The result can be 1 through a negated test too, so the message may announce that a property is
  // absent.
  if (result == 1 && *rest) {
    char message[512], caption[256];
    const char* p = engine::NextParameterField(message, sizeof message, rest);
    engine::NextParameterField(caption, sizeof caption, p);
    kest::ShowMessage(nullptr, message, caption, kest::kStyleOk);
  }
  return result;
}
