/*
 * Drives the exported functions from outside and checks result codes, files on disk and callbacks.
 * For an expansion, a test builds a delta, wraps it in a cabinet with Package and passes the path
 * to the export. Record copies each notification into the list behind g_seen, and g_stopAt selects
 * the one answered with 0, which aborts the run. SetUp resets both, so no test inherits them. The
 * last test uses the older separate callbacks, which write to a list of their own.
 */
#include <gtest/gtest.h>
#include <zlib.h>

#include <filesystem>
#include <string>
#include <vector>

#include "api/qx_api.h"
#include "base/fsys.h"
#include "test_dir.h"
#include "tools/cabpack/cab_writer.h"
#include "tools/cabpack/delta_writer.h"

namespace peltest {
namespace {

using cabpack::Bytes;

// The copied notification still holds the library's path pointers, which need not outlive the
// callback. The texts are therefore copied into strings, and the tests read those.
struct Seen {
  QX_NOTIFICATIONTYPE type;
  QX_NOTIFICATION n;
  std::string filePath, entryPath;
};

std::vector<Seen>* g_seen = nullptr;
int g_stopAt = -1;  // the notification index that answers 0

int32_t QX_STDCALL Record(QX_NOTIFICATIONTYPE type, QX_NOTIFICATION* n) {
  // "(null)" keeps a missing path apart from an empty one; the entry information has one of each.
  Seen s{type, *n, n->filePath ? n->filePath : "(null)", n->entryPath ? n->entryPath : "(null)"};
  g_seen->push_back(s);
  // The notification just stored has index size - 1, so with g_stopAt at 7 the eighth one is
  // answered with 0. The value -1 matches none.
  return static_cast<int>(g_seen->size()) - 1 == g_stopAt ? 0 : 1;
}

Bytes ToBytes(const std::string& s) { return Bytes(s.begin(), s.end()); }

class QxExpandTest : public ::testing::Test {
 protected:
  void SetUp() override {
    g_seen = &seen_;
    g_stopAt = -1;
  }
  void TearDown() override { g_seen = nullptr; }

  std::string Package(const cabpack::DeltaWriter& w, const std::string& name = "client.pel") {
    Bytes delta = w.Build();
    // The length before wrapping is kept because the entry information must report the delta's
    // size, not the cabinet's.
    deltaSize_ = static_cast<uint32_t>(delta.size());
    cabpack::CabOptions o;
    o.reserve = cabpack::PackageReserve();
    Bytes cab = cabpack::BuildCabinet(delta, o);
    std::string path = dir_ / name;
    WriteFile(path, std::string(cab.begin(), cab.end()));
    return path;
  }
  std::string dest() const { return dir_ / "dest"; }
  std::string temp() const { return dir_ / "dest/pel_temp"; }
  std::string work() const {
    // Repeats the path the library builds for itself, mixed separators included. It contains the
    // id of the calling thread, so it matches only when the export runs on the test's own thread,
    // as it does here.
    return temp() + "\\pe" + std::to_string(pel::fsys::ThreadId()) + "/";
  }
  std::string Win(const std::string& p) const {
    std::string out(p);
    char* s = &out[0];
    return pel_NormalizeForTest(s);
  }
  static std::string pel_NormalizeForTest(char* s);

  TestDir dir_;
  std::vector<Seen> seen_;
  uint32_t deltaSize_ = 0;
};

// The callback shows paths as components joined by single backslashes.
std::string QxExpandTest::pel_NormalizeForTest(char* s) {
  std::string out;
  // Each round skips a run of separators, then copies one component. "/tmp//x/" gives "tmp\x": the
  // leading slash adds nothing because out is still empty, and the break after the last slash
  // prevents a trailing backslash.
  for (const char* p = s; *p;) {
    while (*p == '/' || *p == '\\') ++p;
    if (!*p) break;
    if (!out.empty()) out += '\\';
    while (*p && *p != '/' && *p != '\\') out += *p++;
  }
  return out;
}

// Two stored files of 5 and 70000 bytes, and a third that copies entry 0, a.txt. The expected
// total is 70005, so the 5 bytes of the copy are not counted although they are written.
cabpack::DeltaWriter ThreeFiles() {
  cabpack::DeltaWriter w(cabpack::DeltaOptions{});
  w.AddStored("/", "a.txt", ToBytes("alpha"));
  w.AddStored("/sub/", "b.bin", ToBytes(Noise(70000, 9)));
  w.AddCopyOfNew("/sub/", "c.txt", 0);
  return w;
}

TEST_F(QxExpandTest, NotificationsOfAnExpansion) {
  std::string pkg = Package(ThreeFiles());
  int ctx = 7;
  ASSERT_EQ(QX_ZExpand(pkg.c_str(), dest().c_str(), temp().c_str(), 1, Record, &ctx), 0);
  EXPECT_EQ(ReadFile(dest() + "/a.txt"), "alpha");
  EXPECT_EQ(ReadFile(dest() + "/sub/b.bin"), Noise(70000, 9));
  EXPECT_EQ(ReadFile(dest() + "/sub/c.txt"), "alpha");
  EXPECT_FALSE(FileExists(work()));  // the work directory is gone
  EXPECT_TRUE(FileExists(temp()));

  std::string order;
  // One digit per notification type lets the whole sequence be compared as a single string.
  for (const Seen& s : seen_) order += static_cast<char>('0' + s.type);
  // names, folders, attributes; entry information; actions; the kind-1
  // stream; total; three files.
  EXPECT_EQ(order, "1110112343434");
  // The indexes below follow the digits of that string: 3 is the entry information, 6 the total, 7
  // and 9 the begins of a.txt and b.bin, and 12 the end of c.txt.
  const Seen& info = seen_[3];
  EXPECT_EQ(info.n.fileCount, 3u);
  EXPECT_EQ(info.n.deltaSize, deltaSize_);
  EXPECT_EQ(info.n.byteCount, 0u);  // no sizes saved
  EXPECT_EQ(info.filePath, "(null)");
  EXPECT_EQ(info.entryPath, "");
  EXPECT_EQ(seen_[6].n.byteCount, 70005u);
  EXPECT_EQ(seen_[7].filePath, pel_NormalizeForTest(&(dest() + "/a.txt")[0]));
  EXPECT_EQ(seen_[7].n.byteCount, 5u);
  EXPECT_EQ(seen_[9].n.byteCount, 70000u);
  EXPECT_EQ(seen_[12].filePath, pel_NormalizeForTest(&(dest() + "/sub/c.txt")[0]));
  for (const Seen& s : seen_) {
    EXPECT_EQ(s.n.userContext, &ctx);
    EXPECT_EQ(s.n.spare, 0u);
  }
}

TEST_F(QxExpandTest, ListingWritesNothing) {
  std::string pkg = Package(ThreeFiles());
  ASSERT_EQ(QX_ZExpand(pkg.c_str(), dest().c_str(), temp().c_str(), 0, Record, nullptr), 0);
  std::vector<std::string> entries;
  int infos = 0;
  for (const Seen& s : seen_) {
    if (s.type != QX_NOTIFY_ENTRY) continue;
    // The entry information has the same type as a listed file and differs by its empty path.
    if (s.entryPath.empty())
      ++infos;
    else
      entries.push_back(s.entryPath);
  }
  EXPECT_EQ(infos, 1);
  // Listed paths keep the destination as it was passed, with forward slashes, unlike the backslash
  // paths of the file notifications.
  EXPECT_EQ(entries, (std::vector<std::string>{dest() + "/a.txt", dest() + "/sub/b.bin",
                                              dest() + "/sub/c.txt"}));
  EXPECT_FALSE(FileExists(dest() + "/a.txt"));
  EXPECT_FALSE(FileExists(work()));
}

TEST_F(QxExpandTest, StopAtTheFirstFile) {
  std::string pkg = Package(ThreeFiles());
  // The seven notifications "1110112" come first, so this index depends on the order checked in
  // NotificationsOfAnExpansion.
  g_stopAt = 7;  // the first file-begin
  EXPECT_EQ(QX_ZExpand(pkg.c_str(), dest().c_str(), temp().c_str(), 1, Record, nullptr), 2);
  EXPECT_EQ(seen_.back().type, QX_NOTIFY_FILE_BEGIN);
  // The answer 0 arrives before the file is created, so neither it nor the folder of the later
  // files may exist.
  EXPECT_FALSE(FileExists(dest() + "/a.txt"));
  EXPECT_FALSE(FileExists(dest() + "/sub"));
  EXPECT_FALSE(FileExists(work()));
  // The context stays after a failure; the next run starts from the defaults.
  seen_.clear();
  g_stopAt = -1;
  EXPECT_EQ(QX_ZExpand(pkg.c_str(), dest().c_str(), temp().c_str(), 1, Record, nullptr), 0);
  EXPECT_EQ(ReadFile(dest() + "/sub/c.txt"), "alpha");
}

TEST_F(QxExpandTest, ResultCodesOfBadPackages) {
  std::string text = dir_ / "text.pel";
  WriteFile(text, "just some text, not a cabinet\n");
  std::string good = Package(ThreeFiles());
  std::string bytes = ReadFile(good);
  std::string wrongTag = bytes;
  // Flips the lowest bit of byte 2227, the last of the 2188 bytes that start at offset 40. This
  // one bit is enough for the package to be rejected with 3, the same code as plain text.
  wrongTag[40 + 2188 - 1] ^= 1;
  WriteFile(dir_ / "tag.pel", wrongTag);
  std::string damaged = bytes;
  damaged[damaged.size() - 100] ^= 0x55;  // inside the last data block
  WriteFile(dir_ / "damaged.pel", damaged);
  WriteFile(dir_ / "short.pel", bytes.substr(0, bytes.size() / 2));
  // A file of the wrong kind gives 3 and a missing one 4. A package that starts correctly but is
  // damaged or cut off further on gives 5.
  struct Case {
    std::string path;
    int32_t code;
  } cases[] = {
      {text, 3},
      {dir_ / "tag.pel", 3},
      {dir_ / "missing.pel", 4},
      {dir_ / "damaged.pel", 5},
      {dir_ / "short.pel", 5},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(QX_ZExpand(c.path.c_str(), dest().c_str(), temp().c_str(), 1, Record, nullptr),
              c.code)
        << c.path;
    EXPECT_FALSE(FileExists(work())) << c.path;
    // a.txt is the first entry and the damage lies near the end, yet even this file must not be
    // left in the destination.
    EXPECT_FALSE(FileExists(dest() + "/a.txt")) << c.path;
  }
  EXPECT_EQ(QX_ZIsPelsaCab(good.c_str()), 1);
  EXPECT_EQ(QX_ZIsPelsaCab((dir_ / "tag.pel").c_str()), 0);
  EXPECT_EQ(QX_IsPelsaCab(text.c_str()), 0);
  EXPECT_EQ(QX_IsPelsaCab((dir_ / "missing.pel").c_str()), 0);
}

TEST_F(QxExpandTest, HeaderStringsAndVersions) {
  cabpack::DeltaWriter w(cabpack::DeltaOptions{});
  w.AddStored("/", "f", ToBytes("x"));
  Bytes delta = w.Build();
  std::string path = dir_ / "plain.qxd";
  WriteFile(path, std::string(delta.begin(), delta.end()));

  char out[QX_HEADER_STRING_CAPACITY];
  // The filler shows whether the call wrote to the buffer: an empty string puts a NUL over the
  // first Z, while a refused call leaves it.
  memset(out, 'Z', sizeof out);
  ASSERT_TRUE(GetHeaderString(path.c_str(), out));
  EXPECT_STREQ(out, "");
  int32_t version = -5;
  EXPECT_EQ(QX_GetDeltaVersion(path.c_str(), &version), 1);
  EXPECT_EQ(version, 101);
  EXPECT_EQ(IsQXDFromFile(path.c_str()), 0);

  ASSERT_TRUE(SetHeaderString(path.c_str(), "abc"));
  ASSERT_TRUE(GetHeaderString(path.c_str(), out));
  EXPECT_STREQ(out, "abc");
  std::string stored = ReadFile(path);
  EXPECT_EQ(stored[0], 4);  // the NUL is inside the stored length
  // The four counted bytes end at offset 6, where the empty header ended at 2. Everything behind
  // the header must be carried over unchanged.
  EXPECT_EQ(stored.substr(6), std::string(delta.begin() + 2, delta.end()));
  EXPECT_EQ(QX_GetDeltaVersion(path.c_str(), &version), 1);
  EXPECT_FALSE(FileExists(path + "n"));

  // A header longer than the caller's buffer is refused, not copied.
  ASSERT_TRUE(SetHeaderString(path.c_str(), std::string(300, 'h').c_str()));
  memset(out, 'Z', sizeof out);
  EXPECT_FALSE(GetHeaderString(path.c_str(), out));
  EXPECT_EQ(out[0], 'Z');
  EXPECT_FALSE(GetHeaderString("", out));
  // A value that is no version shows that a failed call leaves the caller's variable alone.
  version = -5;
  EXPECT_EQ(QX_GetDeltaVersion((dir_ / "missing").c_str(), &version), 0);
  EXPECT_EQ(version, -5);

  // One length byte, the bytes it counts (more than the 128-byte buffer),
  // then a zero word.
  std::string qxd(1, static_cast<char>(200));
  qxd += std::string(200, 'x') + std::string(4, '\0');
  WriteFile(dir_ / "q", qxd);
  EXPECT_EQ(IsQXDFromFile((dir_ / "q").c_str()), 1);
  // The first byte still announces 200 bytes but only 149 follow, so the count runs past the end
  // of the file.
  WriteFile(dir_ / "q", qxd.substr(0, 150));
  EXPECT_EQ(IsQXDFromFile((dir_ / "q").c_str()), 0);
  EXPECT_EQ(GetDllVersion(), 101);
  EXPECT_EQ(GetDllVersion(), 101);
}

TEST_F(QxExpandTest, ZippedSizeAndCleanup) {
  // The repeated letter shrinks to almost nothing, but the noise hardly compresses. That keeps the
  // output near 20000 bytes, large enough to reach the disk.
  std::string data = std::string(50000, 'a') + Noise(20000, 4);
  WriteFile(dir_ / "z", data);
  int32_t size = integGetZippedSize((dir_ / "z").c_str());
  ASSERT_GT(size, 0);
  std::string z = ReadFile(dir_ / "z.out");  // outgrew the window, so it stays on disk
  EXPECT_EQ(static_cast<int32_t>(z.size()), size);
  std::vector<uint8_t> back(data.size());
  // On input n is the room in the buffer, on output the length produced. Z_OK also means that the
  // zlib checksum matched, so z.out holds a complete stream.
  uLongf n = back.size();
  ASSERT_EQ(uncompress(back.data(), &n, reinterpret_cast<const Bytef*>(z.data()), z.size()), Z_OK);
  EXPECT_EQ(std::string(back.begin(), back.end()), data);
  EXPECT_EQ(integGetZippedSize((dir_ / "missing").c_str()), -1);

  std::filesystem::create_directories(dir_ / "clean");
  WriteFile(dir_ / "clean/x", "1");
  EXPECT_TRUE(CleanTempDirectory((dir_ / "clean").c_str()));
  EXPECT_FALSE(FileExists(dir_ / "clean"));
  // The folder is already gone, and a second cleanup reports that as failure.
  EXPECT_FALSE(CleanTempDirectory((dir_ / "clean").c_str()));
}

}  // namespace
}  // namespace peltest

namespace peltest {
namespace {

// With an old version: copies by index into the old list, sorted without
// regard to case; a kind without progress ticks is refused.
TEST_F(QxExpandTest, CopiesFromAnOldVersion) {
  std::filesystem::create_directories(dir_ / "old/sub");
  WriteFile(dir_ / "old/B.txt", "bee");
  WriteFile(dir_ / "old/a.txt", "ay");
  WriteFile(dir_ / "old/sub/c.txt", "sea");
  // Both packages are built alike, so the kind alone decides between success and refusal.
  for (int32_t kind : {4, 6}) {
    cabpack::DeltaWriter w(cabpack::DeltaOptions{});
    w.AddStored("/", "new.txt", ToBytes("n"));
    cabpack::DeltaEntry copy;
    copy.folder = "/kept/";
    copy.name = "b-again.txt";
    copy.kind = kind;
    // Index 1 is B.txt only if case is ignored. A sort by exact case would put B.txt first, and
    // index 1 would then give "ay" instead of "bee".
    copy.source = 1;  // a.txt, B.txt, sub/c.txt
    w.Add(copy);
    std::string path = Package(w, "old.pel");
    // Each kind gets its own output folder, so files from the first run cannot affect the checks
    // of the second.
    std::string out = dir_ / ("new" + std::to_string(kind));
    int32_t result = QX_DExpand(path.c_str(), (dir_ / "old").c_str(), out.c_str(), temp().c_str(),
                                1, Record, nullptr);
    if (kind == 4) {
      // Here 1 means success and 0 failure, the reverse of QX_ZExpand, where 0 is success.
      EXPECT_EQ(result, 1);
      EXPECT_EQ(ReadFile(out + "/kept/b-again.txt"), "bee");
      EXPECT_EQ(ReadFile(out + "/new.txt"), "n");
    } else {
      EXPECT_EQ(result, 0);
      EXPECT_FALSE(FileExists(out + "/kept/b-again.txt"));
    }
    EXPECT_FALSE(FileExists(work()));
  }
}

}  // namespace
}  // namespace peltest

namespace peltest {
namespace {

std::vector<std::string>* g_legacy = nullptr;
void QX_CDECL LegacyList(uint32_t zero, uint32_t one, char* path, void* context) {
  // Joins the two numbers as digits before the path, as in "01 path ctx". The suffix tells only
  // that some context arrived, not which one.
  g_legacy->push_back(std::to_string(zero) + std::to_string(one) + " " + path +
                      (context ? " ctx" : ""));
}
void QX_CDECL LegacyBegin(uint32_t size, uint32_t ticks, char* path, void*) {
  g_legacy->push_back("begin " + std::to_string(size) + "/" + std::to_string(ticks) + " " + path);
}
int g_polls = 0;
void QX_CDECL LegacyPoll(void*) { ++g_polls; }

// The plain interface with its eight C callbacks, any of which may be null.
TEST_F(QxExpandTest, LegacyCallbacks) {
  std::string pkg = Package(ThreeFiles());
  std::vector<std::string> seen;
  // Must be set before the first call, since the callbacks write through it unchecked.
  g_legacy = &seen;
  int ctx = 1;
  // The last argument chooses the mode: 0 lists, 1 expands. The first may be null, as here, or
  // empty, as in the calls below.
  EXPECT_EQ(QX_Expand(nullptr, dest().c_str(), pkg.c_str(), temp().c_str(), LegacyPoll, nullptr,
                      nullptr, nullptr, nullptr, LegacyList, nullptr, nullptr, &ctx, 0),
            1);
  ASSERT_EQ(seen.size(), 3u);
  EXPECT_EQ(seen[1], "01 " + dest() + "/sub/b.bin ctx");
  EXPECT_GT(g_polls, 0);
  seen.clear();
  EXPECT_EQ(QX_Expand("", dest().c_str(), pkg.c_str(), temp().c_str(), nullptr, nullptr, nullptr,
                      nullptr, LegacyBegin, nullptr, nullptr, nullptr, nullptr, 1),
            1);
  ASSERT_EQ(seen.size(), 3u);
  EXPECT_EQ(seen[0], "begin 5/1 " + dest() + "/a.txt");
  EXPECT_EQ(ReadFile(dest() + "/sub/c.txt"), "alpha");
  // A failure is false, and the work directory goes all the same.
  EXPECT_EQ(QX_Expand("", dest().c_str(), (dir_ / "missing.pel").c_str(), temp().c_str(), nullptr,
                      nullptr, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr, 1),
            0);
  EXPECT_FALSE(FileExists(work()));
  g_legacy = nullptr;
}

}  // namespace
}  // namespace peltest
