// PelExtract.dll as the engine and other callers load it: KstPelExtract with
// a DllCallParams record and a variable table, and the notifications of
// QX_ZExpand.
#include <gtest/gtest.h>
#include <windows.h>

#include <string>
#include <vector>

#include "extractor/api/qx_types.h"
#include "engine/contract/dll_call_params.h"
#include "engine/contract/variable_geometry.h"
#include "engine/contract/testing/engine_variables.h"
#include "test_dir.h"
#include "tools/cabpack/cab_writer.h"
#include "tools/cabpack/delta_writer.h"

namespace peltest {
namespace {

using cabpack::Bytes;

typedef int32_t(__stdcall* KstProc)(void*);
typedef int32_t(__stdcall* ZExpandProc)(const char*, const char*, const char*, int32_t,
                                        QX_NOTIFYPROC, void*);
typedef int32_t(__stdcall* VersionProc)();

// A FILETIME counts 100 ns units from the start of 1601. This value is 146,097 times kDay, exactly
// 400 calendar years, so it means the start of 2001 in UTC.
constexpr uint64_t kTime2001 = 126227808000000000ull;
constexpr uint64_t kDay = 864000000000ull;  // in 100 ns units

// The first cut drops the program name and the second its folder, so X\extractor\tests\t.exe leads
// to X\extractor\PelExtract.dll. The tests depend on that build layout.
std::string DllPath() {
  char self[MAX_PATH];
  GetModuleFileNameA(nullptr, self, sizeof self);
  std::string p(self);
  p = p.substr(0, p.find_last_of("\\/"));   // tests
  p = p.substr(0, p.find_last_of("\\/"));   // extractor
  return p + "\\PelExtract.dll";
}

// The table the engine hands over, with the variable names the script
// passes in its parameter text.
class Variables : public contract_testing::EngineVariables {
 public:
  // The literal is split before CABE_CABFILE because C, A, B and E are hex digits and would
  // otherwise be read as part of the \x7f escape.
  Variables() : contract_testing::EngineVariables("MAINDIR\x7fPROGRAMS\x7f" "CABE_CABFILE") {}
};

std::vector<std::string>* g_order = nullptr;
// The zero-based position of the notification that Record answers with 0; -1 matches none.
int g_stopAt = -1;

// Each call is logged as its type number, followed by a blank and the path if there is one. After
// the push, size minus one is the position of this call, which is compared with g_stopAt. g_order
// is not checked, so it must point to a live vector.
int32_t __stdcall Record(QX_NOTIFICATIONTYPE type, QX_NOTIFICATION* n) {
  g_order->push_back(std::to_string(type) + (n->filePath ? std::string(" ") + n->filePath : ""));
  return static_cast<int>(g_order->size()) - 1 == g_stopAt ? 0 : 1;
}

// The DLL is loaded and freed around each test because it keeps its last error text between calls.
// ErrorTexts relies on starting with none stored.
class PelDllTest : public ::testing::Test {
 protected:
  void SetUp() override {
    dll_ = LoadLibraryA(DllPath().c_str());
    ASSERT_NE(dll_, nullptr) << DllPath();
    // Through void*: a FARPROC has no arguments, the exports have theirs.
    kst_ = reinterpret_cast<KstProc>(reinterpret_cast<void*>(GetProcAddress(dll_, "KstPelExtract")));
    zexpand_ =
        reinterpret_cast<ZExpandProc>(reinterpret_cast<void*>(GetProcAddress(dll_, "QX_ZExpand")));
    ASSERT_NE(kst_, nullptr);
    ASSERT_NE(zexpand_, nullptr);
    dest_ = dir_.path() + "\\Client";
  }
  void TearDown() override {
    if (dll_) FreeLibrary(dll_);
  }

  // The name is fixed, so a later call replaces the earlier package. With damage set, one byte
  // close to the end of the finished cabinet is changed.
  std::string Package(const cabpack::DeltaWriter& w, bool damage = false) {
    cabpack::CabOptions o;
    o.reserve = cabpack::PackageReserve();
    Bytes cab = cabpack::BuildCabinet(w.Build(), o);
    if (damage) cab[cab.size() - 10] ^= 0x21;
    std::string path = dir_.path() + "\\StandardClient.pel";
    WriteFile(path, std::string(cab.begin(), cab.end()));
    return path;
  }

  // dest_ is read at call time, so a test can point it elsewhere first. The count need not match
  // the package: the three-file client tree is rebuilt with the default of 2.
  int32_t Run(Variables& v, const std::string& package, const std::string& count = "2") {
    v.Set("CABE_CABFILE", package);
    v.Set("CABE_DESTDIR", dest_);
    v.Set("CABE_FILECOUNT", count);
    return kst_(v.params());
  }

  TestDir dir_;
  std::string dest_;
  HMODULE dll_ = nullptr;
  KstProc kst_ = nullptr;
  ZExpandProc zexpand_ = nullptr;
};

// Entries are numbered in the order they are added, and the third repeats the content of entry 0.
// The six times are all different, so a time put on the wrong file or in the wrong field shows up.
cabpack::DeltaWriter ClientTree() {
  cabpack::DeltaWriter w(cabpack::DeltaOptions{});
  std::string exe = Noise(50000, 11);
  w.AddStored("/", "client.exe", Bytes(exe.begin(), exe.end()));
  w.AddStored("/res/", "skin.dat", Bytes(4000, 's'));
  w.AddCopyOfNew("/res/a/", "copy.exe", 0);
  w.Entry(0).written = kTime2001;
  w.Entry(1).attributes = FILE_ATTRIBUTE_READONLY | FILE_ATTRIBUTE_HIDDEN | FILE_ATTRIBUTE_ARCHIVE;
  // 36,000,000,000 units of 100 ns are one hour.
  w.Entry(1).written = kTime2001 + 36000000000ull;
  // Access times too: client.exe is read by the copy after it was written.
  w.Entry(0).accessed = kTime2001 + 2 * kDay;
  w.Entry(1).accessed = kTime2001 + 3 * kDay;
  w.Entry(2).written = kTime2001 + 4 * kDay;
  w.Entry(2).accessed = kTime2001 + 5 * kDay;
  return w;
}

uint64_t Join(const FILETIME& t) {
  return (static_cast<uint64_t>(t.dwHighDateTime) << 32) | t.dwLowDateTime;
}

// The last-write time, or with `access` the last-access time; 0 when the
// file cannot be opened.
uint64_t FileTimeOf(const std::string& path, bool access = false) {
  HANDLE h = CreateFileA(path.c_str(), GENERIC_READ, FILE_SHARE_READ, nullptr, OPEN_EXISTING, 0,
                         nullptr);
  if (h == INVALID_HANDLE_VALUE) return 0;
  FILETIME a, w;
  GetFileTime(h, nullptr, &a, &w);
  CloseHandle(h);
  return access ? Join(a) : Join(w);
}

uint64_t WriteTime(const std::string& path) { return FileTimeOf(path); }

TEST_F(PelDllTest, RebuildsTheClientTree) {
  Variables v;
  v.Set("CABE_ERROR", "before");
  // CABE_ERROR exists before the count is taken, so writing the result to it adds no entry and the
  // growth by three comes from Run alone.
  uint32_t before = v.params()->variableCount;
  ASSERT_EQ(Run(v, Package(ClientTree())), 0);
  EXPECT_EQ(v.Get("CABE_ERROR"), "Success");
  // Times before any read below, which could move an access time.
  struct {
    const char* path;
    uint64_t written, accessed;
  } times[] = {
      {"\\client.exe", kTime2001, kTime2001 + 2 * kDay},
      {"\\res\\skin.dat", kTime2001 + 36000000000ull, kTime2001 + 3 * kDay},
      {"\\res\\a\\copy.exe", kTime2001 + 4 * kDay, kTime2001 + 5 * kDay},
  };
  for (const auto& t : times) {
    EXPECT_EQ(FileTimeOf(dest_ + t.path), t.written) << t.path;
    EXPECT_EQ(FileTimeOf(dest_ + t.path, true), t.accessed) << t.path;
  }
  EXPECT_EQ(v.params()->variableCount, before + 3);  // only the three inputs were added
  EXPECT_EQ(ReadFile(dest_ + "\\client.exe"), Noise(50000, 11));
  EXPECT_EQ(ReadFile(dest_ + "\\res\\a\\copy.exe"), Noise(50000, 11));
  EXPECT_EQ(ReadFile(dest_ + "\\res\\skin.dat"), std::string(4000, 's'));
  DWORD a = GetFileAttributesA((dest_ + "\\res\\skin.dat").c_str());
  EXPECT_EQ(a & (FILE_ATTRIBUTE_READONLY | FILE_ATTRIBUTE_HIDDEN),
            static_cast<DWORD>(FILE_ATTRIBUTE_READONLY | FILE_ATTRIBUTE_HIDDEN));
  EXPECT_EQ(GetFileAttributesA((dest_ + "\\client.exe").c_str()) & FILE_ATTRIBUTE_READONLY, 0u);
  EXPECT_EQ(WriteTime(dest_ + "\\client.exe"), kTime2001);
  EXPECT_EQ(WriteTime(dest_ + "\\res\\skin.dat"), kTime2001 + 36000000000ull);
  // "pel_temp" stays, without the work directory inside it.
  std::string temp = dest_ + "\\pel_temp";
  EXPECT_NE(GetFileAttributesA(temp.c_str()), INVALID_FILE_ATTRIBUTES);
  WIN32_FIND_DATAA fd;
  HANDLE h = FindFirstFileA((temp + "\\pe*").c_str(), &fd);
  EXPECT_EQ(h, INVALID_HANDLE_VALUE);
  if (h != INVALID_HANDLE_VALUE) FindClose(h);
  SetFileAttributesA((dest_ + "\\res\\skin.dat").c_str(), FILE_ATTRIBUTE_NORMAL);

  // The export carries its mangled name: 13 is the length of GetDllVersion, v stands for no
  // parameters, and @0 for zero bytes of stack arguments.
  VersionProc version = reinterpret_cast<VersionProc>(GetProcAddress(dll_, "_Z13GetDllVersionv@0"));
  ASSERT_NE(version, nullptr);
  EXPECT_EQ(version(), 101);
  EXPECT_EQ(version(), 101);
}

// The blocks must stay in this order. Each has new variables, but the DLL's stored error text
// carries over from one to the next, from none at the start to the copy failure that the second
// run on the text file gets back.
TEST_F(PelDllTest, ErrorTexts) {
  std::string text = dir_.path() + "\\readme.pel";
  WriteFile(text, "not a cabinet\n");
  {
    // A failed package check writes no text while none is stored.
    Variables v;
    v.Set("CABE_ERROR", "before");
    EXPECT_EQ(Run(v, text), 1);
    EXPECT_EQ(v.Get("CABE_ERROR"), "before");
    EXPECT_EQ(GetFileAttributesA(dest_.c_str()), INVALID_FILE_ATTRIBUTES);
  }
  {
    cabpack::DeltaOptions o;
    o.version = 102;
    cabpack::DeltaWriter w(o);
    w.AddStored("/", "f", Bytes(10, 'f'));
    Variables v;
    EXPECT_EQ(Run(v, Package(w)), 1);
    EXPECT_EQ(v.Get("CABE_ERROR"), "Not a cabinet");
  }
  {
    // A name Wine would hand to a device: refused with its name, nothing written.
    cabpack::DeltaWriter w(cabpack::DeltaOptions{});
    w.AddStored("/", "first.txt", Bytes(10, 'f'));
    // aux stays a device name even with an extension. The good file comes first in the package, so
    // its absence afterwards shows that names are checked before anything is written.
    w.AddStored("/logs/", "aux.txt", Bytes(10, 'a'));
    Variables v;
    EXPECT_EQ(Run(v, Package(w)), 1);
    EXPECT_EQ(v.Get("CABE_ERROR"),
              "The client package holds a file that cannot be installed: /logs/aux.txt is a "
              "device name.");
    EXPECT_EQ(GetFileAttributesA((dest_ + "\\first.txt").c_str()), INVALID_FILE_ATTRIBUTES);
    EXPECT_EQ(GetFileAttributesA((dest_ + "\\logs").c_str()), INVALID_FILE_ATTRIBUTES);
  }
  {
    Variables v;
    EXPECT_EQ(Run(v, Package(ClientTree(), true)), 1);
    EXPECT_EQ(v.Get("CABE_ERROR"), "Failure writing to target file");
    EXPECT_EQ(GetFileAttributesA((dest_ + "\\client.exe").c_str()), INVALID_FILE_ATTRIBUTES);
  }
  {
    // Now a failed package check hands back the last stored text.
    Variables v;
    EXPECT_EQ(Run(v, text), 1);
    EXPECT_EQ(v.Get("CABE_ERROR"), "Failure writing to target file");
  }
  {
    // No room for "\pel_temp" in 260 bytes.
    Variables v;
    std::string pkg = Package(ClientTree());
    // dest_ becomes 251 characters long whatever the length of the test directory: with 40
    // characters there, 1 is added for the backslash and 210 for the d's. The 9 characters of
    // "\pel_temp" make 260, and the NUL no longer fits.
    dest_ = dir_.path() + "\\" + std::string(250 - dir_.path().size(), 'd');
    EXPECT_EQ(Run(v, pkg), 1);
    EXPECT_EQ(v.Get("CABE_ERROR"), "Failure writing to target file");
  }
}

TEST_F(PelDllTest, TakesOnlyItsRecordAndExactNames) {
  std::string pkg = Package(ClientTree());
  {
    Variables v;
    // With a wrong size the record is refused before any result is written, so CABE_ERROR was
    // never set and Get returns "(none)".
    v.params()->structSize = 56;
    EXPECT_EQ(Run(v, pkg), 1);
    EXPECT_EQ(v.Get("CABE_ERROR"), "(none)");
    EXPECT_EQ(GetFileAttributesA(dest_.c_str()), INVALID_FILE_ATTRIBUTES);
  }
  {
    Variables v;
    // Run would add the upper-case names, so the export is called directly.
    v.Set("cabe_cabfile", pkg);
    v.Set("cabe_destdir", dest_);
    EXPECT_EQ(kst_(v.params()), 1);
    EXPECT_EQ(GetFileAttributesA(dest_.c_str()), INVALID_FILE_ATTRIBUTES);
  }
  {
    Variables v;
    EXPECT_EQ(Run(v, pkg, "abc"), 0);  // no count: no bar movement, still rebuilt
    EXPECT_EQ(v.Get("CABE_ERROR"), "Success");
  }
}

TEST_F(PelDllTest, NotificationOrderAndStop) {
  std::string pkg = Package(ClientTree());
  std::vector<std::string> order;
  g_order = &order;
  g_stopAt = -1;
  std::string temp = dest_ + "\\pel_temp";
  CreateDirectoryA(dest_.c_str(), nullptr);
  ASSERT_EQ(zexpand_(pkg.c_str(), dest_.c_str(), temp.c_str(), 1, Record, nullptr), 0);
  std::string types;
  for (const std::string& s : order) types += s[0];
  // Positions 7 to 12 are three pairs of 3 and 4, one pair per file in package order, which is why
  // 7 names client.exe and 12 names copy.exe.
  EXPECT_EQ(types, "1110112343434");
  EXPECT_EQ(order[7], "3 " + dest_ + "\\client.exe");
  EXPECT_EQ(order[12], "4 " + dest_ + "\\res\\a\\copy.exe");

  SetFileAttributesA((dest_ + "\\res\\skin.dat").c_str(), FILE_ATTRIBUTE_NORMAL);
  std::string other = dir_.path() + "\\Other";
  CreateDirectoryA(other.c_str(), nullptr);
  order.clear();
  // Position 7 is the first type 3. Answering it with 0 ends the call with result 2 after eight
  // notifications, and client.exe is not there afterwards.
  g_stopAt = 7;
  EXPECT_EQ(zexpand_(pkg.c_str(), other.c_str(), (other + "\\pel_temp").c_str(), 1, Record, nullptr), 2);
  EXPECT_EQ(order.size(), 8u);
  EXPECT_EQ(GetFileAttributesA((other + "\\client.exe").c_str()), INVALID_FILE_ATTRIBUTES);
  WIN32_FIND_DATAA fd;
  HANDLE h = FindFirstFileA((other + "\\pel_temp\\pe*").c_str(), &fd);
  EXPECT_EQ(h, INVALID_HANDLE_VALUE);
  if (h != INVALID_HANDLE_VALUE) FindClose(h);
  // order ends with this test, so the global must not keep its address.
  g_order = nullptr;
}

}  // namespace
}  // namespace peltest
