// The delta stream "delta.qxd": the format shared by the extractor, which
// reads it, and the client-package builder, which writes it.
//
//   u16 header length H, H bytes of header text (no terminator)
//   u32 version (expanded only when <= kDeltaVersion)
//   u32 file count N (0: a single-file delta)
//   u8  flags (kFlagGroup0 << k: group of kind k present; sizes; attributes)
//   sub-streams: "namesNew", "pathNew", [sizes], ["Attrib"], "filesArr",
//   then count(k) sub-streams for every kind k in 0..3 whose group is present.
// A sub-stream is a u32 word whose low 24 bits give its length, then the bytes.
#ifndef EXTRACTOR_DELTA_DELTA_FORMAT_H_
#define EXTRACTOR_DELTA_DELTA_FORMAT_H_

#include <stdint.h>

namespace pel {
namespace delta {

constexpr uint32_t kDeltaVersion = 101;

constexpr uint8_t kFlagGroup0 = 0x01;  // bit k: group of kind k (k = 0..3)
constexpr uint8_t kFlagSizes = 0x10;
constexpr uint8_t kFlagAttributes = 0x20;

constexpr uint32_t kSubStreamLengthMask = 0x00FFFFFF;
constexpr uint32_t kMaxSubStreamLength = 0x00FFFFFF;

// Columns of "Attrib", each N u32: attributes, then creation, last-access
// and last-write time as high and low halves.
constexpr uint32_t kAttribColumns = 7;

enum ActionKind : int32_t {
  kModelCoded = 0,   // rebuilt by the model decoder from group 0
  kStored = 1,       // the next bytes of the kind-1 sub-stream
  kConsumed49 = 2,   // no content; 49 lengths consumed
  kConsumed6 = 3,    // no content; 6 lengths consumed
  kCopyOld = 4,      // copy of an old-version file
  kCopyNew = 5,      // copy of a new-version file rebuilt earlier
  kCopyOldFirst = 6, // copy of an old-version file, first pass
};
constexpr int32_t kKindCount = 7;

// Sub-streams per file (and in the group) of each kind.
constexpr uint32_t kStreamsPerKind[kKindCount] = {48, 1, 49, 6, 0, 0, 0};
// Progress ticks that a file of each kind reports.
constexpr uint32_t kTicksPerKind[kKindCount] = {6, 1, 6, 1, 1, 1, 0};
constexpr uint32_t kGroupKinds = 4;
constexpr uint32_t kMaxStreamsPerKind = 49;

// A FileAction: kind in bits 24..31 (signed), source index in bits 0..23 (signed).
inline int32_t ActionKindOf(uint32_t action) { return static_cast<int8_t>(action >> 24); }
inline int32_t SourceIndexOf(uint32_t action) {
  int32_t v = static_cast<int32_t>(action & 0x00FFFFFF);
  return (v & 0x00800000) ? v - 0x01000000 : v;
}
inline uint32_t MakeAction(int32_t kind, int32_t source) {
  return (static_cast<uint32_t>(kind & 0xFF) << 24) | (static_cast<uint32_t>(source) & 0x00FFFFFF);
}

// Pass order of the expander: each entry lists the kinds of one pass.
constexpr int32_t kPassKinds[5][2] = {{6, -1}, {2, 3}, {4, -1}, {0, 1}, {5, -1}};

}  // namespace delta
}  // namespace pel

#endif  // EXTRACTOR_DELTA_DELTA_FORMAT_H_
