/*
 * Edits startup and text files line by line: lines are copied from the source to a temporary file
 * with the change applied, and that file then takes the original's place. Boot files are located
 * by OpenBootFile, and ReplaceWithBackup does the final swap, keeping the old file under a
 * numbered name when a backup is wanted. An edit that fails or finds nothing to do discards the
 * copy before the original has been touched. The host's backup bits are shared by the edits, so a
 * boot file or SYSTEM.INI already marked there is replaced without another backup. Successful
 * edits of those files also set RESTART.
 */
#include "engine/kest/builtins/boot_edit.h"

#include <stdio.h>
#include <string.h>

#include "engine/core/text_routines.h"
#include "engine/core/variables.h"

namespace kest {
namespace builtins {
namespace {

const char kBootTemp[] = "~QMRT382.TMP";
const char kTextTemp[] = "~QMRT383.TMP";

// Changes a to z only, so comparisons built on it do not depend on the locale; other bytes must
// match exactly.
char Upper(char c) { return (c >= 'a' && c <= 'z') ? char(c - 'a' + 'A') : c; }
std::string UpperText(std::string s) {
  for (char& c : s) c = Upper(c);
  return s;
}
bool EqualNoCase(const std::string& a, const std::string& b) { return UpperText(a) == UpperText(b); }
bool BeginsNoCase(const std::string& s, size_t at, const char* prefix) {
  size_t n = strlen(prefix);
  // Rejects a text too short for the prefix, which keeps the index below in range.
  if (s.size() < at + n) return false;
  for (size_t i = 0; i < n; ++i)
    if (Upper(s[at + i]) != Upper(prefix[i])) return false;
  return true;
}
bool IsWhite(char c) { return c == ' ' || c == '\t' || c == '\r' || c == '\n'; }
// Returns the text's size when only white space is left, a position that substr still accepts and
// from which it yields an empty string.
size_t SkipWhite(const std::string& s, size_t at) {
  while (at < s.size() && IsWhite(s[at])) ++at;
  return at;
}
std::string TrimRight(std::string s) {
  while (!s.empty() && IsWhite(s.back())) s.pop_back();
  return s;
}
std::string Trim(const std::string& s) { return TrimRight(s.substr(SkipWhite(s, 0))); }

// The fields of a ParameterString, each cut at its bound.
struct Fields {
  // Keeps a reference, so the text must outlive this object.
  explicit Fields(const std::string& text) : text_(text) {}
  std::string Next(size_t limit = std::string::npos) {
    size_t end = text_.find('\x7f', at_);
    if (end == std::string::npos) end = text_.size();
    std::string f = at_ < end ? text_.substr(at_, end - at_) : std::string();
    // Moves past the whole field even when limit shortens the result, so a long field does not
    // spill into the next. At the end it stays put and further calls return empty strings: "a",
    // 0x7F, 0x7F, "b" reads as "a", "", "b", "".
    at_ = end < text_.size() ? end + 1 : end;
    if (f.size() > limit) f.resize(limit);
    return f;
  }
  const std::string& text_;
  size_t at_ = 0;
};

int32_t Number(const std::string& s) { return engine::ReadLong(s.c_str()); }

void SetRestart(const char* value) { engine::SetVariable("RESTART", value); }

// The directory of path with its backslash, "" when it has none.
std::string DirectoryOf(const std::string& path) {
  size_t slash = path.rfind('\\');
  return slash == std::string::npos ? std::string() : path.substr(0, slash + 1);
}

// Strictly less, which leaves room for a terminating zero in a buffer of kPathSize.
bool Fits(const std::string& path) { return path.size() < kPathSize; }


}  // namespace

// Settles on a drive and opens the source and the temporary copy in its root. Success with a
// negative source means that the file does not exist yet and the caller is to build it in temp.
// The caller then owns both handles; on failure none stays open.
int32_t OpenBootFile(EditHost& host, const char* name, BootFile* out) {
  TextFiles& files = host.Files();
  *out = BootFile();
  std::string comspec = host.Comspec();
  std::string root = "C:\\";
  if (comspec.size() >= 3 && ((comspec[0] >= 'A' && comspec[0] <= 'Z') ||
                              (comspec[0] >= 'a' && comspec[0] <= 'z')) &&
      comspec[1] == ':' && comspec[2] == '\\') {
    root = comspec.substr(0, 3);
    root[0] = Upper(root[0]);
  }
  auto open = [&](const std::string& r) {
    out->source = files.OpenRead((r + name).c_str());
    return out->source >= 0;
  };
  // No file on C: or A:: a new one is made where a file can be created.
  auto probe = [&](const std::string& r) {
    // Creating the temporary file shows whether the drive can be written to. It is closed at once
    // because the same name is created again below once the root is chosen.
    int32_t h = files.Create((r + kBootTemp).c_str());
    if (h < 0) return false;
    files.Close(h);
    return true;
  };
  // The order matters: an existing file on the COMSPEC drive, then one on C:, then a new file on
  // C:, and A: last, so a writable C: is preferred to an existing file on A:. The branch is empty
  // because open has already set the source.
  if (open(root)) {
  } else if (root != "C:\\" && open("C:\\")) {
    root = "C:\\";
  } else if (probe("C:\\")) {
    root = "C:\\";
  } else if (open("A:\\") || probe("A:\\")) {
    root = "A:\\";
  } else {
    return 1;
  }
  out->path = root + name;
  out->tempPath = root + kBootTemp;
  out->temp = files.Create(out->tempPath.c_str());
  if (out->temp < 0) {
    if (out->source >= 0) files.Close(out->source);
    out->source = -1;
    return 1;
  }
  return 0;
}

// Takes negative handles and an empty path, so callers can use it at any stage. Both handles are
// closed before the removal, so that neither still holds the file when it is deleted.
void DiscardTempCopy(TextFiles& files, int32_t source, int32_t temp, const std::string& tempPath) {
  if (source >= 0) files.Close(source);
  if (temp >= 0) files.Close(temp);
  if (!tempPath.empty()) files.Remove(tempPath.c_str());
}

bool BackupName(TextFiles& files, const std::string& target, std::string* out) {
  size_t slash = target.rfind('\\');
  size_t nameStart = slash == std::string::npos ? 0 : slash + 1;
  size_t dot = target.rfind('.');
  // A dot counts only within the file name: "C:\AUTOEXEC.BAT" gives "C:\AUTOEXEC.001", and
  // "C:\A.B\FILE" gives "C:\A.B\FILE.001".
  std::string base = (dot != std::string::npos && dot >= nameStart) ? target.substr(0, dot)
                                                                    : target;
  // The suffix is four characters long, and the finished name must stay below kPathSize.
  if (base.size() + 4 >= kPathSize) return false;
  for (int n = 1; n <= 999; ++n) {
    char digits[8];
    snprintf(digits, sizeof digits, ".%03d", n);
    *out = base + digits;
    // Takes the first free number. If 001 to 998 are in use, 999 is returned even when it exists,
    // so the caller has to clear that name first.
    if (n == 999 || !files.Exists(out->c_str())) return true;
  }
  return true;
}

// Puts newFile in the place of target; both must be closed by now. Where a step fails, newFile is
// removed and the result of the host's error report is returned, so callers need no cleanup after
// this call.
int32_t ReplaceWithBackup(EditHost& host, const std::string& target, const std::string& newFile,
                          bool noBackup) {
  TextFiles& files = host.Files();
  // A target that does not exist needs no backup, so it takes the same single move as noBackup.
  if (noBackup || !files.Exists(target.c_str())) {
    if (files.Move(newFile.c_str(), target.c_str(), true)) return 0;
    int32_t r = host.ReportFileOpenError(target.c_str());
    files.Remove(newFile.c_str());
    return r;
  }
  std::string backup;
  if (!BackupName(files, target, &backup)) {
    files.Remove(newFile.c_str());
    return host.ReportFileOpenError(target.c_str());
  }
  files.Remove(backup.c_str());  // exists only as the 999th
  if (!files.Move(target.c_str(), backup.c_str(), false)) {
    files.Remove(newFile.c_str());
    return host.ReportFileOpenError(target.c_str());
  }
  if (!files.Move(newFile.c_str(), target.c_str(), false)) {
    // The target has already been renamed at this point, so its old content is moved back;
    // otherwise a failed edit would leave no file under the original name.
    files.Move(backup.c_str(), target.c_str(), false);
    files.Remove(newFile.c_str());
    return host.ReportFileOpenError(target.c_str());
  }
  host.WriteLog("File Edit: " + target + "\r\nBackup Copy: " + backup + "\r\n");
  return 0;
}

bool WriteTextLine(TextFiles& files, int32_t handle, const std::string& text, bool keepLineFeed) {
  size_t n = text.size();
  // Drops one trailing LF at most. The CR LF written below ends the line in either case, and an
  // empty text gives an empty line.
  if (!keepLineFeed && n && text[n - 1] == '\n') --n;
  if (n && !files.Write(handle, text.data(), uint32_t(n))) return false;
  return files.Write(handle, "\r\n", 2);
}

bool WriteFieldLine(TextFiles& files, int32_t handle, const std::string& text) {
  // A field ends at a zero or a 0x7F, so nothing behind either reaches the file.
  size_t n = 0;
  while (n < text.size() && text[n] != '\0' && text[n] != '\x7f') ++n;
  return WriteTextLine(files, handle, text.substr(0, n), true);
}

// Builds a form for comparing, not for writing: "device=C:\WIN\X.386 ; note" becomes
// "device=X.386", so the same driver is recognized whatever its directory or trailing remark.
std::string NormalizeIniLine(const std::string& line) {
  std::string copy = TrimRight(line);
  // A line that starts with a semicolon is returned with it, so a disabled entry does not equal
  // the key of an active one.
  if (!copy.empty() && copy[0] == ';') return copy;
  size_t semicolon = copy.find(';');
  if (semicolon != std::string::npos) copy = TrimRight(copy.substr(0, semicolon));
  size_t eq = copy.find('=');
  size_t slash = copy.rfind('\\');
  // The backslash must come after "=", so that just the value loses its directory and the key
  // stays whole.
  if (eq != std::string::npos && slash != std::string::npos && slash > eq)
    copy = copy.substr(0, eq + 1) + copy.substr(slash + 1);
  return copy.substr(SkipWhite(copy, 0));
}

// Returns false and leaves the list alone when dir is already an entry. Whole entries are compared
// ignoring case: in "C:\A;C:\B", "c:\b" is found but "C:\B\" is not. The same list with "C:\C" and
// front set becomes "C:\C;C:\A;C:\B".
bool AddToPathList(std::string* path, const std::string& dir, bool front) {
  size_t at = 0;
  for (;;) {
    size_t end = path->find(';', at);
    std::string entry = path->substr(at, end == std::string::npos ? std::string::npos : end - at);
    if (EqualNoCase(entry, dir)) return false;
    if (end == std::string::npos) break;
    at = end + 1;
  }
  // An empty list takes dir alone, which avoids a stray separator and thus an empty entry.
  if (path->empty())
    *path = dir;
  else if (front)
    *path = dir + ";" + *path;
  else
    *path += ";" + dir;
  return true;
}

namespace {

// Where a PATH line's value starts, or npos for another line. p is behind
// leading white space and at signs.
size_t PathValue(const std::string& line, size_t p) {
  // The character after "path" must be white space or "=", so a longer word that begins the same
  // way is not taken for the command.
  if (BeginsNoCase(line, p, "path") && line.size() > p + 4 &&
      (IsWhite(line[p + 4]) || line[p + 4] == '='))
    return SkipWhite(line, p + 5);
  // In "SET PATH=C:\DOS" the name starts at 4, "=" is at 8 and 9 is returned. "SET PATHEXT=" fails
  // because an E follows the name where "=" is expected.
  if (BeginsNoCase(line, p, "set ")) {
    size_t q = SkipWhite(line, p + 4);
    if (!BeginsNoCase(line, q, "path")) return std::string::npos;
    q = SkipWhite(line, q + 4);
    if (q >= line.size() || line[q] != '=') return std::string::npos;
    return SkipWhite(line, q + 1);
  }
  return std::string::npos;
}

// Finishes a boot-file edit: the copy replaces the file, the bit is set and
// RESTART asks for a restart.
int32_t CommitBootFile(EditHost& host, BootFile& f, uint16_t bit, bool noBackup) {
  TextFiles& files = host.Files();
  // Both files are closed before the swap, since ReplaceWithBackup renames them. The bit and
  // RESTART change only after it has succeeded.
  if (f.source >= 0) files.Close(f.source);
  files.Close(f.temp);
  f.source = f.temp = -1;
  int32_t r = ReplaceWithBackup(host, f.path, f.tempPath, noBackup);
  if (r != 0) return r;
  host.BackupBits() |= bit;
  SetRestart("S");
  return 0;
}

int32_t FailEdit(EditHost& host, const std::string& name, int32_t source, int32_t temp,
                 const std::string& tempPath) {
  DiscardTempCopy(host.Files(), source, temp, tempPath);
  return host.ReportFileOpenError(name.c_str());
}

}  // namespace

// Adds dir to the PATH lines of AUTOEXEC.BAT, at the front with flag 1 and at the end without it.
// Flag 2 limits the edit to the first line that gets changed. A file without a PATH line gets a
// SET PATH line at its end.
int32_t AddToAutoexecPath(EditHost& host, uint32_t flags, const std::string& dir) {
  if (host.TestMode()) return 0;
  TextFiles& files = host.Files();
  BootFile f;
  if (OpenBootFile(host, "AUTOEXEC.BAT", &f) != 0) return host.ReportFileOpenError("AUTOEXEC.BAT");
  bool present = false, changed = false;
  if (f.source >= 0) {
    LineReader reader(files, f.source, kMaxEditLine);
    std::string line;
    LineReader::Result r;
    while ((r = reader.Next(&line)) == LineReader::kLine) {
      size_t p = 0;
      while (p < line.size() && (IsWhite(line[p]) || line[p] == '@')) ++p;
      size_t value = PathValue(line, p);
      // With flag 2, lines after the first change are copied without being checked for dir.
      if (value != std::string::npos && !((flags & 2) && changed)) {
        // The character before the value takes part in the match.
        if (engine::FindListEntry(line.c_str() + value, dir.c_str()) == 0) {
          present = true;
        } else if (flags & 1) {
          line.insert(value, dir + ";");
          changed = true;
        } else {
          line += ";" + dir;
          changed = true;
        }
      }
      if (!WriteTextLine(files, f.temp, line, true))
        return FailEdit(host, f.path, f.source, f.temp, f.tempPath);
    }
    if (r == LineReader::kTooLong) return FailEdit(host, f.path, f.source, f.temp, f.tempPath);
  }
  if (!changed && !present) {
    // The directory is an argument, never part of the format.
    std::string line = "SET PATH=" + dir + ";%PATH%";
    if (!WriteTextLine(files, f.temp, line, true))
      return FailEdit(host, f.path, f.source, f.temp, f.tempPath);
  }
  // One PATH line that already lists dir settles the matter: the whole copy is dropped, along with
  // changes made to other lines.
  if (present) {
    DiscardTempCopy(files, f.source, f.temp, f.tempPath);
    return 0;
  }
  // A bit set by an earlier edit suppresses the backup, so the saved copy keeps the content from
  // before the first edit.
  return CommitBootFile(host, f, kBackupAutoexec, (host.BackupBits() & kBackupAutoexec) != 0);
}

namespace {

// One requested edit. MatchPass and Matches expect match in upper case unless kEditMatchCase is
// set, because the line is raised the same way before comparing.
struct LineEdit {
  uint32_t flags;
  std::string newLine, match, prefix;
  int32_t lineNumber;
};

bool Matches(const LineEdit& e, const std::string& line) {
  // Text beyond the first 1023 characters takes no part in the match, although the line itself is
  // copied in full.
  std::string copy = line.substr(0, 1023);
  if (!(e.flags & kEditMatchCase)) copy = UpperText(copy);
  if (e.flags & kEditTrim)
    copy = Trim(copy);
  else if (!copy.empty() && copy.back() == '\n')
    copy.pop_back();
  uint32_t kind = e.flags & kEditKindMask;
  // Kind 0x20 finds the text anywhere, 0x40 at the end, and other kinds at the start.
  if (kind == 0x20) return copy.find(e.match) != std::string::npos;
  size_t from = 0;
  // For an ending match the comparison starts so that both texts finish together:
  // "DEVICE=C:\X.SYS" has 15 characters and "X.SYS" has 5, so it starts at 10. A shorter line
  // starts at 0 and fails.
  if (kind == 0x40 && copy.size() > e.match.size()) from = copy.size() - e.match.size();
  return copy.compare(from, e.match.size(), e.match) == 0 && copy.size() - from >= e.match.size();
}

enum EditResult { kEditDone, kEditNoMatch, kEditFailed };

// The match pass: copies the source, placing the new line at the first
// match. kEditNoMatch when no line matched.
EditResult MatchPass(TextFiles& files, const LineEdit& e, int32_t source, int32_t out) {
  LineReader reader(files, source, kMaxEditLine);
  std::string line;
  bool matched = false;
  LineReader::Result r;
  while ((r = reader.Next(&line)) == LineReader::kLine) {
    bool ok = true;
    if (!matched && Matches(e, line)) {
      matched = true;
      // Position 0x00 puts the new line before the match, 0x10 after it, and others replace it.
      // The prefix goes on the kept line: with "REM " and position 0x00, "SHARE" becomes the new
      // line followed by "REM SHARE".
      switch (e.flags & kEditPositionMask) {
        case 0x00:
          ok = WriteFieldLine(files, out, e.newLine) &&
               WriteTextLine(files, out, e.prefix + line, true);
          break;
        case 0x10:
          ok = WriteTextLine(files, out, e.prefix + line, true) &&
               WriteFieldLine(files, out, e.newLine);
          break;
        default:
          ok = WriteFieldLine(files, out, e.newLine);
          break;
      }
    } else {
      ok = WriteTextLine(files, out, line, true);
    }
    if (!ok) return kEditFailed;
  }
  if (r == LineReader::kTooLong) return kEditFailed;
  return matched ? kEditDone : kEditNoMatch;
}

// The line-number pass; the new line is written before the numbered line
// (in its place with an empty match text and position 0x08), else at the
// end.
EditResult NumberPass(TextFiles& files, const LineEdit& e, int32_t source, int32_t out) {
  LineReader reader(files, source, kMaxEditLine);
  std::string line;
  bool written = false;
  int32_t n = 0;
  LineReader::Result r;
  while ((r = reader.Next(&line)) == LineReader::kLine) {
    ++n;
    bool ok = true;
    // With number 2 in a file of three lines, the new line becomes the second and the old second
    // line the third. A number below 1 or beyond the last line is not met here, so the new line is
    // written after the loop.
    if (e.lineNumber >= 1 && n == e.lineNumber) {
      ok = WriteFieldLine(files, out, e.newLine);
      written = true;
      bool replaced = e.match.empty() && (e.flags & kEditPositionMask) == 0x08;
      if (ok && !replaced) ok = WriteTextLine(files, out, line, true);
    } else {
      ok = WriteTextLine(files, out, line, true);
    }
    if (!ok) return kEditFailed;
  }
  if (r == LineReader::kTooLong) return kEditFailed;
  if (!written && !WriteFieldLine(files, out, e.newLine)) return kEditFailed;
  return kEditDone;
}

// A boot file whose source already holds the new line.
int32_t AlreadyThere(TextFiles& files, int32_t source, const std::string& newLine) {
  LineReader reader(files, source, kMaxEditLine);
  std::string line;
  std::string want = UpperText(newLine);
  LineReader::Result r;
  while ((r = reader.Next(&line)) == LineReader::kLine)
    if (UpperText(Trim(line)) == want) return 1;
  return r == LineReader::kTooLong ? -1 : 0;
}

}  // namespace

// Places a line in a boot file when bootName is given, otherwise in the file named by the second
// field. The text match is tried first and the line number serves as the fallback. A missing file
// is created with just the new line.
int32_t EditTextFileLine(EditHost& host, const std::string& parameters, const char* bootName,
                         uint16_t backupBit) {
  if (host.TestMode()) return 0;
  TextFiles& files = host.Files();
  Fields fields(parameters);
  LineEdit e;
  // Each Next call consumes one field, so these reads must keep their order.
  e.flags = uint32_t(Number(fields.Next()));
  std::string file = fields.Next();
  e.newLine = fields.Next();
  e.match = fields.Next(255);
  e.prefix = fields.Next(255);
  e.lineNumber = Number(fields.Next());
  if (!(e.flags & kEditMatchCase)) e.match = UpperText(e.match);
  if (e.newLine.size() > kMaxEditLine) e.newLine.resize(kMaxEditLine);

  std::string path, tempPath;
  int32_t source = -1, out = -1;
  if (bootName) {
    BootFile f;
    if (OpenBootFile(host, bootName, &f) != 0) return host.ReportFileOpenError(bootName);
    path = f.path;
    tempPath = f.tempPath;
    source = f.source;
    out = f.temp;
  } else {
    if (!Fits(file)) return host.ReportFileOpenError(file.c_str());
    path = file;
    source = files.OpenRead(path.c_str());
    // The temporary file shares the directory of the original, so the final move stays on one
    // drive. Without an original the new file is written directly under its own name and needs no
    // swap.
    tempPath = source >= 0 ? DirectoryOf(path) + kTextTemp : path;
    out = files.Create(tempPath.c_str());
    if (out < 0) {
      if (source >= 0) files.Close(source);
      return host.ReportFileOpenError(path.c_str());
    }
  }

  if (source < 0) {
    bool ok = WriteFieldLine(files, out, e.newLine);
    files.Close(out);
    if (!ok) {
      files.Remove(tempPath.c_str());
      return host.ReportFileOpenError(path.c_str());
    }
    if (!bootName) return 0;  // the new file is the file itself
    // There is no old file to save, hence no backup whatever the flags ask for.
    int32_t r = ReplaceWithBackup(host, path, tempPath, true);
    if (r != 0) return r;
    host.BackupBits() |= backupBit;
    SetRestart("S");
    return 0;
  }

  if (bootName) {
    // Running the same boot edit twice must not add the line twice; a line found here ends the
    // call successfully with the file unchanged.
    int32_t there = AlreadyThere(files, source, e.newLine);
    if (there != 0) {
      DiscardTempCopy(files, source, out, tempPath);
      return there > 0 ? 0 : host.ReportFileOpenError(path.c_str());
    }
    files.Close(source);
    // AlreadyThere has read the source to its end, so it is opened again for the copy.
    source = files.OpenRead(path.c_str());
    if (source < 0) return FailEdit(host, path, -1, out, tempPath);
  }

  // An empty match text would fit the first line, so it goes straight to the line number instead.
  EditResult r = e.match.empty() ? kEditNoMatch : MatchPass(files, e, source, out);
  if (r == kEditNoMatch) {
    // Again from the start of both files.
    files.Close(source);
    files.Close(out);
    source = files.OpenRead(path.c_str());
    out = files.Create(tempPath.c_str());
    // Either handle may be the one that failed; FailEdit closes whichever is open.
    if (source < 0 || out < 0) return FailEdit(host, path, source, out, tempPath);
    r = NumberPass(files, e, source, out);
  }
  if (r == kEditFailed) return FailEdit(host, path, source, out, tempPath);
  files.Close(source);
  files.Close(out);
  if (bootName) {
    bool noBackup = (host.BackupBits() & backupBit) || !(e.flags & kEditBackup);
    int32_t rr = ReplaceWithBackup(host, path, tempPath, noBackup);
    if (rr != 0) return rr;
    host.BackupBits() |= backupBit;
    SetRestart("S");
    return 0;
  }
  return ReplaceWithBackup(host, path, tempPath, !(e.flags & kEditBackup));
}

// Adds a device line to the [386Enh] section of SYSTEM.INI, or disables it when the parameter
// starts with a semicolon. Unlike the boot files, a missing SYSTEM.INI is an error and is not
// created.
int32_t EditSystemIniDevice(EditHost& host, const std::string& parameter) {
  if (host.TestMode()) return 0;
  TextFiles& files = host.Files();
  std::string path = host.WindowsDirectory() + "\\SYSTEM.INI";
  std::string tempPath = host.WindowsDirectory() + "\\" + kBootTemp;
  std::string param = TrimRight(parameter);
  bool removal = !param.empty() && param[0] == ';';
  int32_t source = Fits(path) ? files.OpenRead(path.c_str()) : -1;
  int32_t out = source >= 0 ? files.Create(tempPath.c_str()) : -1;
  if (source < 0 || out < 0) {
    if (source >= 0) files.Close(source);
    return host.ReportFileOpenError("SYSTEM.INI");
  }
  // The semicolon is removed from the key, since the line being sought is still active and has
  // none.
  std::string key = NormalizeIniLine(removal ? param.substr(1) : param);
  enum { kBefore, kInside, kAfter } state = kBefore;
  bool changed = false;
  LineReader reader(files, source, kMaxEditLine);
  std::string line;
  LineReader::Result r;
  while ((r = reader.Next(&line)) == LineReader::kLine) {
    std::string l = NormalizeIniLine(line);
    std::string written = line;
    if (state == kInside && !removal && EqualNoCase(l, key)) {
      if (EqualNoCase(TrimRight(line), param)) {
        // The exact line is already present. Leaving the inside state prevents another copy from
        // being added at the end of this section.
        state = kBefore;
      } else {
        // The same driver with another path or remark is disabled, not deleted, and the wanted
        // line follows at the end of the section.
        written = ";" + line;
        changed = true;
      }
    } else if (state == kInside && removal && EqualNoCase(l, key)) {
      written = ";" + line;
      changed = true;
    } else if (state == kInside && !l.empty() && l[0] == '[') {
      // The next section header ends [386Enh], so the new line has to be written before that
      // header is copied.
      if (!removal) {
        if (!WriteTextLine(files, out, param, false))
          return FailEdit(host, "SYSTEM.INI", source, out, tempPath);
        changed = true;
      }
      state = kAfter;
    }
    if (BeginsNoCase(l, 0, "[386Enh]")) state = kInside;
    if (!WriteTextLine(files, out, written, true))
      return FailEdit(host, "SYSTEM.INI", source, out, tempPath);
  }
  if (r == LineReader::kTooLong) return FailEdit(host, "SYSTEM.INI", source, out, tempPath);
  // [386Enh] was the last section, so no header followed to trigger the insertion in the loop.
  if (state == kInside && !removal) {
    if (!WriteTextLine(files, out, param, false))
      return FailEdit(host, "SYSTEM.INI", source, out, tempPath);
    changed = true;
  }
  if (!changed) {
    DiscardTempCopy(files, source, out, tempPath);
    return 0;
  }
  files.Close(source);
  files.Close(out);
  if (BeginsNoCase(param, 0, "device=")) {
    std::string device = param.substr(7);
    // A name without a root or drive is logged under the system directory: "device=X.386" becomes
    // that directory plus "\X.386". The file itself keeps the line as given.
    if (!(device.size() >= 1 && device[0] == '\\') && !(device.size() >= 2 && device[1] == ':'))
      device = host.SystemDirectory() + "\\" + device;
    host.WriteLog("Add Device: " + device + "\r\n");
  }
  int32_t rr = ReplaceWithBackup(host, path, tempPath,
                                 (host.BackupBits() & kBackupSystemIni) != 0);
  if (rr != 0) return rr;
  host.BackupBits() |= kBackupSystemIni;
  char restart[8];
  engine::GetVariable("RESTART", restart, sizeof restart);
  // An "S" set by a boot-file edit stays; "W" must not overwrite it.
  if (Upper(restart[0]) != 'S') SetRestart("W");
  return 0;
}

namespace {

// "files" or "buffers" at the line's start: the number there raised to
// want when it is lower. True when the line changed.
bool RaiseSetting(std::string* line, const char* name, int32_t want) {
  size_t p = SkipWhite(*line, 0);
  if (want <= 0 || !BeginsNoCase(*line, p, name)) return false;
  size_t d = p + strlen(name);
  while (d < line->size() && !(line->at(d) >= '0' && line->at(d) <= '9')) ++d;
  if (d >= line->size()) return false;
  if (engine::ReadLong(line->c_str() + d) >= want) return false;
  line->resize(d);
  *line += std::to_string(want);
  return true;
}

}  // namespace

// Makes sure CONFIG.SYS has at least the given numbers. The first pass looks for existing
// settings, so that missing ones can be written at the top of the copy; the second copies the
// lines and raises low values. A number of zero or less leaves its setting alone.
int32_t SetFilesAndBuffers(EditHost& host, int32_t files, int32_t buffers) {
  if (host.TestMode()) return 0;
  TextFiles& fs = host.Files();
  BootFile f;
  if (OpenBootFile(host, "CONFIG.SYS", &f) != 0) return host.ReportFileOpenError("CONFIG.SYS");
  bool changed = false;
  bool hasFiles = false, hasBuffers = false;
  if (f.source >= 0) {
    LineReader reader(fs, f.source, kMaxEditLine);
    std::string line;
    LineReader::Result r;
    while ((r = reader.Next(&line)) == LineReader::kLine) {
      size_t p = SkipWhite(line, 0);
      hasFiles = hasFiles || BeginsNoCase(line, p, "files");
      hasBuffers = hasBuffers || BeginsNoCase(line, p, "buffers");
    }
    if (r == LineReader::kTooLong) return FailEdit(host, f.path, f.source, f.temp, f.tempPath);
    fs.Close(f.source);
    // The first pass used up the source, so the copying pass needs it opened anew.
    f.source = fs.OpenRead(f.path.c_str());
    if (f.source < 0) return FailEdit(host, f.path, -1, f.temp, f.tempPath);
  } else {
    // A file that does not exist yet counts as changed, so it is put in place even if neither
    // number is positive.
    changed = true;
  }
  bool ok = true;
  if ((f.source < 0 || !hasFiles) && files > 0) {
    ok = WriteTextLine(fs, f.temp, "Files=" + std::to_string(files), false);
    changed = true;
  }
  if (ok && (f.source < 0 || !hasBuffers) && buffers > 0) {
    ok = WriteTextLine(fs, f.temp, "Buffers=" + std::to_string(buffers), false);
    changed = true;
  }
  if (!ok) return FailEdit(host, f.path, f.source, f.temp, f.tempPath);
  if (f.source >= 0) {
    LineReader reader(fs, f.source, kMaxEditLine);
    std::string line;
    LineReader::Result r;
    while ((r = reader.Next(&line)) == LineReader::kLine) {
      if (RaiseSetting(&line, "files", files) || RaiseSetting(&line, "buffers", buffers))
        changed = true;
      if (!WriteTextLine(fs, f.temp, line, true))
        return FailEdit(host, f.path, f.source, f.temp, f.tempPath);
    }
    if (r == LineReader::kTooLong) return FailEdit(host, f.path, f.source, f.temp, f.tempPath);
  }
  // Existing values were high enough, so the original stays and neither the backup bit nor RESTART
  // is touched.
  if (!changed) {
    DiscardTempCopy(fs, f.source, f.temp, f.tempPath);
    return 0;
  }
  return CommitBootFile(host, f, kBackupConfigSys, (host.BackupBits() & kBackupConfigSys) != 0);
}

}  // namespace builtins
}  // namespace kest
