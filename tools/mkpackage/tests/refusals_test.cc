// Damaged packages the reader refuses, and inputs the builder refuses.
#include <gtest/gtest.h>

#include <functional>

#include "stub/layout/package_reader.h"
#include "tools/mkpackage/setup_builder.h"
#include "tools/mkpackage/tests/fixtures.h"

namespace {

using namespace layout;
using namespace mkpackage;

// Setting `present` matters: the builder treats a fixed entry without it as missing, as the "no
// engine" case below shows.
EntryInput Entry(const std::string& name, std::vector<uint8_t> data) {
  EntryInput e;
  e.present = true;
  e.name = name;
  e.data = std::move(data);
  return e;
}

// A complete input that builds without error, so that the one change a case makes is the only
// cause of a refusal. The launcher is filled in for both forms; the stub form ignores it.
SetupInputs Small(bool zip, bool launcher = false) {
  SetupInputs in;
  in.withLauncher = launcher;
  in.launcher = fixtures::MakeLauncher();
  in.stub = fixtures::MakeStub();
  in.package.zipMode = zip;
  in.package.fixed[kBitmapEntry] = Entry("", fixtures::Sample(800, 1));
  in.package.fixed[kScriptEntry] = Entry("", fixtures::Sample(900, 2));
  in.package.fixed[kEngineEntry] = Entry("KEST0001.DLL", fixtures::Sample(2000, 3));
  in.package.records.push_back(Entry("A.TXT", fixtures::Sample(500, 4)));
  return in;
}

// The build result together with the package read back from it. The damage functions take their
// offsets from here instead of from fixed numbers.
struct Built {
  SetupResult r;
  Package pkg;
};

// Uses EXPECT because a gtest ASSERT cannot be used in a function that returns a value. The test
// goes on after a failure here, so DamagedPackages checks `pkg.fixed` before it indexes it.
Built Build(const SetupInputs& in) {
  Built b;
  std::string error;
  EXPECT_TRUE(BuildSetup(in, &b.r, &error)) << error;
  EXPECT_TRUE(ReadPackage(b.r.file, in.withLauncher ? PackageForm::kLauncher : PackageForm::kStub, &b.pkg, &error))
      << error;
  return b;
}

// File offset of a size slot in the package header. Slots are four bytes each, so slot 4 lies 16
// bytes behind the first.
uint32_t SlotAt(const Built& b, EntrySlot s) { return b.r.packageStart + kHeaderEntrySizesOffset + 4 * s; }
// File offset of the i-th fixed entry that was read, counted by position and not by kind. For
// Small() these are 0 the bitmap, 1 the script and 2 the engine.
uint32_t EntryAt(const Built& b, size_t i) { return b.pkg.fixed[i].entry.offset; }

// Each case damages a copy of a good file in one place, and the reader must refuse it for the
// expected reason. That reason keeps a case from passing because some unrelated check failed.
TEST(ReaderRefuses, DamagedPackages) {
  struct Case {
    const char* name;
    // Selects ZIP or raw mode, since the bytes around an entry's data differ: in raw mode the CRC
    // stands behind the data.
    bool zip;
    std::function<void(const Built&, std::vector<uint8_t>&)> damage;
    // Part of the expected message. An empty string is found in any message, so those cases accept
    // whichever check fails first.
    const char* reason;
  } cases[] = {
      {"CRC in the local header", true, [](const Built& b, std::vector<uint8_t>& f) { f[EntryAt(b, 1) + 14] ^= 1; },
       "bad CRC"},
      {"a nonzero extra field", true,
       [](const Built& b, std::vector<uint8_t>& f) { WriteU16(&f[EntryAt(b, 2) + 28], 4); }, "extra field"},
      {"stored size below the local header", true,
       [](const Built& b, std::vector<uint8_t>& f) { WriteU32(&f[SlotAt(b, kScriptStoredSlot)], 29); },
       "below the 30-byte"},
      {"name longer than the stored size", true,
       [](const Built& b, std::vector<uint8_t>& f) { WriteU16(&f[EntryAt(b, 2) + 26], 0xFFFF); }, "below its header"},
      {"stored size one short: stream cut", true,
       [](const Built& b, std::vector<uint8_t>& f) {
         // The entries follow one another by their stored sizes, so one byte less cuts the
         // bitmap's stream and also moves the place where the script is looked for.
         WriteU32(&f[SlotAt(b, kBitmapStoredSlot)], b.pkg.header.entrySizes.bitmapStored - 1);
       },
       ""},
      {"file ends inside the engine", true,
       [](const Built& b, std::vector<uint8_t>& f) { f.resize(EntryAt(b, 2) + 40); }, "truncated"},
      {"file ends inside the header", true,
       [](const Built& b, std::vector<uint8_t>& f) { f.resize(b.r.packageStart + 50); }, "truncated"},
      {"text block without its strings", true,
       [](const Built& b, std::vector<uint8_t>& f) { f[b.r.packageStart + kHeaderTextLengthOffset] = 3; },
       "three strings"},
      {"size slot disagrees with the data", true,
       [](const Built& b, std::vector<uint8_t>& f) { WriteU32(&f[SlotAt(b, kScriptSizeSlot)], 901); }, "header says"},
      {"raw: CRC behind the data", false,
       [](const Built& b, std::vector<uint8_t>& f) { f[EntryAt(b, 1) + b.pkg.fixed[1].entry.stored - 1] ^= 0x80; },
       "bad CRC"},
      {"raw: stored size below the CRC", false,
       [](const Built& b, std::vector<uint8_t>& f) { WriteU32(&f[SlotAt(b, kScriptStoredSlot)], 3); },
       "below its header"},
      {"raw: damaged data", false,
       [](const Built& b, std::vector<uint8_t>& f) {
         // Overwrites bytes 2 to 9 of the bitmap, which is the first fixed entry.
         for (int i = 0; i < 8; ++i) f[EntryAt(b, 0) + 2 + i] = 0xFF;
       },
       ""},
      {"unpatched size marker", true,
       [](const Built& b, std::vector<uint8_t>& f) {
         // The stub stands at the front of the file, so the first match is its marker. The search
         // cannot come up empty, because the builder refuses a stub without one.
         auto at = std::search(f.begin(), f.end(), kStubSizeTag, kStubSizeTag + kStubSizeTagLength);
         WriteU32(&*at + kStubSizeTagLength, 0);
         (void)b;
       },
       "never set"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    Built b = Build(Small(c.zip));
    ASSERT_FALSE(b.pkg.fixed.empty());
    // Damage goes into a copy, so the offsets in `b` keep describing the intact file.
    std::vector<uint8_t> f = b.r.file;
    c.damage(b, f);
    Package pkg;
    std::string error;
    EXPECT_FALSE(ReadPackage(f, PackageForm::kStub, &pkg, &error));
    EXPECT_NE(error.find(c.reason), std::string::npos) << error;
  }
}

// Record offsets come from the caller and not from the package header, so the reader has to check
// them itself. The first call proves the manifest's own values good before the others bend them.
TEST(ReaderRefuses, RecordEntriesOutsideTheFile) {
  Built b = Build(Small(true));
  const ManifestEntry& m = b.r.package.manifest[0];
  ReadEntry e;
  std::string error;
  EXPECT_TRUE(ReadRecordEntry(b.r.file, b.pkg, m.start, m.end, m.size, &e, &error)) << error;
  // The end is one byte early, so the range no longer holds the whole entry.
  EXPECT_FALSE(ReadRecordEntry(b.r.file, b.pkg, m.start, m.end - 1, m.size, &e, &error));
  // Start and end are swapped, which would give a negative length.
  EXPECT_FALSE(ReadRecordEntry(b.r.file, b.pkg, m.end, m.start, -1, &e, &error));
  // Offsets count from `entryBase`. 0xFFFFFF00 is 256 below 4 GB, and the 3000-byte stub alone
  // puts the base higher than that, so the sum would wrap in 32 bits.
  EXPECT_FALSE(ReadRecordEntry(b.r.file, b.pkg, 0xFFFFFF00u, 0xFFFFFFF0u, -1, &e, &error));
  EXPECT_NE(error.find("4 GB"), std::string::npos) << error;
  // The file size is used as an end relative to `entryBase`, so the range runs past the end of the
  // file by exactly `entryBase` bytes.
  EXPECT_FALSE(ReadRecordEntry(b.r.file, b.pkg, m.start, uint32_t(b.r.file.size()), -1, &e, &error));
  EXPECT_NE(error.find("truncated"), std::string::npos) << error;
}

// Each case changes one thing in a good launcher-form input. The cases marked fine guard the other
// side of a limit, so a check that became too strict would show as well.
TEST(BuilderRefuses, InputsTheLauncherCouldNotUse) {
  struct Case {
    const char* name;
    std::function<void(SetupInputs&)> change;
    // Part of the expected message, or null when the build must succeed.
    const char* reason;
  } cases[] = {
      {"stub larger than the launcher's copy",
       [](SetupInputs& in) { in.stub = fixtures::MakeStub(kStubCopyLength + 1); }, "copies at most"},
      {"stub of exactly the copy length is fine",
       [](SetupInputs& in) { in.stub = fixtures::MakeStub(kStubCopyLength); }, nullptr},
      {"stub without a size marker", [](SetupInputs& in) { in.stub = fixtures::MakeStub(3000, 0); },
       "no size marker"},
      {"stub with two size markers", [](SetupInputs& in) { in.stub = fixtures::MakeStub(3000, 2); },
       "more than once"},
      {"stub without the image signature", [](SetupInputs& in) { in.stub[2] = 0x91; }, "signature"},
      {"launcher is no executable", [](SetupInputs& in) { in.launcher.assign(4000, 0); }, "not an executable"},
      {"launcher with resources",
       [](SetupInputs& in) {
         fixtures::LauncherShape s;
         s.withResources = true;
         in.launcher = fixtures::MakeLauncher(s);
       },
       "already has resources"},
      {"launcher with another file alignment",
       [](SetupInputs& in) {
         fixtures::LauncherShape s;
         // Only the header field changes; the section itself still lies at multiples of 512.
         s.fileAlignment = 4096;
         in.launcher = fixtures::MakeLauncher(s);
       },
       "alignment"},
      {"launcher with data behind its sections", [](SetupInputs& in) { in.launcher.resize(in.launcher.size() + 7); },
       "behind its last section"},
      {"launcher headers without a free section slot",
       [](SetupInputs& in) { in.launcher[0x80 + 24 + 224 + 40] = 1; }, "in use"},
      {"launcher so big the image lands above 32,768",
       [](SetupInputs& in) {
         fixtures::LauncherShape s;
         // The launcher is then 512 + 32768 = 33280 bytes long. The new section goes behind that,
         // so the image starts too far in whatever the resources measure.
         s.codeSize = 32768;
         in.launcher = fixtures::MakeLauncher(s);
       },
       "only finds it below"},
      {"signature bytes in the launcher's code",
       [](SetupInputs& in) {
         fixtures::LauncherShape s;
         // The length 6 is needed because the bytes contain a zero, at which a plain C string
         // would end after four. The leading 0x90 puts the signature at the odd file offset 513,
         // inside the code.
         s.codeBytes = std::string("\x90MZ\x90\x00\x03", 6);
         in.launcher = fixtures::MakeLauncher(s);
       },
       "in front of the stub image"},
      {"text block over 255 bytes", [](SetupInputs& in) { in.package.title.assign(250, 't'); }, "at most 255"},
      {"no engine", [](SetupInputs& in) { in.package.fixed[kEngineEntry].present = false; }, "engine"},
      {"presence flag without its entry",
       [](SetupInputs& in) { in.package.extraFlags = HeaderFlags::kHasPatchHelper; }, "without a patch helper"},
      {"register flag without its entry",
       [](SetupInputs& in) { in.package.extraFlags = HeaderFlags::kHasRegisterHelper; }, "without a register helper"},
      {"ZIP flag in raw mode",
       [](SetupInputs& in) {
         // The input asks for raw entries while its flags claim ZIP ones.
         in.package.zipMode = false;
         in.package.extraFlags = HeaderFlags::kZipEntries;
       },
       "raw-mode"},
      {"flags that agree with the entries are fine",
       [](SetupInputs& in) {
         // The register helper is supplied along with the flags; the case above shows what its
         // flag does alone.
         in.package.fixed[kRegisterHelperEntry] = Entry("OCXREG32.EXE", fixtures::Sample(748, 5));
         in.package.extraFlags = 0x0422353E;
       },
       nullptr},
      {"entry name with a path", [](SetupInputs& in) { in.package.records[0].name = "..\\EVIL.TXT"; },
       "bad entry name"},
      {"entry name with a blank", [](SetupInputs& in) { in.package.records[0].name = "A B"; }, "bad entry name"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // Inputs are made anew for each case, so no change carries over to the next.
    SetupInputs in = Small(true, true);
    c.change(in);
    SetupResult r;
    std::string error;
    bool ok = BuildSetup(in, &r, &error);
    // Leaves before the search below, which must not be given a null reason.
    if (!c.reason) {
      EXPECT_TRUE(ok) << error;
      continue;
    }
    EXPECT_FALSE(ok);
    EXPECT_NE(error.find(c.reason), std::string::npos) << error;
  }
}

}  // namespace
