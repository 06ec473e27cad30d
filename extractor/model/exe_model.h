// The ExecutableModel: the layout of a 32-bit PE image as nested regions, one
// RegionPart each, and the rebuild of its base relocation table from the
// pointers found in the rebuilt bytes.
#pragma once
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "model_format.h"
#include "region_parts.h"

namespace qm::model {

// What the model reports to its host while it is built.
struct ModelHooks {
  void (*reportLine)(void* context, const char* line) = nullptr;
  void* context = nullptr;
  int machineIs386 = -1;  // set by the header parse: 1 for i386, 0 for R4000
  // Lets the host keep its windows alive while a file is rebuilt.
  void (*poll)(void* context) = nullptr;
  void callPoll() const {
    if (poll) poll(context);
  }
};

struct SectionHeader {
  char name[9];
  uint32_t virtualSize, virtualAddress, rawSize, rawPosition, characteristics;
};

struct DataDirectory {
  uint32_t rva = 0, size = 0;
};

// A maximal run of bytes whose innermost region is the same node.
struct Stretch {
  RegionPart* part;
  uint32_t start, end;
};

class ExecutableModel : public OtherPart {
 public:
  ExecutableModel();
  ~ExecutableModel() override;

  // Decoding: header holds the first bytes of the image (at most 1,536), the
  // rest of what the model needs comes from the description.
  void buildForDecoding(const uint8_t* header, uint32_t headerLength,
                        const FileDescription& description, ModelHooks* hooks);
  // Delta creation: the whole image is at hand. The description's image
  // length is taken from it; fragments are not made.
  void buildFromImage(const uint8_t* image, uint32_t length, FileDescription* description,
                      ModelHooks* hooks);

  unsigned regionType() const override { return 0; }
  PartKind kind() const override { return PartKind::kTop; }

  const std::vector<Stretch>& stretches() const { return stretches_; }
  const FileDescription& description() const { return description_; }
  uint32_t imageBase() const { return imageBase_; }
  uint32_t imageLength() const { return description_.imageLength; }
  uint32_t addressLow() const { return addressLow_; }
  uint32_t addressHigh() const { return addressHigh_; }
  bool inAddressRange(uint32_t v) const { return v >= addressLow_ && v < addressHigh_; }
  bool hasImportDirectory() const { return directory_[1].rva != 0; }
  const DataDirectory& directory(unsigned i) const { return directory_[i]; }
  const std::vector<SectionHeader>& sections() const { return sections_; }
  uint16_t machine() const { return machine_; }

  // File position to relative virtual address; positions outside every
  // section are their own address.
  uint32_t fileToRva(uint32_t pos) const;
  // fileToRva(pos) for a position in the raw range of section `section`,
  // without the search when no two sections' raw ranges overlap.
  uint32_t fileToRvaIn(unsigned section, uint32_t pos) const {
    if (rawRangesDisjoint_ && section < sections_.size()) {
      const SectionHeader& s = sections_[section];
      if (pos >= s.rawPosition && pos - s.rawPosition < s.rawSize)
        return pos - s.rawPosition + s.virtualAddress;
    }
    return fileToRva(pos);
  }
  // Relative virtual address to file position; false outside every section.
  bool rvaToFile(uint32_t rva, uint32_t* pos) const;

  // Largest (virtual - raw) size over the sections, capped and plus one, and
  // the raw end of the first section with it (0x7FFFFFFF when none).
  void uninitialisedExtent(uint32_t* extent, uint32_t* rawEnd) const;

  // Turns the body into the final image: its relocation table rebuilt, in
  // place, from the pointer positions and the fix-ups of the pointer stream.
  void pointerPass(ChannelReader& pointers, std::vector<uint8_t>& image,
                   const ModelHooks* hooks = nullptr) const;
  // The pointer positions that the pointer pass finds in a body, in order.
  std::vector<uint32_t> collectPointerPositions(const std::vector<uint8_t>& body) const;

 private:
  struct Node {
    RegionPart* part;
    uint32_t start, end;
    std::vector<int> children;
  };

  void parseHeaders(const uint8_t* header, uint32_t headerLength, ModelHooks* hooks);
  void buildRegions();
  void insert(RegionPart* part);
  void collectStretches(int node);
  template <class T, class... A>
  T* make(A&&... args);

  std::vector<std::unique_ptr<RegionPart>> parts_;
  std::vector<Node> nodes_;
  std::vector<Stretch> stretches_;
  std::vector<SectionHeader> sections_;
  FileDescription description_;
  DataDirectory directory_[16];
  uint32_t imageBase_ = 0, addressLow_ = 0, addressHigh_ = 0;
  uint16_t machine_ = 0;
  bool rawRangesDisjoint_ = false;  // then a position lies in one section at most
  // Parts in the order the regions are built.
  RegionPart *header_ = nullptr, *dosHeader_ = nullptr, *dosStub_ = nullptr,
             *ntMagic_ = nullptr, *fileHeader_ = nullptr, *optHeader_ = nullptr,
             *sectionTable_ = nullptr, *pad_ = nullptr;
  std::vector<RegionPart*> sectionParts_;
  RegionPart* directoryParts_[5] = {};  // export, import, relocation, debug, IAT
  std::vector<RegionPart*> fragmentParts_;
};

}  // namespace qm::model
