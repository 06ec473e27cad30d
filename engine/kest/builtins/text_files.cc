/*
 * Cuts a file into lines out of a fixed buffer that Fill reloads each time Next has used it up.
 */
#include "engine/kest/builtins/text_files.h"

namespace kest {
namespace builtins {

LineReader::LineReader(TextFiles& files, int32_t handle, uint32_t maxLength, LoneLf lf)
    : files_(files), handle_(handle), maxLength_(maxLength), lf_(lf) {}

bool LineReader::Fill() {
  if (end_) return false;
  pos_ = 0;
  size_ = files_.Read(handle_, buffer_, sizeof buffer_);
  if (size_ == 0) end_ = true;
  return size_ != 0;
}

LineReader::Result LineReader::Next(std::string* line) {
  line->clear();
  bool any = false;
  for (;;) {
    if (pos_ == size_ && !Fill()) return any ? kLine : kEnd;
    char c = buffer_[pos_++];
    // The flag outlives the call and the buffer, so a CR LF pair split between two reads is still
    // one line end.
    if (afterCr_) {
      afterCr_ = false;
      if (c == '\n') continue;
    }
    // Set only after the LF is skipped, so a file ending in CR LF yields no extra empty line.
    any = true;
    if (c == '\r') {
      afterCr_ = true;
      return kLine;
    }
    if (c == '\n' && lf_ == kLfEndsLine) return kLine;
    if (line->size() == maxLength_) return kTooLong;
    line->push_back(c);
  }
}

}  // namespace builtins
}  // namespace kest
