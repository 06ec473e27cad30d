// Plugs the model decoder into the expander: reads this file's portion of
// each kind-0 sub-stream, rebuilds the image and writes it to the new path.
// Model failures become the extractor's own: damage a text failure, headers
// the model does not take the empty-text failure, a long section name the
// user exception.
#include <vector>

#include "base/exception.h"
#include "base/file_ops.h"
#include "base/stream.h"
#include "delta/model_hook.h"
#include "model_decoder.h"
#include "run/run_context.h"

namespace qm::model {
namespace {

void ReportToRun(void*, const char* line) { pel::ReportLine("%s", line); }

void TickRun(void* context) {
  pel::CallbackBlock* cb = static_cast<pel::CallbackBlock*>(context);
  if (cb && cb->progressTick) cb->progressTick(cb->callbackContext);
}

class ExecutableModelDecoder : public pel::ModelDecoder {
 public:
  void DecodeModelFile(const pel::ModelFileJob& job) override {
    std::vector<uint8_t> portion[kSubStreamCount];
    ModelFileInput in;
    for (unsigned k = 0; k < kSubStreamCount; ++k) {
      const uint32_t n = job.lengths[k];
      if (n > 0x1000000) pel::ThrowText("damaged delta: sub-stream portion too long");
      portion[k].resize(n);
      if (n) job.channels[k]->ReadExact(portion[k].data(), n);
      in.data[k] = portion[k].data();
      in.count[k] = n;
    }
    pel::CallbackBlock* cb = pel::CurrentCallbacks();
    DecodeHooks hooks;
    hooks.reportLine = ReportToRun;
    hooks.progressTick = TickRun;
    hooks.poll = [](void*) { pel::PollRun(); };
    hooks.context = cb;
    std::vector<uint8_t> image;
    try {
      image = DecodeModelImage(in, &hooks);
    } catch (const ModelError& e) {
      if (cb && hooks.machineIs386 >= 0) cb->machineIs386 = static_cast<uint32_t>(hooks.machineIs386);
      switch (e.kind) {
        case ModelFailure::kLongSectionName: throw pel::UserException(pel::String(e.reason));
        case ModelFailure::kUnsupported: pel::ThrowText("");
        default: {
          const pel::String text = pel::String("damaged executable data: ") + e.reason + "\n";
          pel::ThrowText(text.c_str());
        }
      }
    }
    if (cb && hooks.machineIs386 >= 0) cb->machineIs386 = static_cast<uint32_t>(hooks.machineIs386);
    pel::FileStream out(job.newPath);
    out.OpenForWriting(static_cast<uint32_t>(image.size()));
    if (!image.empty()) out.Write(image.data(), static_cast<uint32_t>(image.size()));
    out.Flush();
    out.Close();
  }
};

ExecutableModelDecoder theDecoder;
pel::ModelDecoderRegistrar registrar(&theDecoder);

}  // namespace
}  // namespace qm::model
