// Layout of the kind-0 stream group: which sub-stream carries what, and the
// FileDescription that tells the decoder what the image headers do not.
#pragma once
#include <cstdint>
#include <vector>

namespace qm::model {

inline constexpr unsigned kSubStreamCount = 48;
enum SubStream : unsigned {
  kSubRunCodes = 0,       // LabelEditList run codes, two nibbles a byte
  kSubRunFlags = 1,       // flag byte, then byte counts of long runs
  kSubRunLengths = 2,     // medium run lengths, value bytes of long runs
  kSubShortLengths = 3,   // short run lengths, two nibbles a byte
  kSubPointers = 4,       // relocation fix-ups and the pointer edit list
  kSubDescription = 5,    // FileDescription
  kSubLabelDeltas = 6,    // deltas of inserted labels
  kSubFirstChannel = 7,   // channel c is sub-stream c + 7
};

inline constexpr unsigned kChannelSlots = 43;
inline constexpr unsigned kChannelCount = 41;  // slots 41 and 42 stay empty
inline constexpr unsigned SubOfChannel(unsigned c) { return c + kSubFirstChannel; }

// Channels by their use (see the part classes and the instruction decoder).
enum Channel : unsigned {
  kChSkeleton = 0, kChShortBranch = 1, kChWord = 2, kChBranchTarget = 3,
  kChFsDisp = 4, kChAbsolute = 5, kChMovImm = 6, kChPushImm = 7, kChDataPointer = 8,
  kChAddressOffset = 12, kChDisp32 = 13, kChImm32 = 14, kChCodeByte = 11,
  kChTableValue = 26, kChRaw = 27, kChResource = 28, kChItemSize = 30, kChHeader = 31,
  kChTablePlane1 = 32, kChTablePlane2 = 33, kChTablePlane3 = 34,
  kChLabelHigh = 35,  // 35..40: high index bytes of channels 3..8
};
inline constexpr unsigned kFirstLabelChannel = 3, kLastLabelChannel = 8;

inline constexpr uint32_t kLabelTerminator = 0x7FFFFFFF;
inline constexpr uint32_t kHeaderBufferSize = 1536;

struct Fragment {
  uint32_t start, end;
};

struct FileDescription {
  uint32_t importValuesStart = 0, importValuesEnd = 0;
  uint32_t exportFunctions = 0, exportOrdinals = 0, exportNames = 0;
  uint32_t exportFunctionCount = 0, exportNameCount = 0;
  uint32_t imageLength = 0;
  uint8_t relocPlaceholders = 1;
  std::vector<Fragment> fragments;
};

class ChannelReader;
// Reads a FileDescription; a fragment count that reads as negative gives none.
FileDescription ReadFileDescription(ChannelReader& in);
void WriteFileDescription(const FileDescription& d, std::vector<uint8_t>& out);

// LabelRun types.
enum RunType : uint8_t { kRunKeep = 0, kRunInsert = 1, kRunDelete = 2, kRunReplace = 3 };
struct LabelRun {
  uint8_t type;
  uint32_t length;  // 1 .. 2^24 - 1
};

}  // namespace qm::model
