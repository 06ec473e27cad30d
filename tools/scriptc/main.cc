// scriptc: the script compiler and dumper.
//
//   scriptc compile SOURCE -o SCRIPT [--manifest FILE] [--labels FILE]
//     compiles the source form (README.md) to an InstallScript; the
//     manifest of the package builder fills entry offsets, sizes, CRCs and
//     dates; --labels writes the label map (label NAME OFFSET).
//   scriptc dump SCRIPT [-o SOURCE] [--labels FILE] [--manifest FILE]
//     prints a compiled script in the source form; with a label map the
//     labels are printed before their records, with a manifest the records
//     whose figures match an entry name it.
// Exit code 0 on success, 1 with "FILE:LINE: reason" on bad input, 2 for
// bad usage.
#include <stdio.h>

#include <fstream>
#include <iterator>
#include <sstream>
#include <string>
#include <vector>

#include "stub/layout/package_manifest.h"
#include "tools/scriptc/compiler.h"
#include "tools/scriptc/dumper.h"

namespace {

int Usage(FILE* to = stderr) {
  fprintf(to,
          "usage: scriptc compile SOURCE -o SCRIPT [--manifest FILE] [--labels FILE]\n"
          "       scriptc dump SCRIPT [-o SOURCE] [--labels FILE] [--manifest FILE]\n");
  return to == stdout ? 0 : 2;
}

bool ReadFile(const std::string& path, std::string* out) {
  std::ifstream in(path, std::ios::binary);
  if (!in) return false;
  out->assign(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
  return !in.bad();
}

bool WriteFile(const std::string& path, const void* data, size_t size) {
  std::ofstream out(path, std::ios::binary | std::ios::trunc);
  out.write(static_cast<const char*>(data), static_cast<std::streamsize>(size));
  out.close();
  return !out.fail();
}

int Error(const std::string& text) {
  fprintf(stderr, "scriptc: %s\n", text.c_str());
  return 1;
}

}  // namespace

int main(int argc, char** argv) {
  // --help (or -h) anywhere: the usage on standard output, and success.
  for (int i = 1; i < argc; ++i)
    if (std::string(argv[i]) == "--help" || std::string(argv[i]) == "-h") return Usage(stdout);
  if (argc < 3) return Usage();
  std::string mode = argv[1], input = argv[2], output, manifest, labels;
  for (int i = 3; i < argc; ++i) {
    std::string a = argv[i];
    if (i + 1 >= argc) return Usage();
    if (a == "-o") output = argv[++i];
    else if (a == "--manifest") manifest = argv[++i];
    else if (a == "--labels") labels = argv[++i];
    else return Usage();
  }
  if (mode != "compile" && mode != "dump") return Usage();
  std::string text;
  if (!ReadFile(input, &text)) return Error("cannot read " + input);

  if (mode == "compile") {
    if (output.empty()) return Usage();
    scriptc::CompileInput in;
    in.source = text;
    in.fileName = input;
    if (!manifest.empty()) {
      std::string m, why;
      if (!ReadFile(manifest, &m)) return Error("cannot read " + manifest);
      if (!layout::ParseManifest(m, &in.manifest, &why)) return Error(manifest + ": " + why);
    }
    scriptc::CompileOutput out;
    std::string why;
    if (!scriptc::CompileScript(in, &out, &why)) return Error(why);
    if (!WriteFile(output, out.script.data(), out.script.size())) return Error("cannot write " + output);
    if (!labels.empty()) {
      std::string map = scriptc::FormatLabelMap(out.labels);
      if (!WriteFile(labels, map.data(), map.size())) return Error("cannot write " + labels);
    }
    return 0;
  }
  if (mode == "dump") {
    std::vector<layout::ManifestEntry> entries;
    if (!manifest.empty()) {
      std::string m, why;
      if (!ReadFile(manifest, &m)) return Error("cannot read " + manifest);
      if (!layout::ParseManifest(m, &entries, &why)) return Error(manifest + ": " + why);
    }
    std::vector<layout::Label> map;
    if (!labels.empty()) {
      std::string m, why;
      if (!ReadFile(labels, &m)) return Error("cannot read " + labels);
      if (!layout::ParseLabelMap(m, &map, &why)) return Error(labels + ": " + why);
    }
    std::vector<uint8_t> script(text.begin(), text.end());
    std::string source, why;
    if (!scriptc::DumpScript(script, map, &source, &why, entries)) return Error(input + ": " + why);
    if (output.empty()) {
      fwrite(source.data(), 1, source.size(), stdout);
      return 0;
    }
    if (!WriteFile(output, source.data(), source.size())) return Error("cannot write " + output);
    return 0;
  }
  return Usage();
}
