// Cabinet size and encode speed of files, beside xz with the same 2 MiB
// window and gzip -9 of the same bytes. Prints, never fails.
//   cab_bench FILE...
#include <stdio.h>
#include <stdlib.h>

#include <chrono>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "tools/cabpack/cab_writer.h"

namespace {

// The clock's zero point is arbitrary, so only differences between two calls mean anything.
double Now() {
  return std::chrono::duration<double>(std::chrono::steady_clock::now().time_since_epoch()).count();
}

// Size of what `command` prints on stdout, and the time it took.
long long Piped(const std::string& command, double* seconds) {
  double t = Now();
  FILE* p = popen(command.c_str(), "r");
  if (!p) return -1;
  long long n = 0;
  char buf[65536];
  size_t got;
  while ((got = fread(buf, 1, sizeof buf, p)) > 0) n += static_cast<long long>(got);
  // Waits for the command to end, so the time includes its start and exit. A nonzero status gives
  // -1 even if bytes were counted, as when the shell finds no such program.
  int rc = pclose(p);
  *seconds = Now() - t;
  return rc == 0 ? n : -1;
}

}  // namespace

int main(int argc, char** argv) {
  if (argc < 2) {
    fprintf(stderr, "usage: cab_bench FILE...\n");
    return 2;
  }
  for (int i = 1; i < argc; ++i) {
    std::ifstream in(argv[i], std::ios::binary);
    // The extra parentheses keep this from being parsed as a function declaration. A file that
    // can't be opened reads as empty.
    std::vector<uint8_t> data((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    cabpack::CabOptions o;
    o.reserve = cabpack::PackageReserve();
    cabpack::CabInfo info;
    double t = Now();
    std::vector<uint8_t> cab = cabpack::BuildCabinet(data, o, &info);
    // Covers only the encoding in memory, whereas the xz and gzip times also include starting a
    // process and reading the file.
    double cabTime = Now() - t;
    std::string quoted = std::string("'") + argv[i] + "'";
    double xzTime = 0, gzTime = 0;
    // The dict setting replaces the larger window of preset 9, and -T1 keeps xz to one thread.
    long long xz = Piped("xz -9 --lzma2=dict=2MiB -c -T1 " + quoted, &xzTime);
    long long gz = Piped("gzip -9 -c " + quoted, &gzTime);
    double mb = data.size() / 1e6;
    printf("%s: %zu bytes\n", argv[i], data.size());
    // Empty input and a zero time would divide by zero, so both print 0. Otherwise 2,000,000 bytes
    // in 0.5 s give 4.00 MB/s.
    printf("  cabinet %zu bytes (%.4f of the input) in %.2f s, %.2f MB/s; %u LZX blocks: "
           "%u verbatim, %u aligned, %u uncompressed frames%s\n",
           cab.size(), data.empty() ? 0.0 : double(cab.size()) / data.size(), cabTime,
           cabTime > 0 ? mb / cabTime : 0.0, info.lzx.blocks, info.lzx.verbatimFrames,
           info.lzx.alignedFrames, info.lzx.uncompressedFrames,
           info.lzx.callTranslation ? "; calls translated" : "");
    // A failed command returned -1, so its line is left out and the run goes on; the test also
    // keeps zero out of the division.
    if (xz > 0)
      printf("  xz -9 2 MiB %lld bytes in %.2f s: cabinet/xz %.3f\n", xz, xzTime,
             double(cab.size()) / xz);
    if (gz > 0)
      printf("  gzip -9     %lld bytes in %.2f s: cabinet/gzip %.3f\n", gz, gzTime,
             double(cab.size()) / gz);
  }
  return 0;
}
