// The functions through which the installer stub and the script engine
// call each other: the engine's six exports that the stub looks up by name,
// and the decompressor entry points that the stub hands to the engine in the
// StubContext. Portable: no windows.h; handles are opaque pointers.
#ifndef STUB_ENGINE_EXPORTS_H_
#define STUB_ENGINE_EXPORTS_H_

#include <stdint.h>

// Every callback that crosses the stub/engine boundary removes its own
// arguments (stdcall). On the host, where only portable tests call them,
// the attribute has no meaning.
#if defined(__i386__) && defined(_WIN32)
#define QM_STDCALL __attribute__((stdcall))
#else
#define QM_STDCALL
#endif

extern "C" {

// InflateEntry(input, output, stored, crcOut): inflates one package entry
// (see inflate_core.h); 0 when processed, errorCode tells the outcome.
typedef int32_t(QM_STDCALL* InflateEntryFn)(int32_t input, int32_t output, int32_t stored,
                                            uint32_t* crcOut);
// Crc32(buffer, length): null buffer resets the register and returns 0;
// otherwise runs it over the bytes and returns the CRC-32 since the reset.
typedef uint32_t(QM_STDCALL* Crc32Fn)(const void* buffer, uint32_t length);
// FileWrite(handle, buffer, count): returns the number of bytes written.
typedef uint32_t(QM_STDCALL* FileWriteFn)(int32_t handle, const void* buffer, uint32_t count);
// UpdateScreen(force): progress display and message pump.
typedef void(QM_STDCALL* UpdateScreenFn)(int32_t force);
// DisplayGraphics(window, device context): paints the engine's graphics.
typedef void(QM_STDCALL* DisplayGraphicsFn)(void* window, void* dc);
// HandleFtp(message, wParam, lParam): download messages of the background window.
typedef void(QM_STDCALL* HandleFtpFn)(uint32_t message, uintptr_t wParam, intptr_t lParam);
// DiskPrompt(remaining, chunk): 0 when a volume is open in packageFile and
// the read may be repeated at readOffset - volumeBase; nonzero otherwise.
typedef int32_t(QM_STDCALL* DiskPromptFn)(int32_t remaining, int32_t chunk);

struct StubContext;
// KestMain(context, arguments, restartCode, runProgram[128], runArguments[128]):
// the whole engine run; 0 normal end, 1 otherwise.
typedef int32_t(QM_STDCALL* KestMainFn)(StubContext* context, const char* arguments,
                                        int32_t* restartCode, char* runProgram,
                                        char* runArguments);

}  // extern "C"

// Names under which the engine exports its entry points.
#define QM_EXPORT_KEST_MAIN "KestMain"
#define QM_EXPORT_UPDATE_SCREEN "UpdateScreen"
#define QM_EXPORT_DISPLAY_GRAPHICS "DisplayGraphics"
#define QM_EXPORT_DISK_PROMPT "DiskPrompt"
#define QM_EXPORT_FILE_WRITE "FileWrite"
#define QM_EXPORT_HANDLE_FTP "HandleFtp"

// RestartCode: what KestMain asks the stub to do after it returns.
enum : int32_t {
  kRestartAfterExtract = 0,  // /Z extract mode: restart the computer
  kRestartNone = 1,
  kRestartWindows = 0x42,   // a log-off on the Windows NT family
  kRestartComputer = 0x43,
};

#endif  // STUB_ENGINE_EXPORTS_H_
