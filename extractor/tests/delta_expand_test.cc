#include <gtest/gtest.h>
#include <sys/stat.h>

#include <filesystem>
#include <string>
#include <vector>

#include "base/exception.h"
#include "base/fsys.h"
#include "base/stream.h"
#include "delta/delta_format.h"
#include "delta/model_hook.h"
#include "delta_fixture.h"

namespace peltest {
namespace {

using cabpack::Bytes;
using cabpack::DeltaEntry;
using cabpack::DeltaOptions;
using cabpack::DeltaWriter;
namespace d = pel::delta;

// 2001-01-01 00:00:00 UTC in 100 ns units since 1601.
constexpr uint64_t kTime2001 = 126227808000000000ull;

TEST_F(DeltaFixture, StoredFilesWithAttributesAndTimes) {
  DeltaWriter w(DeltaOptions{});
  w.AddStored("/", "root.txt", ToBytes("at the root"));
  w.AddStored("/a/", "one.bin", ToBytes(Noise(30000, 1)));  // spills to disk
  w.AddStored("/a//b/", "two", ToBytes(""));
  w.Entry(1).attributes = 0x21;  // read-only, archive
  w.Entry(1).written = kTime2001;
  w.Entry(0).written = kTime2001 + 10000000ull * 86400;
  // The copy reads root.txt after it was written: root.txt's access time
  // must still be the delta's at the end.
  w.AddCopyOfNew("/", "copy.txt", 0);
  w.Entry(0).accessed = kTime2001 + 10000000ull * 86400 * 3;
  w.Entry(1).accessed = kTime2001 + 10000000ull * 86400 * 4;
  w.Entry(3).written = kTime2001 + 10000000ull * 86400 * 2;
  w.Entry(3).accessed = kTime2001 + 10000000ull * 86400 * 5;
  ASSERT_EQ(Expand(w.Build()), "");
  // Times first: reading a file below moves its access time.
  struct stat st;
  struct Times {
    const char* path;
    int daysWritten, daysAccessed;
  } times[] = {{"/root.txt", 1, 3}, {"/a/one.bin", 0, 4}, {"/copy.txt", 2, 5}};
  for (const Times& t : times) {
    ASSERT_EQ(stat((dest() + t.path).c_str(), &st), 0) << t.path;
    EXPECT_EQ(st.st_mtime, 978307200 + 86400 * t.daysWritten) << t.path;
    EXPECT_EQ(st.st_atime, 978307200 + 86400 * t.daysAccessed) << t.path;
  }

  EXPECT_EQ(ReadFile(dest() + "/root.txt"), "at the root");
  EXPECT_EQ(ReadFile(dest() + "/a/one.bin"), Noise(30000, 1));
  EXPECT_TRUE(FileExists(dest() + "/a/b/two"));
  EXPECT_EQ(ReadFile(dest() + "/a/b/two"), "");
  ASSERT_EQ(stat((dest() + "/a/one.bin").c_str(), &st), 0);
  EXPECT_EQ(st.st_mtime, 978307200);
  EXPECT_EQ(st.st_mode & 0222, 0u);  // marked read-only after it was written
  ASSERT_EQ(stat((dest() + "/root.txt").c_str(), &st), 0);
  EXPECT_EQ(st.st_mtime, 978307200 + 86400);
  EXPECT_NE(st.st_mode & 0200, 0u);
  EXPECT_EQ(ReadFile(dest() + "/copy.txt"), "at the root");
  // "Attrib" is deleted once applied; the other work files stay until the
  // work directory is removed.
  EXPECT_FALSE(FileExists(temp() + "/pe" + std::to_string(pel::fsys::ThreadId()) + "/Attrib"));

  // No sizes saved: a file begins with the sum of its lengths; separator runs
  // are collapsed in what the callbacks see.
  std::vector<std::string> begins = Begins();
  ASSERT_EQ(begins.size(), 4u);
  EXPECT_EQ(begins[2], dest() + "/a/b/two");
  for (const Event& e : events_)
    if (e.what == "begin" && e.path == dest() + "/a/one.bin") {
      EXPECT_EQ(e.a, 30000u);
    }
  EXPECT_EQ(events_.front().what, "stream");  // names, folders, attributes come first
}

TEST_F(DeltaFixture, CallbackOrderAndPasses) {
  DeltaOptions o;
  o.saveSizes = true;
  DeltaWriter w(o);
  w.AddCopyOfNew("/", "copy", 3);  // of a file later in file order, rebuilt in an earlier pass
  DeltaEntry consumed;
  consumed.folder = "/";
  consumed.name = "skip2";
  consumed.kind = d::kConsumed49;
  consumed.portions.assign(49, ToBytes("zz"));
  w.Add(consumed);
  DeltaEntry six;
  six.folder = "/";
  six.name = "skip3";
  six.kind = d::kConsumed6;
  six.portions.assign(6, ToBytes("q"));
  w.Add(six);
  w.AddStored("/s/", "source", ToBytes("copied content"));
  ASSERT_EQ(Expand(w.Build()), "");

  EXPECT_EQ(ReadFile(dest() + "/copy"), "copied content");
  EXPECT_FALSE(FileExists(dest() + "/skip2"));
  EXPECT_FALSE(FileExists(dest() + "/skip3"));
  // Kinds 2 and 3 first, then the stored file, the kind-5 copy last.
  std::vector<std::string> want = {dest() + "/skip2", dest() + "/skip3", dest() + "/s/source",
                                   dest() + "/copy"};
  EXPECT_EQ(Begins(), want);
  // Streams: names, folders, sizes, attributes, actions, then 1 + 49 + 6 group streams.
  std::vector<std::string> kinds;
  for (const Event& e : events_) kinds.push_back(e.what);
  ASSERT_GE(kinds.size(), 5u + 56 + 2);
  for (int i = 0; i < 4; ++i) EXPECT_EQ(kinds[i], "stream") << i;
  EXPECT_EQ(kinds[4], "info");
  EXPECT_EQ(events_[4].b, 4u);
  for (int i = 5; i < 5 + 57; ++i) EXPECT_EQ(kinds[i], "stream") << i;
  EXPECT_EQ(kinds[62], "total");
  EXPECT_EQ(events_[62].a, 14u + 98 + 6);
  // Sizes are saved: the copy reports the size saved for it.
  EXPECT_EQ(events_.back().what, "end");
  const Event& lastBegin = events_[events_.size() - 2];
  EXPECT_EQ(lastBegin.a, 14u);
  EXPECT_EQ(lastBegin.b, 1u);  // one tick for a copy
}

TEST_F(DeltaFixture, VersionAboveOursIsRefused) {
  DeltaOptions o;
  o.version = 102;
  DeltaWriter w(o);
  w.AddStored("/", "f", ToBytes("x"));
  EXPECT_EQ(Expand(w.Build()), "the version of the expander is too low for extracting this delta\n");
  EXPECT_FALSE(FileExists(dest() + "/f"));
}

TEST_F(DeltaFixture, ExistingReadOnlyTargetIsReplaced) {
  std::filesystem::create_directories(dest());
  WriteFile(dest() + "/f", "old");
  chmod((dest() + "/f").c_str(), 0444);
  DeltaWriter w(DeltaOptions{});
  w.AddStored("/", "f", ToBytes("new"));
  ASSERT_EQ(Expand(w.Build()), "");
  EXPECT_EQ(ReadFile(dest() + "/f"), "new");
}

TEST_F(DeltaFixture, PathsLeavingTheDestinationAreRefused) {
  struct Case {
    const char* folder;
    const char* name;
  } cases[] = {
      {"/", "../escape"}, {"/", ".."}, {"/", ".. "}, {"/", "C:escape"}, {"/", "/abs"},
      {"/", "\\abs"},     {"/../", "escape"}, {"/a/..\\..\\", "escape"}, {"//server/", "x"},
      {"/a/b/../../../", "escape"}, {"/c:/", "x"},
  };
  for (const Case& c : cases) {
    events_.clear();
    DeltaWriter w(DeltaOptions{});
    w.AddStored("/", "fine", ToBytes("ok"));
    w.AddStored(c.folder, c.name, ToBytes("bad"));
    EXPECT_EQ(Expand(w.Build()).rfind("The client package holds a file that cannot be installed: ", 0),
              0u)
        << c.folder << c.name;
    EXPECT_TRUE(Begins().empty());
    EXPECT_FALSE(FileExists(dir_ / "escape"));
  }
}

// Names the target would send to a device, strip, or take for another
// entry: the run is refused before any file is written, with a text that
// names the file and the reason.
TEST_F(DeltaFixture, NamesTheTargetWouldChangeAreRefusedBeforeAnyWrite) {
  struct Case {
    std::vector<std::pair<std::string, std::string>> files;  // folder, name
    const char* text;
  } cases[] = {
      {{{"/", "aux.txt"}}, "/aux.txt is a device name."},
      {{{"/logs/", "LPT1.log"}}, "/logs/LPT1.log is a device name."},
      {{{"/", "nul"}}, "/nul is a device name."},
      {{{"/com1/", "x"}}, "/com1/x is a device name."},
      {{{"/", "x."}}, "/x. ends in a dot or a blank."},
      {{{"/", "x "}}, "/x  ends in a dot or a blank."},
      {{{"/e/", "a"}, {"/e /", "b"}}, "/e /b ends in a dot or a blank."},
      {{{"/", "same"}, {"/", "SAME"}}, "/SAME appears twice."},
      {{{"/d/", "f"}, {"/D/", "f"}}, "/D/f appears twice."},
      {{{"/", "x"}, {"/x/", "y"}}, "/x is a file and a folder."},
      {{{"/a/", "b"}, {"/A/b/c/", "y"}}, "/a/b is a file and a folder."},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.text);
    events_.clear();
    DeltaWriter w(DeltaOptions{});
    w.AddStored("/", "first", ToBytes("ok"));
    for (const auto& f : c.files) w.AddStored(f.first, f.second, ToBytes("data"));
    EXPECT_EQ(Expand(w.Build()),
              std::string("The client package holds a file that cannot be installed: ") + c.text);
    EXPECT_TRUE(Begins().empty()) << "a file was begun";
    EXPECT_FALSE(FileExists(dest() + "/first")) << "nothing is written before the refusal";
  }
}

// Damaged deltas end with a failure: never a crash, a hang or a silent skip.
TEST_F(DeltaFixture, DamagedDeltasFail) {
  auto build = [](uint32_t action, int extraLength) {
    DeltaWriter w(DeltaOptions{});
    w.AddStored("/", "a", ToBytes("aaaa"));
    w.AddStored("/", "b", ToBytes("bb"));
    Bytes delta = w.Build();
    // The actions: the two words right after "filesArr"'s length word, found
    // by their known values.
    uint32_t first = d::MakeAction(d::kStored, 0);
    for (size_t i = 0; i + 12 <= delta.size(); ++i) {
      if (memcmp(&delta[i], &first, 4) == 0 && memcmp(&delta[i + 4], &first, 4) == 0) {
        memcpy(&delta[i + 4], &action, 4);
        uint32_t len;
        memcpy(&len, &delta[i + 8], 4);
        len += extraLength;
        memcpy(&delta[i + 8], &len, 4);
        break;
      }
    }
    return delta;
  };
  struct Case {
    const char* what;
    Bytes delta;
    const char* failure;
  } cases[] = {
      {"kind 7", build(d::MakeAction(7, 0), 0), "unknown file action in the delta stream\n"},
      {"kind -1", build(d::MakeAction(-1, 0), 0), "unknown file action in the delta stream\n"},
      {"copy of itself+1", build(d::MakeAction(d::kCopyNew, 2), 0),
       "source index out of range in the delta stream\n"},
      {"negative index", build(d::MakeAction(d::kCopyNew, -1), 0),
       "source index out of range in the delta stream\n"},
      {"old copy without old", build(d::MakeAction(d::kCopyOld, 0), 0),
       "source index out of range in the delta stream\n"},
      {"kind 0 without group", build(d::MakeAction(d::kModelCoded, 0), 0),
       "file action without its stream group\n"},
      {"length beyond the group", build(d::MakeAction(d::kStored, 0), 1000),
       "delta stream ends early\n"},
  };
  for (const Case& c : cases) EXPECT_EQ(Expand(c.delta), c.failure) << c.what;

  // A kind-6 file has no progress ticks; its source list is empty here too.
  EXPECT_EQ(Expand(build(d::MakeAction(d::kCopyOldFirst, 0), 0)),
            "source index out of range in the delta stream\n");

  // Every cut of a good delta fails cleanly.
  DeltaWriter w(DeltaOptions{});
  w.AddStored("/x/", "a", ToBytes("content"));
  w.AddStored("/", "b", ToBytes("more"));
  Bytes good = w.Build();
  for (size_t cut = 0; cut < good.size(); ++cut) {
    Bytes shortDelta(good.begin(), good.begin() + cut);
    EXPECT_NE(Expand(shortDelta), "") << cut;
  }
  // The stored bytes come last: a cut inside them is found before any file
  // is written, as the delta is read in place.
  const size_t stored = std::string("content").size() + std::string("more").size();
  for (size_t cut = good.size() - stored; cut < good.size(); ++cut) {
    Bytes shortDelta(good.begin(), good.begin() + cut);
    EXPECT_EQ(Expand(shortDelta), "delta stream ends early\n") << cut;
    EXPECT_FALSE(peltest::FileExists(dest() + "/b")) << cut;
    EXPECT_FALSE(peltest::FileExists(dest() + "/x/a")) << cut;
  }
  // A file count far beyond the data is refused before anything is sized by it.
  Bytes huge = good;
  uint32_t count = 0x40000000;
  memcpy(&huge[2 + 4], &count, 4);
  EXPECT_EQ(Expand(huge), "file count beyond the delta stream\n");
  EXPECT_EQ(Expand(good), "");
}

class RecordingDecoder : public pel::ModelDecoder {
 public:
  void DecodeModelFile(const pel::ModelFileJob& job) override {
    // Writes the file's portion of sub-streams 0 and 47, and notes the sizes.
    std::string out;
    for (uint32_t k : {0u, 47u}) {
      std::string part(job.lengths[k], 0);
      job.channels[k]->ReadExact(&part[0], job.lengths[k]);
      out += part;
    }
    WriteFile(job.newPath.c_str(), out);
    stored.push_back(job.storedLength);
  }
  std::vector<uint32_t> stored;
};

TEST_F(DeltaFixture, ModelCodedFilesGoThroughTheRegisteredDecoder) {
  auto portions = [](const std::string& first, const std::string& last) {
    std::vector<Bytes> p(48);
    p[0] = ToBytes(first);
    p[47] = ToBytes(last);
    p[5] = ToBytes("desc");
    return p;
  };
  DeltaWriter w(DeltaOptions{});
  w.AddModelCoded("/bin/", "one.dll", portions("AB", "yz"), 4);
  w.AddStored("/", "plain", ToBytes("p"));
  w.AddModelCoded("/bin/", "two.exe", portions("CDE", "!"), 4);
  Bytes delta = w.Build();

  pel::RegisterModelDecoder(nullptr);
  EXPECT_EQ(Expand(delta), "no decoder for model-coded files\n");

  RecordingDecoder decoder;
  pel::RegisterModelDecoder(&decoder);
  events_.clear();
  EXPECT_EQ(Expand(delta), "");
  pel::RegisterModelDecoder(nullptr);
  // The second file starts in every sub-stream where the first stopped.
  EXPECT_EQ(ReadFile(dest() + "/bin/one.dll"), "AByz");
  EXPECT_EQ(ReadFile(dest() + "/bin/two.exe"), "CDE!");
  EXPECT_EQ(ReadFile(dest() + "/plain"), "p");
  // No sizes saved: the sum of the file's 48 lengths.
  EXPECT_EQ(decoder.stored, (std::vector<uint32_t>{8, 8}));
  for (const Event& e : events_)
    if (e.what == "begin" && e.path.find(".dll") != std::string::npos) {
      EXPECT_EQ(e.b, 6u);
    }
}

TEST_F(DeltaFixture, ListsAPlainDelta) {
  DeltaWriter w(DeltaOptions{});
  w.AddStored("/", "a", ToBytes("1"));
  w.AddStored("/x//y/", "b", ToBytes("2"));
  ASSERT_EQ(List(w.Build()), "");
  std::vector<std::string> listed;
  for (const Event& e : events_)
    if (e.what == "list") listed.push_back(e.path);
  EXPECT_EQ(listed, (std::vector<std::string>{dest() + "/a", dest() + "/x/y/b"}));
  EXPECT_FALSE(FileExists(dest() + "/a"));
}

}  // namespace
}  // namespace peltest
