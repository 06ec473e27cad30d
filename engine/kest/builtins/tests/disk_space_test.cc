#include "engine/kest/builtins/disk_space.h"

#include <gtest/gtest.h>

#include <map>
#include <string>
#include <vector>

namespace {

using namespace kest::builtins;

struct Machine {
  std::map<std::string, std::string> vars;
  std::map<char, uint64_t> freeKb;
  std::map<char, uint8_t> cls;
  std::vector<int> answers;  // 1 Abort, 3 Retry, 2 Ignore
  std::vector<bool> confirms;
  std::vector<std::string> asked;
  std::string abortText;
  int64_t progress = 0;
  int freeReads = 0, classReads = 0, varReads = 0;
  // Called at each Retry: lets the test free space meanwhile.
  std::map<char, uint64_t> freedOnRetry;
};
bool Get(const char* n, char* out, uint32_t size, void* u) {
  Machine* m = static_cast<Machine*>(u);
  ++m->varReads;
  snprintf(out, size, "%s", m->vars[n].c_str());
  return true;
}
uint8_t Class(char d, void* u) {
  Machine* m = static_cast<Machine*>(u);
  ++m->classReads;
  return m->cls.count(d) ? m->cls[d] : 1;
}
const char* Next(const char* p) { return *p ? p + 1 : p; }
uint64_t Free(char d, void* u) {
  Machine* m = static_cast<Machine*>(u);
  ++m->freeReads;
  return m->freeKb[d];
}
bool Set(const char* n, const char* v, void* u) {
  static_cast<Machine*>(u)->vars[n] = v;
  return true;
}
void Progress(int64_t v, void* u) { static_cast<Machine*>(u)->progress = v; }
void ResetBytes(void*) {}
int Ask(const char* text, void* u) {
  Machine* m = static_cast<Machine*>(u);
  m->asked.push_back(text);
  int a = m->answers.empty() ? 2 : m->answers.front();
  if (!m->answers.empty()) m->answers.erase(m->answers.begin());
  if (a == 3)
    for (auto& f : m->freedOnRetry) m->freeKb[f.first] += f.second;
  return a;
}
bool Confirm(void* u) {
  Machine* m = static_cast<Machine*>(u);
  bool c = m->confirms.empty() ? true : m->confirms.front();
  if (!m->confirms.empty()) m->confirms.erase(m->confirms.begin());
  return c;
}
void Abort(const char* t, void* u) { static_cast<Machine*>(u)->abortText = t; }

DiskSpaceHost Host(Machine* m, bool silent = false, bool progress = false) {
  DiskSpaceHost h = {};
  h.table = {Get, Class, Next, m};
  h.freeKb = Free;
  h.setVariable = Set;
  h.setProgressMaximum = Progress;
  h.resetProgressBytes = ResetBytes;
  h.ask = Ask;
  h.confirmCancel = Confirm;
  h.setAbortText = Abort;
  h.shortfallMessage = "need %ld K more on %c:";
  h.silent = silent;
  h.countProgress = progress;
  return h;
}

const std::string kExample =
    "MAINDIR SYSDIR\t0 9000,800,800,810,820,840,880,960 1 500,40,42,44,48,56,72,104\n";

Machine Example() {
  Machine m;
  m.vars["WIN"] = "C:\\WINDOWS";
  m.vars["MAINDIR"] = "D:\\Program";
  m.vars["SYSDIR"] = "d:\\sys";
  return m;
}

SpaceCount Count(Machine& m, const std::string& table) {
  ClusterCache cache = {};
  SpaceCount c;
  ReadSpaceTable(table.c_str(), &cache, Host(&m).table, &c);
  return c;
}

TEST(ClusterClass, Boundaries) {
  struct Case {
    uint64_t bytes;
    uint8_t cls;
  } cases[] = {{0, 1},     {512, 1},   {1024, 1},  {1025, 2},   {2048, 2},   {4096, 3},
               {8192, 4},  {16384, 5}, {32768, 6}, {32769, 7},  {1u << 20, 7}};
  for (const Case& c : cases) EXPECT_EQ(ClusterClass(c.bytes), c.cls) << c.bytes;
}

TEST(SpaceTable, Reading) {
  Machine m = Example();
  SpaceCount c = Count(m, kExample);
  EXPECT_EQ(c.required['D' - 'A'], 840u);  // two directories on one drive add up
  EXPECT_EQ(c.totals, 9500u);
  m.cls['D'] = 7;
  EXPECT_EQ(Count(m, kExample).required['D' - 'A'], 1064u);
  m.cls.clear();
  m.vars["SYSDIR"] = "\\\\server\\share";  // no drive: the drive of WIN
  c = Count(m, kExample);
  EXPECT_EQ(c.required['D' - 'A'], 800u);
  EXPECT_EQ(c.required['C' - 'A'], 40u);

  struct Case {
    std::string table;
    uint64_t d, c;
  } cases[] = {
      // A name without a letter gets no number: SYSDIR is directory 0.
      {"1X SYSDIR\t0 0,5,0,0,0,0,0,0\n", 0, 5},
      // Further lines with digits; one blank after a line feed.
      {"MAINDIR\t0 0,1,0,0,0,0,0,0\n 0 0,2,0,0,0,0,0,0\n0 0,4,0,0,0,0,0,0", 7, 0},
      // Component lines: letters of the directory's value.
      {"MAINDIR\t\n\t0 xg 0 0,10,0,0,0,0,0,0\n\t0 qz 0 0,20,0,0,0,0,0,0\n", 10, 0},
      // A nested component adds nothing.
      {"MAINDIR\t\n\t\t0 g 0 0,10,0,0,0,0,0,0\n", 0, 0},
      // A group with missing figures or an unnumbered directory adds nothing.
      {"MAINDIR\t0 9,1,2\n0 9,3,3,3,3,3,3,3", 3, 0},
      {"MAINDIR\t5 9,1,1,1,1,1,1,1 0 0,2,0,0,0,0,0,0", 0, 0},
      {"MAINDIR\t0 9,1,1,1,1,1,1,", 0, 0},
      {"MAINDIR", 0, 0},
      {"MAINDIR\x7f\t0 0,1,0,0,0,0,0,0", 0, 0},
      // Sums saturate instead of wrapping.
      {"MAINDIR\t0 0,18446744073709551615,0,0,0,0,0,0 0 0,18446744073709551615,0,0,0,0,0,0", 1, 0},
  };
  for (const Case& k : cases) {
    SpaceCount s = Count(m, k.table);
    if (k.d == 1) {
      EXPECT_GT(s.required['D' - 'A'], (1ull << 60)) << k.table;
    } else {
      EXPECT_EQ(s.required['D' - 'A'], k.d) << k.table;
    }
    EXPECT_EQ(s.required['C' - 'A'], k.c) << k.table;
  }
}

TEST(SpaceTable, ProductTables) {
  // The product's two checks: destination and system folder, one blank after the TAB.
  const std::string first =
      "MAINDIR SYSDIR\t 0 54115359,35000,35000,35000,35000,35008,35008,35008 "
      "1 1761206,1723,1726,1736,1752,1776,1824,1984\n";
  const std::string second =
      "SYSDIR MAINDIR\t 0 1761206,1723,1726,1736,1752,1776,1824,1984 "
      "1 14012423,13757,13840,13992,14224,14752,15712,17664\n";
  struct Case {
    const char* maindir;
    uint8_t cls;
    uint64_t firstC, firstD, secondC, secondD;
  } cases[] = {
      {"C:\\Program Files\\Client", 1, 35000 + 1723, 0, 1723 + 13757, 0},
      {"C:\\Program Files\\Client", 3, 35000 + 1736, 0, 1736 + 13992, 0},
      {"D:\\Client", 7, 1984, 35008, 1984, 17664},
  };
  for (const Case& c : cases) {
    Machine m = Example();
    m.vars["MAINDIR"] = c.maindir;
    m.vars["SYSDIR"] = "C:\\WINDOWS\\SYSTEM";
    m.cls['C'] = m.cls['D'] = c.cls;
    SpaceCount a1 = Count(m, first), a2 = Count(m, second);
    EXPECT_EQ(a1.required['C' - 'A'], c.firstC) << c.maindir << int(c.cls);
    EXPECT_EQ(a1.required['D' - 'A'], c.firstD) << c.maindir << int(c.cls);
    EXPECT_EQ(a2.required['C' - 'A'], c.secondC) << c.maindir << int(c.cls);
    EXPECT_EQ(a2.required['D' - 'A'], c.secondD) << c.maindir << int(c.cls);
    EXPECT_EQ(a1.totals, 54115359u + 1761206u);
  }
  // The first call with the progress count: minus the total, plus the groups.
  Machine m = Example();
  m.vars["MAINDIR"] = "C:\\Client";
  m.vars["SYSDIR"] = "C:\\WINDOWS\\SYSTEM";
  m.freeKb['C'] = 1u << 30;
  DiskSpaceHost h = Host(&m, false, true);
  std::string params = std::string("0\x7f" "35840000\x7f\x7f") + first;
  EXPECT_EQ(CheckDiskSpace(params.c_str(), h), kSpaceGoOn);
  EXPECT_EQ(m.progress, int64_t(54115359 + 1761206) - 35840000);
}

std::string Params(const std::string& flags, const std::string& result, const std::string& table,
                   const std::string& total = "100") {
  return flags + "\x7f" + total + "\x7f" + result + "\x7f" + table;
}

TEST(CheckDiskSpace, Answers) {
  {  // Enough space: nothing asked, result variable emptied.
    Machine m = Example();
    m.vars["R"] = "old";
    m.freeKb['D'] = 840;
    EXPECT_EQ(CheckDiskSpace(Params("0", "R", kExample).c_str(), Host(&m)), kSpaceGoOn);
    EXPECT_TRUE(m.asked.empty());
    EXPECT_EQ(m.vars["R"], "");
  }
  {  // One shortfall for the drive both directories share.
    Machine m = Example();
    m.freeKb['D'] = 800;
    m.answers = {2};
    EXPECT_EQ(CheckDiskSpace(Params("0", "R", kExample).c_str(), Host(&m)), kSpaceGoOn);
    ASSERT_EQ(m.asked.size(), 1u);
    EXPECT_EQ(m.asked[0], "need 40 K more on D:");
    EXPECT_EQ(m.vars["R"], "I");
  }
  {  // Ignore stops: later drives are not checked.
    Machine m = Example();
    m.vars["SYSDIR"] = "E:\\";
    m.answers = {2};
    EXPECT_EQ(CheckDiskSpace(Params("0", "", kExample).c_str(), Host(&m)), kSpaceGoOn);
    EXPECT_EQ(m.asked.size(), 1u);
    EXPECT_EQ(m.freeReads, 1);
  }
  {  // Retry with a result variable: "R" and go on.
    Machine m = Example();
    m.answers = {3};
    EXPECT_EQ(CheckDiskSpace(Params("0", "R", kExample).c_str(), Host(&m)), kSpaceGoOn);
    EXPECT_EQ(m.vars["R"], "R");
  }
  {  // Retry without one re-reads variables and free space: space freed meanwhile passes.
    Machine m = Example();
    m.freeKb['D'] = 100;
    m.answers = {3, 3};
    m.freedOnRetry['D'] = 400;
    EXPECT_EQ(CheckDiskSpace(Params("0", "", kExample, "9000").c_str(), Host(&m, false, true)),
              kSpaceGoOn);
    EXPECT_EQ(m.asked.size(), 2u);
    EXPECT_EQ(m.freeReads, 3);
    EXPECT_EQ(m.classReads, 1);  // the class cache outlives the passes
    EXPECT_GE(m.varReads, 9);
    EXPECT_EQ(m.progress, 9500 - 9000);  // reset each pass, not added twice
  }
  {  // Unconfirmed Abort asks again; confirmed Abort gives 1 and the abort text.
    Machine m = Example();
    m.answers = {1, 1};
    m.confirms = {false, true};
    EXPECT_EQ(CheckDiskSpace(Params("0", "R", kExample).c_str(), Host(&m)), kSpaceAborted);
    EXPECT_EQ(m.asked.size(), 2u);
    EXPECT_EQ(m.abortText, "need 840 K more on D:");
  }
  {  // Silent: flags 0 aborts without a dialog, flags 1 ignores.
    Machine m = Example();
    EXPECT_EQ(CheckDiskSpace(Params("0", "R", kExample).c_str(), Host(&m, true)), kSpaceAborted);
    EXPECT_TRUE(m.asked.empty());
    EXPECT_EQ(m.abortText, "need 840 K more on D:");
    Machine n = Example();
    EXPECT_EQ(CheckDiskSpace(Params("1", "R", kExample).c_str(), Host(&n, true)), kSpaceGoOn);
    EXPECT_TRUE(n.asked.empty());
    EXPECT_EQ(n.vars["R"], "I");
  }
  {  // 5 TB free (more than 32 bits of kilobytes).
    Machine m = Example();
    m.freeKb['D'] = 5ull << 30;
    EXPECT_EQ(CheckDiskSpace(Params("0", "R", kExample).c_str(), Host(&m)), kSpaceGoOn);
    EXPECT_TRUE(m.asked.empty());
  }
}

}  // namespace
