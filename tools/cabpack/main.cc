// cabpack: builds the client package of the setup from a tree of files.
//
//   cabpack delta   --tree DIR --out FILE [--desc FILE] [--header TEXT] [--sizes] [--no-attrib]
//   cabpack cab     --in FILE --out FILE [--name NAME] [--uncompressed] [--no-tag]
//   cabpack package --tree DIR --out FILE [--desc FILE] [--uncompressed]
//
// The description file holds one instruction a line ("#" starts a comment):
//   copy DEST SOURCE       DEST (not in the tree) is a copy of the tree's SOURCE
//   attrib PATH HEX        the file's attributes (e.g. 21 for read-only, archive)
//   time PATH CREATED ACCESSED WRITTEN   times in 100 ns units since 1601
//   model PATH PORTIONS    the tree's PATH is model-coded (kind 0) from the
//                          portions file that "modelenc encode" wrote for it
// Paths are relative to the tree with "/" separators.
#include <stdio.h>

#include <fstream>
#include <iterator>
#include <stdexcept>
#include <string>
#include <vector>

#include "tools/cabpack/cab_writer.h"
#include "tools/cabpack/tree_source.h"

using namespace cabpack;

namespace {

std::vector<uint8_t> ReadAll(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  if (!in) throw std::runtime_error("cannot read " + path);
  return std::vector<uint8_t>((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
}

void WriteAll(const std::string& path, const std::vector<uint8_t>& bytes) {
  std::ofstream out(path, std::ios::binary);
  out.write(reinterpret_cast<const char*>(bytes.data()), static_cast<std::streamsize>(bytes.size()));
  if (!out) throw std::runtime_error("cannot write " + path);
}

int Usage(FILE* to = stderr) {
  fputs("usage: cabpack delta --tree DIR --out FILE [--desc FILE] [--header TEXT] [--sizes] "
        "[--no-attrib]\n"
        "       cabpack cab --in FILE --out FILE [--name NAME] [--uncompressed] [--no-tag]\n"
        "       cabpack package --tree DIR --out FILE [--desc FILE] [--uncompressed]\n",
        to);
  return to == stdout ? 0 : 2;
}

}  // namespace

int main(int argc, char** argv) {
  // --help (or -h) anywhere: the usage on standard output, and success.
  for (int i = 1; i < argc; ++i)
    if (std::string(argv[i]) == "--help" || std::string(argv[i]) == "-h") return Usage(stdout);
  if (argc < 2) return Usage();
  std::string command = argv[1];
  std::string tree, out, desc, in, name = "delta.qxd", header;
  bool sizes = false, attrib = true, uncompressed = false, tag = true;
  for (int i = 2; i < argc; ++i) {
    std::string a = argv[i];
    auto value = [&]() -> std::string {
      if (i + 1 >= argc) throw std::runtime_error(a + " needs a value");
      return argv[++i];
    };
    try {
      if (a == "--tree") tree = value();
      else if (a == "--out") out = value();
      else if (a == "--desc") desc = value();
      else if (a == "--in") in = value();
      else if (a == "--name") name = value();
      else if (a == "--header") header = value();
      else if (a == "--sizes") sizes = true;
      else if (a == "--no-attrib") attrib = false;
      else if (a == "--uncompressed") uncompressed = true;
      else if (a == "--no-tag") tag = false;
      else return Usage();
    } catch (const std::exception& e) {
      fprintf(stderr, "cabpack: %s\n", e.what());
      return 2;
    }
  }
  try {
    std::vector<uint8_t> delta;
    if (command == "delta" || command == "package") {
      if (tree.empty() || out.empty()) return Usage();
      DeltaOptions o;
      o.header = header;
      o.saveSizes = sizes;
      o.saveAttributes = attrib;
      delta = DeltaFromTree(tree, desc, o);
      if (command == "delta") {
        WriteAll(out, delta);
        return 0;
      }
    } else if (command == "cab") {
      if (in.empty() || out.empty()) return Usage();
      delta = ReadAll(in);
    } else {
      return Usage();
    }
    CabOptions c;
    c.fileName = name;
    if (tag) c.reserve = PackageReserve();
    c.blocks = uncompressed ? LzxBlocks::kUncompressedOnly : LzxBlocks::kVerbatimWherePays;
    CabInfo info;
    WriteAll(out, BuildCabinet(delta, c, &info));
    printf("%s: %u data blocks in %u LZX blocks (frames: %u verbatim, %u aligned, %u uncompressed)\n",
           out.c_str(), info.dataBlocks, info.lzx.blocks, info.lzx.verbatimFrames,
           info.lzx.alignedFrames, info.lzx.uncompressedFrames);
    return 0;
  } catch (const std::exception& e) {
    fprintf(stderr, "cabpack: %s\n", e.what());
    return 1;
  }
}
