/*
 * Builds the launcher's resources as bytes: version information, icons and the directory tree that
 * lists them. Icons come from ParseIcoFile or DefaultIcons as the same IconImage type, and
 * BuildResourceArea combines them with the version block. It also lists a resource whose data it
 * does not write, and reports through stubAt where that data must follow. Tree offsets count from
 * the start of the area, while data addresses include sectionRva, so the area must be loaded at
 * that address.
 */
#include "tools/mkpackage/pe_resources.h"

#include <stdlib.h>

#include "stub/layout/package_layout.h"

namespace mkpackage {

namespace {

void PutU16(std::vector<uint8_t>* v, uint16_t x) {
  v->push_back(uint8_t(x));
  v->push_back(uint8_t(x >> 8));
}
void PutU32(std::vector<uint8_t>* v, uint32_t x) {
  for (int i = 0; i < 4; ++i) v->push_back(uint8_t(x >> (8 * i)));
}
// Pads by the vector's own length, so the alignment holds in the finished file only if the vector
// itself is placed on such a boundary.
void Align(std::vector<uint8_t>* v, size_t a) {
  while (v->size() % a) v->push_back(0);
}
// ASCII to UTF-16LE with the terminating NUL.
void PutWide(std::vector<uint8_t>* v, const std::string& s) {
  for (unsigned char c : s) PutU16(v, c);
  PutU16(v, 0);
}

// One version-block node: length, value length, type, key, value, children.
// `valueLength` counts bytes for binary values and characters for text.
std::vector<uint8_t> Node(const std::string& key, uint16_t type, const std::vector<uint8_t>& value,
                          uint16_t valueLength, const std::vector<std::vector<uint8_t>>& children) {
  std::vector<uint8_t> n;
  // Placeholder for the length, which is known only when the children are in. The field has 16
  // bits, so a node must stay below 65,536 bytes.
  PutU16(&n, 0);
  PutU16(&n, valueLength);
  PutU16(&n, type);
  PutWide(&n, key);
  Align(&n, 4);
  n.insert(n.end(), value.begin(), value.end());
  for (const auto& c : children) {
    // A child was aligned from its own start, so it has to begin on a multiple of 4 here or its
    // inner padding would be off. Padding goes before each child and not behind the last, so the
    // length ends with the content. The "Translation" node has 6 + 24 bytes, 2 of padding and a
    // 4-byte value, 36 in all.
    Align(&n, 4);
    n.insert(n.end(), c.begin(), c.end());
  }
  n[0] = uint8_t(n.size());
  n[1] = uint8_t(n.size() >> 8);
  return n;
}

std::vector<uint8_t> StringNode(const std::string& key, const std::string& value) {
  std::vector<uint8_t> w;
  PutWide(&w, value);
  // The length counts characters with the NUL, not bytes: "Setup" gives 6 although it takes 12
  // bytes.
  return Node(key, 1, w, uint16_t(value.size() + 1), {});
}

std::string Dotted(const uint16_t v[4]) {
  return std::to_string(v[0]) + "." + std::to_string(v[1]) + "." + std::to_string(v[2]) + "." +
         std::to_string(v[3]);
}

constexpr uint16_t kTypeIcon = 3, kTypeRcData = 10, kTypeGroupIcon = 14, kTypeVersion = 16;
constexpr uint16_t kLanguage = 0x0409;

}  // namespace

// Takes one to four decimal parts and sets the absent ones to zero: "1.2" gives 1, 2, 0, 0. Empty
// parts, as in "1..2" or "1.2.", signs and blanks are refused. `out` is written only on success.
bool ParseVersion(const std::string& s, uint16_t out[4]) {
  uint16_t v[4] = {0, 0, 0, 0};
  size_t at = 0;
  for (int i = 0; i < 4; ++i) {
    size_t dot = s.find('.', at);
    std::string part = s.substr(at, dot == std::string::npos ? std::string::npos : dot - at);
    // Five digits are enough for 65535 and keep strtoul far from overflow; the range test below
    // then refuses values such as 70000.
    if (part.empty() || part.size() > 5 || part.find_first_not_of("0123456789") != std::string::npos)
      return false;
    unsigned long n = strtoul(part.c_str(), nullptr, 10);
    if (n > 0xFFFF) return false;
    v[i] = uint16_t(n);
    if (dot == std::string::npos) {
      for (int j = 0; j < 4; ++j) out[j] = v[j];
      return true;
    }
    at = dot + 1;
  }
  return false;  // a fifth part
}

std::vector<uint8_t> BuildVersionBlock(const VersionInfo& v) {
  std::vector<uint8_t> fixed;
  uint32_t ms = (uint32_t(v.version[0]) << 16) | v.version[1];
  uint32_t ls = (uint32_t(v.version[2]) << 16) | v.version[3];
  for (uint32_t x : {0xFEEF04BDu, 0x00010000u, ms, ls, ms, ls, 0x3Fu, 0u, 0x00040004u, 1u, 0u, 0u, 0u})
    PutU32(&fixed, x);  // signature, struct version, versions, flags, NT/Win32, application
  std::vector<std::vector<uint8_t>> strings;
  if (!v.companyName.empty()) strings.push_back(StringNode("CompanyName", v.companyName));
  strings.push_back(StringNode("FileDescription", v.fileDescription));
  strings.push_back(StringNode("FileVersion", Dotted(v.version)));
  strings.push_back(StringNode("OriginalFilename", v.originalFilename));
  strings.push_back(StringNode("ProductName", v.productName));
  strings.push_back(StringNode("ProductVersion", Dotted(v.version)));
  // The key spells the language 0409 and the code page 04B0, which is 1200, in hex. It has to
  // agree with the translation value below, from which programs form the path to these strings.
  std::vector<uint8_t> table = Node("040904B0", 1, {}, 0, strings);
  std::vector<uint8_t> stringInfo = Node("StringFileInfo", 1, {}, 0, {table});
  std::vector<uint8_t> translation;
  PutU16(&translation, kLanguage);
  PutU16(&translation, 1200);  // Unicode code page
  std::vector<uint8_t> var = Node("Translation", 0, translation, 4, {});
  std::vector<uint8_t> varInfo = Node("VarFileInfo", 1, {}, 0, {var});
  return Node("VS_VERSION_INFO", 0, fixed, uint16_t(fixed.size()), {stringInfo, varInfo});
}

std::vector<IconImage> DefaultIcons() {
  IconImage icon;
  icon.width = icon.height = 16;
  icon.colors = 16;
  icon.planes = 1;
  icon.bitCount = 4;
  std::vector<uint8_t>& b = icon.data;
  const int w = 16, h = 16;
  // The height field covers both the picture and its mask, hence 32 for a 16-pixel icon.
  for (uint32_t x : {40u, uint32_t(w), uint32_t(2 * h)}) PutU32(&b, x);  // XOR and AND halves
  PutU16(&b, 1);
  PutU16(&b, 4);
  // A picture row is 16 pixels of 4 bits, 8 bytes; a mask row is 2 bytes padded to 4. That makes
  // 128 + 64 = 192 bytes.
  for (uint32_t x : {0u, uint32_t(h * 8 + h * 4), 0u, 0u, 16u, 0u}) PutU32(&b, x);
  // Black, a blue and a white; the rest black.
  const uint32_t palette[16] = {0x000000, 0x800000, 0xFFFFFF};
  for (uint32_t c : palette) PutU32(&b, c);
  // A white box on blue with a black border; 4 bits a pixel, bottom-up.
  for (int y = 0; y < h; ++y)
    for (int x = 0; x < w; x += 2) {
      auto px = [&](int xx) -> uint8_t {
        if (y == 0 || y == h - 1 || xx == 0 || xx == w - 1) return 0;
        return (y > 4 && y < 11 && xx > 4 && xx < 11) ? 2 : 1;
      };
      // The left pixel goes into the high half of the byte. In row 7, x = 4 is background (1) and
      // x = 5 is in the box (2), so the byte is 0x12.
      b.push_back(uint8_t((px(x) << 4) | px(x + 1)));
    }
  for (int y = 0; y < h; ++y) PutU32(&b, 0);  // AND mask: all opaque
  return {icon};
}

// Copies the directory fields as they stand, so a width or height of 0, which means 256 in icon
// files, stays 0. After a failure `out` may still hold the images read before the bad one.
bool ParseIcoFile(const std::vector<uint8_t>& f, std::vector<IconImage>* out, std::string* error) {
  out->clear();
  if (f.size() < 6 || layout::ReadU16(&f[0]) != 0 || layout::ReadU16(&f[2]) != 1) {
    *error = "not an icon file";
    return false;
  }
  uint16_t n = layout::ReadU16(&f[4]);
  if (n == 0 || n > 64 || f.size() < 6 + 16u * n) {
    *error = "icon file with no or too many images, or a cut directory";
    return false;
  }
  for (uint16_t i = 0; i < n; ++i) {
    const uint8_t* e = &f[6 + 16 * i];
    uint32_t size = layout::ReadU32(e + 8), offset = layout::ReadU32(e + 12);
    // Testing the offset first keeps the subtraction from wrapping, and no sum of offset and size
    // is formed that could overflow.
    if (size == 0 || offset > f.size() || size > f.size() - offset) {
      *error = "icon image " + std::to_string(i + 1) + " lies outside the file";
      return false;
    }
    IconImage img;
    img.width = e[0];
    img.height = e[1];
    img.colors = e[2];
    img.planes = layout::ReadU16(e + 4);
    img.bitCount = layout::ReadU16(e + 6);
    img.data.assign(f.begin() + offset, f.begin() + offset + size);
    out->push_back(std::move(img));
  }
  return true;
}

// Much like an icon file's directory, but each entry ends in a 2-byte resource id in place of a
// 4-byte file offset, so it takes 14 bytes: two icons give 6 + 28 = 34.
std::vector<uint8_t> BuildIconGroup(const std::vector<IconImage>& icons) {
  std::vector<uint8_t> g;
  PutU16(&g, 0);
  PutU16(&g, 1);  // icons
  PutU16(&g, uint16_t(icons.size()));
  for (size_t i = 0; i < icons.size(); ++i) {
    const IconImage& c = icons[i];
    g.push_back(c.width);
    g.push_back(c.height);
    g.push_back(c.colors);
    g.push_back(0);
    PutU16(&g, c.planes);
    PutU16(&g, c.bitCount);
    PutU32(&g, uint32_t(c.data.size()));
    // Must be the id that BuildResourceArea gives the same image, which also counts from 1 in list
    // order.
    PutU16(&g, uint16_t(i + 1));  // icon id
  }
  return g;
}

// All offsets are computed before a byte is written, because the directories in front point to
// what follows them. The caller has to put the stub image at *stubAt.
std::vector<uint8_t> BuildResourceArea(const VersionInfo& v, const std::vector<IconImage>& icons,
                                       uint32_t sectionRva, uint32_t* stubAt) {
  std::vector<uint8_t> group = BuildIconGroup(icons);
  std::vector<uint8_t> version = BuildVersionBlock(v);

  struct Res {
    uint16_t type, id;
    const std::vector<uint8_t>* data;  // null: the stub image's first bytes
    uint32_t place;
  };
  // By type, then by id: the order resource directories keep.
  std::vector<Res> res;
  // The entries point to the icons, `group` and `version`, which must stay unchanged until their
  // data is copied at the end. Windows expects ids in ascending order, so a new resource has to go
  // in at its sorted place.
  for (size_t i = 0; i < icons.size(); ++i) res.push_back({kTypeIcon, uint16_t(i + 1), &icons[i].data, 0});
  res.push_back({kTypeRcData, layout::kStubHeadResourceId, nullptr, 0});
  res.push_back({kTypeGroupIcon, 1, &group, 0});
  res.push_back({kTypeVersion, 1, &version, 0});
  std::vector<uint16_t> types;
  for (const Res& r : res)
    if (types.empty() || types.back() != r.type) types.push_back(r.type);

  // Root, one directory per type listing its ids, one language directory
  // per resource, the data entries, then the data.
  const uint32_t n = uint32_t(res.size()), t = uint32_t(types.size());
  // A directory takes 16 bytes plus 8 for each child. One icon gives 4 resources of 4 types, so
  // root is 48, langDirs 144, dataEntries 240 and blobs 304.
  const uint32_t root = 16 + 8 * t;
  const uint32_t langDirs = root + 16 * t + 8 * n;  // behind the type directories
  const uint32_t dataEntries = langDirs + (16 + 8) * n;
  const uint32_t blobs = dataEntries + 16 * n;

  uint32_t at = blobs;
  for (Res& r : res) {
    if (!r.data) continue;
    r.place = at;
    // Each block of data starts on a multiple of 8: one at 304 with 296 bytes ends at 600, and the
    // next begins right there.
    at = (at + uint32_t(r.data->size()) + 7) & ~7u;
  }
  *stubAt = (at + 15) & ~15u;

  std::vector<uint8_t> a;
  auto dirHeader = [&](uint16_t ids) {
    for (int i = 0; i < 3; ++i) PutU32(&a, 0);  // characteristics, time stamp, version
    PutU16(&a, 0);
    PutU16(&a, ids);
  };
  dirHeader(uint16_t(t));
  uint32_t typeAt = root;
  for (uint16_t type : types) {
    uint32_t count = 0;
    for (const Res& r : res) count += r.type == type;
    PutU32(&a, type);
    // The high bit marks an offset to a further directory. Language entries leave it clear, as
    // they lead to a data entry.
    PutU32(&a, 0x80000000u | typeAt);
    typeAt += 16 + 8 * count;
  }
  for (uint16_t type : types) {
    uint32_t count = 0;
    for (const Res& r : res) count += r.type == type;
    dirHeader(uint16_t(count));
    for (uint32_t i = 0; i < n; ++i) {
      if (res[i].type != type) continue;
      PutU32(&a, res[i].id);
      // Resource i owns language directory i, and below data entry i, so these loops have to
      // follow the order of `res`.
      PutU32(&a, 0x80000000u | (langDirs + (16 + 8) * i));
    }
  }
  for (uint32_t i = 0; i < n; ++i) {
    dirHeader(1);
    PutU32(&a, kLanguage);
    PutU32(&a, dataEntries + 16 * i);
  }
  for (const Res& r : res) {
    // The data address is relative to the image base, unlike the offsets in the directories.
    PutU32(&a, sectionRva + (r.data ? r.place : *stubAt));
    PutU32(&a, r.data ? uint32_t(r.data->size()) : layout::kStubHeadResourceSize);
    PutU32(&a, 0);
    PutU32(&a, 0);
  }
  for (const Res& r : res) {
    if (!r.data) continue;
    // Fills the alignment gap. It only ever grows the vector as long as the tables written above
    // have exactly the sizes computed for them.
    a.resize(r.place, 0);
    a.insert(a.end(), r.data->begin(), r.data->end());
  }
  a.resize(*stubAt, 0);
  return a;
}

}  // namespace mkpackage
