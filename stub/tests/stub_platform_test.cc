// The memory bound of InflateEntry on Windows: the room behind a memory
// target is found from the block that the caller allocated.
#include "stub/stub_platform.h"

#include <gtest/gtest.h>
#include <windows.h>

namespace {

TEST(MemoryTargetRoomTest, BlocksOfEveryAllocatorTheCallersUse) {
  HGLOBAL movable = GlobalAlloc(GMEM_MOVEABLE, 1001);
  uint8_t* locked = static_cast<uint8_t*>(GlobalLock(movable));
  EXPECT_EQ(MemoryTargetRoom(locked), 1001u);
  GlobalUnlock(movable);
  GlobalFree(movable);

  uint8_t* fixed = static_cast<uint8_t*>(GlobalAlloc(GMEM_FIXED, 480));
  EXPECT_EQ(MemoryTargetRoom(fixed), 480u);
  GlobalFree(fixed);

  uint8_t* heap = static_cast<uint8_t*>(HeapAlloc(GetProcessHeap(), HEAP_ZERO_MEMORY, 4097));
  EXPECT_GE(MemoryTargetRoom(heap), 4097u);
  EXPECT_LE(MemoryTargetRoom(heap), 4097u + 16);
  HeapFree(GetProcessHeap(), 0, heap);
}

TEST(MemoryTargetRoomTest, UnknownMemoryHasNoRoom) {
  static uint8_t image[4096];
  uint8_t stack[64];
  EXPECT_EQ(MemoryTargetRoom(image + 100), 0u);
  EXPECT_EQ(MemoryTargetRoom(stack), 0u);
  EXPECT_EQ(MemoryTargetRoom(nullptr), 0u);
}

}  // namespace
