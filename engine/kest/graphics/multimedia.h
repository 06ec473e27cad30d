// The Play Multimedia record: a sound, or a video window on the background
// window. The video's end is handled by the stub (replay or close).
#ifndef ENGINE_KEST_GRAPHICS_MULTIMEDIA_H_
#define ENGINE_KEST_GRAPHICS_MULTIMEDIA_H_

#include <windows.h>

#include <stdint.h>

namespace kest {
namespace graphics {

// Style of the video window: a visible child without play bar that tells
// its parent of mode changes and never shows an error box (a missing file
// would otherwise block a silent run on an "MCI Error" box).
constexpr DWORD kVideoStyle = 0x50004102;

enum : uint8_t {
  kMediaRepeat = 0x01,
  kMediaVideo = 0x02,
};

// The record executor of opcode 0x17; never fails the script.
int PlayMultimediaRecord();
// Its work: file expanded (empty: stop or close).
void PlayMultimedia(uint8_t flags, int16_t x, int16_t y, const char* file);

// True once a sound was started and not yet stopped.
bool SoundPlaying();

// Closes the video and stops a sound; unloads the video library.
void ReleaseMultimedia();

}  // namespace graphics
}  // namespace kest

#endif  // ENGINE_KEST_GRAPHICS_MULTIMEDIA_H_
