// The file layer of the text editors: open, read, write, rename and delete
// by path. The engine passes the system's files; host tests pass files in
// memory, which can be told to fail a chosen rename.
#ifndef ENGINE_KEST_BUILTINS_TEXT_FILES_H_
#define ENGINE_KEST_BUILTINS_TEXT_FILES_H_

#include <stdint.h>

#include <string>

namespace kest {
namespace builtins {

class TextFiles {
 public:
  virtual ~TextFiles() = default;
  // A handle >= 0, or -1 when the file cannot be opened.
  virtual int32_t OpenRead(const char* path) = 0;
  // Creates the file or empties it; -1 on failure.
  virtual int32_t Create(const char* path) = 0;
  // Bytes read into buffer; 0 at the end or on failure.
  virtual uint32_t Read(int32_t handle, void* buffer, uint32_t size) = 0;
  // True when every byte was written.
  virtual bool Write(int32_t handle, const void* data, uint32_t size) = 0;
  virtual void Close(int32_t handle) = 0;
  virtual bool Exists(const char* path) = 0;
  virtual bool Remove(const char* path) = 0;
  // Renames from to to. With replace an existing `to` gives way in the same
  // step, so that it is gone only once `from` stands in its place.
  virtual bool Move(const char* from, const char* to, bool replace) = 0;
};

// Reads lines of a text file as the engine's boot-file editors see them: a
// line ends at a carriage return, a line feed right behind it belongs to
// the line end, any other line feed stays in the line's text. So a file of
// line feeds only is one line, and writing it back keeps its breaks.
class LineReader {
 public:
  enum Result { kLine, kEnd, kTooLong };
  // A line feed not behind a CR: kept in its line (the boot-file editor,
  // so an LF-only file keeps its breaks), or a line end of its own (f33).
  enum LoneLf { kLfInLine, kLfEndsLine };
  // Lines longer than maxLength characters are refused whole (kTooLong),
  // never cut.
  LineReader(TextFiles& files, int32_t handle, uint32_t maxLength, LoneLf lf = kLfInLine);
  // The next line, without its CR (and the LF behind it).
  Result Next(std::string* line);

 private:
  bool Fill();
  TextFiles& files_;
  int32_t handle_;
  uint32_t maxLength_;
  LoneLf lf_;
  char buffer_[16384];
  uint32_t pos_ = 0, size_ = 0;
  bool afterCr_ = false;
  bool end_ = false;
};

}  // namespace builtins
}  // namespace kest

#endif  // ENGINE_KEST_BUILTINS_TEXT_FILES_H_
