/*
 * Turns a FileDescription into bytes and back: eight u32 values, a fragment count byte, the
 * relocPlaceholders byte, then a start and an end for each fragment. Nothing in the bytes names a
 * field, so reader and writer must keep the same order.
 */
#include "model_format.h"

#include "channel_reader.h"

namespace qm::model {

FileDescription ReadFileDescription(ChannelReader& in) {
  FileDescription d;
  d.importValuesStart = in.u32();
  d.importValuesEnd = in.u32();
  d.exportFunctions = in.u32();
  d.exportOrdinals = in.u32();
  d.exportNames = in.u32();
  d.exportFunctionCount = in.u32();
  d.exportNameCount = in.u32();
  d.imageLength = in.u32();
  const int8_t count = static_cast<int8_t>(in.byte());
  d.relocPlaceholders = in.byte();
  for (int i = 0; i < count; ++i) {
    Fragment f;
    f.start = in.u32();
    f.end = in.u32();
    d.fragments.push_back(f);
  }
  return d;
}

static void PutU32(std::vector<uint8_t>& out, uint32_t v) {
  for (int i = 0; i < 4; ++i) out.push_back(static_cast<uint8_t>(v >> (8 * i)));
}

void WriteFileDescription(const FileDescription& d, std::vector<uint8_t>& out) {
  PutU32(out, d.importValuesStart);
  PutU32(out, d.importValuesEnd);
  PutU32(out, d.exportFunctions);
  PutU32(out, d.exportOrdinals);
  PutU32(out, d.exportNames);
  PutU32(out, d.exportFunctionCount);
  PutU32(out, d.exportNameCount);
  PutU32(out, d.imageLength);
  // The reader takes this byte as signed, so a fragment list comes back whole only up to 127
  // entries.
  out.push_back(static_cast<uint8_t>(d.fragments.size()));
  out.push_back(d.relocPlaceholders);
  for (const Fragment& f : d.fragments) {
    PutU32(out, f.start);
    PutU32(out, f.end);
  }
}

}  // namespace qm::model
