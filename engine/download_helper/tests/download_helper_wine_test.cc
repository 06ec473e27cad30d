// The download helper against a loopback HTTP server (port in
// QM_HTTP_PORT): bytes and progress, an HTTP error, the query form, a
// server that never answers (the helper's own deadline), a cancel during a
// trickling transfer, and no server at all.
#include <windows.h>

#include <gtest/gtest.h>
#include <stdlib.h>

#include <fstream>
#include <sstream>
#include <string>
#include <vector>

namespace {

typedef int(__stdcall* T1)(volatile LONG*, const char*, const char*, HWND, volatile LONG*, int,
                           int, int, int, char*);

class DownloadHelper : public ::testing::Test {
 protected:
  void SetUp() override {
    const char* port = getenv("QM_HTTP_PORT");
    if (!port) GTEST_SKIP() << "run by the server script";
    base_ = std::string("http://127.0.0.1:") + port;
    char exe[MAX_PATH];
    GetModuleFileNameA(nullptr, exe, sizeof exe);
    std::string dir(exe);
    dir = dir.substr(0, dir.rfind('\\'));
    module_ = LoadLibraryA((dir + "\\QMDLHELP.DLL").c_str());
    ASSERT_NE(module_, nullptr);
    t1_ = reinterpret_cast<T1>(reinterpret_cast<void*>(GetProcAddress(module_, "t1")));
    ASSERT_NE(t1_, nullptr);
    char temp[MAX_PATH];
    GetTempPathA(sizeof temp, temp);
    target_ = std::string(temp) + "qmdl_target.bin";
    DeleteFileA(target_.c_str());
  }
  void TearDown() override {
    if (module_) FreeLibrary(module_);  // each test holds one reference
  }
  int Get(const std::string& path, const char* target) {
    return t1_(&cancel_, (base_ + path).c_str(), target, nullptr, &progress_, 0, 0, 0, 0, text_);
  }
  std::string base_, target_;
  HMODULE module_ = nullptr;
  T1 t1_ = nullptr;
  volatile LONG cancel_ = 0, progress_ = 0;
  char text_[2048] = {};
};

std::string Read(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  std::stringstream s;
  s << in.rdbuf();
  return s.str();
}

TEST_F(DownloadHelper, BytesErrorsAndQueries) {
  EXPECT_EQ(Get("/file", target_.c_str()), 0);
  std::string got = Read(target_);
  ASSERT_EQ(got.size(), 100000u);
  for (size_t i = 0; i < got.size(); ++i)
    if (uint8_t(got[i]) != uint8_t((i * 7) & 0xFF)) {
      ADD_FAILURE() << "byte " << i;
      break;
    }
  EXPECT_EQ(progress_, 100000);
  EXPECT_EQ(Get("/missing", target_.c_str()), -404);
  EXPECT_NE(text_[0], 0);
  EXPECT_EQ(Get("/file", nullptr), 200);  // the query form gives the status
  // Shutting down: every argument 0 but the window.
  EXPECT_EQ(t1_(nullptr, nullptr, nullptr, nullptr, nullptr, 0, 0, 0, 0, nullptr), 0);
}

TEST_F(DownloadHelper, NoServer) {
  std::string closed = "http://127.0.0.1:9/";
  EXPECT_LT(t1_(&cancel_, closed.c_str(), target_.c_str(), nullptr, &progress_, 0, 0, 0, 0, text_), 0);
}

DWORD WINAPI CancelLater(LPVOID p) {
  Sleep(1000);
  InterlockedExchange(static_cast<volatile LONG*>(p), 1);
  return 0;
}

TEST_F(DownloadHelper, CancelStopsATricklingTransfer) {
  HANDLE h = CreateThread(nullptr, 0, CancelLater, const_cast<LONG*>(&cancel_), 0, nullptr);
  DWORD start = GetTickCount();
  int r = Get("/trickle", target_.c_str());
  DWORD elapsed = GetTickCount() - start;
  EXPECT_LT(r, 0);
  EXPECT_LT(elapsed, 2000u);  // within 1 s of the cancel
  EXPECT_GT(progress_, 0);
  // The transfer's thread removes the partial target once its read returns.
  for (int i = 0; i < 30 && GetFileAttributesA(target_.c_str()) != INVALID_FILE_ATTRIBUTES; ++i)
    Sleep(100);
  EXPECT_EQ(GetFileAttributesA(target_.c_str()), INVALID_FILE_ATTRIBUTES);
  WaitForSingleObject(h, 5000);
  CloseHandle(h);
}

TEST_F(DownloadHelper, SilentServerEndsAtTheDeadline) {
  DWORD start = GetTickCount();
  int r = Get("/silent", target_.c_str());
  DWORD elapsed = GetTickCount() - start;
  EXPECT_LT(r, 0);
  EXPECT_LT(elapsed, 25000u);  // 20 s without a byte, and the handles closed
  printf("silent server: ended after %lu ms with %d\n", static_cast<unsigned long>(elapsed), r);
}

}  // namespace

namespace {

// A transfer abandoned while its read is blocked outlives the call: it
// must use its own copy of the target (the caller's buffer now names
// another file) and keep the library loaded after the caller frees it.
TEST_F(DownloadHelper, AbandonedTransferOutlivesTheCallerAndTheLibrary) {
  char temp[MAX_PATH];
  GetTempPathA(sizeof temp, temp);
  std::string keep = std::string(temp) + "qmdl_keep.txt";
  { std::ofstream(keep, std::ios::binary) << "keep"; }
  std::vector<char> target(target_.begin(), target_.end());
  target.resize(MAX_PATH, '\0');
  HANDLE h = CreateThread(nullptr, 0, CancelLater, const_cast<LONG*>(&cancel_), 0, nullptr);
  EXPECT_LT(Get("/trickle", target.data()), 0);
  WaitForSingleObject(h, 5000);
  CloseHandle(h);
  lstrcpynA(target.data(), keep.c_str(), MAX_PATH);  // the caller reuses its buffer
  FreeLibrary(module_);                               // and the run's end frees the helper
  module_ = nullptr;
  Sleep(2000);  // the trickle's next bytes wake a blocked read
  EXPECT_EQ(Read(keep), "keep");
  for (int i = 0; i < 30 && GetFileAttributesA(target_.c_str()) != INVALID_FILE_ATTRIBUTES; ++i)
    Sleep(100);
  EXPECT_EQ(GetFileAttributesA(target_.c_str()), INVALID_FILE_ATTRIBUTES);
  DeleteFileA(keep.c_str());
}

}  // namespace
