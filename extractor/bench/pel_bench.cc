// Figures, not tests: the expansion of stored files against a plain copy of
// the same bytes, and the cabinet step through the platform's cabinet
// library on a given cabinet (the script compares it with cabextract).
//   pel_bench [CABINET]
#include <windows.h>

#include <stdio.h>

#include <string>
#include <vector>

#include "base/exception.h"
#include "cab/cabinet_step.h"
#include "delta/expander.h"
#include "run/run_context.h"
#include "tools/cabpack/delta_writer.h"

namespace {

double Now() {
  LARGE_INTEGER f, t;
  QueryPerformanceFrequency(&f);
  QueryPerformanceCounter(&t);
  return static_cast<double>(t.QuadPart) * 1000.0 / static_cast<double>(f.QuadPart);
}

std::string TempFolder(const char* name) {
  char t[MAX_PATH];
  GetTempPathA(sizeof t, t);
  std::string p = std::string(t) + name;
  CreateDirectoryA(p.c_str(), nullptr);
  return p;
}

void RemoveTree(const std::string& dir) {
  WIN32_FIND_DATAA fd;
  HANDLE h = FindFirstFileA((dir + "\\*").c_str(), &fd);
  if (h != INVALID_HANDLE_VALUE) {
    do {
      std::string n = fd.cFileName;
      if (n == "." || n == "..") continue;
      std::string p = dir + "\\" + n;
      if (fd.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY)
        RemoveTree(p);
      else
        DeleteFileA(p.c_str());
    } while (FindNextFileA(h, &fd));
    FindClose(h);
  }
  RemoveDirectoryA(dir.c_str());
}

void WriteBytes(const std::string& path, const std::vector<uint8_t>& b) {
  HANDLE h = CreateFileA(path.c_str(), GENERIC_WRITE, 0, nullptr, CREATE_ALWAYS, 0, nullptr);
  DWORD n;
  WriteFile(h, b.data(), static_cast<DWORD>(b.size()), &n, nullptr);
  CloseHandle(h);
}

void StoredAgainstCopy() {
  const int kFiles = 200;
  const uint32_t kSize = 50000;
  std::string root = TempFolder("pel_bench_stored");
  std::string src = root + "\\src", copy = root + "\\copy", dest = root + "\\dest";
  CreateDirectoryA(src.c_str(), nullptr);
  cabpack::DeltaWriter w(cabpack::DeltaOptions{});
  uint32_t x = 12345;
  for (int i = 0; i < kFiles; ++i) {
    std::vector<uint8_t> bytes(kSize);
    for (uint8_t& b : bytes) b = static_cast<uint8_t>(x = x * 1103515245u + 12345u);
    std::string name = "f" + std::to_string(i) + ".bin";
    WriteBytes(src + "\\" + name, bytes);
    w.AddStored("/", name, bytes);
  }
  WriteBytes(root + "\\delta.qxd", w.Build());

  double best = 1e30, bestCopy = 1e30;
  for (int round = 0; round < 3; ++round) {
    RemoveTree(copy);
    CreateDirectoryA(copy.c_str(), nullptr);
    double t0 = Now();
    for (int i = 0; i < kFiles; ++i) {
      std::string name = "\\f" + std::to_string(i) + ".bin";
      CopyFileA((src + name).c_str(), (copy + name).c_str(), FALSE);
    }
    bestCopy = std::min(bestCopy, Now() - t0);

    RemoveTree(dest);
    pel::CreateRunContext();
    pel::SetDefaultParams(pel::CurrentRunContext()->store);
    pel::ParamHandle(pel::CurrentRunContext()->store, "tempPath").SetText((root + "\\temp").c_str());
    t0 = Now();
    {
      pel::PlainDeltaExpander e("", dest.c_str(), (root + "\\delta.qxd").c_str(), "");
      e.ExpandDelta();
    }
    best = std::min(best, Now() - t0);
    pel::ReleaseRunContext();
  }
  printf("stored files: %d x %u bytes, expansion %.1f ms, plain copy %.1f ms, ratio %.2f\n", kFiles,
         kSize, best, bestCopy, best / bestCopy);
  RemoveTree(root);
}

void CabinetStep(const char* cabinet) {
  std::string root = TempFolder("pel_bench_cab");
  std::string target = root + "\\delta.qxd";
  pel::CreateRunContext();
  pel::SetDefaultParams(pel::CurrentRunContext()->store);
  pel::CurrentCallbacks()->cabinetTarget = target.c_str();
  double best = 1e30;
  for (int round = 0; round < 3; ++round) {
    DeleteFileA(target.c_str());
    double t0 = Now();
    int ok = pel::ExtractPackageStream(cabinet);
    double ms = Now() - t0;
    if (!ok) {
      printf("cabinet step failed\n");
      break;
    }
    best = std::min(best, ms);
  }
  printf("fdi_ms=%.1f\n", best);
  pel::ReleaseRunContext();
  RemoveTree(root);
}

}  // namespace

int main(int argc, char** argv) {
  try {
    if (argc > 1)
      CabinetStep(argv[1]);
    else
      StoredAgainstCopy();
    return 0;
  } catch (const pel::Exception& e) {
    printf("benchmark failed: code %d %s\n", e.ResultCode(), e.Message().c_str());
    return 1;
  }
}
