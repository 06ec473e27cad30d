// The cabinet step through the platform's cabinet library, on cabinets the
// builder made in the test.
#include <gtest/gtest.h>
#include <windows.h>

#include <string>
#include <vector>

#include "base/exception.h"
#include "cab/cabinet_step.h"
#include "run/run_context.h"
#include "test_dir.h"
#include "tools/cabpack/cab_writer.h"
#include "tools/cabpack/delta_writer.h"
#include "tools/cabpack/tests/lzx_inputs.h"

namespace peltest {
namespace {

using cabpack::Bytes;

// Each test gets its own run context with default parameters, and the cabinet callbacks are told
// to write to target_. A test therefore makes a package with Write, extracts it and reads the
// result from target_.
class FdiTest : public ::testing::Test {
 protected:
  void SetUp() override {
    ASSERT_TRUE(pel::CreateRunContext());
    pel::SetDefaultParams(pel::CurrentRunContext()->store);
    target_ = dir_ / "delta.qxd";
    pel::CurrentCallbacks()->cabinetTarget = target_.c_str();
  }
  void TearDown() override { pel::ReleaseRunContext(); }

  std::string Write(const Bytes& cab, const std::string& name) {
    std::string path = dir_.path() + "\\" + name;
    WriteFile(path, std::string(cab.begin(), cab.end()));
    return path;
  }

  TestDir dir_;
  std::string target_;
};

TEST_F(FdiTest, ExtractsBuilderCabinets) {
  // The lengths add up to 3,100,001 bytes, an odd total that is also no multiple of the
  // 32,768-byte LZX frame.
  std::string mixed = Noise(900000, 1) + std::string(700000, 'r') + Noise(300000, 1) +
                      Noise(1500000, 2).substr(0, 1200001);  // beyond the 2 MB window
  struct Case {
    std::string what;
    std::string data;
    cabpack::LzxBlocks blocks;
  };
  std::vector<Case> cases = {
      {"one byte, uncompressed", "x", cabpack::LzxBlocks::kUncompressedOnly},
      {"odd frame, uncompressed", Noise(32769, 3), cabpack::LzxBlocks::kUncompressedOnly},
      {"large, mixed", mixed, cabpack::LzxBlocks::kVerbatimWherePays},
  };
  for (const lzxinputs::Input& in : lzxinputs::Inputs())
    cases.push_back({in.what, in.data, cabpack::LzxBlocks::kVerbatimWherePays});
  for (const Case& c : cases) {
    cabpack::CabOptions o;
    o.reserve = cabpack::PackageReserve();
    o.blocks = c.blocks;
    // 0x21 is read-only plus archive, so the attribute check below sees one bit that a newly
    // created file would not have by itself.
    o.attributes = 0x21;
    cabpack::CabInfo info;
    std::string path = Write(cabpack::BuildCabinet(Bytes(c.data.begin(), c.data.end()), o, &info), "p.pel");
    SCOPED_TRACE(c.what);
    ASSERT_TRUE(pel::IsPackageFile(path.c_str())) << c.what;
    // DeleteFile refuses a read-only file, and an extraction can leave one. Clearing the
    // attributes between two tries removes the output of an earlier round whatever its state.
    DeleteFileA(target_.c_str());
    SetFileAttributesA(target_.c_str(), FILE_ATTRIBUTE_NORMAL);
    DeleteFileA(target_.c_str());
    ASSERT_EQ(pel::ExtractPackageStream(path.c_str()), 1) << c.what;
    EXPECT_EQ(ReadFile(target_) == c.data, true) << c.what;
    // The cabinet's attributes, masked to the four plain ones.
    EXPECT_EQ(GetFileAttributesA(target_.c_str()) & 0x27, 0x21u) << c.what;
    SetFileAttributesA(target_.c_str(), FILE_ATTRIBUTE_NORMAL);
    if (c.what == "records") {
      EXPECT_GT(info.lzx.alignedFrames, 0u);
    }
    // This checks both directions: the x86 input must turn call translation on and every other
    // input must leave it off.
    EXPECT_EQ(info.lzx.callTranslation, c.what == "x86 calls");
    if (c.what == "repetitive text" || c.what == "large, mixed") {
      EXPECT_GT(info.lzx.verbatimFrames, 0u) << c.what;
      EXPECT_LT(info.lzx.blocks, info.dataBlocks) << c.what;
    }
  }
}

TEST_F(FdiTest, RefusesWhatIsNotAGoodPackage) {
  std::string data = std::string(80000, 'q') + Noise(50000, 5);
  Bytes delta(data.begin(), data.end());
  cabpack::CabOptions o;
  o.reserve = cabpack::PackageReserve();
  Bytes good = cabpack::BuildCabinet(delta, o);
  // The tag changed in one byte, or no reserve at all: a cabinet, not a package.
  Bytes wrongTag = good;
  // A cabinet header with reserve fields takes 40 bytes, so index 2226 falls in the reserved area
  // behind it. The cabinet structure stays valid, which is why IsCabinetFile still accepts this
  // file.
  wrongTag[40 + 2188 - 2] = 'Q';
  cabpack::CabOptions plain;
  Bytes untagged = cabpack::BuildCabinet(delta, plain);
  EXPECT_TRUE(pel::IsPackageFile(Write(good, "good.pel").c_str()));
  EXPECT_TRUE(pel::IsCabinetFile(Write(wrongTag, "tag.pel").c_str()));
  EXPECT_FALSE(pel::IsPackageFile(Write(wrongTag, "tag.pel").c_str()));
  EXPECT_FALSE(pel::IsPackageFile(Write(untagged, "plain.pel").c_str()));
  EXPECT_FALSE(pel::IsPackageFile(Write(Bytes(40, 'M'), "text.pel").c_str()));
  EXPECT_FALSE(pel::IsPackageFile((dir_ / "missing.pel").c_str()));

  // A damaged data block and a cut cabinet fail the copy; the library's
  // partial output is not left behind to be taken for the delta.
  Bytes damaged = good;
  // The 130,000 input bytes need three data blocks of 32,768 and one of 31,696. Damage near the
  // end can thus surface after earlier blocks were written, which makes the check for leftover
  // output meaningful.
  damaged[damaged.size() - 3000] ^= 0x40;
  Bytes cut(good.begin(), good.begin() + good.size() * 2 / 3);
  for (const Bytes& bad : {damaged, cut}) {
    std::string path = Write(bad, "bad.pel");
    EXPECT_EQ(pel::ExtractPackageStream(path.c_str()), 0);
    EXPECT_EQ(GetFileAttributesA(target_.c_str()), INVALID_FILE_ATTRIBUTES);
  }
  // A path without a backslash is looked up in the current folder.
  SetCurrentDirectoryA(dir_.path().c_str());
  // good.pel was written by the first check above. Success here also shows that two failed
  // extractions do not spoil the run context.
  EXPECT_EQ(pel::ExtractPackageStream("good.pel"), 1);
  EXPECT_EQ(ReadFile(target_), data);
}

// Codes 12 and -1 lie just outside the two ends of the range 0 to 11 and must get the fallback
// text.
TEST(CabinetErrorTextTest, Texts) {
  EXPECT_STREQ(pel::CabinetErrorText(0), "No error");
  EXPECT_STREQ(pel::CabinetErrorText(4), "Corrupt cabinet");
  EXPECT_STREQ(pel::CabinetErrorText(11), "User aborted");
  EXPECT_STREQ(pel::CabinetErrorText(12), "Unknown error");
  EXPECT_STREQ(pel::CabinetErrorText(-1), "Unknown error");
}

}  // namespace
}  // namespace peltest
