// Any bytes as a DLL version list: no crash, no read or write out of bounds.
#include <stddef.h>
#include <stdint.h>
#include <string.h>

#include "apps/install/ZibSetupCheckDll/dll_version_list.h"

namespace {

struct Source {
  const uint8_t* data;
  size_t size;
  size_t pos;
};

uint32_t Read(void* ctx, char* buf, uint32_t size) {
  auto* s = static_cast<Source*>(ctx);
  size_t n = s->size - s->pos;
  if (n > size) n = size;
  // Short reads split lines and CR LF pairs between calls, even when the caller has room for more.
  if (n > 13) n = 13;
  if (n == 0) return 0;
  memcpy(buf, s->data + s->pos, n);
  s->pos += n;
  return static_cast<uint32_t>(n);
}

bool Version(void*, const char* name, zibcheck::FileVersion* out) {
  size_t n = strlen(name);
  for (uint32_t i = 0; i < 4; ++i) out->part[i] = static_cast<uint32_t>(n * (i + 1));
  return n % 3 != 0;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  Source src{data, size, 0};
  zibcheck::TextPieces t;
  zibcheck::InitTextPieces(&t, &Read, &src);
  zibcheck::ListVerdict v;
  zibcheck::EvaluateDllVersionList(&t, "4.0", &Version, nullptr, &v);
  return 0;
}
