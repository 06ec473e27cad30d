// The builder's output read back by the package reader, and by unzip.
#include <stdio.h>
#include <stdlib.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <algorithm>
#include <fstream>

#include "launcher/stub_command_line.h"
#include "stub/layout/package_reader.h"
#include "tools/mkpackage/setup_builder.h"
#include "tools/mkpackage/tests/fixtures.h"

namespace {

using namespace layout;
using namespace mkpackage;

// The stamps are constants and not the clock, so repeated builds can be compared byte for byte.
// They use the DOS packing: the date holds the year from 1980, month and day, and the time holds
// hours, minutes and half the seconds, so 3, 4 and 3 mean 3:04:06.
EntryInput Entry(const std::string& name, std::vector<uint8_t> data) {
  EntryInput e;
  e.present = true;
  e.name = name;
  e.data = std::move(data);
  e.dosDate = (46 << 9) | (1 << 5) | 2;
  e.dosTime = (3 << 11) | (4 << 5) | 3;
  return e;
}

// One combination to build: with a launcher or as a bare stub, ZIP or raw entries, with or without
// the five optional helper entries.
struct Shape {
  const char* name;
  bool launcher, zip, helpers;
};

// Fills the header fields with distinct values, so that a field read from the wrong place is
// likely to show.
SetupInputs Inputs(const Shape& s) {
  SetupInputs in;
  in.withLauncher = s.launcher;
  in.launcher = fixtures::MakeLauncher();
  in.stub = fixtures::MakeStub();
  PackageSpec& p = in.package;
  p.zipMode = s.zip;
  // The ZIP and helper flags are not named here; the builder has to add them from the entries,
  // which EveryShapeReadsBack checks.
  p.extraFlags = HeaderFlags::kShowAtOnce | HeaderFlags::kNoGradient | 1;
  // Negative values and values beyond one byte show that all 16 bits and the sign survive.
  const int16_t g[6] = {128, 0, 255, -128, 0, -255};
  std::copy(g, g + 6, p.gradient);
  p.exitEventOffset = 12;
  // Larger than 65535, so a field cut to 16 bits would be noticed.
  p.cancelEventOffset = 67205;
  p.fontCharset = 1;
  p.fontPointSize = 9;
  p.fontFace = "MS Sans Serif";
  p.title = "Product Setup";
  p.statusText = "Initializing Kest Installation Wizard...";
  p.fixed[kBitmapEntry] = Entry("", fixtures::Sample(1500, 1));
  p.fixed[kScriptEntry] = Entry("", fixtures::Sample(3000, 2));
  p.fixed[kEngineEntry] = Entry("KEST0001.DLL", fixtures::Sample(9000, 3));
  if (s.helpers) {
    p.fixed[kPatchHelperEntry] = Entry("PATCH.DLL", fixtures::Sample(700, 4));
    p.fixed[kRegisterHelperEntry] = Entry("OCXREG32.EXE", fixtures::Sample(748, 5));
    p.fixed[kProgressUiHelperEntry] = Entry("PROGUI.DLL", fixtures::Sample(300, 6));
    p.fixed[kDownloadHelperEntry] = Entry("DOWNLOAD.DLL", fixtures::Sample(200, 7));
    p.fixed[kDiskPromptEntry] = Entry("FILE0008.DAT", fixtures::Sample(479, 8));
  }
  // The records cover a short text, an empty entry and one of 100000 bytes, whose size does not
  // fit in 16 bits.
  p.records.push_back(Entry("README.TXT", fixtures::Bytes("Read me.\r\n")));
  p.records.push_back(Entry("EMPTY.DAT", {}));
  p.records.push_back(Entry("BIG.BIN", fixtures::Sample(100000, 9)));
  return in;
}

// The process id keeps test processes that run side by side apart. Calls with the same suffix in
// one process share a path, and the later one overwrites the file.
std::string TempFile(const std::string& suffix, const std::vector<uint8_t>& bytes) {
  std::string path = ::testing::TempDir() + "mkpackage_" + std::to_string(getpid()) + suffix;
  std::ofstream(path, std::ios::binary).write(reinterpret_cast<const char*>(bytes.data()), bytes.size());
  return path;
}

// Returns what the command prints to standard output. The exit status is dropped, so a caller that
// needs it has the shell echo it. If the command cannot be started the result is empty, which
// fails the callers' comparisons.
std::string Command(const std::string& cmd) {
  std::string out;
  FILE* p = popen(cmd.c_str(), "r");
  if (!p) return out;
  char buf[4096];
  size_t n;
  while ((n = fread(buf, 1, sizeof buf, p)) > 0) out.append(buf, n);
  pclose(p);
  return out;
}

// Builds each shape and compares what the reader finds with the inputs, from the header through
// the fixed entries to the records.
TEST(RoundTrip, EveryShapeReadsBack) {
  const Shape shapes[] = {
      {"launcher, ZIP, all helpers", true, true, true},
      {"launcher, ZIP, no helpers", true, true, false},
      {"launcher, raw, all helpers", true, false, true},
      {"stub form, ZIP", false, true, true},
      {"stub form, raw", false, false, false},
  };
  for (const Shape& s : shapes) {
    SCOPED_TRACE(s.name);
    SetupInputs in = Inputs(s);
    SetupResult r;
    std::string error;
    ASSERT_TRUE(BuildSetup(in, &r, &error)) << error;

    Package pkg;
    ASSERT_TRUE(ReadPackage(r.file, s.launcher ? PackageForm::kLauncher : PackageForm::kStub, &pkg, &error)) << error;
    EXPECT_EQ(pkg.location.imageOffset, r.imageOffset);
    // Patching changes the marker's bytes but not the stub's length, so the input's size is the
    // right one to expect.
    EXPECT_EQ(pkg.location.stubImageSize, in.stub.size()) << "size marker patched";
    // In the stub form `imageOffset` is 0, so the package starts right at the stub's length, 3000.
    EXPECT_EQ(pkg.location.packageStart, r.imageOffset + in.stub.size());
    const PackageHeader& h = pkg.header;
    // Flags the builder must add by itself. Of the helpers, only the patch and register ones have
    // a flag here; the other three must not change the header flags.
    uint32_t implied = (s.zip ? HeaderFlags::kZipEntries : 0) |
                       (s.helpers ? HeaderFlags::kHasPatchHelper | HeaderFlags::kHasRegisterHelper : 0);
    EXPECT_EQ(h.headerFlags, in.package.extraFlags | implied);
    EXPECT_EQ(std::vector<int16_t>(h.gradient, h.gradient + 6), std::vector<int16_t>({128, 0, 255, -128, 0, -255}));
    EXPECT_EQ(h.exitEventOffset, 12u);
    EXPECT_EQ(h.cancelEventOffset, 67205u);
    EXPECT_EQ(h.fontCharset, 1);
    EXPECT_EQ(h.fontPointSize, 9);
    EXPECT_EQ(pkg.fontFace, "MS Sans Serif");
    EXPECT_EQ(pkg.title, "Product Setup");
    EXPECT_EQ(pkg.statusText, "Initializing Kest Installation Wizard...");

    // Fixed entries in their order, each with its bytes and sizes.
    std::vector<FixedEntry> want = {kBitmapEntry, kScriptEntry, kEngineEntry};
    if (s.helpers)
      for (FixedEntry e : {kPatchHelperEntry, kRegisterHelperEntry, kProgressUiHelperEntry, kDownloadHelperEntry,
                           kDiskPromptEntry})
        want.push_back(e);
    ASSERT_EQ(pkg.fixed.size(), want.size());
    // The first fixed entry starts behind the fixed header and its text block. Adding each stored
    // size then gives the next start, and after the last entry `at` must equal `entryBase`.
    uint32_t at = pkg.location.packageStart + kHeaderFixedSize + h.textLength;
    for (size_t i = 0; i < want.size(); ++i) {
      const FixedEntryRead& f = pkg.fixed[i];
      EXPECT_EQ(f.kind, want[i]);
      EXPECT_EQ(f.entry.offset, at) << "entries follow one another";
      EXPECT_EQ(f.entry.data, in.package.fixed[f.kind].data) << f.kind;
      // Raw entries carry no name, so the reader must return an empty one.
      EXPECT_EQ(f.entry.name, s.zip ? in.package.fixed[f.kind].name : "") << f.kind;
      at += f.entry.stored;
    }
    EXPECT_EQ(h.entrySizes.scriptSize, 3000u);
    EXPECT_EQ(h.entrySizes.bitmapSize, 1500u);
    // The slot of an absent helper must read as zero.
    EXPECT_EQ(h.entrySizes.diskPromptSize, s.helpers ? 479u : 0u);
    EXPECT_EQ(pkg.entryBase, at);
    EXPECT_EQ(pkg.entryBase, r.package.entryBase);

    // Record-addressed entries through the manifest's offsets.
    ASSERT_EQ(r.package.manifest.size(), in.package.records.size());
    for (size_t i = 0; i < r.package.manifest.size(); ++i) {
      // Records are in no header slot; they are found only through the manifest's start and end.
      const ManifestEntry& m = r.package.manifest[i];
      const EntryInput& src = in.package.records[i];
      EXPECT_EQ(m.name, src.name);
      ReadEntry e;
      ASSERT_TRUE(ReadRecordEntry(r.file, pkg, m.start, m.end, m.size, &e, &error)) << error;
      EXPECT_EQ(e.data, src.data) << m.name;
      EXPECT_EQ(e.crc, m.crc);
      // The date is compared in ZIP mode only.
      if (s.zip) {
        EXPECT_EQ(e.dosDate, src.dosDate);
      }
    }

    // These rules come from the launcher: it must find the image by its scan and copy a fixed
    // length from there. The file also has to end on a 512-byte boundary.
    if (s.launcher) {
      EXPECT_LT(r.imageOffset, kImageOffsetLimit);
      EXPECT_GE(r.file.size(), r.imageOffset + kStubCopyLength) << "the launcher's copy stays inside the file";
      EXPECT_EQ(launcher::FindStubImage(r.file.data(), r.file.size()), r.imageOffset);
      EXPECT_EQ(r.file.size() % 512, 0u);
    }
    // The end record and its comment close the package.
    const std::vector<uint8_t>& b = r.package.bytes;
    // Checked first, because the lines below step back from the end by these lengths.
    ASSERT_GE(b.size(), kEndRecordSize + kZipCommentLength);
    EXPECT_EQ(std::string(b.end() - kZipCommentLength, b.end()), "Windows Self-Installing Executable");
    // The end record lies directly in front of the comment, so its signature is found by stepping
    // back over both.
    EXPECT_EQ(ReadU32(&b[b.size() - kZipCommentLength - kEndRecordSize]), kEndSignature);
  }
}

// Checks the ZIP structures with an independent reader, which must cope with the executable in
// front of them. The `unzip` program has to be installed, or the test fails.
TEST(RoundTrip, ZipToolsReadTheSetupExecutable) {
  for (bool launcher : {true, false}) {
    SCOPED_TRACE(launcher ? "launcher form" : "stub form");
    SetupInputs in = Inputs({"", launcher, true, true});
    SetupResult r;
    std::string error;
    ASSERT_TRUE(BuildSetup(in, &r, &error)) << error;
    std::string path = TempFile(".exe", r.file);
    // Error output is merged in and the exit code printed, since Command() passes on neither.
    std::string test = Command("unzip -t '" + path + "' 2>&1; echo rc=$?");
    EXPECT_NE(test.find("No errors detected"), std::string::npos) << test;
    EXPECT_NE(test.find("rc=0"), std::string::npos) << test;
    // Named entries only: bitmap and script have no name and no record.
    std::string list = Command("unzip -Z1 '" + path + "'");
    // The order is part of the check: named fixed entries first, then the records as they were
    // added.
    EXPECT_EQ(list, "KEST0001.DLL\nPATCH.DLL\nOCXREG32.EXE\nPROGUI.DLL\nDOWNLOAD.DLL\nFILE0008.DAT\n"
                    "README.TXT\nEMPTY.DAT\nBIG.BIN\n");
    std::string big = Command("unzip -p '" + path + "' BIG.BIN");
    std::vector<uint8_t> want = in.package.records[2].data;
    EXPECT_EQ(std::vector<uint8_t>(big.begin(), big.end()), want) << "unzip inflates what went in";
    // After a failure the file is kept for inspection. Both forms use the same path, so a second
    // pass replaces what the first one left.
    if (!HasFailure()) remove(path.c_str());
  }
}

// Guards against anything in the output that varies between runs, such as the current time.
TEST(RoundTrip, SameInputsSameBytes) {
  SetupInputs in = Inputs({"", true, true, true});
  SetupResult a, b;
  std::string error;
  ASSERT_TRUE(BuildSetup(in, &a, &error)) << error;
  ASSERT_TRUE(BuildSetup(in, &b, &error)) << error;
  EXPECT_EQ(a.file, b.file);
  // The manifest does not depend on the fixed entries: it can be made
  // before the script exists.
  std::vector<StoredEntry> stored(in.package.records.size());
  // Stores the records alone, without stub, launcher or fixed entries. The lines can still match
  // because manifest offsets count from `entryBase`, wherever that ends up in the file.
  for (size_t i = 0; i < stored.size(); ++i) ASSERT_TRUE(StoreEntry(in.package.records[i], true, &stored[i], &error));
  std::vector<ManifestEntry> early = LayoutRecords(stored);
  ASSERT_EQ(early.size(), a.package.manifest.size());
  for (size_t i = 0; i < early.size(); ++i)
    EXPECT_EQ(FormatManifestLine(early[i]), FormatManifestLine(a.package.manifest[i]));
}

// Runs both forms, because the package starts at a different place in each and the slot has to be
// found in both.
TEST(RoundTrip, ExpectedLengthIsTheFileLength) {
  for (bool launcher : {true, false}) {
    SetupInputs in = Inputs({"", launcher, true, false});
    in.setExpectedLength = true;
    SetupResult r;
    std::string error;
    ASSERT_TRUE(BuildSetup(in, &r, &error)) << error;
    Package pkg;
    ASSERT_TRUE(ReadPackage(r.file, launcher ? PackageForm::kLauncher : PackageForm::kStub, &pkg, &error)) << error;
    // The length includes the slot itself and whatever stands in front of the package, not just
    // the package.
    EXPECT_EQ(pkg.header.entrySizes.expectedLength, r.file.size());
    r.file.push_back(0);  // a file that grew no longer passes
    EXPECT_FALSE(ReadPackage(r.file, launcher ? PackageForm::kLauncher : PackageForm::kStub, &pkg, &error));
  }
}

}  // namespace

namespace {

// Slot 4 without bit 15, slot 3 and slots 8-10 are carried and read by
// nobody: values there move no entry.
TEST(RoundTrip, UnreadSlotsMoveNothing) {
  // Built without helpers, so the patch helper's flag is clear at first and its slot should be
  // ignored.
  SetupInputs in = Inputs({"", false, true, false});
  SetupResult r;
  std::string error;
  ASSERT_TRUE(BuildSetup(in, &r, &error)) << error;
  // `before` keeps the layout and the flags of the untouched file for the comparisons and the last
  // write.
  Package before, after;
  ASSERT_TRUE(ReadPackage(r.file, PackageForm::kStub, &before, &error)) << error;
  for (EntrySlot s : {kUnusedSlot3, kPatchHelperStoredSlot, kUnusedSlot8, kUnusedSlot9, kUnusedSlot10})
    WriteU32(&r.file[r.packageStart + kHeaderEntrySizesOffset + 4 * s], 33081);
  ASSERT_TRUE(ReadPackage(r.file, PackageForm::kStub, &after, &error)) << error;
  // `entryBase` is reached by adding up the stored sizes, so a slot wrongly counted would move it
  // by 33081.
  EXPECT_EQ(after.entryBase, before.entryBase);
  EXPECT_EQ(after.fixed.size(), before.fixed.size());
  // With bit 15 set the same slot names an entry that is not there.
  WriteU32(&r.file[r.packageStart + kHeaderFlagsOffset], before.header.headerFlags | HeaderFlags::kHasPatchHelper);
  EXPECT_FALSE(ReadPackage(r.file, PackageForm::kStub, &after, &error));
}

}  // namespace
