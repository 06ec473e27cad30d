// Host cabinet step through libmspack, so that the expander's whole road can
// be tested on the host against the builder's cabinets.
#include <mspack.h>

#include "base/file_ops.h"
#include "base/fsys.h"
#include "cab/cabinet_step.h"
#include "run/run_context.h"

namespace pel {

namespace {

struct Decompressor {
  Decompressor() : d(mspack_create_cab_decompressor(nullptr)) {}
  ~Decompressor() {
    if (d) mspack_destroy_cab_decompressor(d);
  }
  mscab_decompressor* d;
};

String NativePath(const String& path) {
  String out;
  for (uint32_t i = 0; i < path.Length(); ++i) out.Append(path[i] == '\\' ? '/' : path[i]);
  return out;
}

}  // namespace

int IsCabinetFile(const String& path) {
  Decompressor cab;
  if (!cab.d) return 0;
  String native = NativePath(path);
  mscabd_cabinet* c = cab.d->open(cab.d, const_cast<char*>(native.c_str()));
  if (!c) return 0;
  cab.d->close(cab.d, c);
  return 1;
}

int ExtractPackageStream(const String& path) {
  CallbackBlock* block = CurrentCallbacks();
  if (!block || !block->cabinetTarget) return 0;
  String target(block->cabinetTarget);
  Decompressor cab;
  if (!cab.d) {
    ReportLine("FDICreate() failed: code %d [%s]\n", 5, CabinetErrorText(5));
    return 0;
  }
  String native = NativePath(path);
  mscabd_cabinet* c = cab.d->open(cab.d, const_cast<char*>(native.c_str()));
  if (!c) {
    ReportLine("FDIIsCabinet() failed: '%s' is not a cabinet\n", path.c_str());
    return 0;
  }
  String nativeTarget = NativePath(target);
  int ok = 1;
  for (mscabd_file* f = c->files; f; f = f->next) {
    if (cab.d->extract(cab.d, f, const_cast<char*>(nativeTarget.c_str())) != MSPACK_ERR_OK) {
      ReportLine("FDICopy() failed: code %d [%s]\n", 4, CabinetErrorText(4));
      ok = 0;
      break;
    }
    fsys::SetAttributes(target.c_str(), static_cast<uint32_t>(f->attribs) & 0x27);
  }
  cab.d->close(cab.d, c);
  // A copy that failed part-way leaves no target that could be taken for good.
  if (!ok) DeleteFilePath(target);
  return ok;
}

}  // namespace pel
