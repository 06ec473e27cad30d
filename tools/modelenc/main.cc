// modelenc: the model encoder on the command line.
//   modelenc encode IMAGE PORTIONS   split IMAGE; exit 2 when it must be stored plain
//   modelenc decode PORTIONS IMAGE   rebuild IMAGE
//   modelenc check FILE...           one line per file: modelled or plain, and why
// PORTIONS holds 48 u32 lengths, then the 48 portions in order.
#include <cstdio>
#include <cstring>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "modelenc.h"

namespace {

// An empty file is read successfully as an empty vector; false means that it couldn't be opened or
// the stream went bad.
bool ReadFile(const char* path, std::vector<uint8_t>* out) {
  std::ifstream in(path, std::ios::binary);
  if (!in) return false;
  out->assign(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
  return !in.bad();
}

bool WriteFile(const char* path, const std::vector<uint8_t>& data) {
  std::ofstream out(path, std::ios::binary | std::ios::trunc);
  out.write(reinterpret_cast<const char*>(data.data()), static_cast<std::streamsize>(data.size()));
  return static_cast<bool>(out);
}

// The stream also decides the exit code: 0 when the text was asked for and goes to standard
// output, 1 when it answers a wrong call.
int Usage(FILE* to = stderr) {
  std::fprintf(to,
               "usage: modelenc encode IMAGE PORTIONS\n"
               "       modelenc decode PORTIONS IMAGE\n"
               "       modelenc check FILE...\n");
  return to == stdout ? 0 : 1;
}

}  // namespace

int main(int argc, char** argv) {
  using namespace qm;
  // --help (or -h) anywhere: the usage on standard output, and success.
  for (int i = 1; i < argc; ++i)
    if (std::string(argv[i]) == "--help" || std::string(argv[i]) == "-h") return Usage(stdout);
  if (argc < 3) return Usage();
  const std::string cmd = argv[1];
  // With another number of arguments no command matches, and control falls through to the usage
  // text at the end.
  if (cmd == "encode" && argc == 4) {
    std::vector<uint8_t> image;
    if (!ReadFile(argv[2], &image)) {
      std::fprintf(stderr, "modelenc: cannot read %s\n", argv[2]);
      return 1;
    }
    // The default options include verify, so a modelled result has already been decoded and
    // compared with the image.
    const modelenc::EncodeResult r = modelenc::EncodeExecutable(image.data(), image.size());
    // Exit code 2 lets a script tell a file that must be stored plain from a read or write
    // failure, which gives 1. The output file has not been touched at this point.
    if (!r.modelled) {
      std::fprintf(stderr, "modelenc: %s: store plain: %s\n", argv[2], r.reason.c_str());
      return 2;
    }
    // The lengths come first, low byte first, so the header takes 48 * 4 = 192 bytes and a reader
    // can find each portion without separators.
    std::vector<uint8_t> out;
    for (const auto& s : r.sub)
      for (int i = 0; i < 4; ++i) out.push_back(static_cast<uint8_t>(s.size() >> (8 * i)));
    for (const auto& s : r.sub) out.insert(out.end(), s.begin(), s.end());
    if (!WriteFile(argv[3], out)) {
      std::fprintf(stderr, "modelenc: cannot write %s\n", argv[3]);
      return 1;
    }
    return 0;
  }
  if (cmd == "decode" && argc == 4) {
    std::vector<uint8_t> in;
    if (!ReadFile(argv[2], &in)) {
      std::fprintf(stderr, "modelenc: cannot read %s\n", argv[2]);
      return 1;
    }
    std::vector<uint8_t> sub[model::kSubStreamCount];
    size_t pos = 4 * model::kSubStreamCount;
    // Tested before the lengths are read; the loop condition includes ok, so a file shorter than
    // the header is never indexed.
    bool ok = in.size() >= pos;
    for (unsigned k = 0; ok && k < model::kSubStreamCount; ++k) {
      // The top byte is cast before its shift because a byte above 0x7F, promoted to int, would
      // not fit after shifting by 24.
      const uint32_t n = static_cast<uint32_t>(in[4 * k]) | in[4 * k + 1] << 8 |
                         in[4 * k + 2] << 16 | static_cast<uint32_t>(in[4 * k + 3]) << 24;
      // pos never exceeds in.size() here, so the subtraction can't wrap, and a huge length is
      // refused before it is added to pos.
      if (n > in.size() - pos) {
        ok = false;
        break;
      }
      sub[k].assign(in.begin() + static_cast<std::ptrdiff_t>(pos),
                    in.begin() + static_cast<std::ptrdiff_t>(pos + n));
      pos += n;
    }
    // Bytes left over after the last portion are refused as well, so the lengths must account for
    // the whole file.
    if (!ok || pos != in.size()) {
      std::fprintf(stderr, "modelenc: %s: not a portions file\n", argv[2]);
      return 1;
    }
    std::vector<uint8_t> image;
    std::string why;
    if (!modelenc::DecodePortions(sub, &image, &why)) {
      std::fprintf(stderr, "modelenc: %s: damaged: %s\n", argv[2], why.c_str());
      return 1;
    }
    if (!WriteFile(argv[3], image)) {
      std::fprintf(stderr, "modelenc: cannot write %s\n", argv[3]);
      return 1;
    }
    return 0;
  }
  if (cmd == "check") {
    int plain = 0;
    for (int i = 2; i < argc; ++i) {
      std::vector<uint8_t> image;
      // An unreadable file gets its own line and the loop goes on to the next one.
      if (!ReadFile(argv[i], &image)) {
        std::printf("%s: unreadable\n", argv[i]);
        ++plain;
        continue;
      }
      const modelenc::EncodeResult r = modelenc::EncodeExecutable(image.data(), image.size());
      if (r.modelled)
        std::printf("%s: modelled (%u labels, %u instructions, %u escapes)\n", argv[i], r.labels,
                    r.instructions, r.escapes);
      else
        std::printf("%s: plain: %s\n", argv[i], r.reason.c_str());
      plain += !r.modelled;
    }
    return 0;
  }
  return Usage();
}
