#include "delta/model_hook.h"

namespace pel {

namespace {
// A function-local static: registrars in other object files may run first.
ModelDecoder*& Slot() {
  static ModelDecoder* decoder = nullptr;
  return decoder;
}
}  // namespace

void RegisterModelDecoder(ModelDecoder* decoder) { Slot() = decoder; }
ModelDecoder* RegisteredModelDecoder() { return Slot(); }

}  // namespace pel
