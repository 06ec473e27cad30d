// Figures, not checks: the registry record over the product's mix of 471
// records with the install log open, and a recursive Delete Files over
// 300 files against a plain DeleteFileA loop. Prints its timings.
#include <windows.h>

#include <gtest/gtest.h>

#include <stdio.h>

#include <string>
#include <vector>

#include "engine/kest/log/install_log.h"
#include "engine/kest/records/records_family.h"
#include "engine/kest/records/tests/records_harness.h"

namespace kest {
namespace {

// Milliseconds with no fixed zero point, so just differences count: 5,000,000 ticks at 10,000,000
// per second are 500 ms.
double Now() {
  LARGE_INTEGER f, c;
  QueryPerformanceFrequency(&f);
  QueryPerformanceCounter(&c);
  return double(c.QuadPart) * 1000.0 / double(f.QuadPart);
}

std::string Reg(uint8_t flags, uint8_t type, const std::string& key, const std::string& data,
                const std::string& name) {
  return Record(0x0A, std::string{char(flags), char(type)}, {key, data, name});
}

TEST_F(RecordsTest, RegistryRecordsOfTheProductsMix) {
  std::string root = Scratch("bench_reg");
  // The log stays open through the timed loop, so the figure includes writing its entries.
  ASSERT_TRUE(OpenInstallLog((root + "\\QMG.TMP").c_str()));
  // 365 strings, 9 DWORDs, 4 binary values, 93 deletions.
  std::vector<std::string> records;
  // Every third record goes to HKEY_CURRENT_USER, the rest to HKEY_LOCAL_MACHINE. Odd ones have no
  // name and so set the key's default value; root and key repeat after 120 records, so later ones
  // replace values already there.
  for (int i = 0; i < 365; ++i)
    records.push_back(Reg(i % 3 == 0 ? 0x01 : 0x02, 0,
                          "Software\\QmBench\\Types\\ext" + std::to_string(i % 40),
                          "C:\\Program Files\\Kest\\client.exe,%1 " + std::to_string(i),
                          i % 2 ? "" : "Name" + std::to_string(i)));
  for (int i = 0; i < 9; ++i)
    records.push_back(Reg(0x01, 3, "Software\\QmBench\\Prefs", std::to_string(i - 4),
                          "D" + std::to_string(i)));
  for (int i = 0; i < 4; ++i)
    records.push_back(Reg(0x01, 4, "Software\\QmBench\\Prefs", "00,01,02,03,04,05,06,07",
                          "B" + std::to_string(i)));
  // Odd records delete a whole key, even ones a single value. Many find nothing left to delete,
  // which must still return 0.
  for (int i = 0; i < 93; ++i)
    records.push_back(Reg(i % 2 ? 0x81 : 0xC1, 0,
                          "Software\\QmBench\\Types\\ext" + std::to_string(i % 40), "",
                          "Name" + std::to_string(i)));
  // The records are built beforehand so that the clock covers their execution and not the string
  // work.
  double start = Now();
  for (const std::string& r : records) ASSERT_EQ(Run(r, EditRegistryRecord), 0);
  double ms = Now() - start;
  CloseInstallLog();
  printf("registry records: %zu in %.1f ms (%.3f ms each)\n", records.size(), ms,
         ms / double(records.size()));
  RegDeleteTreeA(HKEY_CURRENT_USER, "Software\\QmBench");
  RegDeleteTreeA(HKEY_LOCAL_MACHINE, "Software\\QmBench");
  RemoveTree(root);
}

// Makes 10 folders of 30 files, 300 in all. The parent of root must exist, since CreateDirectoryA
// makes one level; files may be null when the paths are not needed.
void MakeTree(const std::string& root, std::vector<std::string>* files) {
  CreateDirectoryA(root.c_str(), nullptr);
  for (int d = 0; d < 10; ++d) {
    std::string dir = root + "\\d" + std::to_string(d);
    CreateDirectoryA(dir.c_str(), nullptr);
    for (int f = 0; f < 30; ++f) {
      std::string path = dir + "\\file" + std::to_string(f) + ".tmp";
      WriteTextFile(path, "some bytes of a file");
      if (files) files->push_back(path);
    }
  }
}

TEST_F(RecordsTest, RecursiveDeleteAgainstADeleteLoop) {
  std::string root = Scratch("bench_del");
  MakeTree(root + "\\tree", nullptr);
  double start = Now();
  ASSERT_EQ(Run(Record(0x0B, std::string(1, '\x0E'), {root + "\\tree\\*.*"}), DeleteFilesRecord),
            0);
  double record = Now() - start;
  EXPECT_FALSE(Exists(root + "\\tree"));
  std::vector<std::string> files;
  // A second tree of the same shape, because the record has removed the first one. The loop gets
  // its paths ready-made and leaves the folders, so it does less work than the record, which also
  // searches and removes folders.
  MakeTree(root + "\\loop", &files);
  start = Now();
  for (const std::string& f : files) DeleteFileA(f.c_str());
  double loop = Now() - start;
  printf("300-file recursive delete: record %.1f ms, DeleteFileA loop %.1f ms\n", record, loop);
  RemoveTree(root);
}

}  // namespace
}  // namespace kest
