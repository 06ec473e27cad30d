/*
 * Formats manifest lines and parses manifests and label maps back into records. Both parsers go
 * line by line: split into words, skip blank and comment lines, check the fields strictly, then
 * append a record. The first bad line ends the parse with a numbered error. Records from the lines
 * before it stay in the output, so the return value decides whether the list is complete.
 */
#include "stub/layout/package_manifest.h"

#include <stdio.h>

#include <sstream>

namespace layout {
namespace {

// Ten digits at most keep v far below the 64-bit limit, so the range test sees the true value:
// 4294967296 is accumulated whole, then refused against 0xFFFFFFFF.
bool ParseDecimal(const std::string& s, uint64_t max, uint64_t* out) {
  if (s.empty() || s.size() > 10) return false;
  uint64_t v = 0;
  for (char c : s) {
    if (c < '0' || c > '9') return false;
    v = v * 10 + uint64_t(c - '0');
  }
  if (v > max) return false;
  *out = v;
  return true;
}

// The length limits allow one to eight digits after 0x, so the shift never drops a set bit; 0x1F
// gives 1, then 1 * 16 + 15 = 31.
bool ParseHex32(const std::string& s, uint32_t* out) {
  if (s.size() < 3 || s.size() > 10 || s[0] != '0' || (s[1] != 'x' && s[1] != 'X')) return false;
  uint32_t v = 0;
  for (size_t i = 2; i < s.size(); ++i) {
    char c = s[i];
    int d = (c >= '0' && c <= '9')   ? c - '0'
            : (c >= 'a' && c <= 'f') ? c - 'a' + 10
            : (c >= 'A' && c <= 'F') ? c - 'A' + 10
                                     : -1;
    if (d < 0) return false;
    v = (v << 4) | uint32_t(d);
  }
  *out = v;
  return true;
}

// Splits on blanks and tabs; a trailing CR is dropped.
std::vector<std::string> Words(std::string line) {
  if (!line.empty() && line.back() == '\r') line.pop_back();
  std::vector<std::string> w;
  std::istringstream in(line);
  std::string s;
  while (in >> s) w.push_back(s);
  return w;
}

// The empty test must come first, because w[0] exists only when the line held a word.
bool IsComment(const std::vector<std::string>& w) { return w.empty() || w[0][0] == '#'; }

std::string At(int line, const std::string& why) { return "line " + std::to_string(line) + ": " + why; }

// "key=value" with the expected key.
bool Field(const std::string& word, const char* key, std::string* value) {
  // The "=" is part of the compared prefix, so a longer key does not match. An empty value passes
  // here and is refused by the number parsers.
  std::string k = std::string(key) + "=";
  if (word.compare(0, k.size(), k) != 0) return false;
  *value = word.substr(k.size());
  return true;
}

}  // namespace

bool IsPlainEntryName(const std::string& name) {
  if (name.empty() || name.size() > 255) return false;
  // Unsigned, so that bytes from 0x80 up compare as large values and are refused.
  for (unsigned char c : name)
    if (c <= 0x20 || c >= 0x7F || c == '/' || c == '\\' || c == ':') return false;
  return name != "." && name != "..";
}

std::string FormatManifestLine(const ManifestEntry& e) {
  // Holds only the numeric fields, at most 85 characters and the NUL; the name is joined outside
  // it.
  char buf[96];
  snprintf(buf, sizeof buf, " start=%u end=%u size=%u crc=0x%08X date=%u time=%u", e.start, e.end,
           e.size, e.crc, unsigned(e.date), unsigned(e.time));
  return "entry " + e.name + buf;
}

bool ParseManifest(const std::string& text, std::vector<ManifestEntry>* out, std::string* error) {
  out->clear();
  std::istringstream in(text);
  std::string line;
  for (int n = 1; std::getline(in, line); ++n) {
    std::vector<std::string> w = Words(line);
    if (IsComment(w)) continue;
    if (w[0] != "entry") {
      *error = At(n, "unknown record '" + w[0] + "'");
      return false;
    }
    if (w.size() != 8) {
      *error = At(n, "an entry line has a name and six fields");
      return false;
    }
    ManifestEntry e;
    e.name = w[1];
    if (!IsPlainEntryName(e.name)) {
      *error = At(n, "bad entry name '" + e.name + "'");
      return false;
    }
    std::string v[6];
    const char* keys[6] = {"start", "end", "size", "crc", "date", "time"};
    uint64_t num[6] = {};
    for (int i = 0; i < 6; ++i) {
      bool ok = Field(w[2 + i], keys[i], &v[i]);
      // The CRC goes straight into the entry, so num[3] stays unused.
      if (ok && i == 3) ok = ParseHex32(v[i], &e.crc);
      else if (ok) ok = ParseDecimal(v[i], i >= 4 ? 0xFFFF : 0xFFFFFFFFu, &num[i]);
      if (!ok) {
        *error = At(n, std::string("bad field, expected ") + keys[i] + "=" +
                           (i == 3 ? "0xHEX" : "decimal"));
        return false;
      }
    }
    e.start = uint32_t(num[0]);
    e.end = uint32_t(num[1]);
    e.size = uint32_t(num[2]);
    e.date = uint16_t(num[4]);
    e.time = uint16_t(num[5]);
    // Keeps end - start from wrapping below zero; equal offsets pass as a stored size of 0.
    if (e.end < e.start) {
      *error = At(n, "end lies before start");
      return false;
    }
    out->push_back(e);
  }
  return true;
}

bool ParseLabelMap(const std::string& text, std::vector<Label>* out, std::string* error) {
  out->clear();
  std::istringstream in(text);
  std::string line;
  for (int n = 1; std::getline(in, line); ++n) {
    std::vector<std::string> w = Words(line);
    if (IsComment(w)) continue;
    uint64_t offset = 0;
    if (w.size() != 3 || w[0] != "label" || !ParseDecimal(w[2], 0xFFFFFFFFu, &offset)) {
      *error = At(n, "expected 'label NAME OFFSET'");
      return false;
    }
    out->push_back(Label{w[1], uint32_t(offset)});
  }
  return true;
}

}  // namespace layout
