/*
 * Keeps pictures in one slot array with two users: the stack of shown pictures grows up from slot
 * 0, and the queue of waiting sequence pictures grows down from the last slot. ShowGraphic loads,
 * measures and places a picture, then invalidates its window area so that the next paint draws it.
 * ProgressSequenceStep exchanges the shown sequence picture for the next queued one when progress
 * reaches the threshold. A filled slot owns its heap block and metafile, and FreeSlot gives both
 * back.
 */
#include "engine/kest/graphics/graphic_slots.h"

#include "engine/core/interpreter.h"
#include "engine/core/record_tables.h"
#include "engine/core/script_format.h"
#include "engine/core/variables.h"
#include "engine/kest/dll/engine_state.h"
#include "engine/kest/dll/package_access.h"
#include "engine/kest/dll/progress_dialog.h"
#include "engine/kest/graphics/multimedia.h"
#include "engine/kest/graphics/picture_format.h"
#include "stub/layout/package_layout.h"

namespace kest {
namespace graphics {

GraphicState g_graphics = {{}, 0, kNoThreshold};

namespace {

HWND Background() { return g.ctx ? static_cast<HWND>(g.ctx->hwndMain) : nullptr; }

void WindowSize(int32_t* W, int32_t* H) {
  RECT r = {};
  HWND w = Background();
  if (w) GetClientRect(w, &r);
  *W = r.right;
  *H = r.bottom;
}

// The stack ends at the first empty slot or where the queue begins.
int StackLimit() { return kSlotCount - g_graphics.queued; }

int StackTop() {
  int n = 0;
  while (n < StackLimit() && g_graphics.slots[n].picture) ++n;
  return n;
}

// The reset nulls picture, which is what marks a slot as empty, so freeing an empty slot does
// nothing.
void FreeSlot(GraphicSlot* s) {
  if (s->metafile) DeleteMetaFile(s->metafile);
  if (s->picture) HeapFree(GetProcessHeap(), 0, s->picture);
  *s = GraphicSlot();
}

void ReleaseQueue() {
  for (int i = 0; i < g_graphics.queued; ++i) FreeSlot(&g_graphics.slots[kSlotCount - 1 - i]);
  g_graphics.queued = 0;
  g_graphics.threshold = kNoThreshold;
}

bool SequenceOnDisplay() {
  for (int i = 0; i < StackTop(); ++i)
    if (g_graphics.slots[i].sequence) return true;
  return false;
}

// Removes n pictures from the most recent down; true when any went.
bool RemovePictures(int n) {
  bool removed = false;
  for (int top = StackTop(); n > 0 && top > 0; --n, --top) {
    GraphicSlot& s = g_graphics.slots[top - 1];
    // Must come before FreeSlot, since it needs the slot's picture and position. The queue follows
    // a shown sequence picture, so it is dropped along with it.
    InvalidateGraphic(top - 1, false);
    if (s.sequence) ReleaseQueue();
    FreeSlot(&s);
    removed = true;
  }
  return removed;
}

uint8_t* LoadFromPackage(uint32_t start, uint32_t end, uint32_t size) {
  // The length end - start is unsigned and would wrap for a reversed pair.
  if (end < start || !g.ctx) return nullptr;
  uint8_t* block = static_cast<uint8_t*>(HeapAlloc(GetProcessHeap(), HEAP_ZERO_MEMORY, size));
  if (!block) return nullptr;
  StubContext& c = Ctx();
  c.readOffset = int32_t(g.entryBase + start);
  SeekPackage();
  // The block comes from the process heap, so the decompressor bounds the
  // entry by its size.
  c.memoryTarget = block;
  ExtractPackageEntry(c.packageFile, 0, end - start, nullptr);
  // The write pointer must have moved exactly size bytes; a short entry is refused even when no
  // error was set.
  bool whole = c.memoryTarget == block + size && c.errorCode == kErrorNone;
  c.memoryTarget = nullptr;
  g_currentFile.size = 0;
  g_currentFile.startBytes = c.progressBytes;
  if (!whole) {
    HeapFree(GetProcessHeap(), 0, block);
    return nullptr;
  }
  return block;
}

// Fills the slot's sizes from the picture; false for a picture that cannot
// be drawn.
bool TakeSizes(GraphicSlot* s) {
  if (s->flags & kMetafile) {
    uint16_t w, h;
    if (!CheckMetafile(s->picture, s->size, &w, &h)) return false;
    s->width = w;
    s->height = h;
    s->metafile = SetMetaFileBitsEx(s->size - 4, s->picture);
    return s->metafile != nullptr;
  }
  BitmapView v;
  if (!CheckBitmap(s->picture, s->size, &v)) return false;
  s->width = v.head.width;
  s->height = v.head.height;
  s->infoSize = v.head.infoSize;
  s->colourCount = v.head.colourCount;
  return true;
}

}  // namespace

void InvalidateGraphic(int slot, bool show) {
  HWND w = Background();
  const GraphicSlot& s = g_graphics.slots[slot];
  if (!w || !s.picture) return;
  int32_t W, H;
  WindowSize(&W, &H);
  Rect r = InvalidationRect(s.flags, show, {s.x, s.y}, {s.displayWidth, s.displayHeight}, W, H);
  RECT rc = {r.left, r.top, r.right, r.bottom};
  InvalidateRect(w, &rc, FALSE);
}

// Removal comes first, so the free slots and the gradient choice below depend only on pictures
// that stay. If the new picture then cannot be loaded or placed, the removals still stand.
void ShowGraphic(const GraphicRequest& q) {
  if (!g.ctx) return;
  StubContext& c = Ctx();
  if (q.flags & kCloseProgress) CloseProgressDialog();
  bool removed = RemovePictures(RemovalCount(q.flags));

  bool hide = HidesGradient(q.flags) || (c.headerFlags & layout::HeaderFlags::kNoGradient);
  for (int i = 0; i < StackTop(); ++i) hide = hide || HidesGradient(g_graphics.slots[i].flags);
  // Keeps the pending bit, sets or clears the gradient bit, and clears every other display flag.
  c.displayFlags = (c.displayFlags & kDisplayGraphicPending) | (hide ? uint32_t(kDisplayNoGradient) : 0u);

  bool wantsSequence = (q.x & kSequenceBit) != 0;
  bool queue = wantsSequence && SequenceOnDisplay();
  int index;
  if (queue) {
    // The queue fills downward: with two waiting in slots 31 and 30, the next index is 29.
    index = kSlotCount - 1 - g_graphics.queued;
    if (index < StackTop() || g_graphics.slots[index].picture) return;  // all 32 used
  } else {
    index = StackTop();
    if (index >= StackLimit()) return;
  }
  bool fromFile = (q.flags & kFromFile) != 0;
  if (!fromFile && q.size == 0) return;

  GraphicSlot& s = g_graphics.slots[index];
  s = GraphicSlot();
  s.flags = q.flags;
  if (fromFile)
    s.picture = LoadBitmapFile(q.file, &s.size);
  else if ((s.picture = LoadFromPackage(q.start, q.end, q.size)) != nullptr)
    s.size = q.size;
  if (!s.picture) return;
  // LoadBitmapFile yields only bitmaps, and a leftover metafile flag would send TakeSizes down the
  // wrong branch.
  if (fromFile) s.flags &= uint16_t(~kMetafile);
  if (!TakeSizes(&s)) {
    FreeSlot(&s);  // a bad picture is skipped
    return;
  }
  s.sequence = wantsSequence;
  int32_t W, H;
  WindowSize(&W, &H);
  Size shown = DisplaySize(s.width, s.height, (s.flags & kScale) != 0, W, H);
  s.displayWidth = shown.width;
  s.displayHeight = shown.height;
  Point at = PlacePicture(s.flags, q.x, q.y, W, H, shown);
  s.x = at.x;
  s.y = at.y;
  if (queue) {
    ++g_graphics.queued;
    // A queued picture is measured and placed but not invalidated; the threshold decides when
    // ProgressSequenceStep brings it in.
    g_graphics.threshold = QueueThreshold(g.lastPercent, index);
    return;
  }
  // With nothing removed, painting this picture alone is enough. A removal uncovers an area where
  // the remaining pictures must be painted again, so the pending shortcut is not requested.
  if (!removed) {
    s.pending = true;
    c.displayFlags |= kDisplayGraphicPending;
  }
  InvalidateGraphic(index, true);
}

// The record holds flags at 1, x at 3, y at 5, then from 7 a 12-byte start, end and size per
// language, then the file path. With 2 languages and language 1 chosen, the entry is at 19 and the
// path at 31.
int ShowGraphicRecord() {
  const uint8_t* r = engine::g_ip;
  GraphicRequest q = {};
  q.flags = layout::ReadU16(r + 1);
  q.x = layout::ReadU16(r + 3);
  q.y = layout::ReadU16(r + 5);
  int languages = engine::g_header.languageCount;
  int chosen = engine::g_header.chosenLanguage;
  if (chosen < 0 || chosen >= languages) chosen = 0;
  const uint8_t* entry = r + 7 + 12 * chosen;
  q.start = layout::ReadU32(entry);
  q.end = layout::ReadU32(entry + 4);
  q.size = layout::ReadU32(entry + 8);
  char path[256] = "";
  if (q.flags & kFromFile)
    engine::ExpandVariables(path, reinterpret_cast<const char*>(r + 7 + 12 * languages),
                            sizeof path);
  q.file = path;
  ShowGraphic(q);
  return engine::kContinue;
}

// Returns a block in the same layout as a package picture, so TakeSizes can treat both alike. The
// caller owns it; on failure the result is null and *size is untouched.
uint8_t* LoadBitmapFile(const char* path, uint32_t* size) {
  HANDLE f = CreateFileA(path, GENERIC_READ, FILE_SHARE_READ, nullptr, OPEN_EXISTING, 0, nullptr);
  if (f == INVALID_HANDLE_VALUE) return nullptr;
  uint8_t* block = nullptr;
  uint8_t header[kFileHeaderSize];
  DWORD got = 0, fileSize = GetFileSize(f, nullptr);
  if (fileSize != INVALID_FILE_SIZE && fileSize > kFileHeaderSize &&
      ReadFile(f, header, sizeof header, &got, nullptr) && got == sizeof header &&
      header[0] == 'B' && header[1] == 'M') {
    // The 14-byte file header gives way to the 10-byte head: file size - 4.
    uint32_t rest = fileSize - kFileHeaderSize;
    // A 1000-byte file leaves 986 bytes after its header and needs a 996-byte block. They are read
    // in behind the space for the head, which is filled once its values are known.
    block = static_cast<uint8_t*>(HeapAlloc(GetProcessHeap(), 0, rest + kPictureHeadSize));
    PictureHead head;
    if (block && (!ReadFile(f, block + kPictureHeadSize, rest, &got, nullptr) || got != rest ||
                  !HeadFromBitmapFile(block + kPictureHeadSize, rest, &head))) {
      HeapFree(GetProcessHeap(), 0, block);
      block = nullptr;
    }
    if (block) {
      block[0] = uint8_t(head.width);
      block[1] = uint8_t(head.width >> 8);
      block[2] = uint8_t(head.height);
      block[3] = uint8_t(head.height >> 8);
      for (int i = 0; i < 4; ++i) block[4 + i] = uint8_t(head.infoSize >> (8 * i));
      block[8] = uint8_t(head.colourCount);
      block[9] = uint8_t(head.colourCount >> 8);
      *size = rest + kPictureHeadSize;
    }
  }
  CloseHandle(f);
  return block;
}

void ProgressSequenceStep(uint32_t percent) {
  if (g_graphics.threshold == kNoThreshold || percent < g_graphics.threshold) return;
  // Disarmed here and set again at the end, so one call exchanges at most one picture, however far
  // percent has jumped.
  g_graphics.threshold = kNoThreshold;
  if (g_graphics.queued == 0) return;
  GraphicSlot* slots = g_graphics.slots;
  int limit = StackLimit();
  int found = 0;
  while (found < limit && slots[found].picture && !slots[found].sequence) ++found;
  // found is the shown sequence picture, or the first empty slot if there is none. When the stack
  // has neither, the picture that has waited longest is dropped.
  if (found < limit) {
    if (slots[found].picture) {
      InvalidateGraphic(found, false);
      FreeSlot(&slots[found]);
    }
    // The struct copy hands over the picture and metafile, so slot 31 must now be overwritten or
    // cleared, not freed.
    slots[found] = slots[kSlotCount - 1];
    slots[found].pending = false;
  } else {
    FreeSlot(&slots[kSlotCount - 1]);
  }
  // The rest of the queue moves up toward slot 31.
  int first = kSlotCount - g_graphics.queued;
  // With three queued, slot 30 moves to 31 and 29 to 30, then 29 is cleared. Going from the top
  // down moves each picture before its slot is overwritten.
  for (int i = kSlotCount - 1; i > first; --i) slots[i] = slots[i - 1];
  slots[first] = GraphicSlot();
  --g_graphics.queued;
  if (found < limit) InvalidateGraphic(found, true);
  g_graphics.threshold = NextThreshold(percent, g_graphics.queued);
}

void ReleaseGraphics() {
  for (GraphicSlot& s : g_graphics.slots) FreeSlot(&s);
  g_graphics.queued = 0;
  g_graphics.threshold = kNoThreshold;
  if (g.ctx && g.ctx->picturePalette) {
    DeleteObject(static_cast<HPALETTE>(g.ctx->picturePalette));
    g.ctx->picturePalette = nullptr;
  }
  ReleaseMultimedia();
}

void CreateGradientPalette() {
  if (!g.ctx || !g.ctx->gradientRef) return;
  const int16_t* gr = g.ctx->gradientRef;
  // With all three colour differences zero the gradient is a single colour, and no palette is
  // made.
  if (gr[3] == 0 && gr[4] == 0 && gr[5] == 0) return;
  HWND w = Background();
  HDC dc = GetDC(w);
  if (!dc) return;
  int bpp = GetDeviceCaps(dc, BITSPIXEL) * GetDeviceCaps(dc, PLANES);
  if (bpp >= 8) {
    struct {
      WORD version, count;
      PALETTEENTRY entries[96];
    } lp;
    lp.version = 0x300;
    lp.count = 96;
    for (int i = 0; i < 96; ++i) {
      BYTE* ch[3] = {&lp.entries[i].peRed, &lp.entries[i].peGreen, &lp.entries[i].peBlue};
      for (int k = 0; k < 3; ++k) {
        // Entry i lies i/95 of the way along, so entry 95 gets the full difference. Start 0 and
        // difference 255 give 0, 126 and 255 at i = 0, 47 and 95.
        int v = gr[k] + gr[3 + k] * i / 95;
        *ch[k] = BYTE(v < 0 ? 0 : v > 255 ? 255 : v);
      }
      lp.entries[i].peFlags = 0;
    }
    HPALETTE p = CreatePalette(reinterpret_cast<LOGPALETTE*>(&lp));
    if (p) {
      SelectPalette(dc, p, FALSE);
      RealizePalette(dc);
      SelectPalette(dc, static_cast<HPALETTE>(GetStockObject(DEFAULT_PALETTE)), FALSE);
      if (g.ctx->backgroundPalette) DeleteObject(static_cast<HPALETTE>(g.ctx->backgroundPalette));
      g.ctx->backgroundPalette = p;
    }
  }
  ReleaseDC(w, dc);
}

// Must run before a script with either record is interpreted, since it ties both opcodes to their
// handlers.
void RegisterGraphicsExecutors() {
  engine::RegisterRecordExecutor(engine::kOpDisplayGraphic, ShowGraphicRecord);
  engine::RegisterRecordExecutor(engine::kOpPlayMultimedia, PlayMultimediaRecord);
}

}  // namespace graphics
}  // namespace kest
