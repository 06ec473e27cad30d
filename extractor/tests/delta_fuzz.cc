// Fuzz target for the delta reader: any bytes, read as a plain delta stream,
// are listed and expanded into a scratch folder. A failure is an exception;
// nothing may crash, hang or write outside the scratch folder.
#include <stddef.h>
#include <stdint.h>
#include <stdio.h>
#include <unistd.h>

#include <filesystem>
#include <string>

#include "base/exception.h"
#include "delta/expander.h"
#include "run/run_context.h"

namespace {

namespace fs = std::filesystem;

const std::string& Scratch() {
  static const std::string dir =
      (fs::temp_directory_path() / ("pel_fuzz_" + std::to_string(getpid()))).string();
  return dir;
}

void Run(bool expand, const std::string& delta, const std::string& dest) {
  try {
    pel::PlainDeltaExpander x("", dest.c_str(), delta.c_str(), "");
    if (expand)
      x.ExpandDelta();
    else
      x.ListDelta();
  } catch (const pel::Exception&) {
  } catch (const std::bad_alloc&) {
  }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  std::error_code ec;
  std::string root = Scratch();
  fs::remove_all(root, ec);
  fs::create_directories(root + "/box", ec);
  std::string delta = root + "/box/in.qxd";
  if (FILE* f = fopen(delta.c_str(), "wb")) {
    if (size) fwrite(data, 1, size, f);
    fclose(f);
  }
  if (!pel::CreateRunContext()) return 0;
  pel::SetDefaultParams(pel::CurrentRunContext()->store);
  pel::ParamHandle(pel::CurrentRunContext()->store, "tempPath").SetText((root + "/box/temp").c_str());
  Run(false, delta, root + "/box/dest");
  Run(true, delta, root + "/box/dest");
  pel::ReleaseRunContext();
  // Everything written stays inside the box.
  for (auto& e : fs::directory_iterator(root, ec))
    if (e.path().filename() != "box") __builtin_trap();
  fs::remove_all(root, ec);
  return 0;
}
