/*
 * Turns a folder into a delta. Its files are added in sorted order as stored entries with
 * attributes and times from the file system, and a map from relative path to entry number is kept.
 * The lines of the description then change these entries or add copies, finding them through that
 * map. The names are checked last, just before the delta is built, and problems are thrown as
 * exceptions.
 */
#include "tools/cabpack/tree_source.h"

#include <algorithm>
#include <chrono>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <map>
#include <sstream>
#include <stdexcept>

#include "extractor/delta/path_check.h"

namespace cabpack {

namespace fs = std::filesystem;

namespace {

// 100 ns units since 1601 of a file's write time.
uint64_t FileTimeOf(const fs::path& p) {
  // The epoch of the file clock is left open by C++17, so the time is carried over to the system
  // clock by its distance from now. Fractions of a second are dropped.
  auto t = fs::last_write_time(p);
  auto sys = std::chrono::time_point_cast<std::chrono::seconds>(
      t - fs::file_time_type::clock::now() + std::chrono::system_clock::now());
  int64_t unix = sys.time_since_epoch().count();
  // A second is 10000000 units, and the constant is 1970 counted from 1601. Times before 1970 come
  // out right as well, since the unsigned sum wraps back.
  return static_cast<uint64_t>(unix) * 10000000ull + 116444736000000000ull;
}

void Split(const std::string& rel, std::string* folder, std::string* name) {
  // The folder gets a slash at both ends, so folder + name is the full path: "a/b/x" gives "/a/b/"
  // and "x", a plain "x" gives "/" and "x".
  size_t slash = rel.rfind('/');
  *name = slash == std::string::npos ? rel : rel.substr(slash + 1);
  *folder = slash == std::string::npos ? "/" : "/" + rel.substr(0, slash) + "/";
}

// The encoder's output for one file: 48 u32 lengths, then the 48 portions.
bool ReadPortions(const std::string& path, std::vector<Bytes>* portions) {
  std::ifstream in(path, std::ios::binary);
  Bytes all((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
  const size_t kCount = 48;
  // Reading through the buffer iterators leaves the stream's state alone, so this catches a file
  // that could not be opened.
  if (!in.eof() && !in.good()) return false;
  if (all.size() < kCount * 4) return false;
  size_t at = kCount * 4;
  portions->assign(kCount, Bytes());
  for (size_t k = 0; k < kCount; ++k) {
    uint32_t n = all[4 * k] | (all[4 * k + 1] << 8) | (all[4 * k + 2] << 16) |
                 (static_cast<uint32_t>(all[4 * k + 3]) << 24);
    // Compared with what is left instead of adding to the position, so a huge length cannot
    // overflow. The position never passes the end, so the difference cannot wrap.
    if (n > all.size() - at) return false;
    (*portions)[k].assign(all.begin() + at, all.begin() + at + n);
    at += n;
  }
  // Bytes left over after the last portion make the file invalid too.
  return at == all.size();
}

// What the extractor would refuse is refused here, so that no package is
// built that cannot be installed: a name it will not write, two names the
// target takes for one, a name used for a file and a folder, an empty tree
// (a count of 0 is read as a delta of one file).
void CheckNames(DeltaWriter& w) {
  if (w.Count() == 0) throw std::runtime_error("the tree holds no file");
  std::map<std::string, std::string> files;  // upper-case path -> path
  auto upper = [](std::string s) {
    // Only a to z are folded; other bytes are compared as they are.
    for (char& c : s)
      if (c >= 'a' && c <= 'z') c = char(c - 'a' + 'A');
    return s;
  };
  for (uint32_t i = 0; i < w.Count(); ++i) {
    const DeltaEntry& e = w.Entry(i);
    std::string path = e.folder + e.name;
    if (const char* why = pel::DeltaNameProblem(pel::String(e.name.c_str())))
      throw std::runtime_error(path + ": the file name " + why);
    if (const char* why = pel::DeltaFolderProblem(pel::String(e.folder.c_str())))
      throw std::runtime_error(path + ": the folder " + why);
    // A failed emplace leaves the earlier path in the map, which the message then names.
    if (!files.emplace(upper(path), path).second)
      throw std::runtime_error(path + ": the target takes it for " + files[upper(path)]);
  }
  // Looks up what stands before each slash but the leading one: for "/A/B" that is "/A", which
  // must not be a file.
  for (const auto& f : files)
    for (size_t k = 1; k < f.first.size(); ++k)
      if (f.first[k] == '/' && files.count(f.first.substr(0, k)))
        throw std::runtime_error(files[f.first.substr(0, k)] + ": is a file and a folder");
}

}  // namespace

Bytes DeltaFromTree(const std::string& tree, const std::string& descPath,
                    const DeltaOptions& options) {
  if (!fs::is_directory(tree)) throw std::runtime_error("not a folder: " + tree);
  std::vector<std::string> rels;
  // Only regular files get an entry, so an empty folder leaves no trace in the delta.
  for (auto& e : fs::recursive_directory_iterator(tree))
    if (e.is_regular_file()) rels.push_back(fs::relative(e.path(), tree).generic_string());
  // Directory iteration has no fixed order. Sorting fixes the entry numbers, which copies refer
  // to.
  std::sort(rels.begin(), rels.end());

  DeltaWriter w(options);
  std::map<std::string, uint32_t> index;
  for (const std::string& rel : rels) {
    fs::path p = fs::path(tree) / rel;
    std::ifstream in(p, std::ios::binary);
    Bytes content((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    std::string folder, name;
    Split(rel, &folder, &name);
    w.AddStored(folder, name, content);
    DeltaEntry& e = w.Entry(w.Count() - 1);
    bool writable = (fs::status(p).permissions() & fs::perms::owner_write) != fs::perms::none;
    e.attributes = 0x20 | (writable ? 0 : 0x01);
    e.created = e.accessed = e.written = FileTimeOf(p);
    index[rel] = w.Count() - 1;
  }

  if (descPath.empty()) {
    CheckNames(w);
    return w.Build();
  }
  std::ifstream desc(descPath);
  if (!desc) throw std::runtime_error("cannot read " + descPath);
  std::string line;
  // The count is in the loop header, so skipped blank and comment lines are counted too.
  for (int number = 1; std::getline(desc, line); ++number) {
    std::istringstream words(line);
    std::string op, path;
    if (!(words >> op) || op[0] == '#') continue;
    // It always throws; the code after each call relies on its not returning.
    auto fail = [&](const std::string& why) {
      throw std::runtime_error(descPath + ":" + std::to_string(number) + ": " + why);
    };
    if (!(words >> path)) fail("a path is missing");
    if (op == "copy") {
      std::string source;
      if (!(words >> source) || !index.count(source)) fail("no such source file");
      if (index.count(path)) fail("the copy is already a file of the tree");
      std::string folder, name;
      Split(path, &folder, &name);
      w.AddCopyOfNew(folder, name, static_cast<int32_t>(index[source]));
      // Later lines can now name the copy, as a source or to set its attributes and times.
      index[path] = w.Count() - 1;
    } else if (op == "model") {
      std::string portionsPath;
      if (!(words >> portionsPath) || !index.count(path)) fail("model PATH PORTIONS");
      std::vector<Bytes> portions;
      // The portions path is opened as given, not looked up below the tree.
      if (!ReadPortions(portionsPath, &portions)) fail("not a portions file: " + portionsPath);
      DeltaEntry& e = w.Entry(index[path]);
      e.kind = 0;
      e.portions = std::move(portions);
    } else if (op == "attrib") {
      std::string hex;
      if (!(words >> hex) || !index.count(path)) fail("attrib PATH HEX");
      w.Entry(index[path]).attributes = static_cast<uint32_t>(std::stoul(hex, nullptr, 16));
    } else if (op == "time") {
      uint64_t c, a, t;
      if (!(words >> c >> a >> t) || !index.count(path)) fail("time PATH CREATED ACCESSED WRITTEN");
      DeltaEntry& e = w.Entry(index[path]);
      e.created = c;
      e.accessed = a;
      e.written = t;
    } else {
      fail("unknown instruction " + op);
    }
  }
  // Only now are the names of the copies known as well.
  CheckNames(w);
  return w.Build();
}

}  // namespace cabpack
