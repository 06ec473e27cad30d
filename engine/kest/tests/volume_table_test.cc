/*
 * Maps a read offset to a volume number, then maps that number back to the offset where the volume
 * begins and to the name of its file. The table test passes the computed number on to the other
 * two calls, so a wrong number also shows up as a wrong base and name. A second test covers
 * folders without a closing backslash and the inputs for which no name can be built.
 */
#include "engine/kest/logic/volume_table.h"

#include <gtest/gtest.h>

namespace kest {
namespace {

struct VolumeCase {
  // With a diskSize of 1000000 and an adjust of 100000 the first volume ends at 900000: offset
  // 899999 is still volume 1, offset 900000 opens volume 2.
  int32_t readOffset, diskSize, adjust;
  int32_t number, base;
  const char* name;  // with package D:\dl\setup.exe and INST "E:\"
};

class VolumeTable : public ::testing::TestWithParam<VolumeCase> {};

TEST_P(VolumeTable, NumberBaseAndName) {
  const VolumeCase& c = GetParam();
  int32_t n = VolumeNumber(c.readOffset, c.diskSize, c.adjust);
  EXPECT_EQ(n, c.number);
  EXPECT_EQ(VolumeBase(n, c.diskSize, c.adjust), c.base);
  contract::BoundedString<kPathSize> name;
  ASSERT_TRUE(VolumeFileName(n, "D:\\dl\\setup.exe", "E:\\", &name));
  EXPECT_STREQ(name.c_str(), c.name);
}

INSTANTIATE_TEST_SUITE_P(
    Engine, VolumeTable,
    ::testing::Values(
        // One file: always volume 1, which is the package file itself.
        VolumeCase{120907, 0, 0, 1, 0, "D:\\dl\\setup.exe"},
        VolumeCase{2000000000, 0, 500, 1, 0, "D:\\dl\\setup.exe"},
        VolumeCase{999999, 1000000, 0, 1, 0, "D:\\dl\\setup.exe"},
        VolumeCase{1000000, 1000000, 0, 2, 1000000, "E:\\setup.W02"},
        VolumeCase{2500000, 1000000, 0, 3, 2000000, "E:\\setup.W03"},
        // The adjustment shortens the first volume.
        VolumeCase{900000, 1000000, 100000, 2, 900000, "E:\\setup.W02"},
        VolumeCase{899999, 1000000, 100000, 1, 0, "D:\\dl\\setup.exe"},
        VolumeCase{10500000, 1000000, 0, 11, 10000000, "E:\\setup.W11"}));

TEST(VolumeTable, NamesInFolderWithoutBackslashAndBadNames) {
  contract::BoundedString<kPathSize> name;
  ASSERT_TRUE(VolumeFileName(2, "C:\\a\\pkg.exe", "F:\\disk", &name));
  EXPECT_STREQ(name.c_str(), "F:\\disk\\pkg.W02");
  EXPECT_FALSE(VolumeFileName(2, "C:\\a\\ab", "F:\\", &name));  // too short to replace
  EXPECT_FALSE(VolumeFileName(1, "", "F:\\", &name));
  // The folder alone has kPathSize characters, so no room is left for a name or a terminator.
  std::string deep(kPathSize, 'd');
  EXPECT_FALSE(VolumeFileName(2, "C:\\a\\pkg.exe", deep.c_str(), &name));
}

}  // namespace
}  // namespace kest
