/*
 * Holds the text and file work behind several file builtins: cutting and splitting strings, trying
 * a name along a path list, turning filter lists and file selections into other layouts, and
 * reading a text file line by line across calls. The line reader keeps its state in a table of
 * open files, found again by the caller's key. Its first call opens the file, later calls may
 * write a line to a temporary copy before they read on, and the end of the file releases the entry
 * and puts the copy in place.
 */
#include "engine/kest/builtins/file_queries.h"

#include <stdlib.h>
#include <string.h>

#include "engine/core/text_routines.h"

namespace kest {
namespace builtins {
namespace {

// Changes the letters a to z alone and keeps the length, so a position found in the upper-case
// copy is valid in the original text.
char Upper(char c) { return (c >= 'a' && c <= 'z') ? char(c - 'a' + 'A') : c; }
std::string UpperText(std::string s) {
  for (char& c : s) c = Upper(c);
  return s;
}
// Takes off blanks but not tabs; a text of nothing but blanks becomes empty.
std::string TrimBlanks(const std::string& s) {
  size_t a = 0, b = s.size();
  while (a < b && s[a] == ' ') ++a;
  while (b > a && s[b - 1] == ' ') --b;
  return s.substr(a, b - a);
}

}  // namespace

// "C:\A\B.TXT" gives "C:\A" and "C:\B.TXT" gives "C:", without the backslash. A name without a
// backslash gives an empty text.
std::string CutFileName(const std::string& path) {
  size_t slash = path.rfind('\\');
  return slash == std::string::npos ? std::string() : path.substr(0, slash);
}

// Bits 0x0C choose the place of the cut: 0 the first separator, 0x04 the last, 0x08 a count from
// the left, 0x0C a count from the right. Bit 0x02 ignores case in the search and bit 0x01 trims
// both pieces. An empty text or separator gives two empty pieces.
SplitPieces SplitText(uint32_t flags, const std::string& text, const std::string& separator) {
  SplitPieces p;
  if (separator.empty() || text.empty()) return p;
  std::string hay = text, needle = separator;
  if (flags & 0x02) {
    hay = UpperText(hay);
    needle = UpperText(needle);
  }
  size_t n = text.size();
  size_t at = 0, rightStart = 0;
  switch (flags & 0x0C) {
    case 0x00: {
      size_t f = hay.find(needle);
      // Without a match the whole text goes to the left piece and the right one stays empty.
      at = f == std::string::npos ? n : f;
      rightStart = f == std::string::npos ? n : f + needle.size();
      break;
    }
    case 0x04: {
      size_t f = hay.rfind(needle);
      // Here a missing separator works the other way round: the left piece is empty and the right
      // one takes the whole text.
      at = f == std::string::npos ? 0 : f;
      rightStart = f == std::string::npos ? 0 : f + needle.size();
      break;
    }
    default: {
      // The separator is read as a number in these modes. With "ABCDEF" and 2, mode 0x08 gives
      // "AB" and "CDEF", mode 0x0C gives "ABCD" and "EF". The position is then held between 0 and
      // the length.
      int64_t count = engine::ReadLong(separator.c_str());
      int64_t pos = (flags & 0x0C) == 0x08 ? count : int64_t(n) - count;
      if (pos < 0) pos = 0;
      if (pos > int64_t(n)) pos = int64_t(n);
      at = rightStart = size_t(pos);
      break;
    }
  }
  p.left = text.substr(0, at);
  p.right = rightStart < n ? text.substr(rightStart) : std::string();
  if (flags & 0x01) {
    p.left = TrimBlanks(p.left);
    p.right = TrimBlanks(p.right);
  }
  return p;
}

std::string SearchPathList(const std::string& list, const std::string& name, PathExists exists,
                           void* context) {
  size_t at = 0;
  while (at < list.size()) {
    while (at < list.size() &&
           (list[at] == ' ' || list[at] == '\t' || list[at] == '\r' || list[at] == '\n' ||
            list[at] == ';'))
      ++at;
    if (at >= list.size()) break;
    size_t end = list.find(';', at);
    if (end == std::string::npos) end = list.size();
    std::string dir = list.substr(at, end - at);
    // This stops on the semicolon, which the skipping loop above passes over in the next round.
    at = end;
    // One trailing backslash is dropped because the join adds its own; an entry that was just a
    // backslash is then empty and is skipped.
    if (!dir.empty() && dir.back() == '\\') dir.pop_back();
    if (dir.empty()) continue;
    std::string path = dir + "\\" + name;
    if (path.size() >= 256) continue;
    if (exists(context, path)) return path;
  }
  return std::string();
}

// Each line "name;pattern" becomes two strings ended by NUL, and one more NUL closes the list.
// "Text;*.txt" gives Text, NUL, *.txt, NUL, NUL. Lines end at a CR, line feeds are dropped, and a
// line without a semicolon is left out.
std::string ConvertFilterList(const std::string& text, uint32_t limit) {
  std::string out;
  size_t end = text.find('\x7f');
  std::string list = text.substr(0, end);
  size_t at = 0;
  while (at < list.size()) {
    size_t cr = list.find('\r', at);
    if (cr == std::string::npos) cr = list.size();
    std::string line;
    for (size_t i = at; i < cr; ++i)
      if (list[i] != '\n') line.push_back(list[i]);
    at = cr + 1;
    size_t semi = line.find(';');
    if (semi == std::string::npos) continue;
    std::string pair = line.substr(0, semi) + '\0' + line.substr(semi + 1) + '\0';
    // Pairs go in whole or not at all, and the first one that does not fit ends the list.
    if (out.size() + pair.size() + 1 > limit) break;  // room for the closing NUL
    out += pair;
  }
  out.push_back('\0');
  return out;
}

// The buffer holds strings one after another, ended by an empty one: "C:\DIR", "A.TXT", "B.TXT"
// become "C:\DIR,A.TXT,B.TXT". The size bounds every step, so a missing final NUL does not lead
// the loop past the buffer.
std::string JoinSelection(const char* buffer, uint32_t size) {
  std::string first(buffer, strnlen(buffer, size));
  std::string out = first;
  uint32_t at = uint32_t(first.size()) + 1;
  while (at < size && buffer[at] != '\0') {
    size_t n = strnlen(buffer + at, size - at);
    out += ",";
    out.append(buffer + at, n);
    at += uint32_t(n) + 1;
  }
  return out;
}

OpenTextFile* OpenTextFiles::Find(const void* key) {
  for (OpenTextFile& e : entries_)
    if (e.used && e.key == key) return &e;
  return nullptr;
}

// Gives null when every entry is in use. It does not look for the key, so the caller has to try
// Find first.
OpenTextFile* OpenTextFiles::Add(const void* key) {
  for (OpenTextFile& e : entries_)
    if (!e.used) {
      e = OpenTextFile();
      e.used = true;
      e.key = key;
      return &e;
    }
  return nullptr;
}

// Resetting the entry also clears its paths, and the temporary file is not removed here. A caller
// that still needs tempPath has to copy it before the call.
void OpenTextFiles::Release(TextFiles& files, OpenTextFile* e) {
  if (e->source >= 0) files.Close(e->source);
  if (e->output >= 0) files.Close(e->output);
  delete e->reader;
  *e = OpenTextFile();
}

// Drops edits that were not finished: the temporary copies are removed and the files being read
// are not replaced.
void OpenTextFiles::CloseAll(TextFiles& files) {
  for (OpenTextFile& e : entries_) {
    if (!e.used) continue;
    std::string temp = e.tempPath;
    Release(files, &e);
    if (!temp.empty()) files.Remove(temp.c_str());
  }
}

int OpenTextFiles::Count() const {
  int n = 0;
  for (const OpenTextFile& e : entries_) n += e.used;
  return n;
}

// The path and flags count on the first call for a key and are kept in the entry; later calls use
// the stored ones. With flag 0x01 the value of each later call is written to the copy before the
// next line is read, so the value passed on the first call is not used.
TextLineStep ReadTextFileLine(EditHost& host, OpenTextFiles& table, const void* key,
                              uint32_t flags, const std::string& path,
                              const std::string& value, MakeTempPath makeTemp) {
  TextFiles& files = host.Files();
  TextLineStep step;
  OpenTextFile* e = table.Find(key);
  if (!e) {
    int32_t source = files.OpenRead(path.c_str());
    e = source >= 0 ? table.Add(key) : nullptr;
    if (!e) {
      // A full table fails like a file that cannot be opened, and the source just opened has to be
      // closed here because no entry owns it.
      if (source >= 0) files.Close(source);
      step.failure = TextLineStep::kOpenFailed;
      return step;
    }
    e->source = source;
    e->path = path;
    e->flags = flags;
    if (flags & 0x01) {
      e->tempPath = makeTemp ? makeTemp(path) : std::string();
      e->output = e->tempPath.empty() ? -1 : files.Create(e->tempPath.c_str());
      if (e->output < 0) {
        table.Release(files, e);
        step.failure = TextLineStep::kCopyFailed;
        return step;
      }
    }
    e->reader = new TextLineReader(files, e->source, kMaxEditLine);
  } else if (e->flags & 0x01) {
    if (!WriteTextLine(files, e->output, value, true)) {
      std::string temp = e->tempPath;
      table.Release(files, e);
      // The copy is removed after Release has closed it, and the source file stays as it was.
      files.Remove(temp.c_str());
      step.failure = TextLineStep::kWriteFailed;
      return step;
    }
  }
  TextLineReader::Result r = e->reader->Next(&step.line);
  if (r == TextLineReader::kLine) {
    step.result = 1;
    return step;
  }
  // Taken out before Release, which clears the entry.
  std::string temp = e->tempPath, target = e->path;
  uint32_t f = e->flags;
  table.Release(files, e);
  if (r == TextLineReader::kTooLong) {
    // A line that cannot be handled whole ends the loop; the file stays.
    if (!temp.empty()) files.Remove(temp.c_str());
    step.line.clear();
    step.failure = TextLineStep::kWriteFailed;
    return step;
  }
  step.line.clear();
  // Reached at the end of the file, with both handles already closed by Release, so that the
  // replacement does not meet a file this code still holds open.
  if (f & 0x01) ReplaceWithBackup(host, target, temp, !(f & 0x02));
  return step;
}

}  // namespace builtins
}  // namespace kest
