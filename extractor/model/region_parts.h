// The RegionPart family: one object per region of an executable image. A
// part knows its ranges, its RegionType, how its bytes are cut into items and
// which channels each item's bytes come from.
#pragma once
#include <cstdint>
#include <string>
#include <vector>

#include "channel_reader.h"
#include "model_format.h"
#include "skeleton.h"

namespace qm::model {

class ExecutableModel;

// Lengths of the items around the current one, for the short-branch coding:
// entry 100 is the current item, entries below it the items before.
struct ItemView {
  const uint8_t* sizes = nullptr;
  uint32_t count = 0;
  uint32_t current = 0;
  // Length of the item at view entry i; damage when it does not exist.
  unsigned entry(int i) const {
    const int64_t k = static_cast<int64_t>(current) + i - 100;
    if (k < 0 || k >= static_cast<int64_t>(count)) Damaged("short branch outside the items");
    return sizes[k];
  }
};

// The body pass's output: bytes written at a cursor into a buffer sized
// once. Room beyond the image takes the one item that may be longer than
// measured until its length is checked.
class ImageWriter {
 public:
  static constexpr uint32_t kSlack = 256;  // the longest item, and more

  // Writes into *buffer, which is resized to length + kSlack.
  ImageWriter(std::vector<uint8_t>* buffer, uint32_t length) : buffer_(buffer) {
    buffer->resize(static_cast<size_t>(length) + kSlack);
    at_ = buffer->data();
    end_ = at_ + buffer->size();
  }
  // Leaves the buffer holding what was written.
  void finish() { buffer_->resize(size()); }

  uint32_t size() const { return static_cast<uint32_t>(at_ - buffer_->data()); }
  void push_back(uint8_t b) { *room(1) = b; ++at_; }
  void append(const uint8_t* p, uint32_t n) {
    std::memcpy(room(n), p, n);
    at_ += n;
  }
  // Room for n bytes at the cursor, to be written in place; advance()
  // makes them the image's. Bytes past the cursor are no part of the image
  // until then, and whoever advances over them has written them.
  uint8_t* open(uint32_t n) { return room(n); }
  void advance(uint32_t n) { at_ += n; }
  // n bytes of the image from a channel.
  void append(ChannelReader& from, uint32_t n) {
    from.read(room(n), n);
    at_ += n;
  }

 private:
  uint8_t* room(uint32_t n) {
    if (n > static_cast<size_t>(end_ - at_)) Damaged("item beyond the image");
    return at_;
  }
  std::vector<uint8_t>* buffer_;
  uint8_t* at_;
  uint8_t* end_;
};

// What the passes work on. Channels 3..8 and 26 hold translated u32 values.
struct PassContext {
  ChannelReader ch[kChannelSlots];
  std::vector<uint32_t>* labels = nullptr;  // label pass: predicted labels
  ImageWriter* out = nullptr;               // body pass: the rebuilt image
  ItemView view;
  SkeletonCache skeletons;                  // code parts: both passes
};

enum class PartKind : uint8_t {
  kOther, kHeader, kPad, kDebugData, kExportTable, kRelocationTable, kImportTable,
  kImportAddressTable, kDebugDirectory, kSection, kCodeSection, kResource, kTop,
};

class RegionPart {
 public:
  RegionPart(const ExecutableModel* model, uint32_t start, uint32_t end)
      : fileStart(start), fileEnd(end), virtStart(start), virtEnd(end), model_(model) {}
  virtual ~RegionPart() = default;
  RegionPart(const RegionPart&) = delete;
  RegionPart& operator=(const RegionPart&) = delete;

  // Appends the positions in [start, end) of the body that hold an address
  // of the image.
  virtual void collectPointers(const uint8_t* body, uint32_t start, uint32_t end,
                               std::vector<uint32_t>& positions) const;
  // Label pass: the length (1..255) of the item at pos, from the channels.
  virtual unsigned itemLength(PassContext& c, uint32_t pos) = 0;
  // Body pass: appends the item's bytes to c.out, returns their number.
  virtual unsigned writeItem(PassContext& c) = 0;
  virtual unsigned regionType() const = 0;
  virtual PartKind kind() const = 0;
  virtual std::string name() const { return std::string(); }
  const char* regionTypeName() const;

  const ExecutableModel* model() const { return model_; }

  uint32_t fileStart, fileEnd;  // half-open file range
  uint32_t virtStart, virtEnd;  // virtual range

 protected:
  const ExecutableModel* model_;
};

// Name of RegionType n (0..29), or null.
const char* RegionTypeName(unsigned n);
inline constexpr unsigned kRegionTypeNames = 30;

// Parts whose items are single header bytes from channel 31.
class OtherPart : public RegionPart {
 public:
  OtherPart(const ExecutableModel* m, uint32_t s, uint32_t e, unsigned type = 29,
            const char* name = "")
      : RegionPart(m, s, e), type_(type), name_(name) {}
  unsigned itemLength(PassContext& c, uint32_t pos) override;
  unsigned writeItem(PassContext& c) override;
  unsigned regionType() const override { return type_; }
  PartKind kind() const override { return type_ == 29 ? PartKind::kOther : PartKind::kHeader; }
  std::string name() const override { return name_; }

 private:
  unsigned type_;
  const char* name_;
};

class PadPart : public OtherPart {
 public:
  PadPart(const ExecutableModel* m, uint32_t s, uint32_t e, const RegionPart* header)
      : OtherPart(m, s, e, 8), header_(header) {}
  PartKind kind() const override { return PartKind::kPad; }
  std::string name() const override { return header_ ? header_->name() : std::string(); }

 private:
  const RegionPart* header_;
};

class DebugDataPart : public RegionPart {
 public:
  using RegionPart::RegionPart;
  unsigned itemLength(PassContext& c, uint32_t pos) override;
  unsigned writeItem(PassContext& c) override;
  unsigned regionType() const override { return 28; }
  PartKind kind() const override { return PartKind::kDebugData; }
};

class ExportTablePart : public RegionPart {
 public:
  using RegionPart::RegionPart;
  unsigned itemLength(PassContext& c, uint32_t pos) override;
  unsigned writeItem(PassContext& c) override;
  unsigned regionType() const override { return 14; }
  PartKind kind() const override { return PartKind::kExportTable; }
  bool isValueAt(uint32_t pos) const;  // a 4-byte table value starts here
};

// Parts made from a data directory: file range from the directory converted
// to file positions, virtual range the directory's own.
class DirectoryPart : public RegionPart {
 public:
  DirectoryPart(const ExecutableModel* m, uint32_t s, uint32_t e, uint32_t rva, uint32_t size)
      : RegionPart(m, s, e) {
    virtStart = rva;
    virtEnd = rva + size;
  }
};

class RelocationTablePart : public DirectoryPart {
 public:
  using DirectoryPart::DirectoryPart;
  unsigned itemLength(PassContext& c, uint32_t pos) override;
  unsigned writeItem(PassContext& c) override;
  unsigned regionType() const override { return 10; }
  PartKind kind() const override { return PartKind::kRelocationTable; }
};

class ImportTablePart : public DirectoryPart {
 public:
  using DirectoryPart::DirectoryPart;
  unsigned itemLength(PassContext& c, uint32_t pos) override;
  unsigned writeItem(PassContext& c) override;
  unsigned regionType() const override { return 16; }
  PartKind kind() const override { return PartKind::kImportTable; }
};

class ImportAddressTablePart : public DirectoryPart {
 public:
  using DirectoryPart::DirectoryPart;
  unsigned itemLength(PassContext& c, uint32_t pos) override;
  unsigned writeItem(PassContext& c) override;
  unsigned regionType() const override { return 17; }
  PartKind kind() const override { return PartKind::kImportAddressTable; }
};

class DebugDirectoryPart : public DirectoryPart {
 public:
  using DirectoryPart::DirectoryPart;
  unsigned itemLength(PassContext& c, uint32_t pos) override;
  unsigned writeItem(PassContext& c) override;
  unsigned regionType() const override { return 19; }
  PartKind kind() const override { return PartKind::kDebugDirectory; }
};

// Base of the section parts: raw runs and label-coded pointers.
class DataSectionPart : public RegionPart {
 public:
  DataSectionPart(const ExecutableModel* m, uint32_t s, uint32_t e, std::string name,
                  unsigned index, uint32_t virtualAddress);
  void collectPointers(const uint8_t* body, uint32_t start, uint32_t end,
                       std::vector<uint32_t>& positions) const override;
  unsigned itemLength(PassContext& c, uint32_t pos) override;
  unsigned writeItem(PassContext& c) override;
  unsigned regionType() const override { return 9; }
  PartKind kind() const override { return PartKind::kSection; }
  std::string name() const override { return name_; }
  unsigned index() const { return index_; }

 protected:
  unsigned dataItemLength(PassContext& c);
  unsigned writeDataItem(PassContext& c);
  std::string name_;
  unsigned index_;
};

class SectionPart : public DataSectionPart {
 public:
  using DataSectionPart::DataSectionPart;
  unsigned itemLength(PassContext& c, uint32_t pos) override;
  unsigned writeItem(PassContext& c) override;
};

class CodeSectionPart : public DataSectionPart {
 public:
  using DataSectionPart::DataSectionPart;
  unsigned itemLength(PassContext& c, uint32_t pos) override;
  unsigned writeItem(PassContext& c) override;
  unsigned regionType() const override { return 24; }
  PartKind kind() const override { return PartKind::kCodeSection; }

 private:
  bool blockEnded_ = false;  // the previous instruction ended a block
};

class ResourcePart : public DataSectionPart {
 public:
  using DataSectionPart::DataSectionPart;
  void collectPointers(const uint8_t*, uint32_t, uint32_t,
                       std::vector<uint32_t>&) const override {}
  unsigned itemLength(PassContext& c, uint32_t pos) override;
  unsigned writeItem(PassContext& c) override;
  unsigned regionType() const override { return 18; }
  PartKind kind() const override { return PartKind::kResource; }
};

// The escape bytes of data inside code, in channel 0.
inline constexpr uint8_t kEscapeFour = 0xD6;  // four bytes from channel 3
inline constexpr uint8_t kEscapeOne = 0xF1;   // one byte from channel 11
// Largest instruction the rebuild buffer takes, prefixes included.
inline constexpr unsigned kInstructionBuffer = 16;

}  // namespace qm::model
