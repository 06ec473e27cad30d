// dialogc: the dialog-set compiler and dumper.
//
//   dialogc compile SOURCE -o SET
//   dialogc dump SET --languages N [-o SOURCE]
// Pictures named in a source are read relative to the source's folder; a
// dump writes them beside its output (or into the current folder). Exit
// code 0 on success, 1 with "FILE:LINE: reason" on bad input, 2 for bad
// usage.
#include <stdio.h>
#include <stdlib.h>

#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "tools/dialogc/compiler.h"
#include "tools/dialogc/dumper.h"

namespace {

// Returns the exit code for bad usage, so that main can end with "return Usage()".
int Usage() {
  fprintf(stderr,
          "usage: dialogc compile SOURCE -o SET\n"
          "       dialogc dump SET --languages N [-o SOURCE]\n");
  return 2;
}

// Opened in binary mode because the same function reads sources and compiled sets, whose bytes
// must not be translated.
bool ReadFile(const std::string& path, std::string* out) {
  std::ifstream in(path, std::ios::binary);
  if (!in) return false;
  out->assign(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
  return !in.bad();
}

bool WriteFile(const std::string& path, const void* data, size_t size) {
  std::ofstream out(path, std::ios::binary | std::ios::trunc);
  out.write(static_cast<const char*>(data), static_cast<std::streamsize>(size));
  // Closing before the test makes a failure in the last flush count as a failed write.
  out.close();
  return !out.fail();
}

// "a/b.txt" gives "a", and a path without a slash gives ".", the current folder.
std::string DirOf(const std::string& path) {
  size_t slash = path.rfind('/');
  return slash == std::string::npos ? "." : path.substr(0, slash);
}

// "out/menu.txt" gives "menu". A name whose only dot comes first, such as ".menu", is kept whole
// so that the stem is not empty.
std::string StemOf(const std::string& path) {
  size_t slash = path.rfind('/');
  std::string name = slash == std::string::npos ? path : path.substr(slash + 1);
  size_t dot = name.rfind('.');
  return dot == std::string::npos || dot == 0 ? name : name.substr(0, dot);
}

}  // namespace

int main(int argc, char** argv) {
  if (argc < 3) return Usage();
  std::string mode = argv[1], input = argv[2], output;
  // Zero stands for "not given". The dump branch refuses it, while compile does not look at it.
  int languages = 0;
  for (int i = 3; i < argc; ++i) {
    std::string a = argv[i];
    // Both options take a value, so an argument in last place cannot be complete.
    if (i + 1 >= argc) return Usage();
    if (a == "-o") {
      output = argv[++i];
    } else if (a == "--languages") {
      languages = atoi(argv[++i]);
    } else {
      return Usage();
    }
  }
  std::string text;
  if (!ReadFile(input, &text)) {
    fprintf(stderr, "dialogc: cannot read %s\n", input.c_str());
    return 1;
  }
  std::string error;
  if (mode == "compile") {
    // The input has been read by now, so an unreadable source ends with 1 even when -o is absent
    // as well.
    if (output.empty()) return Usage();
    dialogc::DialogSet set;
    std::vector<uint8_t> bytes;
    if (!dialogc::CompileDialogSource(text, input, DirOf(input), &set, &error) ||
        !dialogc::WriteDialogSet(set, &bytes, &error)) {
      fprintf(stderr, "%s\n", error.c_str());
      return 1;
    }
    if (!WriteFile(output, bytes.data(), bytes.size())) {
      fprintf(stderr, "dialogc: cannot write %s\n", output.c_str());
      return 1;
    }
    return 0;
  }
  if (mode == "dump") {
    // The upper limit matches what DecodeDialogSet accepts. Text that is not a number becomes 0 in
    // atoi and is refused here too.
    if (languages < 1 || languages > 127) return Usage();
    std::vector<uint8_t> bytes(text.begin(), text.end());
    std::string source;
    // Picture files follow the output's folder and stem. When the source goes to stdout they land
    // in the current folder, named after the input.
    std::string dir = output.empty() ? "." : DirOf(output);
    std::string stem = output.empty() ? StemOf(input) : StemOf(output);
    if (!dialogc::DumpDialogSet(bytes, languages, dir, stem, &source, &error)) {
      fprintf(stderr, "dialogc: %s\n", error.c_str());
      return 1;
    }
    if (output.empty()) {
      fwrite(source.data(), 1, source.size(), stdout);
    } else if (!WriteFile(output, source.data(), source.size())) {
      fprintf(stderr, "dialogc: cannot write %s\n", output.c_str());
      return 1;
    }
    return 0;
  }
  return Usage();
}
