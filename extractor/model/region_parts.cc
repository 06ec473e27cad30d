/*
 * Cuts each region of an executable image into items and rebuilds their bytes from the channels.
 * itemLength and writeItem walk the same items in two passes, so each pair must choose by the same
 * channel byte or file position and arrive at the same length. The label pass also gathers labels
 * from code, and the body pass needs the item lengths to expand short branches. collectPointers
 * stands apart from both and scans body bytes.
 */
#include "region_parts.h"

#include "exe_model.h"
#include "skeleton.h"

namespace qm::model {

namespace {
const char* const kTypeNames[kRegionTypeNames] = {
    "Top\t", "Heder\t", "dos heder\t", "dos stub program", "file heder", "opt heder",
    "sections heders", "section heders\t", "pad", "section", "relocation table",
    "symbol table\t", "string table", "nt magic\t", "export table", "export section\t",
    "import table", "import address table", "resource", "debug\t", "relocation section\t",
    "symbol\t", "symbols", "instruction", "instructions\t", "data\t", "modul", "function",
    "debug data\t", "other"};
}  // namespace

const char* RegionTypeName(unsigned n) { return n < kRegionTypeNames ? kTypeNames[n] : nullptr; }
const char* RegionPart::regionTypeName() const { return RegionTypeName(regionType()); }

void RegionPart::collectPointers(const uint8_t*, uint32_t, uint32_t,
                                 std::vector<uint32_t>&) const {}

unsigned OtherPart::itemLength(PassContext&, uint32_t) { return 1; }
unsigned OtherPart::writeItem(PassContext& c) {
  c.out->push_back(c.ch[kChHeader].byte());
  return 1;
}

unsigned DebugDataPart::itemLength(PassContext& c, uint32_t) {
  const unsigned s = c.ch[kChItemSize].byte();
  if (s == 0) Damaged("item length 0");
  return s;
}
unsigned DebugDataPart::writeItem(PassContext& c) {
  const unsigned s = c.ch[kChItemSize].byte();
  if (s == 1) {
    c.out->push_back(c.ch[kChRaw].byte());
    return 1;
  }
  // Any size but 1 makes a 16-byte record, and a is read before b. With an image base of 0x400000,
  // addresses 0x401000 and 0x401020 become 0x1000 and the distance 0x20; eight raw bytes follow.
  const uint32_t a = c.ch[kChDataPointer].u32(), b = c.ch[kChDataPointer].u32();
  uint8_t v[8];
  StoreU32(v, a - model_->imageBase());
  StoreU32(v + 4, b - a);
  c.out->append(v, 8);
  c.out->append(c.ch[kChRaw], 8);
  return 16;
}

bool ExportTablePart::isValueAt(uint32_t pos) const {
  const FileDescription& d = model_->description();
  // Testing pos >= start first keeps the subtraction from wrapping, and the sizes are 64-bit
  // because four times a 32-bit count can exceed 32 bits.
  auto in = [pos](uint32_t start, uint64_t size) { return pos >= start && pos - start < size; };
  return in(fileStart, 40) || in(d.exportFunctions, 4ull * d.exportFunctionCount) ||
         in(d.exportOrdinals, 2ull * d.exportFunctionCount) ||
         in(d.exportNames, 4ull * d.exportNameCount);
}
unsigned ExportTablePart::itemLength(PassContext&, uint32_t pos) { return isValueAt(pos) ? 4 : 1; }
unsigned ExportTablePart::writeItem(PassContext& c) {
  // The writer's size is the position of the item about to be written, so this test matches the
  // one itemLength made with pos.
  if (isValueAt(c.out->size())) {
    c.out->append(c.ch[kChTableValue], 4);
    return 4;
  }
  c.out->append(c.ch[kChRaw], 1);
  return 1;
}

unsigned RelocationTablePart::itemLength(PassContext&, uint32_t) {
  return model_->description().relocPlaceholders ? 2 : 1;
}
unsigned RelocationTablePart::writeItem(PassContext& c) {
  // Placeholders use up no channel byte: the zeros only hold the table's place until pointerPass
  // copies the rebuilt table over them.
  if (model_->description().relocPlaceholders) {
    c.out->push_back(0);
    c.out->push_back(0);
    return 2;
  }
  c.out->push_back(c.ch[kChHeader].byte());
  return 1;
}

static bool InImportValues(const ExecutableModel* m, uint32_t pos) {
  const FileDescription& d = m->description();
  return pos >= d.importValuesStart && pos < d.importValuesEnd;
}

DataSectionPart::DataSectionPart(const ExecutableModel* m, uint32_t s, uint32_t e,
                                 std::string name, unsigned index, uint32_t virtualAddress)
    : RegionPart(m, s, e), name_(std::move(name)), index_(index) {
  virtStart = virtualAddress;
  virtEnd = virtualAddress + (e - s);
}

unsigned DataSectionPart::dataItemLength(PassContext& c) {
  const unsigned s = c.ch[kChItemSize].byte();
  if (s == 0) Damaged("item length 0");
  return s;
}
unsigned DataSectionPart::writeDataItem(PassContext& c) {
  const unsigned s = c.ch[kChItemSize].byte();
  // The length also picks the source: 4 means an address from the pointer channel, so a raw run
  // has some other length.
  c.out->append(c.ch[s == 4 ? kChDataPointer : kChRaw], s);
  return s;
}
unsigned DataSectionPart::itemLength(PassContext& c, uint32_t) { return dataItemLength(c); }
unsigned DataSectionPart::writeItem(PassContext& c) { return writeDataItem(c); }

void DataSectionPart::collectPointers(const uint8_t* body, uint32_t start, uint32_t end,
                                      std::vector<uint32_t>& positions) const {
  if (end < 4 || start > end - 4) return;
  // Every position is a candidate and few are pointers: the test is made
  // without a branch into a block of candidates, whose hits are then kept.
  const uint32_t low = model_->addressLow(), span = model_->addressHigh() - low;
  const uint32_t last = end - 4;
  uint32_t hits[1024];
  for (uint32_t p = start; p <= last;) {
    // A block holds at most 1,024 candidates, the size of hits: with last - p at 1,023 it runs to
    // last + 1 and fills the array exactly.
    const uint32_t stop = last - p < 1024 ? last + 1 : p + 1024;
    unsigned k = 0;
    for (; p < stop; ++p) {
      hits[k] = p;
      // The unsigned difference checks both bounds at once: a value below low wraps to a huge
      // number and fails like one past the span. k moves only on a hit, so the next candidate
      // overwrites a miss.
      k += LoadU32(body + p) - low < span;
    }
    positions.insert(positions.end(), hits, hits + k);
  }
}

unsigned ImportTablePart::itemLength(PassContext& c, uint32_t pos) {
  if (InImportValues(model_, pos)) return 4;
  const unsigned s = c.ch[kChItemSize].byte();
  if (s == 0) Damaged("item length 0");
  return s;
}
unsigned ImportTablePart::writeItem(PassContext& c) {
  // Import values have no item size byte in either pass; reading one here would shift the size
  // channel for the items that follow.
  if (InImportValues(model_, c.out->size())) {
    c.out->append(c.ch[kChTableValue], 4);
    return 4;
  }
  const unsigned s = c.ch[kChItemSize].byte();
  c.out->append(c.ch[s == 4 ? kChDataPointer : kChRaw], s);
  return s;
}

unsigned SectionPart::itemLength(PassContext& c, uint32_t pos) {
  if (model_->hasImportDirectory() && InImportValues(model_, pos)) return 4;
  return dataItemLength(c);
}
unsigned SectionPart::writeItem(PassContext& c) {
  if (model_->hasImportDirectory() && InImportValues(model_, c.out->size())) {
    c.out->append(c.ch[kChTableValue], 4);
    return 4;
  }
  return writeDataItem(c);
}

unsigned ImportAddressTablePart::itemLength(PassContext&, uint32_t) { return 4; }
unsigned ImportAddressTablePart::writeItem(PassContext& c) {
  c.out->append(c.ch[kChTableValue], 4);
  return 4;
}

unsigned DebugDirectoryPart::itemLength(PassContext&, uint32_t) { return 4; }
unsigned DebugDirectoryPart::writeItem(PassContext& c) {
  c.out->append(c.ch[kChRaw], 4);
  return 4;
}

unsigned ResourcePart::itemLength(PassContext&, uint32_t) { return 4; }
unsigned ResourcePart::writeItem(PassContext& c) {
  c.out->append(c.ch[kChResource], 4);
  return 4;
}

// Code: instructions from their skeletons, and the two data escapes.
unsigned CodeSectionPart::itemLength(PassContext& c, uint32_t pos) {
  ChannelReader& ch0 = c.ch[kChSkeleton];
  if (ch0.remaining() == 0) Damaged("skeleton channel ends early");
  const uint8_t first = *ch0.peek();
  if (first == kEscapeFour) {
    ch0.skip(1);
    return 4;
  }
  if (first == kEscapeOne) {
    ch0.skip(1);
    return 1;
  }
  const InstructionShape* ins = c.skeletons.recognise(ch0.peek(), ch0.remaining());
  if (!ins) Damaged("no instruction");
  // The first instruction after a block end becomes a predicted label. Filler and data escapes
  // leave the flag set, so after a block end and three fillers the label lands on the next
  // instruction that is no filler.
  if (blockEnded_ && !ins->filler) {
    c.labels->push_back(model_->fileToRvaIn(index_, pos) + model_->imageBase());
    blockEnded_ = false;
  }
  if (ins->endsBlock) blockEnded_ = true;
  ch0.skip(ins->skeletonBytes);
  return ins->total;
}

unsigned CodeSectionPart::writeItem(PassContext& c) {
  ChannelReader& ch0 = c.ch[kChSkeleton];
  if (ch0.remaining() == 0) Damaged("skeleton channel ends early");
  const uint8_t first = *ch0.peek();
  if (first == kEscapeFour) {
    ch0.skip(1);
    c.out->append(c.ch[kChBranchTarget], 4);
    return 4;
  }
  if (first == kEscapeOne) {
    ch0.skip(1);
    c.out->append(c.ch[kChCodeByte], 1);
    return 1;
  }
  const InstructionShape* ins = c.skeletons.recognise(ch0.peek(), ch0.remaining());
  if (!ins) Damaged("no instruction");
  // Built in place: the skeleton copied with room to spare (the fields
  // write over what followed it), and zeros where no field writes.
  uint8_t* buf = c.out->open(kInstructionBuffer);
  const unsigned skeleton = ins->skeletonBytes;
  if (ch0.remaining() >= kInstructionBuffer) {
    std::memcpy(buf, ch0.peek(), kInstructionBuffer);
    ch0.skip(skeleton);
  } else {
    ch0.read(buf, skeleton);
  }
  if (!ins->gapless) std::memset(buf + skeleton, 0, kInstructionBuffer - skeleton);
  uint8_t* body = buf + ins->prefixCount;
  for (unsigned i = 0; i < ins->fieldCount; ++i) {
    const x86::Field& f = ins->field[i];
    switch (f.coding) {
      case x86::FieldCoding::kRaw:
        c.ch[f.channel].read(body + f.offset, f.size);
        break;
      case x86::FieldCoding::kRelative32: {
        const uint32_t address = model_->fileToRvaIn(index_, c.out->size()) + model_->imageBase();
        // The channel carries the absolute target, which becomes a distance here. For an item
        // without prefixes at 0x401000 whose field is at offset 1, target 0x401020 gives 0x20 - 4
        // - 1 = 0x1B.
        const uint32_t target = c.ch[kChBranchTarget].u32();
        StoreU32(body + f.offset, target - address - 4 - f.offset);
        break;
      }
      case x86::FieldCoding::kShortBranch: {
        ChannelReader& ch1 = c.ch[kChShortBranch];
        int count = static_cast<int8_t>(ch1.byte());
        unsigned extra = 0;
        // -128 is an escape: a byte offset follows, then the real count, so a branch can land
        // inside an item. A second -128 is a plain count.
        if (count == -128) {
          extra = ch1.byte();
          count = static_cast<int8_t>(ch1.byte());
        }
        unsigned disp = extra;
        // A positive count sums the items after this one: lengths 3 and 5 give 8 for count 2.
        // Otherwise the item's own length and those before it are taken off, so count 0 in a
        // two-byte branch gives -2, stored as 0xFE.
        if (count > 0) {
          for (int k = 1; k <= count; ++k) disp += c.view.entry(100 + k);
        } else {
          disp -= c.view.entry(100);
          for (int k = 1; k <= -count; ++k) disp -= c.view.entry(100 - k);
        }
        body[f.offset] = static_cast<uint8_t>(disp);
        break;
      }
    }
  }
  // The cursor must stay at the item's start until here, because the relative case derives its
  // address from it.
  c.out->advance(ins->total);
  return ins->total;
}

}  // namespace qm::model
