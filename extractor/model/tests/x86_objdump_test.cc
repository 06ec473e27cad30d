// Instruction lengths against an independent disassembler (objdump, i386),
// over a generated table of prefixes x opcodes x ModRM bytes and over real
// code. Bytes that start no instruction here are not compared: the encoder
// sends them as data. The intended differences are listed in Category().
#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <iterator>
#include <map>
#include <string>
#include <vector>

#include "skeleton.h"
#include "x86_decoder.h"
#include "channel_reader.h"
#include <cctype>
#include <unistd.h>

namespace qm::model {
namespace {

// One instruction as objdump printed it; the length is the number of byte pairs on its line, and
// bad marks an encoding it could not name.
struct Line {
  uint32_t address;
  unsigned length;
  bool bad;
};

// The shell's exit status is zero only if the program was found and ran; otherwise both tests
// skip.
bool HaveObjdump() { return std::system("objdump --version >/dev/null 2>&1") == 0; }

// Disassembles raw 32-bit code; one entry per instruction objdump printed.
std::map<uint32_t, Line> Objdump(const std::vector<uint8_t>& code) {
  // One file per process and call: the tests of this program run in parallel.
  static int calls = 0;
  const std::string bin = ::testing::TempDir() + "x86_code_" + std::to_string(getpid()) + "_" +
                          std::to_string(calls++) + ".bin";
  {
    // The inner block ends the stream's life, which flushes and closes the file before objdump
    // opens it.
    std::ofstream out(bin, std::ios::binary);
    out.write(reinterpret_cast<const char*>(code.data()), static_cast<std::streamsize>(code.size()));
  }
  // The width of 16 keeps an instruction's bytes on one line. With a narrower one, long
  // instructions would continue on a second line and be taken for two entries.
  const std::string cmd = "objdump -D -b binary -m i386 --insn-width=16 " + bin;
  FILE* p = popen(cmd.c_str(), "r");
  std::map<uint32_t, Line> lines;
  if (!p) return lines;
  char buf[512];
  while (fgets(buf, sizeof buf, p)) {
    char* colon = std::strchr(buf, ':');
    // Instruction lines have a tab right after the address's colon; titles and blank lines do not
    // and are passed over.
    if (!colon || colon[1] != '\t') continue;
    char* end = nullptr;
    const unsigned long addr = std::strtoul(buf, &end, 16);
    // The hexadecimal number must reach exactly to the colon, or the text before it was not an
    // address.
    if (end != colon) continue;
    const char* q = colon + 2;
    unsigned n = 0;
    // Counts pairs of hex digits followed by a space, so "8b 45 11 " gives 3. The padding or tab
    // before the mnemonic stops the loop.
    while (q[0] && q[1] && std::isxdigit(static_cast<unsigned char>(q[0])) &&
           std::isxdigit(static_cast<unsigned char>(q[1])) && q[2] == ' ') {
      ++n;
      q += 3;
    }
    if (n == 0) continue;
    lines[static_cast<uint32_t>(addr)] = Line{static_cast<uint32_t>(addr), n,
                                              std::strstr(q, "(bad)") != nullptr};
  }
  pclose(p);
  std::remove(bin.c_str());
  return lines;
}

// Why this decoder and objdump may disagree on the bytes at b; null when
// they must agree.
const char* Category(const uint8_t* b, size_t n, const Line& l) {
  // Compare calls this only for bytes that MeasureInstruction accepted, so the result of the
  // recognition is not tested before the descriptor is used.
  SkeletonInstruction ins;
  RecogniseSkeleton(b, static_cast<uint32_t>(n), &ins);
  const uint8_t* op = b + ins.prefixCount;
  // For an opcode without ModRM this is merely the next byte, so the checks below use it only with
  // opcodes that have one.
  const uint8_t modrm = op[ins.descriptor->opcodeLength()];
  if (l.bad) return "objdump refuses the encoding";
  if (ins.opcodeByte == 0xF0 || ins.opcodeByte == 0xF3) return "LOCK and REP are instructions of their own";
  if (ins.opcodeByte == 0x9B) return "WAIT is an instruction of its own";
  if (ins.opcodeByte == 0xD4 || ins.opcodeByte == 0xD5) return "AAM and AAD without their byte";
  const bool jz = op[0] == 0xE8 || op[0] == 0xE9 || (op[0] == 0x0F && (op[1] & 0xF0) == 0x80);
  // For 66 E8 this decoder keeps a four-byte field, 6 bytes in all, since the address size governs
  // it; with a two-byte field the instruction would have 4.
  if (jz && ins.prefixCount > 0) return "relative field sized by the address size";
  if (op[0] == 0x0F && op[1] >= 0x20 && op[1] <= 0x23) return "control and debug moves keep their displacement";
  // LES and LDS need a memory operand, so in 32-bit code a ModRM with both top bits set marks a
  // VEX prefix instead. BOUND and EVEX share 62 in the same way.
  if ((op[0] == 0xC4 || op[0] == 0xC5) && (modrm & 0xC0) == 0xC0) return "VEX forms read as LES and LDS";
  if (op[0] == 0x62 && (modrm & 0xC0) == 0xC0) return "EVEX forms read as BOUND";
  if (op[0] == 0x8F && ((modrm >> 3) & 7) != 0) return "XOP forms read as POP";
  return nullptr;
}

// Differences with a known reason are counted under it; those without one go to wrong, and the
// tests report a failure for each entry there.
struct Tally {
  unsigned compared = 0, skipped = 0;
  std::map<std::string, unsigned> intended;
  std::vector<std::string> wrong;
};

void Compare(const std::vector<uint8_t>& code, const std::vector<uint32_t>& starts, Tally* t) {
  const std::map<uint32_t, Line> lines = Objdump(code);
  // Empty output means objdump could not be run or printed nothing usable. The assertion leaves
  // only this function, so the caller continues with its tally unchanged.
  ASSERT_FALSE(lines.empty());
  for (uint32_t s : starts) {
    const auto it = lines.find(s);
    if (it == lines.end()) continue;  // objdump did not start an instruction here
    const size_t n = std::min<size_t>(code.size() - s, 16);
    // The result may exceed n near the end of the code, because displacement and immediate bytes
    // are counted without being read.
    const unsigned ours = x86::MeasureInstruction(code.data() + s, n);
    if (ours == 0) {
      ++t->skipped;
      continue;
    }
    ++t->compared;
    if (ours == it->second.length) continue;
    if (const char* why = Category(code.data() + s, n, it->second)) {
      ++t->intended[why];
      continue;
    }
    char hex[64] = {};
    // Each step writes three characters and a terminator that the next step overwrites; twelve
    // bytes need 37 of the 64 characters.
    for (size_t i = 0; i < n && i < 12; ++i) std::snprintf(hex + 3 * i, 4, "%02x ", code[s + i]);
    t->wrong.push_back(std::string(hex) + " ours " + std::to_string(ours) + " objdump " +
                       std::to_string(it->second.length));
  }
}

void Print(const char* what, const Tally& t) {
  std::printf("%s: %u compared, %u not instructions here\n", what, t.compared, t.skipped);
  for (const auto& [why, count] : t.intended) std::printf("  intended: %s: %u\n", why.c_str(), count);
}

TEST(X86Objdump, GeneratedPrefixOpcodeModrmTable) {
  if (!HaveObjdump()) GTEST_SKIP() << "objdump not installed";
  const std::vector<std::vector<uint8_t>> prefixes = {{}, {0x66}, {0x67}, {0x64}, {0x66, 0x67}, {0x2E}};
  const std::vector<std::vector<uint8_t>> modrms = {
      {0x00}, {0x05}, {0x04, 0x24}, {0x04, 0x25}, {0x44, 0x8D}, {0x84, 0x24}, {0xC0}, {0x3D},
      {0x7D}, {0xBF}, {0x15}, {0x94, 0x91}, {0xD0}, {0xD9}, {0xE0}, {0xE1}, {0xE9}, {0xF0},
      {0xFF}, {0xC8}, {0x0C, 0x65}, {0x46}, {0x86}, {0x06}};
  // Ten bytes cover the longest tail an instruction here can have, a four-byte displacement plus a
  // four-byte immediate.
  const uint8_t filler[] = {0x11, 0x22, 0x33, 0x44, 0x55, 0x66, 0x77, 0x88, 0x99, 0xAA};
  std::vector<uint8_t> code;
  std::vector<uint32_t> starts;
  for (const auto& pre : prefixes)
    for (unsigned twoByte = 0; twoByte < 2; ++twoByte)
      for (unsigned op = 0; op < 256; ++op)
        for (const auto& m : modrms) {
          // Each candidate in a 32-byte slot padded with NOPs, so that
          // objdump is back in step at the next slot.
          std::vector<uint8_t> slot = pre;
          if (twoByte) slot.push_back(0x0F);
          slot.push_back(static_cast<uint8_t>(op));
          slot.insert(slot.end(), m.begin(), m.end());
          slot.insert(slot.end(), filler, filler + sizeof filler);
          slot.resize(32, 0x90);
          // The start is the slot's first byte, prefixes included. Six prefix sets, two opcode
          // maps, 256 opcodes and 24 ModRM forms make 73,728 slots.
          starts.push_back(static_cast<uint32_t>(code.size()));
          code.insert(code.end(), slot.begin(), slot.end());
        }
  Tally t;
  Compare(code, starts, &t);
  Print("generated table", t);
  // Guards against passing with hardly anything compared, for instance if the decoder began to
  // reject most opcodes.
  EXPECT_GT(t.compared, 30000u);
  for (const std::string& w : t.wrong) ADD_FAILURE() << w;
}

// The code section of a PE file, or nothing.
std::vector<uint8_t> CodeSection(const char* path) {
  std::ifstream in(path, std::ios::binary);
  std::vector<uint8_t> d((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
  // A file that cannot be opened reads as empty and ends here too, so a missing DLL is just
  // skipped. The 64-byte minimum also keeps the subtraction of 24 below from wrapping.
  if (d.size() < 64) return {};
  const uint32_t lf = LoadU32(d.data() + 60);
  if (lf > d.size() - 24) return {};
  const uint32_t count = LoadU16(d.data() + lf + 6), opt = LoadU16(d.data() + lf + 20);
  for (uint32_t i = 0; i < count; ++i) {
    const size_t s = lf + 24 + opt + 40ull * i;
    if (s + 40 > d.size()) break;
    const uint32_t size = LoadU32(d.data() + s + 16), raw = LoadU32(d.data() + s + 20);
    // 0x20 is the PE flag for a section containing code. Testing raw against the file size first
    // keeps the subtraction from wrapping; the size used is the one in the file, not the one in
    // memory.
    if ((LoadU32(d.data() + s + 36) & 0x20) && raw <= d.size() && size <= d.size() - raw)
      return std::vector<uint8_t>(d.begin() + raw, d.begin() + raw + size);
  }
  return {};
}

TEST(X86Objdump, RealCode) {
  if (!HaveObjdump()) GTEST_SKIP() << "objdump not installed";
  Tally t;
  for (const char* f : {"kernel32.dll", "msvcrt.dll", "user32.dll", "gdi32.dll", "comctl32.dll"}) {
    const std::string path = std::string("/usr/lib/i386-linux-gnu/wine/i386-windows/") + f;
    std::vector<uint8_t> code = CodeSection(path.c_str());
    if (code.empty()) continue;
    // This first pass only collects the addresses where objdump starts instructions; Compare
    // disassembles the same bytes again for the lengths. Data inside the section does no harm, as
    // both sides decode from the same address.
    const std::map<uint32_t, Line> lines = Objdump(code);
    std::vector<uint32_t> starts;
    for (const auto& l : lines) starts.push_back(l.first);
    Compare(code, starts, &t);
  }
  // With no DLL installed the test reports a skip, not a pass that compared nothing.
  if (t.compared == 0) GTEST_SKIP() << "no Wine DLLs found";
  Print("real code", t);
  for (const std::string& w : t.wrong) ADD_FAILURE() << w;
}

}  // namespace
}  // namespace qm::model
