// mkpackage: builds the setup executable from the launcher, the installer
// stub and the package's entries, and writes the manifest of the
// record-addressed entries.
//
//   mkpackage --launcher LAUNCHER.EXE --stub STUB32.EXE -o SETUP.EXE
//             --bitmap B --script S --engine [NAME=]E
//             [--patch-helper|--register-helper|--progress-ui-helper|
//              --download-helper|--disk-prompt [NAME=]FILE]
//             [--entry NAME=FILE]... [--manifest FILE] [options]
//   mkpackage --no-launcher --stub STUB32.EXE -o SETUP.EXE ...
//   mkpackage --manifest-only --manifest FILE [--entry NAME=FILE]...
//   mkpackage --check SETUP.EXE [--no-launcher] [--manifest FILE]
//     reads the package back (every entry inflated, every CRC checked) and
//     prints its figures; with a manifest also the record-addressed entries.
//
// Manifest (one line per record-addressed entry, in package order; '#'
// starts a comment line):
//   entry NAME start=U32 end=U32 size=U32 crc=0xXXXXXXXX date=U16 time=U16
// start/end count from entryBase (stored size = end - start); size is the
// uncompressed size; date/time are DOS values; decimal except crc. The
// record-addressed entries do not depend on the script, so --manifest-only
// gives the same entry lines before the script is compiled.
//
// Label map (written by the script compiler, read with --labels):
//   label NAME OFFSET        (decimal script offset)
// --exit-label / --cancel-label take the header's event offsets from it;
// --exit-event / --cancel-event give them as numbers.
//
// --expected-length sets the header's expectedLength slot to this file's
// length: the stub then refuses a file that grew or shrank, so a signature
// added afterwards must be allowed for by whoever signs.
//
// Dates: --date "YYYY-MM-DD HH:MM:SS", else SOURCE_DATE_EPOCH (UTC), else
// each input file's modification time. With a fixed date the output is
// byte-for-byte reproducible.
#include <stdio.h>
#include <stdlib.h>
#include <sys/stat.h>
#include <time.h>

#include <fstream>
#include <iterator>
#include <sstream>

#include "stub/layout/package_manifest.h"
#include "stub/layout/package_reader.h"
#include "tools/mkpackage/setup_builder.h"

using namespace mkpackage;

namespace {

// The time stamp given to the entries. While fixed is false, LoadEntry ignores date and time here
// and takes each file's own modification time.
struct DosStamp {
  bool fixed = false;
  uint16_t date = 0, time = 0;
};

// Returns the exit code as well, so callers can return its result directly: 0 when help was asked
// for, 2 when the command line was wrong.
int Usage(FILE* to = stderr) {
  fprintf(to,
          "usage: mkpackage --launcher L --stub S -o OUT --bitmap B --script S --engine [NAME=]E\n"
          "         [--patch-helper|--register-helper|--progress-ui-helper|--download-helper|\n"
          "          --disk-prompt [NAME=]F] [--entry NAME=F]... [--manifest M]\n"
          "         [--no-launcher] [--raw] [--flags N] [--gradient r,g,b,dr,dg,db]\n"
          "         [--exit-event N|--exit-label L] [--cancel-event N|--cancel-label L] [--labels F]\n"
          "         [--font-charset N] [--font-size N] [--font-face S] [--title S] [--status S]\n"
          "         [--date 'YYYY-MM-DD HH:MM:SS'] [--expected-length]\n"
          "         [--icon FILE.ico] [--version a.b.c.d] [--company S] [--description S] [--product S] [--original-name S]\n"
          "       mkpackage --manifest-only --manifest M [--raw] [--entry NAME=F]...\n"
          "       mkpackage --check SETUP [--no-launcher] [--manifest M]\n");
  return to == stdout ? 0 : 2;
}

bool ReadFile(const std::string& path, std::vector<uint8_t>* out, std::string* error) {
  std::ifstream f(path, std::ios::binary);
  if (!f) {
    *error = "cannot open " + path;
    return false;
  }
  // Stream buffer iterators copy raw bytes; formatted reading would skip those that look like
  // white space.
  out->assign(std::istreambuf_iterator<char>(f), std::istreambuf_iterator<char>());
  if (f.bad()) {
    *error = "cannot read " + path;
    return false;
  }
  return true;
}

bool WriteFile(const std::string& path, const void* data, size_t n, std::string* error) {
  // Write beside the target and rename, so a failed run leaves no half file.
  std::string tmp = path + ".tmp";
  FILE* f = fopen(tmp.c_str(), "wb");
  // A failed open makes ok false without calling fwrite. An empty output passes, since 0 bytes
  // written equals n.
  bool ok = f && fwrite(data, 1, n, f) == n;
  // Buffered data may reach the disk only at close, so a full disk can show up here first. The
  // file is closed even after a short write.
  if (f && fclose(f) != 0) ok = false;
  // Renaming comes last, after a clean close, and replaces an existing target in one step; until
  // then the old file is untouched.
  if (ok && rename(tmp.c_str(), path.c_str()) != 0) ok = false;
  if (!ok) {
    remove(tmp.c_str());
    *error = "cannot write " + path;
  }
  return ok;
}

// DOS dates start in 1980: earlier times become 1980-01-01 00:00.
void ToDos(const struct tm& t, uint16_t* date, uint16_t* time) {
  int year = t.tm_year + 1900;
  // The year field counts from 1980 and cannot go negative; the value stored instead is month 1,
  // day 1, at midnight.
  if (year < 1980) {
    *date = (1 << 5) | 1;
    *time = 0;
    return;
  }
  // The year has 7 bits, so 1980 + 127 = 2107 is the last one that fits. Seconds are stored in
  // units of two: 13:45:31 becomes (13 << 11) | (45 << 5) | 15 = 28079, and the odd second is
  // lost.
  if (year > 2107) year = 2107;
  *date = uint16_t(((year - 1980) << 9) | ((t.tm_mon + 1) << 5) | t.tm_mday);
  *time = uint16_t((t.tm_hour << 11) | (t.tm_min << 5) | (t.tm_sec / 2));
}

bool ParseDate(const std::string& s, DosStamp* out) {
  int y, mo, d, h, mi, se;
  char sep;
  // All seven conversions must succeed before any variable is looked at, since the later ones stay
  // unset when sscanf stops early. The separator is read as a character, then limited to a blank
  // or T.
  if (sscanf(s.c_str(), "%4d-%2d-%2d%c%2d:%2d:%2d", &y, &mo, &d, &sep, &h, &mi, &se) != 7 ||
      (sep != ' ' && sep != 'T') || y < 1980 || y > 2107 || mo < 1 || mo > 12 || d < 1 || d > 31 ||
      h > 23 || mi > 59 || se > 59 || h < 0 || mi < 0 || se < 0)
    return false;
  struct tm t = {};
  t.tm_year = y - 1900, t.tm_mon = mo - 1, t.tm_mday = d, t.tm_hour = h, t.tm_min = mi, t.tm_sec = se;
  ToDos(t, &out->date, &out->time);
  out->fixed = true;
  return true;
}

// Accepts a whole string as a number from lo to hi. Base 0 lets the prefix choose the notation:
// "16", "0x10" and "020" all give 16. On failure *out is left unchanged.
bool ParseNumber(const std::string& s, long long lo, long long hi, long long* out) {
  // strtoll would turn an empty string into 0 with end at the terminator, which the test below
  // would accept.
  if (s.empty()) return false;
  char* end = nullptr;
  long long v = strtoll(s.c_str(), &end, 0);
  // Anything left after the digits is refused. On overflow strtoll returns the largest or smallest
  // long long, which falls outside the ranges used in this program.
  if (*end != 0 || v < lo || v > hi) return false;
  *out = v;
  return true;
}

// "[NAME=]PATH": the name is what stands before the first '=' when it holds
// no path separator.
void SplitNamed(const std::string& arg, std::string* name, std::string* path, bool* named) {
  // "setup.dll=build/s.dll" gives the name setup.dll, while "build/a=b" has a slash before the '='
  // and is a path as a whole, with the name a=b.
  size_t eq = arg.find('=');
  if (eq != std::string::npos && arg.substr(0, eq).find('/') == std::string::npos) {
    *name = arg.substr(0, eq);
    *path = arg.substr(eq + 1);
    *named = true;
  } else {
    *path = arg;
    size_t slash = arg.find_last_of('/');
    *name = slash == std::string::npos ? arg : arg.substr(slash + 1);
    *named = false;
  }
}

// Fills one entry with its name, contents and DOS time. The caller must drop the entry when this
// returns false, because present is already set and the data may be partial.
bool LoadEntry(const std::string& path, const std::string& name, const DosStamp& stamp, EntryInput* e,
               std::string* error) {
  e->present = true;
  e->name = name;
  if (!ReadFile(path, &e->data, error)) return false;
  if (e->data.size() > kMaxEntryInput) {
    *error = path + ": larger than 1 GB";
    return false;
  }
  if (stamp.fixed) {
    e->dosDate = stamp.date, e->dosTime = stamp.time;
  } else {
    struct stat st;
    struct tm t;
    time_t mt = stat(path.c_str(), &st) == 0 ? st.st_mtime : 0;
    localtime_r(&mt, &t);
    ToDos(t, &e->dosDate, &e->dosTime);
  }
  return true;
}

// Takes the first label whose name matches exactly; *out keeps its value when there is none.
bool FindLabel(const std::vector<layout::Label>& labels, const std::string& name, uint32_t* out,
               std::string* error) {
  for (const layout::Label& l : labels)
    if (l.name == name) {
      *out = l.offset;
      return true;
    }
  *error = "label '" + name + "' is not in the label map";
  return false;
}

// Reads a setup file back and prints what it holds; 1 when it is damaged.
int Check(const std::string& path, bool withLauncher, const std::string& manifestPath) {
  std::vector<uint8_t> file, text;
  std::string error;
  layout::Package pkg;
  std::vector<layout::ManifestEntry> manifest;
  // Each step runs only if the one before succeeded. A failure skips the printing and leaves its
  // text in error, which is the one sign of trouble the end of the function looks at. An empty
  // manifest path counts as success.
  if (ReadFile(path, &file, &error) &&
      layout::ReadPackage(file, withLauncher ? layout::PackageForm::kLauncher : layout::PackageForm::kStub, &pkg,
                          &error) &&
      (manifestPath.empty() || (ReadFile(manifestPath, &text, &error) &&
                                layout::ParseManifest(std::string(text.begin(), text.end()), &manifest, &error)))) {
    const layout::PackageHeader& h = pkg.header;
    printf("imageOffset=%u stubImageSize=%u packageStart=%u entryBase=%u\n", pkg.location.imageOffset,
           pkg.location.stubImageSize, pkg.location.packageStart, pkg.entryBase);
    printf("headerFlags=0x%08X exitEventOffset=%u cancelEventOffset=%u\n", h.headerFlags, h.exitEventOffset,
           h.cancelEventOffset);
    printf("gradient=%d,%d,%d,%d,%d,%d fontCharset=%u fontPointSize=%u\n", h.gradient[0], h.gradient[1],
           h.gradient[2], h.gradient[3], h.gradient[4], h.gradient[5], h.fontCharset, h.fontPointSize);
    printf("font=\"%s\" title=\"%s\" status=\"%s\"\n", pkg.fontFace.c_str(), pkg.title.c_str(),
           pkg.statusText.c_str());
    // The fixed entries by what they are, as the options that give them.
    static const char* const kFixedNames[layout::kFixedEntryCount] = {
        "bitmap", "script", "engine", "patch-helper", "register-helper",
        "progress-ui-helper", "download-helper", "disk-prompt"};
    for (const layout::FixedEntryRead& f : pkg.fixed)
      printf("fixed %s offset=%u stored=%u size=%zu crc=0x%08X name=%s\n",
             f.kind < layout::kFixedEntryCount ? kFixedNames[f.kind] : "unknown", f.entry.offset,
             f.entry.stored, f.entry.data.size(), f.entry.crc, f.entry.name.c_str());
    // Record-addressed entries are found by the manifest's offsets, so without a manifest this
    // loop has nothing to do.
    for (const layout::ManifestEntry& m : manifest) {
      layout::ReadEntry e;
      if (!layout::ReadRecordEntry(file, pkg, m.start, m.end, m.size, &e, &error)) {
        error = m.name + ": " + error;
        break;
      }
      // ReadRecordEntry can succeed on an intact entry that is not the one the manifest describes;
      // comparing the two CRCs catches a manifest from another build.
      if (e.crc != m.crc) {
        error = m.name + ": CRC differs from the manifest";
        break;
      }
      printf("entry %s offset=%u stored=%u size=%zu crc=0x%08X\n", m.name.c_str(), e.offset, e.stored,
             e.data.size(), e.crc);
    }
  }
  // Figures printed before the failure remain on standard output, so scripts should go by the exit
  // code or the final ok.
  if (!error.empty()) {
    fprintf(stderr, "mkpackage: %s: %s\n", path.c_str(), error.c_str());
    return 1;
  }
  printf("ok\n");
  return 0;
}

// Gathers all options first and opens the input files afterwards, so options may come in any
// order. Returns 0 on success, 1 when an input, the build or an output fails, and 2 for a bad
// command line. After the options, the first failure fills error, and the later steps test it
// before they run.
int Run(int argc, char** argv) {
  SetupInputs in;
  // A reference into in, so what the options store here reaches BuildSetup with the rest of the
  // inputs.
  PackageSpec& spec = in.package;
  std::string launcherPath, stubPath, outPath, manifestPath, labelsPath, exitLabel, cancelLabel, checkPath, iconPath;
  bool manifestOnly = false;
  DosStamp stamp;
  struct Pending {
    int fixed;  // layout::FixedEntry, or -1 for a record-addressed entry
    std::string name, path;
  };
  // Keeps command line order, which becomes the order of the record-addressed entries and so
  // decides their offsets.
  std::vector<Pending> pending;
  std::string error;

  // Read before the options so that --date, parsed later, overrides it. A malformed value ends the
  // run in every mode that gets here, --check included.
  if (const char* epoch = getenv("SOURCE_DATE_EPOCH")) {
    long long v;
    if (!ParseNumber(epoch, 0, 0xFFFFFFFFLL, &v)) {
      fprintf(stderr, "mkpackage: SOURCE_DATE_EPOCH is not a number of seconds\n");
      return 1;
    }
    time_t tt = time_t(v);
    struct tm t;
    // UTC, unlike the local time used for file times, so the stamp is the same in any time zone.
    gmtime_r(&tt, &t);
    ToDos(t, &stamp.date, &stamp.time);
    stamp.fixed = true;
  }

  // The rows must stay in the order of the layout::FixedEntry values, because the "given twice"
  // message uses such a value as an index into this table.
  const struct {
    const char* option;
    layout::FixedEntry entry;
    bool namedByDefault;
  } fixedOptions[] = {
      {"--bitmap", layout::kBitmapEntry, false},
      {"--script", layout::kScriptEntry, false},
      {"--engine", layout::kEngineEntry, true},
      {"--patch-helper", layout::kPatchHelperEntry, true},
      {"--register-helper", layout::kRegisterHelperEntry, true},
      {"--progress-ui-helper", layout::kProgressUiHelperEntry, true},
      {"--download-helper", layout::kDownloadHelperEntry, true},
      {"--disk-prompt", layout::kDiskPromptEntry, true},
  };

  for (int i = 1; i < argc; ++i) {
    std::string a = argv[i];
    // Takes the following argument and moves i past it, so the loop does not read it as an option.
    // It is taken even if it begins with a dash.
    auto value = [&](std::string* v) {
      if (i + 1 >= argc) return false;
      *v = argv[++i];
      return true;
    };
    auto number = [&](long long lo, long long hi, long long* v) {
      std::string s;
      return value(&s) && ParseNumber(s, lo, hi, v);
    };
    std::string v;
    long long n = 0;
    bool ok = true, handled = false;
    for (const auto& f : fixedOptions) {
      if (a != f.option) continue;
      handled = true;
      ok = value(&v);
      if (ok) {
        bool named;
        Pending p{int(f.entry), "", ""};
        SplitNamed(v, &p.name, &p.path, &named);
        // The bitmap and the script stay nameless unless NAME= was written; the other fixed
        // entries fall back to the file's base name.
        if (!named && !f.namedByDefault) p.name.clear();
        pending.push_back(p);
      }
    }
    // The empty branch ends the chain for an option already dealt with by the table, which would
    // otherwise be reported as unknown.
    if (handled) {
    } else if (a == "--launcher") ok = value(&launcherPath);
    else if (a == "--stub") ok = value(&stubPath);
    else if (a == "-o" || a == "--output") ok = value(&outPath);
    else if (a == "--manifest") ok = value(&manifestPath);
    else if (a == "--manifest-only") manifestOnly = true;
    else if (a == "--check") ok = value(&checkPath);
    else if (a == "--no-launcher") in.withLauncher = false;
    else if (a == "--raw") spec.zipMode = false;
    else if (a == "--expected-length") in.setExpectedLength = true;
    else if (a == "--entry") {
      ok = value(&v);
      size_t eq = v.find('=');
      // The name is required here, so there is no fallback to the file name as for the fixed
      // entries. With no argument at all ok is false, and the general message below is used
      // instead.
      if (ok && (eq == std::string::npos || eq == 0)) {
        fprintf(stderr, "mkpackage: --entry takes NAME=FILE\n");
        return 2;
      }
      if (ok) pending.push_back({-1, v.substr(0, eq), v.substr(eq + 1)});
    } else if (a == "--flags") {
      ok = number(0, 0xFFFFFFFFLL, &n);
      // When parsing fails n is still 0 and that is stored, but the !ok test below ends the run
      // before it can be used. The other numeric options rely on this too.
      spec.extraFlags = uint32_t(n);
    } else if (a == "--gradient") {
      ok = value(&v);
      std::istringstream s(v);
      for (int k = 0; ok && k < 6; ++k) {
        std::string part;
        // Too few numbers make getline fail, and an empty part is refused by ParseNumber, so six
        // values must be present.
        ok = bool(std::getline(s, part, ',')) && ParseNumber(part, -32768, 32767, &n);
        spec.gradient[k] = int16_t(n);
      }
      // After "1,2,3,4,5,6" the stream is at its end; a seventh number would leave characters to
      // read and is refused.
      if (ok && s.peek() != EOF) ok = false;
    } else if (a == "--exit-event") {
      ok = number(0, 0xFFFFFFFFLL, &n);
      spec.exitEventOffset = uint32_t(n);
    } else if (a == "--cancel-event") {
      ok = number(0, 0xFFFFFFFFLL, &n);
      spec.cancelEventOffset = uint32_t(n);
    } else if (a == "--labels") ok = value(&labelsPath);
    else if (a == "--exit-label") ok = value(&exitLabel);
    else if (a == "--cancel-label") ok = value(&cancelLabel);
    else if (a == "--font-charset") {
      ok = number(0, 255, &n);
      spec.fontCharset = uint8_t(n);
    } else if (a == "--font-size") {
      ok = number(1, 255, &n);
      spec.fontPointSize = uint8_t(n);
    } else if (a == "--font-face") ok = value(&spec.fontFace);
    else if (a == "--title") ok = value(&spec.title);
    else if (a == "--status") ok = value(&spec.statusText);
    else if (a == "--date") ok = value(&v) && ParseDate(v, &stamp);
    else if (a == "--version") ok = value(&v) && ParseVersion(v, in.version.version);
    else if (a == "--icon") ok = value(&iconPath);
    else if (a == "--company") ok = value(&in.version.companyName);
    else if (a == "--description") ok = value(&in.version.fileDescription);
    else if (a == "--product") ok = value(&in.version.productName);
    else if (a == "--original-name") ok = value(&in.version.originalFilename);
    else {
      fprintf(stderr, "mkpackage: unknown option %s\n", a.c_str());
      return Usage();
    }
    if (!ok) {
      fprintf(stderr, "mkpackage: %s: missing or bad value\n", a.c_str());
      return 2;
    }
  }

  // Comes after the loop so that --no-launcher and --manifest count wherever they stand, and
  // before any entry file is read.
  if (!checkPath.empty()) return Check(checkPath, in.withLauncher, manifestPath);

  for (const Pending& p : pending) {
    // Adding a record may move the earlier ones in memory, so e is good for this round only.
    EntryInput* e = p.fixed < 0 ? (spec.records.emplace_back(), &spec.records.back()) : &spec.fixed[p.fixed];
    // A fixed entry has a single slot, and present shows that an earlier option has filled it.
    if (p.fixed >= 0 && e->present) {
      fprintf(stderr, "mkpackage: %s given twice\n", fixedOptions[p.fixed].option);
      return 2;
    }
    if (!LoadEntry(p.path, p.name, stamp, e, &error)) break;
    // An empty name is allowed, as the bitmap and the script normally have none.
    if (p.fixed >= 0 && !e->name.empty() && !layout::IsPlainEntryName(e->name)) {
      error = "bad entry name '" + e->name + "': 1-255 printable characters, no blank or path";
      break;
    }
  }
  // Compares each record with those before it. Names identify the entries in the manifest, so two
  // alike could not be told apart.
  for (size_t i = 0; error.empty() && i < spec.records.size(); ++i)
    for (size_t j = 0; j < i; ++j)
      if (spec.records[i].name == spec.records[j].name) error = "entry name '" + spec.records[i].name + "' given twice";
  if (!error.empty()) {
    fprintf(stderr, "mkpackage: %s\n", error.c_str());
    return 1;
  }

  // Needs neither stub nor launcher: offsets count from entryBase and follow from the stored sizes
  // of the records alone. That lets the entry lines be made before the script is compiled.
  if (manifestOnly) {
    if (manifestPath.empty()) return Usage();
    std::vector<StoredEntry> stored(spec.records.size());
    for (size_t i = 0; i < stored.size(); ++i) {
      if (!layout::IsPlainEntryName(spec.records[i].name)) {
        fprintf(stderr, "mkpackage: bad entry name '%s'\n", spec.records[i].name.c_str());
        return 1;
      }
      if (!StoreEntry(spec.records[i], spec.zipMode, &stored[i], &error)) break;
    }
    // Passes a null result because no setup file has been built at this point.
    std::string text = error.empty() ? ManifestText(nullptr, LayoutRecords(stored)) : "";
    if (error.empty()) WriteFile(manifestPath, text.data(), text.size(), &error);
    if (!error.empty()) {
      fprintf(stderr, "mkpackage: %s\n", error.c_str());
      return 1;
    }
    return 0;
  }

  if (stubPath.empty() || outPath.empty() || (in.withLauncher && launcherPath.empty())) return Usage();
  if (!exitLabel.empty() || !cancelLabel.empty()) {
    std::vector<uint8_t> raw;
    std::vector<layout::Label> labels;
    if (labelsPath.empty()) error = "--exit-label and --cancel-label need --labels";
    else if (ReadFile(labelsPath, &raw, &error) &&
             !layout::ParseLabelMap(std::string(raw.begin(), raw.end()), &labels, &error))
      error = labelsPath + ": " + error;
    // A label replaces a number given with --exit-event, whichever came first on the command line.
    if (error.empty() && !exitLabel.empty()) FindLabel(labels, exitLabel, &spec.exitEventOffset, &error);
    if (error.empty() && !cancelLabel.empty()) FindLabel(labels, cancelLabel, &spec.cancelEventOffset, &error);
  }
  if (error.empty() && in.withLauncher) ReadFile(launcherPath, &in.launcher, &error);
  if (error.empty() && !iconPath.empty()) {
    std::vector<uint8_t> ico;
    // ReadFile already names the path in its message, so the prefix is added only when parsing
    // fails.
    if (ReadFile(iconPath, &ico, &error) && !ParseIcoFile(ico, &in.icons, &error)) error = iconPath + ": " + error;
  }
  if (error.empty()) ReadFile(stubPath, &in.stub, &error);
  SetupResult result;
  if (error.empty()) BuildSetup(in, &result, &error);
  if (error.empty()) WriteFile(outPath, result.file.data(), result.file.size(), &error);
  // The manifest is written after the setup file. If this write fails, the new setup file stays in
  // place although the exit code is 1.
  if (error.empty() && !manifestPath.empty()) {
    std::string text = ManifestText(&result, result.package.manifest);
    WriteFile(manifestPath, text.data(), text.size(), &error);
  }
  if (!error.empty()) {
    fprintf(stderr, "mkpackage: %s\n", error.c_str());
    return 1;
  }
  return 0;
}

}  // namespace

int main(int argc, char** argv) {
  // --help (or -h) anywhere: the usage on standard output, and success.
  for (int i = 1; i < argc; ++i)
    if (std::string(argv[i]) == "--help" || std::string(argv[i]) == "-h") return Usage(stdout);
  try {
    // Exceptions from the library, such as running out of memory on a large entry, end as a
    // message and exit code 1 instead of an abort.
    return Run(argc, argv);
  } catch (const std::exception& e) {
    fprintf(stderr, "mkpackage: %s\n", e.what());
    return 1;
  }
}
