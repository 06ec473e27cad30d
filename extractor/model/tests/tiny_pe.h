// A small PE image made in memory for the tests: a code section with calls,
// short and near branches, absolute addresses and a jump table, a data
// section with pointers, and a relocation table for every absolute address.
#pragma once
#include <cstdint>
#include <cstring>
#include <vector>

namespace qm::model::test {

inline constexpr uint32_t kTinyBase = 0x10000000;

struct TinyPeOptions {
  bool relocations = true;
  uint16_t optionalHeaderSize = 224;
  uint16_t machine = 0x14C;
  char firstSectionName[9] = ".text";
};

inline void Put16(std::vector<uint8_t>& d, size_t at, uint16_t v) {
  d[at] = static_cast<uint8_t>(v);
  d[at + 1] = static_cast<uint8_t>(v >> 8);
}
inline void Put32(std::vector<uint8_t>& d, size_t at, uint32_t v) {
  for (int i = 0; i < 4; ++i) d[at + i] = static_cast<uint8_t>(v >> (8 * i));
}

inline std::vector<uint8_t> MakeTinyPe(const TinyPeOptions& o = TinyPeOptions()) {
  const uint32_t text = 0x200, data = 0x400, reloc = 0x600, end = 0x800;
  const uint32_t textRva = 0x1000, dataRva = 0x2000, relocRva = 0x3000;
  std::vector<uint8_t> d(end, 0);
  d[0] = 'M';
  d[1] = 'Z';
  Put32(d, 60, 0x80);
  const uint32_t pe = 0x80, fh = pe + 4, opt = pe + 24;
  std::memcpy(&d[pe], "PE\0\0", 4);
  Put16(d, fh, o.machine);
  Put16(d, fh + 2, 3);
  Put16(d, fh + 16, o.optionalHeaderSize);
  Put16(d, fh + 18, 0x2102);
  Put16(d, opt, 0x10B);
  Put32(d, opt + 16, textRva);
  Put32(d, opt + 28, kTinyBase);
  Put32(d, opt + 32, 0x1000);
  Put32(d, opt + 36, 0x200);
  Put32(d, opt + 56, 0x4000);
  Put32(d, opt + 60, 0x200);
  Put32(d, opt + 92, 16);
  const uint32_t table = opt + (o.optionalHeaderSize < 224 ? 224 : o.optionalHeaderSize);
  struct S { const char* name; uint32_t rva, raw, flags; } secs[3] = {
      {o.firstSectionName, textRva, text, 0x60000020},
      {".data", dataRva, data, 0xC0000040},
      {".reloc", relocRva, reloc, 0x42000040}};
  for (int i = 0; i < 3; ++i) {
    const uint32_t s = table + 40 * i;
    std::memcpy(&d[s], secs[i].name, std::strlen(secs[i].name));
    Put32(d, s + 8, 0x200);
    Put32(d, s + 12, secs[i].rva);
    Put32(d, s + 16, 0x200);
    Put32(d, s + 20, secs[i].raw);
    Put32(d, s + 36, secs[i].flags);
  }
  // Code: absolute operands, calls, short branches back and forth, a jump
  // through a table, the table itself, then padding.
  std::vector<uint32_t> fixups;
  const uint8_t code[] = {
      0x55,                                     // push ebp
      0x8B, 0xEC,                               // mov ebp, esp
      0xA1, 0x00, 0x20, 0x00, 0x10,             // mov eax, [data]
      0x68, 0x10, 0x20, 0x00, 0x10,             // push data+0x10
      0xB9, 0x05, 0x00, 0x00, 0x00,             // mov ecx, 5
      0xE8, 0x20, 0x00, 0x00, 0x00,             // call +0x20
      0x85, 0xC0,                               // test eax, eax
      0x74, 0x02,                               // je +2
      0xEB, 0x00,                               // jmp +0
      0x75, 0xF8,                               // jne -8
      0x64, 0x8B, 0x05, 0x00, 0x00, 0x00, 0x00, // mov eax, fs:[0]
      0x8B, 0x83, 0x00, 0x20, 0x00, 0x10,       // mov eax, [ebx+data]
      0x66, 0x05, 0x34, 0x12,                   // add ax, 0x1234
      0xF3, 0xA4,                               // rep movsb
      0xF2, 0xAE,                               // repne scasb (0xF2 goes as a byte)
      0xFF, 0x24, 0x85, 0x60, 0x10, 0x00, 0x10, // jmp [table+eax*4]
      0xCC, 0xCC, 0x90,                         // padding
      0xC3,                                     // ret
  };
  std::memcpy(&d[text], code, sizeof code);
  fixups.push_back(text + 4);
  fixups.push_back(text + 9);
  fixups.push_back(text + 40);
  fixups.push_back(text + 55);
  // The jump table at RVA 0x1060.
  for (uint32_t i = 0; i < 3; ++i) {
    Put32(d, text + 0x60 + 4 * i, kTinyBase + textRva + 4 * i);
    fixups.push_back(text + 0x60 + 4 * i);
  }
  d[text + 0x6C] = 0xC3;
  // Data: pointers among raw bytes.
  for (uint32_t i = 0; i < 0x40; ++i) d[data + i] = static_cast<uint8_t>(i * 7);
  Put32(d, data + 0x10, kTinyBase + dataRva);
  Put32(d, data + 0x20, kTinyBase + textRva + 0x20);
  fixups.push_back(data + 0x10);
  fixups.push_back(data + 0x20);
  if (o.relocations) {
    // Blocks per page, entries padded to a multiple of four bytes.
    uint32_t at = reloc;
    for (uint32_t page : {textRva, dataRva}) {
      std::vector<uint16_t> entries;
      for (uint32_t f : fixups) {
        const uint32_t rva = f < data ? f - text + textRva : f - data + dataRva;
        if ((rva & ~0xFFFu) == page) entries.push_back(static_cast<uint16_t>(0x3000 | (rva - page)));
      }
      if (entries.size() % 2) entries.push_back(0);
      Put32(d, at, page);
      Put32(d, at + 4, static_cast<uint32_t>(8 + 2 * entries.size()));
      for (size_t i = 0; i < entries.size(); ++i) Put16(d, at + 8 + 2 * i, entries[i]);
      at += static_cast<uint32_t>(8 + 2 * entries.size());
    }
    Put32(d, opt + 96 + 8 * 5, relocRva);
    Put32(d, opt + 100 + 8 * 5, at - reloc);
  }
  return d;
}

}  // namespace qm::model::test
