/*
 * Checks the packer from Huffman code lengths up to whole cabinets, and the building of a delta
 * from a tree and its description. Cabinets are built in memory, written to a scratch folder and
 * unpacked with libmspack, so the encoder is judged by a separate decoder. The counts in CabInfo
 * then show which kinds of block were chosen. The error tests look for a fixed part of the
 * exception's message, so a change of wording there breaks them.
 */
#include <gtest/gtest.h>
#include <mspack.h>
#include <unistd.h>

#include <cmath>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <stdexcept>
#include <string>

#include "tools/cabpack/cab_writer.h"
#include "tools/cabpack/delta_writer.h"
#include "tools/cabpack/huffman.h"
#include "tools/cabpack/tests/lzx_inputs.h"
#include "tools/cabpack/tree_source.h"

namespace cabpack {
namespace {

namespace fs = std::filesystem;

// A 32-bit xorshift, so a seed gives the same bytes on every run. The state must not be zero, as
// it would stay zero; the added 1 keeps seed 0 from that.
std::string Noise(size_t n, uint32_t seed) {
  std::string s(n, 0);
  uint32_t x = seed * 2654435761u + 1;
  for (char& c : s) {
    x ^= x << 13;
    x ^= x >> 17;
    x ^= x << 5;
    c = static_cast<char>(x);
  }
  return s;
}

// A folder that lives as long as the object. The process id keeps test programs running side by
// side apart, the counter keeps the objects of one process apart.
class Scratch {
 public:
  Scratch() : path_(fs::temp_directory_path() / ("cabpack-" + std::to_string(getpid()) + "-" +
                                                  std::to_string(counter_++))) {
    fs::create_directories(path_);
  }
  ~Scratch() { fs::remove_all(path_); }
  std::string operator/(const std::string& n) const { return (path_ / n).string(); }

 private:
  static int counter_;
  fs::path path_;
};
int Scratch::counter_ = 0;

void Write(const std::string& path, const Bytes& b) {
  std::ofstream(path, std::ios::binary).write(reinterpret_cast<const char*>(b.data()), b.size());
}
std::string Read(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  return std::string((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
}

uint32_t U32(const Bytes& b, size_t at) {
  // The bytes are little-endian. The top one is widened to unsigned first, as a byte of 0x80 or
  // more shifted by 24 would not fit an int.
  return b[at] | (b[at + 1] << 8) | (b[at + 2] << 16) | (static_cast<uint32_t>(b[at + 3]) << 24);
}

// Extracts the cabinet's one file with libmspack; "" with `ok` false on error.
std::string ExtractWithMspack(const std::string& cab, const std::string& out, bool* ok) {
  mscab_decompressor* d = mspack_create_cab_decompressor(nullptr);
  mscabd_cabinet* c = d->open(d, const_cast<char*>(cab.c_str()));
  *ok = c && c->files && !c->files->next &&
        d->extract(d, c->files, const_cast<char*>(out.c_str())) == MSPACK_ERR_OK;
  // The cabinet belongs to the decompressor that opened it, so it is closed before that is
  // destroyed.
  if (c) d->close(d, c);
  mspack_destroy_cab_decompressor(d);
  return *ok ? Read(out) : "";
}

TEST(HuffmanTest, CompleteAndLimited) {
  // Fibonacci weights give the deepest tree: 40 symbols would need codes of up to 39 bits, so the
  // limits of 16 and 15 must really cut in. The largest weight, 102334155, still fits 32 bits.
  std::vector<uint32_t> fib(40);
  fib[0] = fib[1] = 1;
  for (size_t i = 2; i < fib.size(); ++i) fib[i] = fib[i - 1] + fib[i - 2];
  struct Case {
    std::vector<uint32_t> freqs;
    int limit;
  } cases[] = {
      {fib, 16}, {fib, 15}, {std::vector<uint32_t>(656, 3), 16}, {{0, 0, 9, 0}, 16},
      {{5, 0, 0, 7}, 15}, {{0, 0, 0}, 16},
  };
  for (const Case& c : cases) {
    std::vector<uint8_t> len = HuffmanLengths(c.freqs, c.limit);
    double kraft = 0;
    int used = 0;
    for (size_t s = 0; s < len.size(); ++s) {
      EXPECT_LE(len[s], c.limit);
      // Only the used symbols must have a code. An unused one may get one too: in {0, 0, 9, 0} a
      // lone code of one bit would fill just half of the code space.
      if (c.freqs[s]) {
        EXPECT_GT(len[s], 0) << s;
      }
      if (len[s]) {
        kraft += std::ldexp(1.0, -len[s]);
        ++used;
      }
    }
    // Decoders refuse incomplete trees; only an empty one is allowed.
    if (used) {
      // Sums of powers of two this small in number and size are exact in a double, so a complete
      // tree gives 1.0 without rounding.
      EXPECT_DOUBLE_EQ(kraft, 1.0);
    }
    std::vector<uint32_t> codes = CanonicalCodes(len);
    for (size_t a = 0; a < len.size(); ++a)
      for (size_t b = a + 1; b < len.size(); ++b)
        if (len[a] && len[b] && len[a] <= len[b]) {
          // The longer code is cut to the length of the shorter one. With lengths 1 and 3 and
          // codes 0 and 100 in binary, 100 shifted right by 2 is 1, which differs from 0, so
          // neither starts the other.
          EXPECT_NE(codes[b] >> (len[b] - len[a]), codes[a]) << "prefix " << a << " " << b;
        }
  }
}

TEST(CabWriterTest, RoundTripsThroughLibmspack) {
  const std::string text = lzxinputs::Text();
  struct Case {
    std::string what;
    std::string data;
    LzxBlocks blocks;
  };
  // 65537 bytes are two full frames and one byte, so the last uncompressed block has an odd length
  // and needs padding to the 16-bit boundary.
  std::vector<Case> cases = {{"odd tail, uncompressed", Noise(65537, 2), LzxBlocks::kUncompressedOnly}};
  for (const lzxinputs::Input& in : lzxinputs::Inputs())
    cases.push_back({in.what, in.data, LzxBlocks::kVerbatimWherePays});
  Scratch dir;
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    CabOptions o;
    o.reserve = PackageReserve();
    o.blocks = c.blocks;
    CabInfo info;
    Bytes input(c.data.begin(), c.data.end());
    Bytes cab = BuildCabinet(input, o, &info);
    Write(dir / "c.cab", cab);
    bool ok = false;
    EXPECT_EQ(ExtractWithMspack(dir / "c.cab", dir / "out", &ok), c.data);
    EXPECT_TRUE(ok);
    // Rounds up: 65537 bytes give 98304 / 32768 = 3 frames. An empty input gives 0, so its cabinet
    // must have no data block.
    uint32_t frames = static_cast<uint32_t>((c.data.size() + 32767) / 32768);
    EXPECT_EQ(info.dataBlocks, frames);
    EXPECT_EQ(info.lzx.verbatimFrames + info.lzx.alignedFrames + info.lzx.uncompressedFrames, frames);
    // Never larger than the same cabinet of uncompressed blocks.
    CabOptions plain = o;
    plain.blocks = LzxBlocks::kUncompressedOnly;
    CabInfo plainInfo;
    Bytes stored = BuildCabinet(input, plain, &plainInfo);
    EXPECT_LE(cab.size(), stored.size());
    EXPECT_EQ(plainInfo.lzx.uncompressedFrames, frames);
    const std::string& what = c.what;
    if (what == "incompressible") {
      EXPECT_EQ(info.lzx.uncompressedFrames, frames);
    }
    if (what == "repetitive text" || what == "runs" || what == "many small files") {
      EXPECT_LT(cab.size(), c.data.size() / 4);
      // One set of trees serves frames alike.
      EXPECT_LT(info.lzx.blocks, frames);
    }
    // Calls are translated where the input looks like code, and only there.
    EXPECT_EQ(info.lzx.callTranslation, what == "x86 calls");
    // The pool of noise is allowed its full size, and each 24-byte record after it at most 8 bytes
    // on average. For the 600016 bytes the table comes to, the bound is 262144 + 112624 = 374768.
    if (what == "records") {
      EXPECT_GT(info.lzx.alignedFrames, 0u);
      EXPECT_LT(cab.size(), lzxinputs::kRecordPool + (c.data.size() - lzxinputs::kRecordPool) / 3);
    }
    if (what == "text then noise then text") {
      // The noise costs no more than itself, and the text after it still
      // finds the text before.
      EXPECT_LT(cab.size(), 70000u + 8000u);
      // Text, noise and text need a block each at least. The frame from 131072 to 163840 is all
      // noise, so it cannot share the trees of the text around it with profit.
      EXPECT_GT(info.lzx.blocks, 2u);
    }
    if (what == "past the window") {
      // The text's second copy lies beyond the window from the first.
      EXPECT_LT(cab.size(), stored.size() - text.size() / 2);
    }
  }
}

// Smaller windows: offsets stay inside them.
TEST(CabWriterTest, SmallerWindowsRoundTrip) {
  std::string text = lzxinputs::Text();
  // The second piece of text starts 190000 bytes after the first. That is out of reach for windows
  // of 32 KB and 64 KB but inside the 256 KB of 18 bits, so both cases are met.
  std::string data = text.substr(0, 40000) + Noise(150000, 8) + text.substr(0, 40000) + text;
  Scratch dir;
  for (int bits : {15, 16, 18}) {
    SCOPED_TRACE(bits);
    CabOptions o;
    o.windowBits = bits;
    Bytes cab = BuildCabinet(Bytes(data.begin(), data.end()), o);
    // Without a reserve the folder entry follows the 36-byte header directly. The low byte of its
    // compression type is 3 for LZX and the high byte the window bits, so 15 gives 0x0F03.
    EXPECT_EQ(cab[36 + 6] | (cab[36 + 7] << 8), 0x0003 | (bits << 8));
    Write(dir / "w.cab", cab);
    bool ok = false;
    EXPECT_EQ(ExtractWithMspack(dir / "w.cab", dir / "out", &ok), data);
    EXPECT_TRUE(ok);
  }
}

TEST(CabWriterTest, PackageHeaderFields) {
  Bytes file(100000, 'k');
  CabOptions o;
  o.reserve = PackageReserve();
  CabInfo info;
  Bytes cab = BuildCabinet(file, o, &info);
  EXPECT_EQ(std::string(cab.begin(), cab.begin() + 4), "MSCF");
  EXPECT_EQ(U32(cab, 8), cab.size());
  EXPECT_EQ(U32(cab, 16), 2236u);  // 40 + the reserve of 2188 + one folder entry
  EXPECT_EQ(info.firstFileOffset, 2236u);
  EXPECT_EQ(cab[24], 3);
  EXPECT_EQ(cab[25], 1);
  // This flag announces the reserve. Four bytes with its sizes then follow the fixed 36-byte
  // header, which is why the reserve itself starts at 40 here.
  EXPECT_EQ(cab[30] | (cab[31] << 8), 0x0004);
  EXPECT_EQ(cab[36] | (cab[37] << 8), 2188);
  // The reserve ends in twelve fixed bytes: eight of 0xFF at 2176 and four letters at 2184, which
  // makes up its 2188.
  EXPECT_EQ(std::string(cab.begin() + 40 + 2176, cab.begin() + 40 + 2184), std::string(8, '\xFF'));
  EXPECT_EQ(std::string(cab.begin() + 40 + 2184, cab.begin() + 40 + 2188), "vkqx");
  size_t folder = 40 + 2188;
  EXPECT_EQ(cab[folder + 6] | (cab[folder + 7] << 8), 0x1503);
  EXPECT_EQ(U32(cab, 2236), 100000u);
  // Every data block carries a checksum: a changed byte is found.
  size_t first = U32(cab, folder);
  uint32_t cbData = cab[first + 4] | (cab[first + 5] << 8);
  // A data block starts with 4 bytes of checksum, 2 of compressed size and 2 of uncompressed size,
  // so its data begins at 8. The first of the 100000 bytes' blocks holds a full frame of 32768.
  EXPECT_EQ(U32(cab, first), DataBlockChecksum(&cab[first + 8], cbData, 32768));
  // In a cabinet a checksum of 0 means that none was computed, so a decoder would not check the
  // block.
  EXPECT_NE(U32(cab, first), 0u);
  Scratch dir;
  Bytes damaged = cab;
  // One bit in the middle of the block's data is flipped. The headers stay intact, so the cabinet
  // still opens and the failure comes from extracting.
  damaged[first + 8 + cbData / 2] ^= 1;
  Write(dir / "d.cab", damaged);
  bool ok = true;
  ExtractWithMspack(dir / "d.cab", dir / "out", &ok);
  EXPECT_FALSE(ok);
}

TEST(DeltaWriterTest, PassOrderAndBadEntries) {
  // The result lists indexes into the input. Looked up there, they give the values 6, 2, 3, 4, 1,
  // 0, 5, which is the order of the passes.
  EXPECT_EQ(ProcessingOrder({5, 1, 2, 6, 0, 4, 3}), (std::vector<uint32_t>{3, 2, 6, 5, 1, 4, 0}));
  DeltaWriter w(DeltaOptions{});
  DeltaEntry e;
  e.kind = 1;  // a stored file needs its one portion
  w.Add(e);
  // Add must take the incomplete entry without complaint; it is Build that refuses it.
  EXPECT_THROW(w.Build(), std::runtime_error);
  DeltaWriter k(DeltaOptions{});
  DeltaEntry bad;
  bad.kind = 7;
  k.Add(bad);
  EXPECT_THROW(k.Build(), std::runtime_error);
}

TEST(TreeSourceTest, DescriptionErrorsNameTheLine) {
  Scratch dir;
  fs::create_directories(dir / "t");
  Write(dir / "t/a", Bytes{'1'});
  struct Case {
    const char* desc;
    const char* needle;
  } cases[] = {
      {"copy b missing\n", ":1: no such source file"},
      {"# note\ncopy a a\n", ":2: the copy is already a file of the tree"},
      {"attrib a\n", ":1: attrib PATH HEX"},
      {"frobnicate a\n", ":1: unknown instruction"},
      {"model a /nonexistent.portions\n", ":1: not a portions file"},
  };
  for (const Case& c : cases) {
    std::ofstream(dir / "d") << c.desc;
    try {
      DeltaFromTree(dir / "t", dir / "d", DeltaOptions{});
      ADD_FAILURE() << c.desc;
    } catch (const std::runtime_error& e) {
      EXPECT_NE(std::string(e.what()).find(c.needle), std::string::npos) << e.what();
    }
  }
  EXPECT_THROW(DeltaFromTree(dir / "nothing", "", DeltaOptions{}), std::runtime_error);
}

// What the extractor would refuse is never built into a package.
TEST(TreeSourceTest, NamesTheExtractorRefusesAreRefused) {
  struct Case {
    std::vector<const char*> files;
    const char* desc;
    const char* needle;
  } cases[] = {
      {{}, "", "the tree holds no file"},
      {{"aux.txt"}, "", "/aux.txt: the file name is a device name"},
      {{"sub/LPT1/x"}, "", "/sub/LPT1/x: the folder is a device name"},
      {{"x."}, "", "/x.: the file name ends in a dot or a blank"},
      {{"e /x"}, "", "/e /x: the folder ends in a dot or a blank"},
      {{"A.txt", "a.txt"}, "", "the target takes it for"},
      {{"a"}, "copy A/b a\n", "/a: is a file and a folder"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.needle);
    // Each case gets its own folder, so that files of an earlier case cannot cause the refusal.
    // The pair A.txt and a.txt needs a file system that tells case apart.
    Scratch dir;
    fs::create_directories(dir / "t");
    for (const char* f : c.files) {
      fs::path p = fs::path(dir / "t") / f;
      fs::create_directories(p.parent_path());
      Write(p.string(), Bytes{'1'});
    }
    std::ofstream(dir / "d") << c.desc;
    try {
      // In the last case the folder A comes from the description alone, so the names must be
      // checked after its instructions have run, and without regard to case.
      DeltaFromTree(dir / "t", *c.desc ? dir / "d" : std::string(), DeltaOptions{});
      ADD_FAILURE() << "built";
    } catch (const std::runtime_error& e) {
      EXPECT_NE(std::string(e.what()).find(c.needle), std::string::npos) << e.what();
    }
  }
}

}  // namespace
}  // namespace cabpack
