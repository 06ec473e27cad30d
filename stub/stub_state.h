// The stub's process-wide state: its one StubContext and the buffers that
// the record points into. Windows side only.
#ifndef STUB_STUB_STATE_H_
#define STUB_STUB_STATE_H_

#include "billboard_bitmap.h"
#include "common/bounded_string.h"
#include "stub_context.h"

extern StubContext g_context;
// Geometry of the billboard bitmap; valid while g_context.bitmapData is set.
extern BillboardBitmap g_bitmap;

// The text block's strings: 0 font face, 1 billboard title, 2 status text.
// A block with fewer strings gives empty ones; never reads past the buffer.
const char* TextBlockString(int index);

#endif  // STUB_STUB_STATE_H_
