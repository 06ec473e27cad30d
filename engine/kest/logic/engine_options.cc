#include "engine/kest/logic/engine_options.h"

namespace kest {
namespace {

bool IsBlank(char c) { return c == ' ' || c == '\t' || c == '\r' || c == '\n'; }
char Upper(char c) { return (c >= 'a' && c <= 'z') ? char(c - 'a' + 'A') : c; }

const char* SkipBlanks(const char* p) {
  while (IsBlank(*p)) ++p;
  return p;
}

// Rest of an option's word: ignored up to the next blank or slash.
const char* SkipWord(const char* p) {
  while (*p && !IsBlank(*p) && *p != '/') ++p;
  return p;
}

// Copies a name at `p`: in double quotes, or up to the next blank. Sets
// `*end` behind it. Returns false when it does not fit.
template <uint32_t N>
bool TakeName(const char* p, contract::BoundedString<N>* out, const char** end) {
  out->Clear();
  bool quoted = *p == '"';
  if (quoted) ++p;
  bool fits = true;
  for (; *p && (quoted ? *p != '"' : !IsBlank(*p)); ++p)
    if (!out->AppendChar(*p)) fits = false;
  if (quoted && *p == '"') ++p;
  *end = p;
  return fits;
}

}  // namespace

OptionError ParseEngineOptions(const char* args, EngineOptions* out) {
  const char* p = SkipBlanks(args ? args : "");
  while (*p == '/') {
    char letter = Upper(p[1]);
    if (letter == 0) break;  // a "/" at the very end
    p += 2;
    switch (letter) {
      case 'T':
        out->runMode = kRunTest;
        break;
      case 'X':
      case 'Z':
        out->runMode = letter == 'X' ? kRunExtract : kRunExtractRestart;
        out->extractArgument = SkipBlanks(p);
        return OptionError::kNone;
      case 'M': {
        char sub = *p;
        if (sub == '4') return OptionError::kNone;
        if (sub == '=') {
          const char* end;
          if (p[1] == 0 || IsBlank(p[1])) return OptionError::kAnswerFileMissing;
          if (!TakeName(p + 1, &out->answerFile, &end)) return OptionError::kAnswerFileTooLong;
          if (out->answerFile.empty()) return OptionError::kAnswerFileMissing;
          p = end;
          break;
        }
        if (sub == '2') {
          // One separator character, then the name; the separator must
          // exist and not be the terminator.
          if (p[1] == 0) return OptionError::kRemoteNameMissing;
          const char* name = p + 2;
          const char* end = name;
          bool fits = true;
          out->remoteService.Clear();
          for (; *end && !IsBlank(*end); ++end)
            if (!out->remoteService.AppendChar(*end)) fits = false;
          if (!fits) return OptionError::kRemoteNameTooLong;
          if (out->remoteService.empty()) return OptionError::kRemoteNameMissing;
          out->remoteControl = true;
          p = end;
          break;
        }
        out->runMode = kRunManual;
        if (sub == '1') out->askSelfRegistration = true;
        break;
      }
      default:
        break;  // other letters are ignored
    }
    p = SkipBlanks(SkipWord(p));
  }
  return OptionError::kNone;
}

bool FolderOf(const char* path, contract::BoundedString<kPathSize>* out) {
  out->Clear();
  const char* last = nullptr;
  for (const char* q = path; *q; ++q)
    if (*q == '\\') last = q;
  if (!last) return true;
  return out->AppendN(path, uint32_t(last - path));
}

bool ResolveAnswerFile(const char* name, const char* packagePath,
                       contract::BoundedString<kPathSize>* out) {
  bool hasFolder = false;
  for (const char* q = name; *q; ++q)
    if (*q == '\\') hasFolder = true;
  if (hasFolder) return out->Assign(name);
  if (!FolderOf(packagePath ? packagePath : "", out)) return false;
  if (!out->empty() && !out->AppendChar('\\')) return false;
  return out->Append(name);
}

}  // namespace kest
