// The record that the installer stub fills and the script engine reads and
// writes for the whole run. One instance lives in the stub; the engine gets
// its address from KestMain. Everything up to `messageTable` is the shared
// part; the tail behind it belongs to the stub alone.
//
// Portable: no windows.h. Windows handles are carried as opaque pointers
// (cast to HWND, HINSTANCE, HPALETTE or HGLOBAL at the point of use); file
// handles are 16-bit-compatible HFILE values in an int32_t. The layout only
// binds on the 32-bit target, where it is checked below.
#ifndef STUB_STUB_CONTEXT_H_
#define STUB_STUB_CONTEXT_H_

#include <stddef.h>
#include <stdint.h>

#include "engine_exports.h"


// Values of cancelRequested.
enum : int32_t {
  kCancelNone = 0,
  kCancelUser = 1,         // cancel or abort, also a failed write
  kCancelReadFailure = 2,  // read failure in a package of one volume
  kCancelRemote = 4,       // end requested by the remote-control conversation
};

// Values of errorCode.
enum : uint8_t {
  kErrorNone = 0,
  kErrorWrite = 1,
  kErrorDamaged = 2,  // damaged entry data or CRC mismatch
};

// Bits of displayFlags.
enum : uint32_t {
  kDisplayNoGradient = 1u << 0,
  kDisplayGraphicPending = 1u << 1,
  kDisplayLoopVideo = 1u << 2,
};

// Sizes of the buffers the stub hands out through the record.
constexpr size_t kPackagePathSize = 256;  // packagePath
constexpr size_t kRunBufferSize = 128;    // runProgram, runArguments
constexpr size_t kTextBlockSize = 256;    // textBlock

struct StubContext {
  // ---- shared part: the stub and the engine ----
  void* hwndMain;         // background window; owner of message boxes
  void* hwndBillboard;    // billboard popup; 0 before and after it exists
  void* hInstance;        // the stub's module
  int32_t readOffset;     // absolute package offset of the next entry byte
  int32_t volumeBase;     // package offset of byte 0 of the open volume
  int32_t progressBytes;  // progress accumulator in bytes
  int32_t bytesWritten;   // bytes written to the current output file
  int32_t packageFile;    // open package file, -1 while closed
  int32_t cancelRequested;
  uint8_t errorCode;
  int32_t clientWidth;  // background window's client area
  int32_t clientHeight;
  int32_t waitFlag;  // raised by the engine before a timed wait
  int32_t silent;    // switch /S
  int32_t billboardPending;
  uint32_t headerFlags;
  uint32_t displayFlags;
  void* picturePalette;
  void* backgroundPalette;
  void* videoWindow;
  uint32_t entrySizes[16];
  uint32_t exitEventOffset;
  uint32_t cancelEventOffset;
  int16_t* gradientRef;  // points at `gradient` in the tail
  void* scriptHandle;
  uint8_t* scriptData;  // scriptSize + 1 bytes
  void* bitmapHandle;
  uint8_t* bitmapData;    // bitmapSize + 1 bytes; 0 once freed
  // While set, InflateEntry copies the entry here and advances it. It must
  // point at the start of a block from GlobalAlloc or the process heap: the
  // entry may fill that block and no more (see inflate_core.h).
  uint8_t* memoryTarget;
  char* packagePath;      // kPackagePathSize bytes
  InflateEntryFn inflateEntry;
  Crc32Fn crc32;
  const char* const* messageTable;  // set by the engine

  // ---- tail: the stub alone ----
  DisplayGraphicsFn displayGraphics;
  UpdateScreenFn updateScreen;
  int32_t showAtOnce;  // switch /M4 or HeaderFlags bit 30
  FileWriteFn fileWrite;
  char* textBlock;  // font face, billboard title, billboard status text
  uint8_t fontCharset;
  uint8_t fontPointSize;
  uint8_t textLength;
  HandleFtpFn handleFtp;
  int16_t gradient[6];  // start red, green, blue, then their changes
  KestMainFn kestMain;
};

// Bytes of the shared part: what a module without a stub zero-fills.
constexpr size_t kStubSharedSize = offsetof(StubContext, displayGraphics);

#if defined(__i386__) && defined(_WIN32)
static_assert(sizeof(StubContext) == 236, "StubContext size");
static_assert(kStubSharedSize == 192, "shared part size");
static_assert(offsetof(StubContext, readOffset) == 12, "readOffset");
static_assert(offsetof(StubContext, packageFile) == 28, "packageFile");
static_assert(offsetof(StubContext, errorCode) == 36, "errorCode");
static_assert(offsetof(StubContext, clientWidth) == 40, "clientWidth");
static_assert(offsetof(StubContext, headerFlags) == 60, "headerFlags");
static_assert(offsetof(StubContext, entrySizes) == 80, "entrySizes");
static_assert(offsetof(StubContext, exitEventOffset) == 144, "exitEventOffset");
static_assert(offsetof(StubContext, cancelEventOffset) == 148, "read with exitEventOffset");
static_assert(offsetof(StubContext, fontPointSize) == 213, "read with fontCharset");
static_assert(offsetof(StubContext, gradientRef) == 152, "gradientRef");
static_assert(offsetof(StubContext, memoryTarget) == 172, "memoryTarget");
static_assert(offsetof(StubContext, inflateEntry) == 180, "inflateEntry");
static_assert(offsetof(StubContext, messageTable) == 188, "messageTable");
static_assert(offsetof(StubContext, fileWrite) == 204, "fileWrite");
static_assert(offsetof(StubContext, fontCharset) == 212, "fontCharset");
static_assert(offsetof(StubContext, textLength) == 214, "textLength");
static_assert(offsetof(StubContext, handleFtp) == 216, "handleFtp");
static_assert(offsetof(StubContext, gradient) == 220, "gradient");
static_assert(offsetof(StubContext, kestMain) == 232, "kestMain");
#endif

#endif  // STUB_STUB_CONTEXT_H_
