// Writes a delta stream ("delta.qxd") for the extractor: names, folders,
// optional sizes and attributes, the file actions with their per-file lengths
// in the expander's pass order, and the stream groups.
#ifndef TOOLS_CABPACK_DELTA_WRITER_H_
#define TOOLS_CABPACK_DELTA_WRITER_H_

#include <stdint.h>

#include <string>
#include <vector>

namespace cabpack {

using Bytes = std::vector<uint8_t>;

struct DeltaEntry {
  std::string folder;  // relative folder with "/" at both ends, "/" for the root
  std::string name;
  int32_t kind = 1;
  int32_t source = 0;  // index for the copy kinds
  // One portion per sub-stream of the kind's group (kStreamsPerKind[kind]).
  std::vector<Bytes> portions;
  uint32_t attributes = 0x20;
  uint64_t created = 0, accessed = 0, written = 0;  // 100 ns units since 1601
  uint32_t size = 0;  // saved when sizes are saved
};

struct DeltaOptions {
  std::string header;        // free text, stored without terminator
  uint32_t version = 101;
  bool saveSizes = false;
  bool saveAttributes = true;
};

class DeltaWriter {
 public:
  explicit DeltaWriter(const DeltaOptions& options) : options_(options) {}

  // A stored file (kind 1).
  void AddStored(const std::string& folder, const std::string& name, const Bytes& content);
  // A copy of the new file at `sourceIndex` (kind 5), written last.
  void AddCopyOfNew(const std::string& folder, const std::string& name, int32_t sourceIndex);
  // A model-coded file (kind 0): the model encoder's 48 portions.
  void AddModelCoded(const std::string& folder, const std::string& name,
                     std::vector<Bytes> portions, uint32_t imageSize);
  // Any entry; its portions must match its kind. Returns the file's index.
  uint32_t Add(DeltaEntry entry);
  DeltaEntry& Entry(uint32_t index) { return entries_[index]; }
  uint32_t Count() const { return static_cast<uint32_t>(entries_.size()); }

  // The whole delta stream; throws std::runtime_error on an entry that the
  // format cannot carry (bad kind or portions, a sub-stream over 16 MB).
  Bytes Build() const;

 private:
  DeltaOptions options_;
  std::vector<DeltaEntry> entries_;
};

// File order as the expander processes it: the passes by kind, file order
// inside each pass.
std::vector<uint32_t> ProcessingOrder(const std::vector<int32_t>& kinds);

}  // namespace cabpack

#endif  // TOOLS_CABPACK_DELTA_WRITER_H_
