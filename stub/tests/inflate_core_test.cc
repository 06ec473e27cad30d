// InflateEntry and Crc32 on entries made here with zlib's deflate: framing in
// ZIP and raw mode, damage at every truncation point, the memory bound,
// counters, CRC mismatch, write failure, cancel and the disk prompt.
#include "stub/inflate_core.h"

#include <gtest/gtest.h>
#include <zlib.h>

#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <map>
#include <string>
#include <vector>

#include "stub/crc32.h"
#include "stub/tests/raw_deflate.h"

namespace {

using Bytes = std::vector<uint8_t>;

// ---- fixtures -------------------------------------------------------------

Bytes Deflate(const Bytes& data, int level = 6, int strategy = Z_DEFAULT_STRATEGY) {
  // RawDeflate reports a refusal by zlib as an empty result. Even zero bytes of input deflate to a
  // non-empty stream, so the check holds for empty fixtures too.
  Bytes out = RawDeflate(data, level, strategy);
  EXPECT_FALSE(out.empty()) << "zlib refused the fixture";
  return out;
}

// A raw DEFLATE stream of `blocks` stored blocks of `each` bytes.
Bytes StoredBlocks(const Bytes& data, size_t blocks) {
  // Each block is one header byte, the length in two bytes, low byte first, its complement the
  // same way, then the bytes themselves. The length field has sixteen bits, so no block may exceed
  // 65535 bytes; callers pick `blocks` accordingly.
  Bytes out;
  size_t each = data.size() / blocks, at = 0;
  for (size_t b = 0; b < blocks; ++b) {
    // The last block takes what the division leaves over: 50000 bytes in 7 blocks give six of 7142
    // and a last one of 7148.
    size_t n = (b + 1 == blocks) ? data.size() - at : each;
    // Bit 0 marks the final block and the two type bits are zero for "stored". A stored block's
    // length starts on a byte boundary, so the header fills a whole byte.
    out.push_back(b + 1 == blocks ? 1 : 0);
    out.push_back(n & 0xFF);
    out.push_back(n >> 8);
    out.push_back(~n & 0xFF);
    out.push_back((~n >> 8) & 0xFF);
    out.insert(out.end(), data.begin() + at, data.begin() + at + n);
    at += n;
  }
  return out;
}

// Expected checksums come from zlib, so an error in our Crc32 cannot hide by appearing on both
// sides of a comparison.
uint32_t ZlibCrc(const Bytes& d) { return crc32(0, d.data(), d.size()); }

// Appends the low `n` bytes of `v`, lowest first: 0x04034B50 with n = 4 becomes 50 4B 03 04. `n`
// must not exceed 4, as a shift by 32 is undefined.
void PutLe(Bytes& b, uint32_t v, int n) {
  for (int i = 0; i < n; ++i) b.push_back((v >> (8 * i)) & 0xFF);
}

// Builds a ZIP local header of 30 bytes, then the name and the data. The order and widths of the
// PutLe calls fix the offsets: the CRC lands at 14 and the name length at 26. There is no extra
// field, so the data start at 30 + name.size().
Bytes ZipEntry(const Bytes& deflated, uint32_t crc, const std::string& name = "") {
  Bytes e;
  PutLe(e, 0x04034B50, 4);
  PutLe(e, 20, 2);
  PutLe(e, 0, 2);
  PutLe(e, 8, 2);
  PutLe(e, 0, 4);
  PutLe(e, crc, 4);
  PutLe(e, deflated.size(), 4);
  PutLe(e, 0, 4);
  PutLe(e, name.size(), 2);
  PutLe(e, 0, 2);
  e.insert(e.end(), name.begin(), name.end());
  e.insert(e.end(), deflated.begin(), deflated.end());
  return e;
}

// Raw mode has no header; the CRC follows the stream as four bytes, so the stored size is
// deflated.size() + 4.
Bytes RawEntry(const Bytes& deflated, uint32_t crc) {
  Bytes e = deflated;
  PutLe(e, crc, 4);
  return e;
}

// Compressible text, the same on every run for a given seed. The last word is cut off where `n` is
// reached.
Bytes Text(size_t n, uint32_t seed = 1) {
  Bytes b(n);
  const char* words[] = {"install ", "package ", "window ", "billboard ", "engine ", "stub "};
  size_t at = 0;
  while (at < n) {
    seed = seed * 1103515245 + 12345;
    // The low bits of this kind of generator repeat after a short period, so the word is picked
    // from the higher ones.
    const char* w = words[(seed >> 16) % 6];
    for (size_t i = 0; w[i] && at < n; ++i) b[at++] = w[i];
  }
  return b;
}

// Bytes that deflate can hardly shrink. Tests use them where the compressed stream itself must be
// long, for instance to be split tens of thousands of bytes in.
Bytes Noise(size_t n, uint32_t seed = 7) {
  Bytes b(n);
  for (auto& c : b) c = (seed = seed * 1664525 + 1013904223) >> 24;
  return b;
}

// ---- the platform: files in memory -----------------------------------------

struct File {
  Bytes bytes;
  size_t pos = 0;
  bool failReads = false;
};
// Keyed by the handle passed to Read and Seek: kPackage is the first volume, 6 the second one that
// the prompts switch to.
std::map<int32_t, File> g_files;
std::map<int32_t, Bytes> g_written;
size_t g_reads = 0;
// The answer Room gives for any block. SetUp leaves it alone, so a test that sets memoryTarget
// must set this as well.
uint32_t g_room = 0;
int g_screenCalls = 0;
int g_cancelAtScreen = 0;  // set cancelRequested on that UpdateScreen call
// Bytes Write will still accept, counted down over all calls; ~0u is more than any test writes.
uint32_t g_writeLimit = ~0u;
StubContext g_ctx;

// Fails in two ways, both of which the decompressor takes as a failed read: -1 for an unknown
// handle, 0 at the end of the file. Failing calls are counted in g_reads too.
int32_t Read(int32_t f, void* buf, uint32_t n) {
  ++g_reads;
  auto it = g_files.find(f);
  if (it == g_files.end() || it->second.failReads) return -1;
  File& file = it->second;
  // The inner min keeps the unsigned subtraction from wrapping when the position lies behind the
  // end: position 120 in a file of 110 bytes leaves 0.
  size_t left = file.bytes.size() - std::min(file.pos, file.bytes.size());
  size_t got = std::min<size_t>(n, left);
  memcpy(buf, file.bytes.data() + file.pos, got);
  file.pos += got;
  return int32_t(got);
}
void Seek(int32_t f, int32_t off) { g_files[f].pos = size_t(off); }
void* Allocate(uint32_t n) { return malloc(n); }
void Release(void* p) { free(p); }
uint32_t Room(const void*) { return g_room; }
const InflateHost kHost = {Read, Seek, Allocate, Release, Room};

// Collects output per handle and checks that no single call carries more than one block. Once
// g_writeLimit runs out it returns fewer bytes than asked, which is how a full disk looks to the
// caller.
uint32_t Write(int32_t h, const void* buf, uint32_t n) {
  EXPECT_LE(n, kInflateBlock);
  uint32_t take = std::min(n, g_writeLimit);
  const uint8_t* p = static_cast<const uint8_t*>(buf);
  g_written[h].insert(g_written[h].end(), p, p + take);
  g_writeLimit -= take;
  return take;
}
void Screen(int32_t force) {
  EXPECT_EQ(force, 1);
  // The counter is raised before the comparison, so calls count from 1 and a g_cancelAtScreen of 0
  // never matches.
  if (++g_screenCalls == g_cancelAtScreen) g_ctx.cancelRequested = kCancelUser;
}

constexpr int32_t kPackage = 5;
constexpr int32_t kOutput = 9;

// Tests that loop over cases call SetUp and TearDown themselves, inside the pair gtest already
// runs. InitInflateBuffers therefore has to succeed when the buffers exist, and FreeInflateBuffers
// has to bear a second call.
class InflateTest : public ::testing::Test {
 protected:
  void SetUp() override {
    // Zeroing also clears memoryTarget, volumeBase, errorCode and cancelRequested: output goes to
    // fileWrite unless a test sets a target afterwards.
    memset(&g_ctx, 0, sizeof g_ctx);
    g_ctx.fileWrite = Write;
    g_ctx.updateScreen = Screen;
    g_ctx.packageFile = kPackage;
    g_files.clear();
    g_written.clear();
    g_reads = 0;
    g_screenCalls = 0;
    g_cancelAtScreen = 0;
    g_writeLimit = ~0u;
    // The host must be in place before InitInflateBuffers, which allocates through it.
    SetInflateHost(&g_ctx, &kHost);
    // Every SetUp removes the prompt, so tests that need one install it after calling SetUp.
    SetDiskPrompt(nullptr);
    ASSERT_TRUE(InitInflateBuffers());
  }
  void TearDown() override { FreeInflateBuffers(); }

  // Puts `entry` into the package file at offset 100 behind filler bytes
  // and positions the file and readOffset there.
  void Package(const Bytes& entry, uint32_t zip) {
    Bytes file(100, 0xAA);
    file.insert(file.end(), entry.begin(), entry.end());
    file.insert(file.end(), 64, 0xBB);  // the next entry's bytes
    g_files[kPackage].bytes = file;
    g_files[kPackage].pos = 100;
    // With volumeBase at 0, readOffset and the file position must agree, because a seek after a
    // disk prompt is computed as readOffset - volumeBase.
    g_ctx.readOffset = 100;
    // Assigned, not or-ed: further header flags have to be added after Package.
    g_ctx.headerFlags = zip ? kHeaderZipMode : 0;
  }
};

// ---- tests -----------------------------------------------------------------

TEST(Crc32Test, KnownValuesAndRunningRegister) {
  // These tests have no fixture to run InitInflateBuffers, so they build the table themselves.
  BuildCrcTable();
  const char* check = "123456789";
  // A null buffer resets the running register. A non-null one of length 0, as at the end of this
  // test, only reads it back.
  EXPECT_EQ(Crc32(nullptr, 0), 0u);
  // 0xCBF43926 is the published check value of CRC-32 for these nine digits.
  EXPECT_EQ(Crc32(check, 9), 0xCBF43926u);
  Crc32(nullptr, 0);
  Crc32(check, 4);
  EXPECT_EQ(Crc32(check + 4, 5), 0xCBF43926u);  // runs on across calls
  Crc32(nullptr, 0);
  EXPECT_EQ(Crc32(check, 0), 0u);  // nothing since the reset
}

// Four registers over sixteen bytes a step must agree with zlib at every
// length and start: below and at the 32 bytes the four need, the joining
// tail, the alignment and the steps across calls.
TEST(Crc32Test, AgreesWithZlibOnLengthsAndAlignments) {
  BuildCrcTable();
  // The spare 16 bytes cover the shifted starts: the furthest read ends at 15 + 69990 = 70005.
  Bytes data = Noise(70000 + 16);
  const uint32_t lengths[] = {0,  1,  3,  7,  8,  9,  15, 16,   17,   31,    32,
                              33, 47, 48, 49, 63, 64, 1000, 4093, 65536, 69990};
  for (uint32_t start = 0; start < 16; ++start)
    for (uint32_t length : lengths) {
      SCOPED_TRACE(std::to_string(start) + "+" + std::to_string(length));
      const uint8_t* p = data.data() + start;
      uLong want = crc32(0L, p, length);
      Crc32(nullptr, 0);
      EXPECT_EQ(Crc32(p, length), want);
      // The same bytes in uneven pieces.
      Crc32(nullptr, 0);
      // Pieces grow as 1, 4, 13, 40, 121 and so on, the last one cut to fit: a length of 33 is fed
      // as 1, 4, 13 and 15.
      uint32_t done = 0, piece = 1, got = 0;
      while (done < length) {
        uint32_t n = std::min(piece, length - done);
        got = Crc32(p + done, n);
        done += n;
        piece = piece * 3 + 1;
      }
      // With length 0 the loop makes no call, so `got` holds no answer from Crc32.
      if (length) {
        EXPECT_EQ(got, want);
      }
    }
}

TEST_F(InflateTest, RoundTripsInBothModesToFileAndMemory) {
  struct Case {
    const char* what;
    Bytes data;
    uint32_t zip;
    bool memory;
    std::string name;
  };
  const Case cases[] = {
      {"short text, zip, file", Text(300), 1, false, ""},
      {"named entry, zip, memory", Text(5000), 1, true, "KEST0001.DLL"},
      {"many blocks, raw, file", Text(400000, 3), 0, false, ""},
      {"incompressible, zip, file", Noise(100000), 1, false, ""},
      {"incompressible, raw, memory", Noise(70000), 0, true, ""},
      {"empty, raw, file", Bytes(), 0, false, ""},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    SetUp();
    Bytes deflated = Deflate(c.data);
    Bytes entry = c.zip ? ZipEntry(deflated, ZlibCrc(c.data), c.name)
                        : RawEntry(deflated, ZlibCrc(c.data));
    Package(entry, c.zip);
    // One byte more than the data, as a guard that must still be 0xEE afterwards. g_room includes
    // it, so it is the end of the stream that stops the output here, not the memory bound.
    Bytes block(c.data.size() + 1, 0xEE);
    if (c.memory) {
      g_ctx.memoryTarget = block.data();
      g_room = block.size();
    }
    uint32_t crcOut = 0;
    ASSERT_EQ(InflateEntry(kPackage, kOutput, entry.size(), &crcOut), 0);
    EXPECT_EQ(g_ctx.errorCode, 0);
    EXPECT_EQ(crcOut, ZlibCrc(c.data));
    // readOffset counts the framing too: it ends at the next entry.
    EXPECT_EQ(g_ctx.readOffset, 100 + int32_t(entry.size()));
    if (c.memory) {
      EXPECT_EQ(g_ctx.memoryTarget, block.data() + c.data.size());
      EXPECT_TRUE(std::equal(c.data.begin(), c.data.end(), block.begin()));
      EXPECT_EQ(block.back(), 0xEE);
      // kOutput was passed all the same: a set memoryTarget takes precedence over the output file.
      EXPECT_TRUE(g_written.empty());
    } else {
      EXPECT_EQ(g_written[kOutput], c.data);
    }
    // The file stands at the next entry (ZIP mode) or behind the trailer.
    EXPECT_EQ(g_files[kPackage].pos, 100 + entry.size());
    TearDown();
  }
}

TEST_F(InflateTest, UpdateScreenRunsOnceBeforeEveryBlock) {
  Bytes data = Noise(50000);
  // Stored blocks make the number of DEFLATE blocks known; with Deflate it would be zlib's choice.
  for (size_t blocks : {1, 2, 7}) {
    SetUp();
    Package(RawEntry(StoredBlocks(data, blocks), ZlibCrc(data)), 0);
    ASSERT_EQ(InflateEntry(kPackage, kOutput, StoredBlocks(data, blocks).size() + 4, nullptr), 0);
    EXPECT_EQ(g_screenCalls, int(blocks));
    EXPECT_EQ(g_written[kOutput], data);
    TearDown();
  }
}

TEST_F(InflateTest, TruncatedEntryIsDamageAtOnce) {
  // A fixed-Huffman stream as well: bytes invented past its end would decode
  // as literals for ever. The block has room to spare, so only the decoder
  // stopping at the end of the data keeps the output within the source.
  const Bytes sources[] = {Text(120000, 5), Text(3000)};
  // Z_FIXED makes zlib use the fixed-Huffman codes, which it would otherwise choose only where
  // they pay.
  const Bytes streams[] = {Deflate(sources[0]), Deflate(sources[1], 6, Z_FIXED)};
  for (int s = 0; s < 2; ++s) {
    const Bytes& deflated = streams[s];
    size_t size = deflated.size();
    // The CRC of 0 plays no part: a mismatch alone leaves the result at 0, and this test demands a
    // non-zero one.
    Bytes entry = ZipEntry(deflated, 0);
    // Cuts start at 1 because an entry with no data at all after its header is not damage. The
    // first 64 cuts are tried one by one, the rest in about 97 steps to bound the run time.
    for (size_t cut = 1; cut < size; cut += (cut < 64 ? 1 : size / 97 + 1)) {
      SCOPED_TRACE("cut at " + std::to_string(cut));
      Bytes partial(entry.begin(), entry.begin() + kZipLocalHeaderSize + cut);
      for (bool fileEnds : {false, true}) {
        SetUp();
        // Either the stored size ends the data early, or the file does.
        Package(fileEnds ? partial : entry, 1);
        // Drops the filler Package added; otherwise reads would continue into it instead of
        // meeting the end of the file.
        if (fileEnds) g_files[kPackage].bytes.resize(100 + partial.size());
        int32_t stored = fileEnds ? int32_t(entry.size()) : int32_t(partial.size());
        size_t room = 4 * sources[s].size();
        uint8_t* block = static_cast<uint8_t*>(malloc(room));
        g_ctx.memoryTarget = block;
        g_room = uint32_t(room);
        EXPECT_NE(InflateEntry(kPackage, kOutput, stored, nullptr), 0);
        EXPECT_EQ(g_ctx.errorCode, kErrorDamaged);
        EXPECT_LE(g_ctx.memoryTarget, block + sources[s].size());
        // Bounds the reads as well as the output: a decoder that kept asking at the end of the
        // data would exceed this.
        EXPECT_LE(g_reads, 8u + sources[s].size() / kInflateBlock);
        free(block);
        TearDown();
      }
    }
  }
}

TEST_F(InflateTest, EntryLongerThanItsMemoryBlockIsDamage) {
  Bytes data = Text(100000);
  Bytes deflated = Deflate(data);
  // The data have 100000 bytes, so the last case is short by a single byte.
  for (uint32_t room : {0u, 1u, 32768u, 99999u}) {
    SCOPED_TRACE(room);
    SetUp();
    Package(ZipEntry(deflated, ZlibCrc(data)), 1);
    // The 64 bytes behind `room` really exist but are not announced, so an overrun changes the
    // 0x5A pattern instead of corrupting the heap.
    Bytes block(room + 64, 0x5A);
    g_ctx.memoryTarget = block.data();
    g_room = room;
    EXPECT_NE(InflateEntry(kPackage, kOutput, deflated.size() + 30, nullptr), 0);
    EXPECT_EQ(g_ctx.errorCode, kErrorDamaged);
    EXPECT_LE(g_ctx.memoryTarget, block.data() + room);
    for (size_t i = room; i < block.size(); ++i) ASSERT_EQ(block[i], 0x5A) << i;
    TearDown();
  }
}

TEST_F(InflateTest, StoredSizeAtOrBelowTheFraming) {
  Bytes deflated = Deflate(Text(100));
  struct Case {
    const char* what;
    uint32_t zip;
    std::string name;
    int32_t stored;
    bool damaged;
    int32_t readOffset;  // framing bytes read count
  };
  // The size left after the framing decides: 33 - 30 - 8 is negative and damage, 32 - 30 - 2 is 0
  // and a valid empty entry. Likewise raw 3 - 4 is damage and 4 - 4 is not. In the 130 case the
  // header has been counted but not the name.
  const Case cases[] = {
      {"zip, below the fixed header", 1, "", 12, true, 100},
      {"zip, name longer than the entry", 1, "ABCDEFGH", 33, true, 130},
      {"raw, below the trailer", 0, "", 3, true, 100},
      {"negative", 0, "", -8, true, 100},
      {"zip, header and name only", 1, "AB", 32, false, 132},
      {"raw, trailer only", 0, "", 4, false, 100},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    SetUp();
    Package(c.zip ? ZipEntry(deflated, 0x1234, c.name) : RawEntry(deflated, 0x1234), c.zip);
    uint32_t crcOut = 0xDEAD;
    int32_t r = InflateEntry(kPackage, kOutput, c.stored, &crcOut);
    EXPECT_EQ(r != 0, c.damaged);
    EXPECT_EQ(g_ctx.errorCode, c.damaged ? kErrorDamaged : kErrorNone);
    EXPECT_EQ(crcOut, 0xDEADu);  // no CRC test
    EXPECT_TRUE(g_written.empty());
    EXPECT_EQ(g_ctx.readOffset, c.readOffset);
    TearDown();
  }
}

TEST_F(InflateTest, ZeroStoredSizeReadsNothing) {
  // Raw framing under the ZIP flag does not matter, since a stored size of 0 returns before
  // anything is read.
  Package(RawEntry(Deflate(Text(10)), 0), 1);
  uint32_t crcOut = 77;
  EXPECT_EQ(InflateEntry(kPackage, kOutput, 0, &crcOut), 0);
  EXPECT_EQ(g_reads, 0u);
  EXPECT_EQ(crcOut, 77u);
  EXPECT_EQ(g_screenCalls, 0);
}

TEST_F(InflateTest, CrcMismatchWritesEveryByte) {
  Bytes data = Text(90000);
  for (uint32_t zip : {0u, 1u}) {
    SetUp();
    Bytes deflated = Deflate(data);
    // One flipped bit is enough. The result stays 0, the mismatch shows only in errorCode, and
    // crcOut receives the stored value, not the computed one.
    uint32_t wrong = ZlibCrc(data) ^ 0x00010000;
    Package(zip ? ZipEntry(deflated, wrong) : RawEntry(deflated, wrong), zip);
    uint32_t crcOut = 0;
    EXPECT_EQ(InflateEntry(kPackage, kOutput, deflated.size() + (zip ? 30 : 4), &crcOut), 0);
    EXPECT_EQ(g_ctx.errorCode, kErrorDamaged);
    EXPECT_EQ(crcOut, wrong);
    EXPECT_EQ(g_written[kOutput], data);
    TearDown();
  }
}

TEST_F(InflateTest, ProgressCountsFollowHeaderBit16) {
  Bytes data = Text(70000);
  Bytes deflated = Deflate(data);
  struct Case {
    bool countProgress;
    bool memory;
    int32_t progress, written;
  };
  const int32_t n = int32_t(data.size());
  // The counters start at 1000 and 50 to show that they are added to: 70000 bytes give 71000 and
  // 70050. Output to memory moves neither, whatever the flag says.
  const Case cases[] = {
      {true, false, 1000 + n, 50 + n},
      {false, false, 1000, 50 + n},
      {true, true, 1000, 50},
      {false, true, 1000, 50},
  };
  for (const Case& c : cases) {
    SetUp();
    Package(ZipEntry(deflated, ZlibCrc(data)), 1);
    if (c.countProgress) g_ctx.headerFlags |= kHeaderCountProgress;
    g_ctx.progressBytes = 1000;
    g_ctx.bytesWritten = 50;
    Bytes block(data.size() + 1);
    if (c.memory) {
      g_ctx.memoryTarget = block.data();
      g_room = block.size();
    }
    ASSERT_EQ(InflateEntry(kPackage, kOutput, deflated.size() + 30, nullptr), 0);
    EXPECT_EQ(g_ctx.progressBytes, c.progress);
    EXPECT_EQ(g_ctx.bytesWritten, c.written);
    TearDown();
  }
}

TEST_F(InflateTest, ShortWriteCancelsWithWriteError) {
  Bytes data = Noise(200000);
  Bytes deflated = Deflate(data);
  Package(RawEntry(deflated, ZlibCrc(data)), 0);
  // The limit spans calls, so the write that crosses 40000 bytes comes back short. The error must
  // stay kErrorWrite: stopping because of it must not be reported as damage.
  g_writeLimit = 40000;
  EXPECT_NE(InflateEntry(kPackage, kOutput, deflated.size() + 4, nullptr), 0);
  EXPECT_EQ(g_ctx.cancelRequested, kCancelUser);
  EXPECT_EQ(g_ctx.errorCode, kErrorWrite);
  EXPECT_LT(g_written[kOutput].size(), data.size());
}

TEST_F(InflateTest, CancelStopsAtTheNextBlockWithoutError) {
  Bytes data = Noise(60000);
  Bytes stream = StoredBlocks(data, 4);
  Package(RawEntry(stream, ZlibCrc(data)), 0);
  // Four blocks of 15000 bytes, cancelled in the update before the second; a third update would
  // mean that decoding went on.
  g_cancelAtScreen = 2;
  EXPECT_NE(InflateEntry(kPackage, kOutput, stream.size() + 4, nullptr), 0);
  EXPECT_EQ(g_ctx.errorCode, kErrorNone);
  EXPECT_EQ(g_screenCalls, 2);
}

TEST_F(InflateTest, DamagedBlocksGiveTheirCodes) {
  struct Case {
    const char* what;
    Bytes stream;
    int32_t code;
  };
  // 0x07 sets the final bit and both type bits, and type 3 is reserved. In the last stream the
  // length is 5, whose complement would be 0xFFFA, but 0 is stored.
  const Case cases[] = {
      {"reserved block type", {0x07, 0x00, 0x00}, kInflateBadBlock},
      // Dynamic block: 4 code-length codes, all of length 1: over-subscribed.
      {"over-subscribed code lengths", {0x05, 0x00, 0x92, 0x04, 0x00}, kInflateBadCodes},
      {"stored length check", {0x01, 0x05, 0x00, 0x00, 0x00, 1, 2, 3, 4, 5}, kInflateDamaged},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    SetUp();
    Package(RawEntry(c.stream, 0), 0);
    EXPECT_EQ(InflateEntry(kPackage, kOutput, c.stream.size() + 4, nullptr), c.code);
    EXPECT_EQ(g_ctx.errorCode, kErrorDamaged);
    TearDown();
  }
}

// The engine's disk prompt: asked on a failed read, it opens the next
// volume in packageFile, and the read is repeated there.
int g_promptCalls = 0;
// 0 means the volume was opened, anything else that the user refused.
int32_t g_promptAnswer = 0;
int32_t g_promptRemaining = 0;
int32_t Prompt(int32_t remaining, int32_t) {
  ++g_promptCalls;
  g_promptRemaining = remaining;
  // Only the handle changes here; volumeBase is set by the test before the call.
  if (g_promptAnswer == 0) g_ctx.packageFile = 6;
  return g_promptAnswer;
}

// The first volume ends `split` bytes into the entry's data: inside the
// first chunk, at a chunk's end, and a few bytes into a later chunk of the
// read-ahead. The prompt comes once, when the decoder needs the next byte.
TEST_F(InflateTest, DiskPromptOpensTheNextVolume) {
  Bytes data = Noise(150000);
  Bytes deflated = Deflate(data);
  for (uint32_t split : {1000u, kInflateBlock, 2 * kInflateBlock + 5}) {
    for (int32_t answer : {0, 1}) {
      SCOPED_TRACE(std::to_string(split) + " answer " + std::to_string(answer));
      SetUp();
      SetDiskPrompt(Prompt);
      // SetUp does not reset the prompt's counter, so each round does.
      g_promptCalls = 0;
      g_promptAnswer = answer;
      Bytes entry = RawEntry(deflated, ZlibCrc(data));
      // The second volume begins at package offset 100 + split (volumeBase).
      Package(Bytes(entry.begin(), entry.begin() + split), 0);
      g_files[kPackage].bytes.resize(100 + split);
      g_files[6].bytes = Bytes(entry.begin() + split, entry.end());
      // At the prompt readOffset is 100 + split, so the seek goes to 0, the start of the second
      // file.
      g_ctx.volumeBase = int32_t(100 + split);
      int32_t r = InflateEntry(kPackage, kOutput, entry.size(), nullptr);
      EXPECT_EQ(g_promptCalls, 1);
      // The prompt is told the data bytes still to be read, without the four of the trailer.
      EXPECT_EQ(g_promptRemaining, int32_t(deflated.size() - split));
      if (answer == 0) {
        EXPECT_EQ(r, 0);
        EXPECT_EQ(g_ctx.errorCode, kErrorNone);
        EXPECT_EQ(g_written[kOutput], data);
        // readOffset is the file position: past the data and its CRC trailer.
        EXPECT_EQ(g_ctx.readOffset, int32_t(100 + entry.size()));
      } else {
        EXPECT_NE(r, 0);
        EXPECT_EQ(g_ctx.errorCode, kErrorDamaged);
      }
      TearDown();
    }
  }
}

// A disk prompt that opens the volume holding readOffset, as the engine
// does: package offsets from g_splitAt on live in file 6.
int32_t g_splitAt = 0;
// The volume is chosen by readOffset alone, so this works only when readOffset is up to date at
// the prompt, framing bytes included.
int32_t VolumePrompt(int32_t remaining, int32_t) {
  ++g_promptCalls;
  g_promptRemaining = remaining;
  bool second = g_ctx.readOffset >= g_splitAt;
  g_ctx.packageFile = second ? 6 : kPackage;
  g_ctx.volumeBase = second ? g_splitAt : 0;
  return 0;
}

TEST_F(InflateTest, EntrySplitOverTwoVolumesAtEveryKindOfPoint) {
  Bytes data = Noise(70000);
  Bytes deflated = Deflate(data);
  const std::string name = "A.TXT";
  // The data start at 35: 30 bytes of header and 5 of name.
  const int32_t zipData = 30 + int32_t(name.size());
  const int32_t rawEnd = int32_t(deflated.size()) + 4;
  struct Case {
    const char* what;
    uint32_t zip;
    int32_t cut;  // entry bytes in the first volume
  };
  const Case cases[] = {
      {"zip, inside the fixed header", 1, 10},
      {"zip, inside the name", 1, 32},
      {"zip, where the data start", 1, zipData},
      {"zip, inside the data", 1, zipData + 40000},
      {"raw, inside the data", 0, 40000},
      {"raw, where the trailer starts", 0, rawEnd - 4},
      {"raw, inside the trailer", 0, rawEnd - 2},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    SetUp();
    SetDiskPrompt(VolumePrompt);
    g_promptCalls = 0;
    Bytes entry = c.zip ? ZipEntry(deflated, ZlibCrc(data), name) : RawEntry(deflated, ZlibCrc(data));
    Package(entry, c.zip);
    g_splitAt = 100 + c.cut;
    // Removes the filler too, so the first volume ends exactly at the cut.
    g_files[kPackage].bytes.resize(size_t(g_splitAt));
    g_files[6].bytes = Bytes(entry.begin() + c.cut, entry.end());
    uint32_t crcOut = 0;
    EXPECT_EQ(InflateEntry(kPackage, kOutput, int32_t(entry.size()), &crcOut), 0);
    EXPECT_EQ(g_ctx.errorCode, kErrorNone);
    EXPECT_EQ(g_promptCalls, 1);
    // Never 0, which would tell the engine that nothing is missing.
    EXPECT_GT(g_promptRemaining, 0);
    EXPECT_LE(g_promptRemaining, int32_t(entry.size()) - c.cut);
    EXPECT_EQ(crcOut, ZlibCrc(data));
    EXPECT_TRUE(g_written[kOutput] == data) << g_written[kOutput].size() << " bytes written";
    EXPECT_EQ(g_ctx.readOffset, 100 + int32_t(entry.size()));
    TearDown();
  }
}

TEST_F(InflateTest, ZipEntryFromAClosedPackageAsksTheDiskPromptFirst) {
  Bytes data = Text(1000);
  Bytes entry = ZipEntry(Deflate(data), ZlibCrc(data));
  Package(entry, 1);
  SetDiskPrompt(Prompt);
  g_promptCalls = 0;
  g_promptAnswer = 0;
  g_files[6] = g_files[kPackage];
  // The copy has the entry at offset 100 but stands at 0, so decoding succeeds only if
  // InflateEntry seeks to readOffset after the prompt.
  g_files[6].pos = 0;
  g_ctx.packageFile = -1;
  EXPECT_EQ(InflateEntry(-1, kOutput, entry.size(), nullptr), 0);
  EXPECT_EQ(g_promptCalls, 1);
  EXPECT_EQ(g_promptRemaining, 0);
  EXPECT_EQ(g_written[kOutput], data);

  g_promptAnswer = 1;  // no volume: nothing read, nothing set
  // The first half's output has to go, or the check that nothing was written would fail.
  g_written.clear();
  EXPECT_EQ(InflateEntry(-1, kOutput, entry.size(), nullptr), 0);
  EXPECT_EQ(g_ctx.errorCode, kErrorNone);
  EXPECT_TRUE(g_written.empty());
}

}  // namespace
