// The seam through which the decoder of model-coded files (kind 0) plugs into
// the expander. Until a decoder is registered, a kind-0 file is a failure of
// the expansion; it is never skipped.
//
// The expander calls ModelDecoder::DecodeModelFile once per kind-0 file, in
// file order, during its pass over kinds 0 and 1. For that call:
//   - job.channels: the kind-0 stream group, delta::kStreamsPerKind[0] (48)
//     readable SpillStreams, each positioned at the start of this file's
//     portion (the work files "0f0".."0f47" of the work directory). They
//     belong to the expander; the decoder reads exactly its portion of each.
//   - job.lengths: 48 u32 values, the bytes of each sub-stream that belong to
//     this file (count[k]); valid for the call only.
//   - job.newPath: the full path of the file to write (its folder exists; an
//     existing file is replaced).
//   - job.storedLength: the size the delta saved for the file, or, when it
//     saves none, the sum of job.lengths.
//   - job.flag: always 0 here.
// The same pointers are also in the run's CallbackBlock (currentGroup->group,
// fileLengths), with progressTick and callbackContext for the six progress
// ticks of a file; CurrentCallbacks() and MakeWorkPath() (run/run_context.h)
// give the decoder the run's block and its work files.
// Failures are raised as pel::Exception (base/exception.h): a damaged image or
// channel data as a text failure (ThrowText), stream failures as they come.
#ifndef EXTRACTOR_DELTA_MODEL_HOOK_H_
#define EXTRACTOR_DELTA_MODEL_HOOK_H_

#include <stdint.h>

#include "base/pel_string.h"

namespace pel {

class Stream;

struct ModelFileJob {
  Stream* const* channels;
  const uint32_t* lengths;
  String newPath;
  uint32_t storedLength;
  int32_t flag;
};

class ModelDecoder {
 public:
  virtual ~ModelDecoder() {}
  virtual void DecodeModelFile(const ModelFileJob& job) = 0;
};

// Registers the decoder (not owned; it lives for the process). A later call
// replaces the earlier one; null removes it.
void RegisterModelDecoder(ModelDecoder* decoder);
ModelDecoder* RegisteredModelDecoder();

// Registers a decoder from a static object at start-up:
//   static pel::ModelDecoderRegistrar registrar(&theDecoder);
// Such an object must sit in an object file that is linked whole (an OBJECT
// library, or a static one linked with WHOLE_ARCHIVE).
class ModelDecoderRegistrar {
 public:
  explicit ModelDecoderRegistrar(ModelDecoder* decoder) { RegisterModelDecoder(decoder); }
};

}  // namespace pel

#endif  // EXTRACTOR_DELTA_MODEL_HOOK_H_
