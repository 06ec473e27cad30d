// Figures, not tests: the expansion of stored files against a plain copy of
// the same bytes (many small files, a few large ones), and on the target the
// cabinet step through the platform's cabinet library on a given cabinet
// (the script compares it with cabextract).
//   pel_bench [ROUNDS]        stored files against a plain copy
//   pel_bench --cab CABINET   the cabinet step (target only)
// Each round times the copy and the expansion back to back, so that both see
// the same load on a shared machine; min and median of the rounds are printed.
#ifdef _WIN32
#include <windows.h>
#else
#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <time.h>
#include <unistd.h>
#endif

#include <stdio.h>
#include <stdlib.h>
#include <string.h>

#include <algorithm>
#include <string>
#include <vector>

#include "base/exception.h"
#include "cab/cabinet_step.h"
#include "delta/expander.h"
#include "run/run_context.h"
#include "tools/cabpack/delta_writer.h"

namespace {

#ifdef _WIN32
const char kSep[] = "\\";

double Now() {
  LARGE_INTEGER f, t;
  QueryPerformanceFrequency(&f);
  QueryPerformanceCounter(&t);
  return static_cast<double>(t.QuadPart) * 1000.0 / static_cast<double>(f.QuadPart);
}

std::string TempRoot(const char* name) {
  char t[MAX_PATH];
  GetTempPathA(sizeof t, t);
  return std::string(t) + name;
}

void MakeFolder(const std::string& p) { CreateDirectoryA(p.c_str(), nullptr); }

void RemoveTree(const std::string& dir) {
  WIN32_FIND_DATAA fd;
  HANDLE h = FindFirstFileA((dir + "\\*").c_str(), &fd);
  if (h != INVALID_HANDLE_VALUE) {
    do {
      std::string n = fd.cFileName;
      if (n == "." || n == "..") continue;
      std::string p = dir + "\\" + n;
      if (fd.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY) {
        RemoveTree(p);
      } else {
        SetFileAttributesA(p.c_str(), FILE_ATTRIBUTE_NORMAL);
        DeleteFileA(p.c_str());
      }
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

// What a user's copy does: the system's own file copy, times included.
bool PlainCopy(const std::string& from, const std::string& to) {
  return CopyFileA(from.c_str(), to.c_str(), FALSE) != 0;
}
#else
const char kSep[] = "/";

double Now() {
  timespec t;
  clock_gettime(CLOCK_MONOTONIC, &t);
  return static_cast<double>(t.tv_sec) * 1000.0 + static_cast<double>(t.tv_nsec) / 1e6;
}

std::string TempRoot(const char* name) {
  const char* t = getenv("TMPDIR");
  return std::string(t && *t ? t : "/tmp") + "/" + name;
}

void MakeFolder(const std::string& p) { mkdir(p.c_str(), 0777); }

void RemoveTree(const std::string& dir) {
  if (DIR* d = opendir(dir.c_str())) {
    while (dirent* e = readdir(d)) {
      std::string n = e->d_name;
      if (n == "." || n == "..") continue;
      std::string p = dir + "/" + n;
      struct stat st;
      if (lstat(p.c_str(), &st) == 0 && S_ISDIR(st.st_mode))
        RemoveTree(p);
      else
        unlink(p.c_str());
    }
    closedir(d);
  }
  rmdir(dir.c_str());
}

void WriteBytes(const std::string& path, const std::vector<uint8_t>& b) {
  FILE* f = fopen(path.c_str(), "wb");
  if (!f) return;
  fwrite(b.data(), 1, b.size(), f);
  fclose(f);
}

// What `cp -p` does for one file: content in 64 KB steps, then the times.
bool PlainCopy(const std::string& from, const std::string& to) {
  int in = open(from.c_str(), O_RDONLY);
  if (in < 0) return false;
  int out = open(to.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0666);
  bool ok = out >= 0;
  static char buf[65536];
  while (ok) {
    ssize_t got = read(in, buf, sizeof buf);
    if (got <= 0) {
      ok = got == 0;
      break;
    }
    ok = write(out, buf, static_cast<size_t>(got)) == got;
  }
  struct stat st;
  if (ok && fstat(in, &st) == 0) {
    timespec times[2] = {st.st_atim, st.st_mtim};
    futimens(out, times);
  }
  close(in);
  if (out >= 0) close(out);
  return ok;
}
#endif

struct Figures {
  std::vector<double> ms;
  double Min() const { return *std::min_element(ms.begin(), ms.end()); }
  double Median() const {
    std::vector<double> s = ms;
    std::sort(s.begin(), s.end());
    return s.size() % 2 ? s[s.size() / 2] : (s[s.size() / 2 - 1] + s[s.size() / 2]) / 2;
  }
};

struct StoredCase {
  const char* label;
  int files;
  uint32_t size;
};

// The kind-1 group is one sub-stream of at most 16 MB, so "large" means a
// few files of some megabytes.
const StoredCase kCases[] = {
    {"many small files", 200, 50000},
    {"a few large files", 3, 5000000},
};

double TimeExpansion(const std::string& root, const std::string& dest) {
  pel::CreateRunContext();
  pel::SetDefaultParams(pel::CurrentRunContext()->store);
  pel::ParamHandle(pel::CurrentRunContext()->store, "tempPath")
      .SetText((root + kSep + "temp").c_str());
  double t0 = Now();
  {
    pel::PlainDeltaExpander e("", dest.c_str(), (root + kSep + "delta.qxd").c_str(), "");
    e.ExpandDelta();
  }
  double ms = Now() - t0;
  pel::ReleaseRunContext();
  return ms;
}

void StoredAgainstCopy(const StoredCase& c, int rounds) {
  std::string root = TempRoot("pel_bench_stored");
  RemoveTree(root);
  MakeFolder(root);
  std::string src = root + kSep + "src", copy = root + kSep + "copy", dest = root + kSep + "dest";
  MakeFolder(src);
  cabpack::DeltaWriter w(cabpack::DeltaOptions{});
  uint32_t x = 12345;
  std::vector<std::string> names;
  for (int i = 0; i < c.files; ++i) {
    std::vector<uint8_t> bytes(c.size);
    for (uint8_t& b : bytes) b = static_cast<uint8_t>((x = x * 1103515245u + 12345u) >> 24);
    names.push_back("f" + std::to_string(i) + ".bin");
    WriteBytes(src + kSep + names.back(), bytes);
    w.AddStored("/", names.back(), bytes);
  }
  WriteBytes(root + kSep + "delta.qxd", w.Build());

  Figures copied, expanded;
  bool copyOk = true;
  for (int round = 0; round < rounds; ++round) {
    RemoveTree(copy);
    MakeFolder(copy);
    double t0 = Now();
    for (const std::string& n : names) copyOk &= PlainCopy(src + kSep + n, copy + kSep + n);
    copied.ms.push_back(Now() - t0);
    RemoveTree(dest);
    expanded.ms.push_back(TimeExpansion(root, dest));
  }
  if (!copyOk) printf("(the plain copy failed)\n");
  printf("stored files, %s: %d x %u bytes, %d rounds\n", c.label, c.files, c.size, rounds);
  printf("  expansion  min %7.1f ms  median %7.1f ms\n", expanded.Min(), expanded.Median());
  printf("  plain copy min %7.1f ms  median %7.1f ms\n", copied.Min(), copied.Median());
  // The goal is put as speed: copy time over expansion time, 1.00 = as fast.
  printf("  speed of the expansion against the copy: min %.2f, median %.2f\n",
         copied.Min() / expanded.Min(), copied.Median() / expanded.Median());
  RemoveTree(root);
}

#ifdef _WIN32
void CabinetStep(const char* cabinet) {
  std::string root = TempRoot("pel_bench_cab");
  MakeFolder(root);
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
#endif

}  // namespace

int main(int argc, char** argv) {
  try {
#ifdef _WIN32
    if (argc > 2 && strcmp(argv[1], "--cab") == 0) {
      CabinetStep(argv[2]);
      return 0;
    }
#endif
    int rounds = argc > 1 ? atoi(argv[1]) : 5;
    if (rounds < 1) rounds = 1;
    for (const StoredCase& c : kCases) StoredAgainstCopy(c, rounds);
    return 0;
  } catch (const pel::Exception& e) {
    printf("benchmark failed: code %d %s\n", e.ResultCode(), e.Message().c_str());
    return 1;
  }
}
