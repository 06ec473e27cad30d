#include "base/exception.h"
#include "base/stream.h"

namespace pel {

void FileSliceStream::DoOpenRead() {
  file_.OpenForReading();
  // A view that reaches past the file is damage: it is refused at once,
  // not found out by the file that reads its last bytes.
  uint32_t size = file_.Length();
  if (start_ > size || length_ > size - start_) {
    file_.Close();
    ThrowText("unexpected end of data\n");
  }
  file_.Seek(start_);
  pos_ = 0;
  filePos_ = 0;
}

void FileSliceStream::DoOpenWrite(uint32_t) { throw Exception(kResultFileFailure); }

void FileSliceStream::DoClose() { file_.Close(); }

void FileSliceStream::Write(const void*, uint32_t) { throw Exception(kResultFileFailure); }

void FileSliceStream::Seek(uint32_t position) {
  pos_ = position < length_ ? position : length_;
  if (state_ == kAtEnd) state_ = kReading;
}

uint32_t FileSliceStream::Read(void* buffer, uint32_t n) {
  if (state_ != kReading || n == 0) return 0;
  uint32_t remain = length_ - pos_;
  if (n > remain) n = remain;
  if (n == 0) {
    state_ = kAtEnd;
    return 0;
  }
  if (filePos_ != pos_) {
    file_.Seek(start_ + pos_);
    filePos_ = pos_;
  }
  uint8_t* p = static_cast<uint8_t*>(buffer);
  uint32_t done = 0;
  while (done < n) {
    uint32_t got = file_.Read(p + done, n - done);
    if (got == 0) break;
    done += got;
  }
  pos_ += done;
  filePos_ = pos_;
  if (done == 0) state_ = kAtEnd;
  return done;
}

}  // namespace pel
