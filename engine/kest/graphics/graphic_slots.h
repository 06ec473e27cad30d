// Pictures on the background window: the 32 graphic slots, the Display
// Graphic record, their painting (DisplayGraphics, called by the stub at
// the end of every paint of the background window) and the progress
// sequence. One thread: all of it runs on the stub's thread.
#ifndef ENGINE_KEST_GRAPHICS_GRAPHIC_SLOTS_H_
#define ENGINE_KEST_GRAPHICS_GRAPHIC_SLOTS_H_

#include <windows.h>

#include <stdint.h>

#include "engine/kest/graphics/graphics_geometry.h"

namespace kest {
namespace graphics {

struct GraphicSlot {
  uint8_t* picture;  // the memory block; null: the slot is empty
  uint32_t size;     // bytes of the block
  int32_t width, height;
  uint16_t colourCount;
  int32_t displayWidth, displayHeight;
  uint32_t infoSize;
  int32_t x, y;
  uint16_t flags;  // effect bits cleared after the first paint
  bool sequence;
  bool pending;
  HMETAFILE metafile;
};

struct GraphicState {
  GraphicSlot slots[kSlotCount];
  int queued;  // sequence pictures waiting in slots 31 downward
  uint8_t threshold;
};
extern GraphicState g_graphics;

// What one Display Graphic record asks; the executor decodes the record
// into it.
struct GraphicRequest {
  uint16_t flags, x, y;
  uint32_t start, end, size;  // the chosen language's entry; size 0: none
  const char* file;           // expanded path, used with kFromFile
};

// The record executor of opcode 0x06; never fails the script.
int ShowGraphicRecord();
// The executor's work after decoding.
void ShowGraphic(const GraphicRequest& request);

// Reads a bitmap file into a block in the in-memory picture form; null
// (nothing kept) when it cannot be read or is not a picture we can draw.
uint8_t* LoadBitmapFile(const char* path, uint32_t* size);

// Invalidates the slot's rectangle of the background window without erase.
void InvalidateGraphic(int slot, bool show);

// Run by the progress estimate with the current percentage: reveals the
// next queued sequence picture once the threshold is reached.
void ProgressSequenceStep(uint32_t percent);
// True while a queued picture waits for its threshold.
inline bool SequenceWaiting() { return g_graphics.threshold != kNoThreshold; }

// Paints the slots into the background window's paint context.
void PaintGraphics(HWND window, HDC dc);

// Releases every slot, the picture palette and the multimedia.
void ReleaseGraphics();

// The gradient's own palette on palette displays (96 bands).
void CreateGradientPalette();

void RegisterGraphicsExecutors();

}  // namespace graphics
}  // namespace kest

extern "C" void __stdcall DisplayGraphics(void* window, void* dc);

#endif  // ENGINE_KEST_GRAPHICS_GRAPHIC_SLOTS_H_
