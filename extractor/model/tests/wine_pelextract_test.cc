// A client package whose executables are model-coded (kind 0) expands under
// Wine through KstPelExtract: the tiny images made here, this test program
// and PelExtract.dll itself come back byte for byte; a damaged kind-0 file
// ends the extraction without writing it.
#include <gtest/gtest.h>
#include <windows.h>

#include <string>
#include <vector>

#include "engine/contract/dll_call_params.h"
#include "engine/contract/variable_geometry.h"
#include "engine/contract/testing/engine_variables.h"
#include "extractor/tests/test_dir.h"
#include "model_format.h"
#include "modelenc.h"
#include "tiny_pe.h"
#include "tools/cabpack/cab_writer.h"
#include "tools/cabpack/delta_writer.h"

namespace {

using cabpack::Bytes;
using peltest::ReadFile;
using peltest::TestDir;
using peltest::WriteFile;

// The export takes one pointer, the parameter block that vars_.params() supplies. The tests below
// expect 0 from a complete extraction and 1 from one that stops at a damaged file.
typedef int32_t(__stdcall* KstProc)(void*);

std::string ModuleDir() {
  char self[MAX_PATH];
  GetModuleFileNameA(nullptr, self, sizeof self);
  std::string p(self);
  return p.substr(0, p.find_last_of("\\/"));
}
std::string SelfPath() {
  char self[MAX_PATH];
  GetModuleFileNameA(nullptr, self, sizeof self);
  return self;
}
// extractor/model/tests -> extractor
std::string DllPath() {
  // ModuleDir has already dropped the program's own name, so two more cuts remove tests and then
  // model.
  std::string p = ModuleDir();
  p = p.substr(0, p.find_last_of("\\/"));
  p = p.substr(0, p.find_last_of("\\/"));
  return p + "\\PelExtract.dll";
}

using Variables = contract_testing::EngineVariables;

// The folder begins and ends with a slash, because Out joins destination, folder and name without
// adding a separator.
struct File {
  std::string folder, name;
  Bytes bytes;
};

// Each test gets its own directory, engine variables and loaded DLL. Expand encodes the files,
// packs them into one cabinet, points the engine variables at it and calls the export; the test
// then reads the results through Out.
class ModelPackageTest : public ::testing::Test {
 protected:
  void SetUp() override {
    // A failed assertion here still leads to TearDown, which is why that checks dll_ before
    // freeing it.
    dll_ = LoadLibraryA(DllPath().c_str());
    ASSERT_NE(dll_, nullptr) << DllPath();
    kst_ = reinterpret_cast<KstProc>(reinterpret_cast<void*>(GetProcAddress(dll_, "KstPelExtract")));
    ASSERT_NE(kst_, nullptr);
    dest_ = dir_.path() + "\\Client";
  }
  void TearDown() override {
    if (dll_) FreeLibrary(dll_);
  }

  // Model-codes every executable it can; damage flips the first item size
  // of the file named so.
  int32_t Expand(const std::vector<File>& files, unsigned* modelled, const char* damage = nullptr) {
    // Files keep the order of the vector, and the damage test relies on that to tell what came
    // before the failure from what came after.
    cabpack::DeltaWriter w(cabpack::DeltaOptions{});
    *modelled = 0;
    for (const File& f : files) {
      qm::modelenc::EncodeResult r = qm::modelenc::EncodeExecutable(f.bytes.data(), f.bytes.size());
      // Input the encoder declines, such as the text file, goes in as stored bytes and is not
      // counted in modelled.
      if (!r.modelled) {
        w.AddStored(f.folder, f.name, f.bytes);
        continue;
      }
      ++*modelled;
      // The byte changes before the writer receives the streams, so the container is built around
      // the damaged data and the fault lies in the model's input alone.
      if (damage && f.name == damage) r.sub[qm::model::SubOfChannel(qm::model::kChItemSize)][0] = 0;
      std::vector<Bytes> portions(std::begin(r.sub), std::end(r.sub));
      // The size handed over is that of the original file, not the sum of the coded portions.
      w.AddModelCoded(f.folder, f.name, std::move(portions), static_cast<uint32_t>(f.bytes.size()));
    }
    cabpack::CabOptions o;
    o.reserve = cabpack::PackageReserve();
    const Bytes cab = cabpack::BuildCabinet(w.Build(), o);
    const std::string package = dir_.path() + "\\StandardClient.pel";
    WriteFile(package, std::string(cab.begin(), cab.end()));
    vars_.Set("CABE_CABFILE", package);
    vars_.Set("CABE_DESTDIR", dest_);
    vars_.Set("CABE_FILECOUNT", std::to_string(files.size()));
    return kst_(vars_.params());
  }
  // Package folders use forward slashes, Windows paths backslashes: "/bin/" with self.exe becomes
  // dest_\bin\self.exe.
  std::string Out(const File& f) const {
    std::string folder = f.folder;
    for (char& c : folder)
      if (c == '/') c = '\\';
    return dest_ + folder + f.name;
  }

  TestDir dir_;
  std::string dest_;
  Variables vars_;
  HMODULE dll_ = nullptr;
  KstProc kst_ = nullptr;
};

Bytes Load(const std::string& path) {
  const std::string s = ReadFile(path);
  return Bytes(s.begin(), s.end());
}

// Test programs keep their debug sections, whose long names ("/4") the
// model refuses; the copy in the package has them renamed.
Bytes WithoutLongNames(Bytes d) {
  // These are PE header offsets: the dword at 60 locates the signature, the section count is 6
  // bytes past it and the optional header's size 20 bytes past it. The section table starts at lf
  // + 24 + opt with 40 bytes per entry, name first. Nothing is range-checked, so the input must be
  // a complete PE file.
  const uint32_t lf = d[60] | d[61] << 8 | d[62] << 16 | d[63] << 24;
  const uint32_t count = d[lf + 6] | d[lf + 7] << 8, opt = d[lf + 20] | d[lf + 21] << 8;
  for (uint32_t i = 0; i < count; ++i)
    if (d[lf + 24 + opt + 40 * i] == '/') d[lf + 24 + opt + 40 * i] = '.';
  return d;
}

TEST_F(ModelPackageTest, ExecutablesComeBackByteForByte) {
  qm::model::test::TinyPeOptions noRelocs;
  noRelocs.relocations = false;
  const std::vector<File> files = {
      {"/", "tiny.dll", qm::model::test::MakeTinyPe()},
      {"/bin/", "plain.dll", qm::model::test::MakeTinyPe(noRelocs)},
      {"/", "readme.txt", Bytes(3000, 'r')},
      {"/bin/", "self.exe", WithoutLongNames(Load(SelfPath()))},
      {"/bin/", "PelExtract.dll", Load(DllPath())},
  };
  unsigned modelled = 0;
  ASSERT_EQ(Expand(files, &modelled), 0) << vars_.Get("CABE_ERROR");
  // Five files go in and readme.txt is stored, which leaves four modelled. Without this count a
  // refused executable would still come back intact and hide that the model was never used.
  EXPECT_EQ(modelled, 4u);
  EXPECT_EQ(vars_.Get("CABE_ERROR"), "Success");
  // The comparison is with the bytes that were packed, so self.exe is checked against its renamed
  // copy and not against the running program's file.
  for (const File& f : files) EXPECT_EQ(Load(Out(f)), f.bytes) << f.name;
}

TEST_F(ModelPackageTest, ADamagedModelFileEndsTheExtraction) {
  const std::vector<File> files = {
      {"/", "first.dll", qm::model::test::MakeTinyPe()},
      {"/", "damaged.dll", qm::model::test::MakeTinyPe()},
      {"/", "after.dll", qm::model::test::MakeTinyPe()},
  };
  unsigned modelled = 0;
  EXPECT_EQ(Expand(files, &modelled, "damaged.dll"), 1);
  EXPECT_NE(vars_.Get("CABE_ERROR"), "Success");
  // Extraction is sequential: the file before the damaged one is complete on disk, while the
  // damaged one and its successor must not exist at all.
  EXPECT_EQ(Load(Out(files[0])), files[0].bytes);
  EXPECT_EQ(GetFileAttributesA(Out(files[1]).c_str()), INVALID_FILE_ATTRIBUTES);
  EXPECT_EQ(GetFileAttributesA(Out(files[2]).c_str()), INVALID_FILE_ATTRIBUTES);
}

}  // namespace
