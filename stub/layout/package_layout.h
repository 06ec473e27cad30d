// Layout of the package that the setup executable carries behind the
// installer stub image: header, fixed entries, record-addressed entries and
// the ZIP directory that outside ZIP tools read.
//
// Shared by the stub (no C runtime), the engine and the host tools, so this
// header is freestanding: <stdint.h>/<stddef.h> only, constants, plain
// structs and little-endian readers over byte buffers. All integers in the
// package are little-endian; all package positions are absolute offsets in
// the file that holds the package.
#ifndef STUB_LAYOUT_PACKAGE_LAYOUT_H_
#define STUB_LAYOUT_PACKAGE_LAYOUT_H_

#include <stddef.h>
#include <stdint.h>

namespace layout {

// ---------------------------------------------------------------------------
// Little-endian readers and writers over byte buffers.

inline uint16_t ReadU16(const uint8_t* p) { return uint16_t(p[0] | (p[1] << 8)); }
inline uint32_t ReadU32(const uint8_t* p) {
  return uint32_t(p[0]) | (uint32_t(p[1]) << 8) | (uint32_t(p[2]) << 16) |
         (uint32_t(p[3]) << 24);
}
inline int16_t ReadI16(const uint8_t* p) { return int16_t(ReadU16(p)); }
inline void WriteU16(uint8_t* p, uint16_t v) {
  p[0] = uint8_t(v);
  p[1] = uint8_t(v >> 8);
}
inline void WriteU32(uint8_t* p, uint32_t v) {
  p[0] = uint8_t(v);
  p[1] = uint8_t(v >> 8);
  p[2] = uint8_t(v >> 16);
  p[3] = uint8_t(v >> 24);
}

// ---------------------------------------------------------------------------
// The setup executable around the package.

// The launcher scans offsets 1 .. kImageOffsetLimit - 1 for the stub image
// and copies kStubCopyLength bytes from there, whatever the stub's size: the
// stub must fit in that length and the file must reach that far.
constexpr uint32_t kImageOffsetLimit = 32768;
constexpr uint32_t kStubCopyLength = 71680;
// Resource id of the raw-data resource holding the first 32 stub bytes.
constexpr uint16_t kStubHeadResourceId = 101;
constexpr uint32_t kStubHeadResourceSize = 32;

// The stub keeps its own file size behind this tag; the package builder
// finds the tag in the stub image and patches the u32 that follows it.
// packageStart = stubImageSize + imageOffset.
// The stub initialises its marker with LAYOUT_STUB_SIZE_TAG:
//   extern "C" const volatile layout::StubSizeMarker g_stubSize =
//       {{LAYOUT_STUB_SIZE_TAG}, 0};
#define LAYOUT_STUB_SIZE_TAG 'Q', 'M', 'S', 'T', 'U', 'B', 0xA7, 0x5C
constexpr size_t kStubSizeTagLength = 8;
constexpr uint8_t kStubSizeTag[kStubSizeTagLength] = {LAYOUT_STUB_SIZE_TAG};

// How the stub declares it: the tag is data the linker must keep, and the
// size must be read through a volatile so that the compiler does not fold
// the unpatched zero.
struct StubSizeMarker {
  uint8_t tag[kStubSizeTagLength];
  uint32_t stubImageSize;
};
static_assert(sizeof(StubSizeMarker) == 12, "marker is tag + u32");
static_assert(offsetof(StubSizeMarker, stubImageSize) == kStubSizeTagLength, "size follows tag");

// ---------------------------------------------------------------------------
// EntrySizeTable: 16 u32 slots in the header.

enum EntrySlot : uint32_t {
  kScriptSizeSlot = 0,
  kScriptStoredSlot = 1,
  kEngineStoredSlot = 2,
  kUnusedSlot3 = 3,
  kPatchHelperStoredSlot = 4,
  kRegisterHelperStoredSlot = 5,
  kProgressUiHelperStoredSlot = 6,
  kDownloadHelperStoredSlot = 7,
  kUnusedSlot8 = 8,
  kUnusedSlot9 = 9,
  kUnusedSlot10 = 10,
  kDiskPromptStoredSlot = 11,
  kDiskPromptSizeSlot = 12,
  kExpectedLengthSlot = 13,
  kBitmapStoredSlot = 14,
  kBitmapSizeSlot = 15,
  kEntrySlotCount = 16,
};

// The same table with named fields, as the stub reads it (64 bytes at once).
struct EntrySizeTable {
  uint32_t scriptSize;              // the stub allocates one byte more
  uint32_t scriptStored;
  uint32_t engineStored;
  uint32_t unused3;
  uint32_t patchHelperStored;       // only with kHasPatchHelper
  uint32_t registerHelperStored;    // only with kHasRegisterHelper
  uint32_t progressUiHelperStored;  // nonzero = present
  uint32_t downloadHelperStored;    // nonzero = present
  uint32_t unused8;
  uint32_t unused9;
  uint32_t unused10;
  uint32_t diskPromptStored;
  uint32_t diskPromptSize;          // the engine allocates exactly this
  uint32_t expectedLength;          // whole file length; 0 = no test
  uint32_t bitmapStored;
  uint32_t bitmapSize;              // the stub allocates one byte more
};
static_assert(sizeof(EntrySizeTable) == kEntrySlotCount * 4, "16 slots");
static_assert(offsetof(EntrySizeTable, diskPromptStored) == kDiskPromptStoredSlot * 4, "slot 11");
static_assert(offsetof(EntrySizeTable, bitmapSize) == kBitmapSizeSlot * 4, "slot 15");

// Slot `s` of the table by its index.
inline uint32_t& SlotRef(EntrySizeTable& t, EntrySlot s) {
  switch (s) {
    case 0: return t.scriptSize;
    case 1: return t.scriptStored;
    case 2: return t.engineStored;
    case 3: return t.unused3;
    case 4: return t.patchHelperStored;
    case 5: return t.registerHelperStored;
    case 6: return t.progressUiHelperStored;
    case 7: return t.downloadHelperStored;
    case 8: return t.unused8;
    case 9: return t.unused9;
    case 10: return t.unused10;
    case 11: return t.diskPromptStored;
    case 12: return t.diskPromptSize;
    case 13: return t.expectedLength;
    case 14: return t.bitmapStored;
    default: return t.bitmapSize;
  }
}
inline uint32_t SlotValue(const EntrySizeTable& t, EntrySlot s) {
  return SlotRef(const_cast<EntrySizeTable&>(t), s);
}

// ---------------------------------------------------------------------------
// HeaderFlags (bit 0 least significant). Unnamed bits are carried and read
// by nobody; a builder writes them as zero.
namespace HeaderFlags {
constexpr uint32_t kBackgroundModeMask = 0x3;  // BackgroundMode 0..3
constexpr uint32_t kTopmostDuringProgman = 1u << 2;
constexpr uint32_t kCaptionedBackground = 1u << 3;
constexpr uint32_t kProgressFollowsScript = 1u << 6;
constexpr uint32_t kGradientPaletteAfterBillboard = 1u << 7;
constexpr uint32_t kZipEntries = 1u << 8;  // clear: raw mode
constexpr uint32_t kMessageFontShift = 9;
constexpr uint32_t kMessageFontMask = 0x3u << kMessageFontShift;
constexpr uint32_t kBeepBeforeDiskPrompt = 1u << 11;
constexpr uint32_t kNoGradient = 1u << 12;
constexpr uint32_t kReplaceInUseAtRestart = 1u << 13;
constexpr uint32_t kHasPatchHelper = 1u << 15;
constexpr uint32_t kCountInflatedBytes = 1u << 16;
constexpr uint32_t kHasRegisterHelper = 1u << 17;
constexpr uint32_t kNeverAutoLanguage = 1u << 20;
constexpr uint32_t kWebInstall = 1u << 22;
constexpr uint32_t kSilentRestartStaysSilent = 1u << 29;
constexpr uint32_t kShowAtOnce = 1u << 30;
}  // namespace HeaderFlags

// BackgroundMode, HeaderFlags bits 0-1.
enum BackgroundMode : uint32_t {
  kBackgroundScreenMaximized = 0,
  kBackgroundThreeQuarters = 1,
  kBackgroundHidden = 2,
  kBackgroundAsCreated = 3,
};

// ---------------------------------------------------------------------------
// PackageHeader at packageStart. The stub reads it with seven reads of
// 1, 4, 12, 8, 64, 3 and textLength bytes.
constexpr uint32_t kHeaderReservedOffset = 0;
constexpr uint32_t kHeaderFlagsOffset = 1;
constexpr uint32_t kHeaderGradientOffset = 5;
constexpr uint32_t kHeaderExitEventOffset = 17;
constexpr uint32_t kHeaderCancelEventOffset = 21;
constexpr uint32_t kHeaderEntrySizesOffset = 25;
constexpr uint32_t kHeaderFontCharsetOffset = 89;
constexpr uint32_t kHeaderFontPointSizeOffset = 90;
constexpr uint32_t kHeaderTextLengthOffset = 91;
constexpr uint32_t kHeaderTextBlockOffset = 92;
// The header without its text block; the first entry is at 92 + textLength.
constexpr uint32_t kHeaderFixedSize = 92;
constexpr uint32_t kMaxTextBlock = 255;

struct PackageHeader {
  uint8_t reserved;
  uint32_t headerFlags;
  int16_t gradient[6];  // start red, green, blue; change of red, green, blue
  uint32_t exitEventOffset;    // script offset of the exit event, 0 = none
  uint32_t cancelEventOffset;  // script offset of the cancel event, 0 = none
  EntrySizeTable entrySizes;
  uint8_t fontCharset;
  uint8_t fontPointSize;
  uint8_t textLength;
  // Font face, title and status text, each NUL-terminated; one spare byte so
  // that a full block still ends in NUL.
  char textBlock[kMaxTextBlock + 1];
};

// Fills `h` from the kHeaderFixedSize bytes at `p`; the text block follows
// separately (textLength bytes at p + kHeaderTextBlockOffset).
inline void ReadHeaderFixedPart(const uint8_t* p, PackageHeader* h) {
  h->reserved = p[kHeaderReservedOffset];
  h->headerFlags = ReadU32(p + kHeaderFlagsOffset);
  for (int i = 0; i < 6; ++i) h->gradient[i] = ReadI16(p + kHeaderGradientOffset + 2 * i);
  h->exitEventOffset = ReadU32(p + kHeaderExitEventOffset);
  h->cancelEventOffset = ReadU32(p + kHeaderCancelEventOffset);
  for (uint32_t i = 0; i < kEntrySlotCount; ++i)
    SlotRef(h->entrySizes, EntrySlot(i)) = ReadU32(p + kHeaderEntrySizesOffset + 4 * i);
  h->fontCharset = p[kHeaderFontCharsetOffset];
  h->fontPointSize = p[kHeaderFontPointSizeOffset];
  h->textLength = p[kHeaderTextLengthOffset];
}

// ---------------------------------------------------------------------------
// PackageEntry. ZIP mode: a local file header (30 bytes), an optional name,
// no extra field, raw DEFLATE data. Raw mode: raw DEFLATE data, then the
// CRC-32 as u32. The data length always comes from the stored size that the
// caller holds, never from the local header.
constexpr uint32_t kLocalHeaderSignature = 0x04034B50;
constexpr uint32_t kLocalHeaderSize = 30;
constexpr uint32_t kLocalVersionOffset = 4;
constexpr uint32_t kLocalFlagsOffset = 6;
constexpr uint32_t kLocalMethodOffset = 8;
constexpr uint32_t kLocalTimeOffset = 10;
constexpr uint32_t kLocalDateOffset = 12;
constexpr uint32_t kLocalCrcOffset = 14;
constexpr uint32_t kLocalCompressedOffset = 18;
constexpr uint32_t kLocalUncompressedOffset = 22;
constexpr uint32_t kLocalNameLengthOffset = 26;
constexpr uint32_t kLocalExtraLengthOffset = 28;
constexpr uint16_t kZipVersion = 20;
constexpr uint16_t kLocalFlags = 0x8000;
constexpr uint16_t kMethodDeflate = 8;
constexpr uint32_t kRawTrailerSize = 4;

// A PackageEntry's ZIP local file header, field by field. The signature is
// not compared by the stub; the sizes are read and not used.
struct PackageEntry {
  uint32_t signature;
  uint16_t versionNeeded;
  uint16_t flags;
  uint16_t method;
  uint16_t dosTime;
  uint16_t dosDate;
  uint32_t crc32;
  uint32_t compressedSize;
  uint32_t uncompressedSize;
  uint16_t nameLength;
  uint16_t extraLength;  // must be 0: extra bytes would be inflated as data
};

// Fills `e` from the kLocalHeaderSize bytes at `p`.
inline void ReadLocalHeader(const uint8_t* p, PackageEntry* e) {
  e->signature = ReadU32(p);
  e->versionNeeded = ReadU16(p + kLocalVersionOffset);
  e->flags = ReadU16(p + kLocalFlagsOffset);
  e->method = ReadU16(p + kLocalMethodOffset);
  e->dosTime = ReadU16(p + kLocalTimeOffset);
  e->dosDate = ReadU16(p + kLocalDateOffset);
  e->crc32 = ReadU32(p + kLocalCrcOffset);
  e->compressedSize = ReadU32(p + kLocalCompressedOffset);
  e->uncompressedSize = ReadU32(p + kLocalUncompressedOffset);
  e->nameLength = ReadU16(p + kLocalNameLengthOffset);
  e->extraLength = ReadU16(p + kLocalExtraLengthOffset);
}

// Data length d of an entry of `stored` bytes: stored - 30 - n (ZIP) or
// stored - 4 (raw). False when the stored size cannot hold the framing:
// such an entry is damaged.
inline bool EntryDataLength(bool zipMode, uint32_t stored, uint32_t nameLength, uint32_t* d) {
  uint32_t framing = zipMode ? kLocalHeaderSize + nameLength : kRawTrailerSize;
  if (stored < framing) return false;
  *d = stored - framing;
  return true;
}

// ---------------------------------------------------------------------------
// Fixed entries, found by position only, each directly behind the one before.
enum FixedEntry : uint32_t {
  kBitmapEntry = 0,  // packed DIB, no file header
  kScriptEntry,
  kEngineEntry,
  kPatchHelperEntry,
  kRegisterHelperEntry,
  kProgressUiHelperEntry,
  kDownloadHelperEntry,
  kDiskPromptEntry,  // dialog set; always read, a zero slot gives nothing
  kFixedEntryCount,
};

struct FixedEntryInfo {
  EntrySlot storedSlot;
  EntrySlot sizeSlot;  // kEntrySlotCount when the table holds no size
};

constexpr FixedEntryInfo kFixedEntries[kFixedEntryCount] = {
    {kBitmapStoredSlot, kBitmapSizeSlot},
    {kScriptStoredSlot, kScriptSizeSlot},
    {kEngineStoredSlot, kEntrySlotCount},
    {kPatchHelperStoredSlot, kEntrySlotCount},
    {kRegisterHelperStoredSlot, kEntrySlotCount},
    {kProgressUiHelperStoredSlot, kEntrySlotCount},
    {kDownloadHelperStoredSlot, kEntrySlotCount},
    {kDiskPromptStoredSlot, kDiskPromptSizeSlot},
};

// Whether the package holds fixed entry `e`. The disk-prompt set is always
// read; its slot may be zero, and then it occupies nothing.
inline bool FixedEntryPresent(FixedEntry e, uint32_t headerFlags, const EntrySizeTable& sizes) {
  switch (e) {
    case kPatchHelperEntry:
      return (headerFlags & HeaderFlags::kHasPatchHelper) != 0;
    case kRegisterHelperEntry:
      return (headerFlags & HeaderFlags::kHasRegisterHelper) != 0;
    case kProgressUiHelperEntry:
      return sizes.progressUiHelperStored != 0;
    case kDownloadHelperEntry:
      return sizes.downloadHelperStored != 0;
    default:
      return true;
  }
}

// Prefixes of the temporary files the engine extracts the helpers to.
constexpr const char* kPatchHelperPrefix = "QMH";
constexpr const char* kRegisterHelperPrefix = "QMJ";
constexpr const char* kProgressUiHelperPrefix = "QMK";
constexpr const char* kDownloadHelperPrefix = "QMM";

// ---------------------------------------------------------------------------
// ZIP central directory and end record behind the last entry, for outside
// ZIP tools only. Offsets in them are absolute offsets in the setup file.
constexpr uint32_t kCentralSignature = 0x02014B50;
constexpr uint32_t kCentralRecordSize = 46;
constexpr uint16_t kCentralVersionMadeBy = 20;  // MS-DOS, 2.0
constexpr uint32_t kCentralExternalAttributes = 0x20;
constexpr uint32_t kEndSignature = 0x06054B50;
constexpr uint32_t kEndRecordSize = 22;
constexpr char kZipComment[] = "Windows Self-Installing Executable";
constexpr uint16_t kZipCommentLength = sizeof(kZipComment) - 1;
static_assert(kZipCommentLength == 34, "comment without a terminator");

}  // namespace layout

#endif  // STUB_LAYOUT_PACKAGE_LAYOUT_H_
