/*
 * Builds setup packages in memory for the tests and reads, patches and writes the files around
 * them. A test patches the stub's size into its image, has the package built for that start
 * offset, and appends the result. The entries are built before the header, because the header's
 * slots hold their stored sizes, and are joined to it last. File and patch failures come back as
 * an empty buffer or false, so callers have to check them.
 */
#include "stub_package_fixture.h"

#include <windows.h>
#include <zlib.h>

#include <cstring>

#include "stub/layout/package_layout.h"

// The default hides the background window; a test that wants it shown clears the mode bits.
PackageSpec::PackageSpec()
    : headerFlags(layout::HeaderFlags::kZipEntries | layout::HeaderFlags::kCountInflatedBytes |
                  layout::kBackgroundHidden) {}

// A missing file and an empty one both give an empty buffer. The buffer is cut to the bytes really
// read, so a short read leaves no zero padding.
Bytes ReadFileBytes(const std::string& path) {
  Bytes b;
  HANDLE f = CreateFileA(path.c_str(), GENERIC_READ, FILE_SHARE_READ, nullptr, OPEN_EXISTING, 0,
                         nullptr);
  if (f == INVALID_HANDLE_VALUE) return b;
  b.resize(GetFileSize(f, nullptr));
  DWORD got = 0;
  ReadFile(f, b.data(), DWORD(b.size()), &got, nullptr);
  b.resize(got);
  CloseHandle(f);
  return b;
}

// Replaces an existing file. A partial write counts as failure.
bool WriteFileBytes(const std::string& path, const Bytes& bytes) {
  HANDLE f = CreateFileA(path.c_str(), GENERIC_WRITE, 0, nullptr, CREATE_ALWAYS, 0, nullptr);
  if (f == INVALID_HANDLE_VALUE) return false;
  DWORD put = 0;
  bool ok = WriteFile(f, bytes.data(), DWORD(bytes.size()), &put, nullptr) && put == bytes.size();
  CloseHandle(f);
  return ok;
}


uint32_t CrcOf(const Bytes& data) { return crc32(0, data.data(), uInt(data.size())); }

namespace {

// Appends the low n bytes of v, lowest first: 0x1234 with n = 2 becomes 34 12.
void Put(Bytes& b, uint32_t v, int n) {
  for (int i = 0; i < n; ++i) b.push_back(uint8_t(v >> (8 * i)));
}

// A ZIP-mode entry; returns its stored size.
uint32_t AddEntry(Bytes& out, const Bytes& data, const std::string& name, bool badCrc,
                  uint32_t* dataBytes) {
  Bytes d = RawDeflate(data);
  // Flipping one bit makes the stored checksum wrong while the data and both sizes stay right, so
  // the checksum alone can reveal the damage.
  uint32_t crc = CrcOf(data) ^ (badCrc ? 0x80000000u : 0);
  size_t start = out.size();
  Put(out, layout::kLocalHeaderSignature, 4);
  Put(out, layout::kZipVersion, 2);
  Put(out, layout::kLocalFlags, 2);
  Put(out, layout::kMethodDeflate, 2);
  Put(out, 0, 4);  // time, date
  Put(out, crc, 4);
  Put(out, uint32_t(d.size()), 4);
  Put(out, uint32_t(data.size()), 4);
  Put(out, uint32_t(name.size()), 2);
  Put(out, 0, 2);
  out.insert(out.end(), name.begin(), name.end());
  out.insert(out.end(), d.begin(), d.end());
  // Counts the deflated bytes alone, whereas the returned stored size also includes the 30-byte
  // local header and the name.
  if (dataBytes) *dataBytes += uint32_t(d.size());
  return uint32_t(out.size() - start);
}

}  // namespace

// Makes a bitmap that starts at its 40-byte info header, without a file header. The upper half has
// one colour and the lower half the other; only 8 and 24 bits are handled.
Bytes MakeBitmap(int width, int height, int bits, uint32_t top, uint32_t bottom) {
  // Rows are padded to 4 bytes: 5 pixels of 24 bits are 120 bits, (120 + 31) / 32 = 4 units, thus
  // 16 bytes instead of 15.
  uint32_t stride = ((width * bits + 31) / 32) * 4;
  uint32_t table = bits == 8 ? 256 : 0;
  Bytes b;
  Put(b, 40, 4);
  Put(b, uint32_t(width), 4);
  Put(b, uint32_t(height), 4);
  Put(b, 1, 2);
  Put(b, uint32_t(bits), 2);
  Put(b, 0, 4);
  Put(b, stride * height, 4);
  Put(b, 2835, 4);
  Put(b, 2835, 4);
  Put(b, 0, 4);
  Put(b, 0, 4);
  if (bits == 8) {
    for (uint32_t i = 0; i < table; ++i) {
      uint32_t c = i == 1 ? top : i == 2 ? bottom : (i * 0x010101u);
      Put(b, ((c & 0xFF) << 16) | (c & 0xFF00) | ((c >> 16) & 0xFF), 4);  // B, G, R, 0
    }
  }
  for (int row = 0; row < height; ++row) {  // bottom-up: row 0 is the lowest
    uint32_t c = row < height / 2 ? bottom : top;
    Bytes line(stride, 0);
    for (int x = 0; x < width; ++x) {
      if (bits == 8) {
        line[x] = row < height / 2 ? 2 : 1;
      } else {
        line[3 * x] = uint8_t(c);            // blue
        line[3 * x + 1] = uint8_t(c >> 8);   // green
        line[3 * x + 2] = uint8_t(c >> 16);  // red
      }
    }
    b.insert(b.end(), line.begin(), line.end());
  }
  return b;
}

Bytes PatchedStub(const Bytes& stub) {
  Bytes s = stub;
  size_t at = 0, found = 0;
  // The bound covers the whole marker, not just its tag, so the size written behind the tag stays
  // inside the buffer.
  for (size_t i = 0; i + sizeof(layout::StubSizeMarker) <= s.size(); ++i) {
    if (memcmp(s.data() + i, layout::kStubSizeTag, layout::kStubSizeTagLength) == 0) {
      at = i;
      ++found;
    }
  }
  // The builder patches the first tag it finds: there must be exactly one.
  if (found != 1) return Bytes();
  layout::WriteU32(s.data() + at + layout::kStubSizeTagLength, uint32_t(s.size()));
  return s;
}

// Needs packageStart because the offsets in g, and by default the expected length, count from the
// start of the finished file and not of the package.
Bytes BuildPackage(const PackageSpec& spec, uint32_t packageStart, PackageGeometry* g) {
  Bytes text;
  for (const std::string* s : {&spec.face, &spec.title, &spec.status}) {
    text.insert(text.end(), s->begin(), s->end());
    text.push_back(0);
  }
  Bytes entries;
  g->packageStart = packageStart;
  g->dataBytes = 0;
  uint32_t bitmapStored = AddEntry(entries, spec.bitmap, "", spec.badBitmapCrc, &g->dataBytes);
  uint32_t scriptStored = AddEntry(entries, spec.script, "", spec.badScriptCrc, &g->dataBytes);
  uint32_t engineStored =
      AddEntry(entries, spec.engine, "KEST0001.DLL", spec.badEngineCrc, &g->dataBytes);
  uint32_t beforeNext = uint32_t(entries.size());
  // Passes no counter, so dataBytes covers the bitmap, script and engine but not this entry.
  g->nextStored = AddEntry(entries, spec.next, "NEXT.DAT", false, nullptr);

  Bytes h;
  h.push_back(0);
  Put(h, spec.headerFlags, 4);
  for (int16_t v : spec.gradient) Put(h, uint16_t(v), 2);
  Put(h, 0, 4);       // exit event
  Put(h, 67205, 4);   // cancel event
  // Slots that aren't set below stay 0.
  uint32_t slots[16] = {};
  slots[layout::kScriptSizeSlot] = uint32_t(spec.script.size());
  slots[layout::kScriptStoredSlot] = scriptStored;
  slots[layout::kEngineStoredSlot] = engineStored;
  slots[layout::kBitmapStoredSlot] = bitmapStored;
  slots[layout::kBitmapSizeSlot] = uint32_t(spec.bitmap.size());
  uint32_t headerSize = layout::kHeaderFixedSize + uint32_t(text.size());
  uint32_t total = packageStart + headerSize + uint32_t(entries.size());
  // A test can store another length here to describe a file that was cut or extended.
  slots[layout::kExpectedLengthSlot] = spec.expectedLengthIsFileLength ? total : spec.expectedLength;
  for (uint32_t s : slots) Put(h, s, 4);
  h.push_back(0);  // character set
  h.push_back(8);  // points
  // The length is a single byte, so the three strings and their terminators may take at most 255
  // bytes together.
  h.push_back(uint8_t(text.size()));
  h.insert(h.end(), text.begin(), text.end());

  // Must be taken before the entries are appended, while h still holds the header alone.
  g->firstEntry = packageStart + uint32_t(h.size());
  g->nextEntry = g->firstEntry + beforeNext;
  g->scriptCrc = CrcOf(spec.script);
  g->nextCrc = CrcOf(spec.next);
  h.insert(h.end(), entries.begin(), entries.end());
  return h;
}
