// Cutting an image into the items the decoder will walk, and sending every
// item's bytes to the channel the decoder will read them from.
#include <algorithm>
#include <cstring>
#include <unordered_map>
#include <unordered_set>

#include "channel_reader.h"
#include "exe_model.h"
#include "label_writer.h"
#include "model_decoder.h"
#include "modelenc.h"
#include "reloc_encoder.h"
#include "skeleton.h"

namespace qm::modelenc {

using namespace model;

namespace {

// Thrown from inside the walk when the image can't be expressed. EncodeExecutable catches it,
// empties the result and passes the reason on.
struct Refusal {
  std::string reason;
};
// Thrown by run before it writes anything to the result, and answered with a second encoding
// limited to the most used values.
struct TooManyLabels {};

void Append(std::vector<uint8_t>& out, const uint8_t* p, size_t n) { out.insert(out.end(), p, p + n); }

// One encoding of one image. The walk over the model's stretches appends items and their bytes to
// the channels, but label values and short branches are held back until it ends, because their
// codes depend on the finished label table and item list. The image and the allowed set are
// borrowed and must outlive the object.
class Encoder {
 public:
  Encoder(const uint8_t* image, uint32_t size, const std::unordered_set<uint32_t>* allowed)
      : img_(image), size_(size), allowed_(allowed) {}

  void run(const EncodeOptions& options, EncodeResult* r);
  // Every label-coded value with its number of uses.
  std::unordered_map<uint32_t, uint32_t> labelUses() const;

 private:
  // A null set admits any value, as in the first attempt; the second attempt passes the values to
  // keep.
  bool allowed(uint32_t v) const { return !allowed_ || allowed_->count(v) != 0; }
  uint32_t at32(uint32_t pos) const { return LoadU32(img_ + pos); }
  // The length test has to come first, as at32 reads four bytes without checking. The subtraction
  // relies on pos not being past end.
  bool pointerAt(uint32_t pos, uint32_t end) const {
    return end - pos >= 4 && model_.inAddressRange(at32(pos)) && allowed(at32(pos));
  }
  // Items must be added in ascending file position, because writeShortBranches searches itemStart_
  // by bisection and measures distances in items. The length is kept in one byte, so an item can't
  // be longer than 255.
  void item(uint32_t pos, unsigned len) {
    itemStart_.push_back(pos);
    itemLength_.push_back(static_cast<uint8_t>(len));
  }
  bool inImportValues(uint32_t pos) const {
    return pos >= desc_.importValuesStart && pos < desc_.importValuesEnd;
  }
  unsigned tableValue(uint32_t pos, uint32_t end);
  unsigned dataItem(uint32_t pos, uint32_t end, bool importRule);
  unsigned codeItem(const RegionPart* part, uint32_t pos, uint32_t end);
  unsigned exportItem(const ExportTablePart* part, uint32_t pos, uint32_t end);
  void stretch(const Stretch& s);
  void finish(EncodeResult* r);
  void writeShortBranches();

  const uint8_t* img_;
  uint32_t size_;
  const std::unordered_set<uint32_t>* allowed_;
  ExecutableModel model_;
  FileDescription desc_;
  std::vector<uint8_t> ch_[kChannelCount];
  std::vector<uint32_t> tableValues_;
  // Full 32-bit values in walking order; run replaces them by table indexes once the table is
  // complete.
  std::vector<uint32_t> labels_[kLastLabelChannel + 1];
  std::vector<uint32_t> itemStart_;
  std::vector<uint8_t> itemLength_;
  // item is the branch's own index in itemStart_; target is a file position, which need not be the
  // start of an item.
  struct Branch {
    uint32_t item, target;
  };
  std::vector<Branch> branches_;
  std::vector<uint32_t> predicted_;
  // Kept per part, so the state carries over when a part's code comes in several stretches.
  std::unordered_map<const RegionPart*, bool> blockEnded_;
  uint32_t escapes_ = 0, instructions_ = 0;
};

// Takes the four bytes whole, with no address range test and no label; run later splits them into
// byte planes.
unsigned Encoder::tableValue(uint32_t pos, uint32_t end) {
  if (end - pos < 4) throw Refusal{"table value crosses its region"};
  tableValues_.push_back(at32(pos));
  item(pos, 4);
  return 4;
}

// Yields a pointer item, or a raw run that stops before the next pointer or import value, at the
// end of the region or after 255 bytes.
unsigned Encoder::dataItem(uint32_t pos, uint32_t end, bool importRule) {
  if (importRule && inImportValues(pos)) return tableValue(pos, end);
  if (pointerAt(pos, end)) {
    ch_[kChItemSize].push_back(4);
    labels_[kChDataPointer].push_back(at32(pos));
    item(pos, 4);
    return 4;
  }
  uint32_t q = pos + 1;
  while (q < end && q - pos < 255 && !pointerAt(q, end) && !(importRule && inImportValues(q))) ++q;
  unsigned len = q - pos;
  // The fourth byte then opens the next item: with a pointer at pos + 4, the items are 3, 1 and 4
  // bytes long.
  if (len == 4) len = 3;  // a length of 4 means a pointer
  ch_[kChItemSize].push_back(static_cast<uint8_t>(len));
  Append(ch_[kChRaw], img_ + pos, len);
  item(pos, len);
  return len;
}

unsigned Encoder::exportItem(const ExportTablePart* part, uint32_t pos, uint32_t end) {
  if (part->isValueAt(pos)) return tableValue(pos, end);
  ch_[kChRaw].push_back(img_[pos]);
  item(pos, 1);
  return 1;
}

// Codes one instruction, or an escape when it can't be coded. The tests all come before the first
// write to a channel, so an escape never leaves half an instruction behind.
unsigned Encoder::codeItem(const RegionPart* part, uint32_t pos, uint32_t end) {
  SkeletonInstruction ins;
  bool ok = RecogniseSkeleton(img_ + pos, end - pos, &ins) && ins.total <= end - pos &&
            ins.opcodeByte != 0xD4 &&  // its length depends on the next skeleton byte
            !ins.plan.dispUncovered;
  // Labels are absolute addresses, so a call and a data pointer to the same place share one. E8 at
  // 0x401000 with displacement 0xFFB gives 0xFFB + 0x401000 + 4 + 1 = 0x402000.
  const uint32_t address = model_.fileToRva(pos) + model_.imageBase();
  const uint8_t* body = img_ + pos + (ok ? ins.prefixCount : 0);
  if (ok) {
    for (unsigned i = 0; i < ins.plan.fieldCount && ok; ++i) {
      const x86::Field& f = ins.plan.field[i];
      // This sum must stay identical to the one pushed as a label further down, or a value outside
      // the kept set could enter the table.
      if (f.coding == x86::FieldCoding::kRelative32)
        ok = allowed(LoadU32(body + f.offset) + address + 4 + f.offset);
      else if (f.coding == x86::FieldCoding::kRaw && f.channel >= 4 && f.channel <= 7)
        ok = allowed(LoadU32(body + f.offset));
    }
  }
  // An escape covers four bytes if they hold an admitted address, otherwise one. The next position
  // is then tried as an instruction again, which lets the walk find its way back after data within
  // code.
  if (!ok) {
    ++escapes_;
    if (pointerAt(pos, end)) {
      ch_[kChSkeleton].push_back(kEscapeFour);
      labels_[kChBranchTarget].push_back(at32(pos));
      item(pos, 4);
      return 4;
    }
    ch_[kChSkeleton].push_back(kEscapeOne);
    ch_[kChCodeByte].push_back(img_[pos]);
    item(pos, 1);
    return 1;
  }
  ++instructions_;
  Append(ch_[kChSkeleton], img_ + pos, ins.prefixCount + ins.plan.skeleton);
  // Starts as false for a new part, so the first instruction of a part is not predicted. Escapes
  // return earlier and leave the state alone.
  bool& ended = blockEnded_[part];
  const uint8_t op = ins.opcodeByte;
  // nop and int3 often fill the gap between functions. They leave the flag set, so the prediction
  // falls on the first other instruction after the gap.
  if (ended && op != 0x90 && op != 0xCC) {
    predicted_.push_back(address);
    ended = false;
  }
  // Returns, direct jumps and the indirect jump (FF with 4 in the reg field) end a block. This
  // comes after the test above, so a return right after a return is predicted first and then ends
  // a block itself.
  if (op == 0xC2 || op == 0xC3 || op == 0xE9 || op == 0xEB ||
      (op == 0xFF && ((body[1] >> 3) & 7) == 4))
    ended = true;
  // Read before item() is called below, so it is the index this instruction is about to get.
  const uint32_t index = static_cast<uint32_t>(itemStart_.size());
  for (unsigned i = 0; i < ins.plan.fieldCount; ++i) {
    const x86::Field& f = ins.plan.field[i];
    switch (f.coding) {
      case x86::FieldCoding::kRelative32:
        labels_[kChBranchTarget].push_back(LoadU32(body + f.offset) + address + 4 + f.offset);
        break;
      case x86::FieldCoding::kShortBranch:
        // The byte is sign-extended and counted from the end of the instruction: a two-byte branch
        // at 0x500 with byte 0xFC goes to 0x500 + 2 - 4 = 0x4FE.
        branches_.push_back(Branch{index, pos + ins.total +
                                              static_cast<uint32_t>(static_cast<int8_t>(body[f.offset]))});
        break;
      default:
        if (f.channel >= 4 && f.channel <= 7)
          labels_[f.channel].push_back(LoadU32(body + f.offset));
        else
          Append(ch_[f.channel], body + f.offset, f.size);
        break;
    }
  }
  item(pos, ins.total);
  return ins.total;
}

// Each case has to set n to the length of the item it added; the loop would not advance on zero.
void Encoder::stretch(const Stretch& s) {
  const RegionPart* part = s.part;
  uint32_t pos = s.start;
  while (pos < s.end) {
    unsigned n = 0;
    switch (part->kind()) {
      case PartKind::kOther: case PartKind::kHeader: case PartKind::kPad: case PartKind::kTop:
        ch_[kChHeader].push_back(img_[pos]);
        item(pos, 1);
        n = 1;
        break;
      case PartKind::kRelocationTable:
        if (s.end - pos < 2) throw Refusal{"relocation table of odd length"};
        // No bytes are sent for the table here; EncodePointers describes its contents in the
        // pointer sub-stream.
        item(pos, 2);
        n = 2;
        break;
      case PartKind::kImportAddressTable:
        n = tableValue(pos, s.end);
        break;
      case PartKind::kResource:
      case PartKind::kDebugDirectory:
        if (s.end - pos < 4) throw Refusal{"table value crosses its region"};
        Append(ch_[part->kind() == PartKind::kResource ? kChResource : kChRaw], img_ + pos, 4);
        item(pos, 4);
        n = 4;
        break;
      case PartKind::kExportTable:
        n = exportItem(static_cast<const ExportTablePart*>(part), pos, s.end);
        break;
      case PartKind::kImportTable:
        n = dataItem(pos, s.end, true);
        break;
      case PartKind::kSection:
        n = dataItem(pos, s.end, model_.hasImportDirectory());
        break;
      case PartKind::kCodeSection:
        n = codeItem(part, pos, s.end);
        break;
      case PartKind::kDebugData:
        throw Refusal{"fragments are not made"};
    }
    pos += n;
  }
}

// Runs after the walk, since the items between a forward branch and its target are not known
// before. A target on an item start is coded as a distance in items, which takes one byte if it is
// small enough.
void Encoder::writeShortBranches() {
  std::vector<uint8_t>& out = ch_[kChShortBranch];
  for (const Branch& b : branches_) {
    const auto it = std::lower_bound(itemStart_.begin(), itemStart_.end(), b.target);
    const int64_t k = b.item;
    if (it != itemStart_.end() && *it == b.target) {
      const int64_t j = it - itemStart_.begin();
      // From item 10, a target at item 13 gives 2 and one at item 7 gives -3. Items 10 and 11 both
      // give 0, so 0 is ambiguous and takes the long form.
      const int64_t c = j > k ? j - k - 1 : -(k - j);
      // -128 is left out because its byte, 0x80, opens the long form.
      if (c != 0 && c >= -127 && c <= 127) {
        out.push_back(static_cast<uint8_t>(static_cast<int8_t>(c)));
        continue;
      }
    }
    // Three-byte form: c = 0 and the displacement plus the branch's length.
    const uint32_t disp = b.target - (itemStart_[b.item] + itemLength_[b.item]);
    out.push_back(0x80);
    // A two-byte branch with displacement 0 is written as 0x80, 0x02, 0x00. The sum is cut to its
    // low byte.
    out.push_back(static_cast<uint8_t>(disp + itemLength_[b.item]));
    out.push_back(0);
  }
}

void Encoder::run(const EncodeOptions& options, EncodeResult* r) {
  desc_.relocPlaceholders = 1;
  desc_.imageLength = size_;
  // The export arrays, as file positions, so their entries go as 4-byte values.
  {
    // The export directory can only be found through a model, so a first one is built without the
    // export arrays and the real one after they are filled in.
    ExecutableModel probe;
    ModelHooks hooks;
    probe.buildFromImage(img_, size_, &desc_, &hooks);
    const DataDirectory& e = probe.directory(0);
    uint32_t at = 0;
    // at is compared with size_ before the subtraction, which would wrap otherwise. A PE export
    // directory takes 40 bytes, with the two counts and the three array RVAs at offsets 20 to 36.
    if (e.rva && probe.rvaToFile(e.rva, &at) && at <= size_ && size_ - at >= 40) {
      auto file = [&probe](uint32_t rva) {
        uint32_t p = 0;
        probe.rvaToFile(rva, &p);
        return p;
      };
      desc_.exportFunctionCount = LoadU32(img_ + at + 20);
      desc_.exportNameCount = LoadU32(img_ + at + 24);
      desc_.exportFunctions = file(LoadU32(img_ + at + 28));
      desc_.exportNames = file(LoadU32(img_ + at + 32));
      desc_.exportOrdinals = file(LoadU32(img_ + at + 36));
    }
  }
  ModelHooks hooks;
  model_.buildFromImage(img_, size_, &desc_, &hooks);
  for (const Stretch& s : model_.stretches()) stretch(s);

  // The label table: every label-coded value once, in ascending order.
  std::vector<uint32_t> table;
  for (unsigned c = kFirstLabelChannel; c <= kLastLabelChannel; ++c)
    table.insert(table.end(), labels_[c].begin(), labels_[c].end());
  std::sort(table.begin(), table.end());
  table.erase(std::unique(table.begin(), table.end()), table.end());
  // Nothing has been written to r yet, so the caller can start again with a smaller set.
  if (table.size() > options.maxLabels) throw TooManyLabels{};
  for (unsigned c = kFirstLabelChannel; c <= kLastLabelChannel; ++c) {
    std::vector<uint8_t>& low = ch_[c];
    std::vector<uint8_t>& high = ch_[kChLabelHigh + c - kFirstLabelChannel];
    for (uint32_t v : labels_[c]) {
      // The value is in the table, so the search finds it exactly. Index 0x0123 sends 0x23 to the
      // low channel and 0x01 to the high one; two bytes are enough for up to 65,536 labels.
      const uint32_t index =
          static_cast<uint32_t>(std::lower_bound(table.begin(), table.end(), v) - table.begin());
      low.push_back(static_cast<uint8_t>(index));
      high.push_back(static_cast<uint8_t>(index >> 8));
    }
  }
  // One channel per byte position: 0x12345678 sends 0x78, 0x56, 0x34 and 0x12 to the four channels
  // in turn.
  for (uint32_t v : tableValues_) {
    ch_[kChTableValue].push_back(static_cast<uint8_t>(v));
    ch_[kChTablePlane1].push_back(static_cast<uint8_t>(v >> 8));
    ch_[kChTablePlane2].push_back(static_cast<uint8_t>(v >> 16));
    ch_[kChTablePlane3].push_back(static_cast<uint8_t>(v >> 24));
  }
  writeShortBranches();

  const LabelStreams ls = WriteLabelEdits(predicted_, table);
  r->sub[kSubRunCodes] = ls.codes;
  r->sub[kSubRunFlags] = ls.flags;
  r->sub[kSubRunLengths] = ls.lengths;
  r->sub[kSubShortLengths] = ls.shortLengths;
  r->sub[kSubLabelDeltas] = ls.deltas;
  WriteFileDescription(desc_, r->sub[kSubDescription]);

  std::string why;
  if (!EncodePointers(model_, img_, size_, &r->sub[kSubPointers], &why)) throw Refusal{why};
  // The channels are moved out, so nothing may append to them after this. labels_ stays in place,
  // which is why labelUses still works after run.
  for (unsigned c = 0; c < kChannelCount; ++c) r->sub[SubOfChannel(c)] = std::move(ch_[c]);
  r->labels = static_cast<uint32_t>(table.size());
  r->escapes = escapes_;
  r->instructions = instructions_;
}

std::unordered_map<uint32_t, uint32_t> Encoder::labelUses() const {
  std::unordered_map<uint32_t, uint32_t> uses;
  for (unsigned c = kFirstLabelChannel; c <= kLastLabelChannel; ++c)
    for (uint32_t v : labels_[c]) ++uses[v];
  return uses;
}

}  // namespace

// The input only points into sub. *image is assigned once decoding has returned, so a ModelError
// leaves it as it was.
bool DecodePortions(const std::vector<uint8_t> (&sub)[kSubStreamCount], std::vector<uint8_t>* image,
                    std::string* reason) {
  ModelFileInput in;
  for (unsigned k = 0; k < kSubStreamCount; ++k) {
    if (sub[k].size() > 0xFFFFFF) {
      *reason = "sub-stream portion too long";
      return false;
    }
    in.data[k] = sub[k].data();
    in.count[k] = static_cast<uint32_t>(sub[k].size());
  }
  try {
    DecodeHooks hooks;
    *image = DecodeModelImage(in, &hooks);
    return true;
  } catch (const ModelError& e) {
    *reason = e.reason;
    return false;
  }
}

EncodeResult EncodeExecutable(const uint8_t* image, size_t size, const EncodeOptions& options) {
  EncodeResult r;
  if (size > 0x7FFFFFFF) {
    r.reason = "file too large";
    return r;
  }
  const uint32_t n = static_cast<uint32_t>(size);
  try {
    try {
      Encoder e(image, n, nullptr);
      e.run(options, &r);
    } catch (const TooManyLabels&) {
      // Keep the most used values; the items of the others go as plain bytes.
      std::unordered_map<uint32_t, uint32_t> uses;
      {
        // A complete run without the limit, made for the use counts alone; its streams are thrown
        // away.
        Encoder count(image, n, nullptr);
        EncodeOptions unlimited = options;
        unlimited.maxLabels = 0xFFFFFFFF;
        EncodeResult scratch;
        count.run(unlimited, &scratch);
        uses = count.labelUses();
      }
      std::vector<std::pair<uint32_t, uint32_t>> ranked(uses.begin(), uses.end());
      // Equal counts are ordered by value, so the choice doesn't depend on the hash map's order
      // and the output is repeatable.
      std::sort(ranked.begin(), ranked.end(), [](const auto& a, const auto& b) {
        return a.second != b.second ? a.second > b.second : a.first < b.first;
      });
      ranked.resize(std::min<size_t>(ranked.size(), options.maxLabels));
      std::unordered_set<uint32_t> keep;
      for (const auto& v : ranked) keep.insert(v.first);
      for (auto& s : r.sub) s.clear();
      // An instruction using a dropped value is now escaped and its later bytes are tried afresh,
      // so the items can differ from those of the counting run.
      Encoder e(image, n, &keep);
      e.run(options, &r);
    }
  } catch (const Refusal& f) {
    r = EncodeResult();
    r.reason = f.reason;
    return r;
  } catch (const ModelError& f) {
    r = EncodeResult();
    r.reason = std::string("not modelled: ") + f.reason;
    return r;
  } catch (const TooManyLabels&) {
    r = EncodeResult();
    r.reason = "too many labels";
    return r;
  }
  // The limit DecodePortions applies, tested here as well because verify may be off.
  for (const auto& s : r.sub) {
    if (s.size() > 0xFFFFFF) {
      r = EncodeResult();
      r.reason = "sub-stream portion too long";
      return r;
    }
  }
  if (options.verify) {
    std::vector<uint8_t> back;
    std::string why;
    // The sizes must be compared before std::equal, which reads as many bytes of image as back
    // holds. why stays empty if decoding succeeded but gave other bytes.
    if (!DecodePortions(r.sub, &back, &why) || back.size() != size ||
        !std::equal(back.begin(), back.end(), image)) {
      r = EncodeResult();
      r.reason = why.empty() ? "decoded image differs" : "decoding failed: " + why;
      return r;
    }
  }
  r.modelled = true;
  return r;
}

}  // namespace qm::modelenc
