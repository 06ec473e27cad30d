/*
 * Drives the stream classes through their shared interface: bytes are written, the stream is
 * closed and reopened, and what comes back is compared with the source data. The sizes and offsets
 * sit around the 10100-byte window, where SpillStream goes from memory to disk and where reads
 * have to refill. Later tests build on this with line reading, compression through DeflatePump,
 * and moving or interleaving whole streams.
 */
#include <gtest/gtest.h>
#include <zlib.h>

#include <string>
#include <vector>

#include "base/deflate_pump.h"
#include "base/file_ops.h"
#include "base/exception.h"
#include "base/stream.h"
#include "test_dir.h"

namespace pel {
namespace {

using peltest::Noise;
using peltest::ReadFile;
using peltest::TestDir;

// Only a read of 0 bytes ends the loop; a short read does not. The odd buffer size makes reads
// straddle window edges: after twelve reads 776 bytes of a 10100-byte window are left, one fewer
// than the next read asks for.
std::string ReadAll(Stream& s) {
  std::string out;
  char buf[777];
  while (uint32_t n = s.Read(buf, sizeof buf)) out.append(buf, n);
  return out;
}

// The default window is "buffSize" 10000 plus 100: a stream that fills it
// goes to disk, one byte less stays in memory.
TEST(SpillStreamTest, SpillBoundary) {
  TestDir dir;
  for (uint32_t size : {0u, 1u, 10099u, 10100u, 10101u, 35000u}) {
    std::string path = dir / ("s" + std::to_string(size));
    std::string data = Noise(size, size);
    SpillStream s(path.c_str());
    // The announced size is the same for each row and far above the real one; what decides about
    // the disk is the number of bytes written.
    s.OpenForWriting(1000000);
    s.Write(data.data(), size);
    s.Close();
    bool onDisk = size >= 10100;
    EXPECT_EQ(peltest::FileExists(path), onDisk) << size;
    if (onDisk) {
      EXPECT_EQ(ReadFile(path), data) << size;
    }
    // Below 10100 bytes there is no file to open, so the same object must serve the data again
    // from its memory.
    s.OpenForReading();
    EXPECT_EQ(s.Length(), size);
    EXPECT_EQ(ReadAll(s), data) << size;
    EXPECT_TRUE(s.AtEnd());
  }
}

// A view reads exactly its range of the file, whatever the sizes of the
// reads; one that reaches past the file is refused when opened.
TEST(FileSliceStreamTest, ReadsItsRangeOnly) {
  TestDir dir;
  std::string path = dir / "whole";
  std::string data = Noise(30000, 7);
  peltest::WriteFile(path, data);
  struct Case {
    uint32_t start, length;
    bool opens;
  } cases[] = {
      {0, 30000, true},    {0, 0, true},      {29999, 1, true},  {30000, 0, true},
      {12345, 10101, true}, {0, 30001, false}, {29999, 2, false}, {30001, 0, false},
      {1, 0xFFFFFFFFu, false},
  };
  // A view may start right at the end of the file if it is empty (30000 + 0), but not past it
  // (30001 + 0). The last row guards the range check against overflow: 1 + 0xFFFFFFFF is 0 in 32
  // bits and would look like a valid end.
  for (const Case& c : cases) {
    FileSliceStream s(path.c_str(), c.start, c.length);
    bool opened = true;
    try {
      s.OpenForReading();
    } catch (const Exception& e) {
      opened = false;
      EXPECT_EQ(std::string(e.Message().c_str()), "unexpected end of data\n");
    }
    EXPECT_EQ(opened, c.opens) << c.start << "+" << c.length;
    if (!opened) continue;
    EXPECT_EQ(s.Length(), c.length);
    std::string want = data.substr(c.start, c.length);
    EXPECT_EQ(ReadAll(s), want) << c.start << "+" << c.length;
    EXPECT_TRUE(s.AtEnd());
    // The lengths are unsigned, so for the views of 0 and 1 bytes the subtraction of 3 below would
    // wrap.
    if (c.length < 3) continue;
    // Back to a point inside: reading goes on from there to the view's end.
    s.Seek(c.length - 3);
    EXPECT_EQ(s.Tell(), c.length - 3);
    char tail[8] = {};
    // Eight bytes are asked for, yet three come back, even for the view at 12345, where the file
    // continues behind the view's end.
    EXPECT_EQ(s.Read(tail, sizeof tail), 3u);
    EXPECT_EQ(std::string(tail, 3), want.substr(c.length - 3));
    EXPECT_EQ(s.Read(tail, 1), 0u);
    EXPECT_THROW(s.Write("x", 1), Exception);
    s.Close();
  }
}

TEST(SpillStreamTest, FlushAlwaysMakesTheFile) {
  TestDir dir;
  SpillStream s((dir / "f").c_str());
  s.OpenForWriting(10);
  s.Write("abc", 3);
  // Three bytes would otherwise stay in memory. Flush creates the file early, and the later "de"
  // must be added to it, not replace it.
  s.Flush();
  s.Write("de", 2);
  s.Close();
  EXPECT_EQ(ReadFile(dir / "f"), "abcde");
}

TEST(SpillStreamTest, SeekAndWindowAcrossTheFile) {
  TestDir dir;
  std::string data = Noise(50000, 3);
  {
    FileStream f((dir / "big").c_str());
    f.OpenForWriting(0);
    f.Write(data.data(), data.size());
    f.Close();
  }
  // The file was written by a FileStream, so this stream starts with nothing in memory and has to
  // load each window from disk.
  SpillStream s((dir / "big").c_str());
  s.OpenForReading();
  // The rows cover a range inside the first window, one across its end at 10100, one larger than
  // the default window, one cut to 10 bytes by the end of the file, and a jump back to the start.
  struct Case {
    uint32_t at, n;
  } cases[] = {{0, 10}, {10095, 20}, {30000, 15000}, {49990, 100}, {5, 1}};
  for (const Case& c : cases) {
    uint32_t got = s.EnsureWindow(c.at, c.n);
    uint32_t want = std::min<uint32_t>(c.n, 50000 - c.at);
    ASSERT_EQ(got, want) << c.at;
    EXPECT_EQ(std::string(reinterpret_cast<const char*>(s.CurrentPointer()), got),
              data.substr(c.at, want))
        << c.at;
    // EnsureWindow also moves the position: it ends at the requested offset, not behind the bytes
    // made available.
    EXPECT_EQ(s.Tell(), c.at);
  }
  s.Seek(20000);
  char b;
  ASSERT_EQ(s.Read(&b, 1), 1u);
  EXPECT_EQ(b, data[20000]);
  // Seeking to the length itself is allowed; the stream is then at its end and reads give 0.
  s.Seek(50000);
  EXPECT_EQ(s.Read(&b, 1), 0u);
  EXPECT_TRUE(s.AtEnd());
}

TEST(StreamTest, TypedReadsAreLittleEndianAndFailShort) {
  TestDir dir;
  // Both classes must behave alike here, as callers hold them through a Stream pointer.
  for (int spill = 0; spill < 2; ++spill) {
    std::string path = dir / ("t" + std::to_string(spill));
    std::unique_ptr<Stream> s;
    if (spill)
      s.reset(new SpillStream(path.c_str()));
    else
      s.reset(new FileStream(path.c_str()));
    s->OpenForWriting(16);
    s->PutU32(0x11223344);
    s->PutU16(0xA1B2);
    s->PutByte(7);
    s->Close();
    s->OpenForReading();
    EXPECT_EQ(s->GetU32(), 0x11223344u);
    EXPECT_EQ(s->GetU16(), 0xA1B2);
    EXPECT_EQ(s->GetByte(), 7);
    // The 7 bytes written (4 + 2 + 1) are used up. Unlike Read, which returns a smaller count, a
    // typed read throws when its bytes are not there.
    EXPECT_THROW(s->GetU32(), Exception);
    s->Close();
  }
}

TEST(StreamTest, ReadLineEndings) {
  // Two different end characters in a row count as one ending, two equal ones as two: "\n\r\n\r"
  // is two empty lines, and "x\n\ny" has one empty line in the middle. A last line without an
  // ending is still returned, but an ending at the very end adds no further empty line.
  struct Case {
    std::string bytes;
    std::vector<std::string> lines;
  } cases[] = {
      {"a\n\rb\r\nc\n", {"a", "b", "c"}},  // LF CR, CR LF, LF
      {"a\rb\rc", {"a", "b", "c"}},         // a lone CR keeps the next byte
      {"x\n\ny", {"x", "", "y"}},
      {"\n\r\n\r", {"", ""}},
      {"", {}},
      {"tail", {"tail"}},
  };
  TestDir dir;
  for (const Case& c : cases) {
    for (int spill = 0; spill < 2; ++spill) {
      std::string path = dir / "lines";
      peltest::WriteFile(path, c.bytes);
      std::unique_ptr<Stream> s;
      if (spill)
        s.reset(new SpillStream(path.c_str()));
      else
        s.reset(new FileStream(path.c_str()));
      s->OpenForReading();
      std::vector<std::string> got;
      String line;
      while (s->ReadLine(&line)) got.push_back(line.c_str());
      // The call that reports the end also clears the line, so no text of the previous line
      // remains in it.
      EXPECT_TRUE(line.Empty());
      EXPECT_EQ(got, c.lines) << c.bytes << " spill " << spill;
      s->Close();
    }
  }
}

std::string Inflate(const std::string& z) {
  std::string out(1 << 20, 0);
  // In and out value: uncompress takes the room available and stores the real length. It gives
  // Z_OK only for a complete zlib stream, so a pump that failed to finish its output would be
  // caught here.
  uLongf n = out.size();
  EXPECT_EQ(uncompress(reinterpret_cast<Bytef*>(&out[0]), &n,
                       reinterpret_cast<const Bytef*>(z.data()), z.size()),
            Z_OK);
  out.resize(n);
  return out;
}

TEST(DeflatePumpTest, CompressesWholeAndShortSources) {
  TestDir dir;
  struct Case {
    uint32_t size, claimed, chunk;
  } cases[] = {
      {0, 0, 128000},      // an empty source gives a complete, empty stream
      {70000, 70000, 1000},
      {500, 9000, 128},    // the source ends before the claimed count
  };
  for (const Case& c : cases) {
    std::string data = Noise(c.size, c.size) + std::string(c.size, 'a');
    data.resize(c.size);
    peltest::WriteFile(dir / "src", data);
    FileStream src((dir / "src").c_str());
    SpillStream out((dir / "out").c_str());
    src.OpenForReading();
    out.OpenForWriting(c.size);
    // The result counts the source bytes consumed, neither the claimed count nor the compressed
    // size: the third row claims 9000 and returns 500, read in three chunks of 128 and a rest of
    // 116.
    EXPECT_EQ(DeflatePump(src, c.claimed, out, c.chunk), c.size);
    // Closing comes before reopening, since the pump leaves its target open for the caller.
    out.Close();
    out.OpenForReading();
    std::string z = ReadAll(out);
    EXPECT_EQ(Inflate(z), data) << c.size;
  }
}

}  // namespace
}  // namespace pel

namespace pel {
namespace {

TEST(StreamTest, MoveReplaceAndInterleave) {
  peltest::TestDir dir;
  auto make = [&](const std::string& name, const std::string& bytes) {
    peltest::WriteFile(dir / name, bytes);
    return (dir / name);
  };
  SpillStream target((dir / "t").c_str());
  FileStream a(make("a", "123").c_str());
  target.OpenForWriting(100);
  target.Write("x", 1);
  // The source is passed unopened. Its bytes go behind the "x" already written, and its file is
  // gone afterwards.
  target.MoveFrom(a, true);
  target.Close();
  EXPECT_FALSE(peltest::FileExists(dir / "a"));
  target.OpenForReading();
  std::string got(4, 0);
  target.ReadExact(&got[0], 4);
  EXPECT_EQ(got, "x123");
  target.Close();

  FileStream copy((dir / "copy").c_str());
  // The target is closed and holds only 4 bytes, which may exist in memory alone, so the copy has
  // to go through the stream and not through a file path.
  copy.ReplaceFrom(target);
  EXPECT_EQ(peltest::ReadFile(dir / "copy"), "x123");

  FileStream p(make("p", "abc").c_str()), q(make("q", "12").c_str());
  p.OpenForReading();
  q.OpenForReading();
  // The sources have to be open beforehand, while the target is passed unopened and is complete on
  // disk when the call returns.
  Stream* sources[2] = {&p, &q};
  FileStream mixed((dir / "mixed").c_str());
  // A source at its end ends the cycle: the third cycle yields only "c".
  InterleaveStreams(mixed, sources, 2, 5);
  EXPECT_EQ(peltest::ReadFile(dir / "mixed"), "a1b2c");
}

}  // namespace
}  // namespace pel
