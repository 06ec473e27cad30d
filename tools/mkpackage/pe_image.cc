/*
 * Checks a launcher executable and adds a resource section to it. ParseLauncher validates the
 * headers, works out where a further section can go in the file and in memory, and keeps those
 * positions with the padded bytes in a LauncherImage. AppendResourceSection relies on them without
 * checking again, so it must get an image from a successful parse. Because the new section's
 * address is known after parsing, resource data that contains addresses can be built between the
 * two calls.
 */
#include "tools/mkpackage/pe_image.h"

#include <string.h>

#include "stub/layout/package_layout.h"

namespace mkpackage {

using layout::ReadU16;
using layout::ReadU32;
using layout::WriteU16;
using layout::WriteU32;

namespace {

constexpr uint32_t kFileAlignment = 512;
constexpr uint32_t kSectionHeaderSize = 40;
// Offsets in the 32-bit optional header.
constexpr uint32_t kOptInitializedData = 8;
constexpr uint32_t kOptSectionAlignment = 32;
constexpr uint32_t kOptFileAlignment = 36;
constexpr uint32_t kOptSizeOfImage = 56;
constexpr uint32_t kOptSizeOfHeaders = 60;
constexpr uint32_t kOptCheckSum = 64;
constexpr uint32_t kOptDirectoryCount = 92;
constexpr uint32_t kOptDirectories = 96;
constexpr uint32_t kResourceDirectory = 2, kSecurityDirectory = 4;

bool Fail(std::string* error, const std::string& why) {
  *error = "launcher: " + why;
  return false;
}

// Rounds up to a multiple of `a`, which must not be zero: with 512, 4660 becomes 5120 and 512
// stays 512.
uint32_t AlignUp(uint32_t v, uint32_t a) { return (v + a - 1) / a * a; }

}  // namespace

bool ParseLauncher(std::vector<uint8_t> bytes, LauncherImage* out, std::string* error) {
  *out = LauncherImage{};
  const size_t n = bytes.size();
  // 0x40 bytes are the whole DOS header, whose last field, at 0x3C, is read next.
  if (n < 0x40 || bytes[0] != 'M' || bytes[1] != 'Z') return Fail(error, "not an executable");
  uint32_t pe = ReadU32(&bytes[0x3C]);
  // Comparing `pe` with n first keeps n - pe from wrapping. The 24 bytes are the signature and the
  // 20-byte file header.
  if (pe > n || n - pe < 24 || memcmp(&bytes[pe], "PE\0\0", 4) != 0) return Fail(error, "no PE header");
  if (ReadU16(&bytes[pe + 4]) != 0x14C) return Fail(error, "not a 32-bit x86 executable");
  uint16_t sections = ReadU16(&bytes[pe + 6]);
  uint16_t optSize = ReadU16(&bytes[pe + 20]);
  uint32_t opt = pe + 24;
  // 96 bytes of fixed fields and 16 directories of 8 bytes make at least 224 bytes.
  if (optSize < kOptDirectories + 8 * 16 || uint64_t(opt) + optSize > n || ReadU16(&bytes[opt]) != 0x10B)
    return Fail(error, "no 32-bit optional header with all its data directories");
  if (ReadU32(&bytes[opt + kOptFileAlignment]) != kFileAlignment)
    return Fail(error, "file alignment is not 512");
  if (ReadU32(&bytes[opt + kOptDirectoryCount]) < 16) return Fail(error, "too few data directories");
  uint32_t dirs = opt + kOptDirectories;
  if (ReadU32(&bytes[dirs + 8 * kResourceDirectory]) != 0) return Fail(error, "it already has resources");
  if (ReadU32(&bytes[dirs + 8 * kSecurityDirectory]) != 0) return Fail(error, "it is signed");
  uint32_t table = opt + optSize;
  uint64_t tableEnd = uint64_t(table) + uint64_t(sections) * kSectionHeaderSize;
  if (tableEnd > n) return Fail(error, "section table runs past the file");
  uint32_t sectionAlignment = ReadU32(&bytes[opt + kOptSectionAlignment]);
  if (sectionAlignment < kFileAlignment || sectionAlignment % kFileAlignment)
    return Fail(error, "bad section alignment");

  // Starts from the header size, so both file limits are right even when no section has file data.
  uint32_t firstRaw = ReadU32(&bytes[opt + kOptSizeOfHeaders]);
  uint64_t rawEnd = firstRaw, vaEnd = 0;
  for (uint16_t i = 0; i < sections; ++i) {
    const uint8_t* s = &bytes[table + i * kSectionHeaderSize];
    uint32_t vsize = ReadU32(s + 8), va = ReadU32(s + 12), rsize = ReadU32(s + 16), raw = ReadU32(s + 20);
    // Sections without file data, such as uninitialized data, must not count here, as their file
    // offset means nothing.
    if (rsize && raw < firstRaw) firstRaw = raw;
    if (rsize && uint64_t(raw) + rsize > rawEnd) rawEnd = uint64_t(raw) + rsize;
    // Takes the larger of the two sizes so that the new section's address lies behind everything
    // mapped, in whatever order the sections are listed.
    uint64_t e = uint64_t(va) + (vsize > rsize ? vsize : rsize);
    if (e > vaEnd) vaEnd = e;
  }
  if (rawEnd > n) return Fail(error, "a section runs past the end of the file");
  if (rawEnd != n) return Fail(error, "data behind its last section");
  // Also keeps the next loop inside the buffer: firstRaw is at most the header size, and that is
  // at most n.
  if (tableEnd + kSectionHeaderSize > firstRaw)
    return Fail(error, "no room in its headers for one more section header");
  // The room must be unused: some linkers keep other data behind the table.
  for (uint32_t i = 0; i < kSectionHeaderSize; ++i)
    if (bytes[tableEnd + i] != 0) return Fail(error, "the room behind its section table is in use");

  out->sectionTableEnd = uint32_t(tableEnd);
  out->optionalHeader = opt;
  out->sectionCount = sections;
  out->newSectionOffset = AlignUp(uint32_t(rawEnd), kFileAlignment);
  out->newSectionRva = AlignUp(uint32_t(vaEnd), sectionAlignment);
  // Pads the file now, so that a section appended to these bytes starts exactly at
  // newSectionOffset.
  bytes.resize(out->newSectionOffset, 0);
  out->bytes = std::move(bytes);
  return true;
}

std::vector<uint8_t> AppendResourceSection(const LauncherImage& image, const std::vector<uint8_t>& section,
                                           uint32_t resourceSize) {
  std::vector<uint8_t> f = image.bytes;
  uint32_t opt = image.optionalHeader;
  uint32_t raw = AlignUp(uint32_t(section.size()), kFileAlignment);
  // Points into `f`, so it may be used only until the insert near the end, which can move the
  // buffer.
  uint8_t* h = &f[image.sectionTableEnd];
  memset(h, 0, kSectionHeaderSize);
  memcpy(h, ".rsrc", 5);
  // The memory size is exact and the file size is rounded up: 1000 bytes of data give 1000 here
  // and 1024 in the raw size field.
  WriteU32(h + 8, uint32_t(section.size()));
  WriteU32(h + 12, image.newSectionRva);
  WriteU32(h + 16, raw);
  WriteU32(h + 20, image.newSectionOffset);
  WriteU32(h + 36, 0x40000040u);  // initialized data, readable
  // The file header starts 20 bytes before the optional header, with the section count at its
  // offset 2.
  WriteU16(&f[opt - 20 + 2], uint16_t(image.sectionCount + 1));
  uint32_t sectionAlignment = ReadU32(&f[opt + kOptSectionAlignment]);
  // The image size must be a multiple of the section alignment and reach past the new last
  // section.
  WriteU32(&f[opt + kOptSizeOfImage], AlignUp(image.newSectionRva + uint32_t(section.size()), sectionAlignment));
  WriteU32(&f[opt + kOptInitializedData], ReadU32(&f[opt + kOptInitializedData]) + raw);
  // The old sum no longer matches the bytes; Windows does not check this field for ordinary
  // programs.
  WriteU32(&f[opt + kOptCheckSum], 0);
  uint32_t dir = opt + kOptDirectories + 8 * kResourceDirectory;
  WriteU32(&f[dir], image.newSectionRva);
  WriteU32(&f[dir + 4], resourceSize);
  f.insert(f.end(), section.begin(), section.end());
  f.resize(image.newSectionOffset + raw, 0);
  return f;
}

}  // namespace mkpackage
