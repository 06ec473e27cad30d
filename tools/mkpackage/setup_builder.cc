/*
 * Builds a setup file in memory from a stub, a package and, if asked, a launcher, then reads the
 * result back before reporting success. BuildSetup first patches a copy of the stub, because the
 * package start and its other offsets follow from the stub's length. The package is built for
 * those offsets, so nothing may be inserted in front of it afterwards. Failures return false with
 * a reason in `error`, and the result may by then be partly filled. ManifestText turns the
 * finished offsets, or just a list of entries, into text.
 */
#include "tools/mkpackage/setup_builder.h"

#include <stdio.h>

#include <algorithm>

#include "launcher/stub_command_line.h"
#include "stub/layout/package_reader.h"
#include "tools/mkpackage/pe_image.h"

namespace mkpackage {

using namespace layout;

namespace {

// Lets a check set the reason and return false in one statement; `error` must not be null.
bool Fail(std::string* error, const std::string& why) {
  *error = why;
  return false;
}

std::string Num(uint64_t v) { return std::to_string(v); }

}  // namespace

// All checks come before the single write, so a refused stub is left unchanged. The write replaces
// four bytes in place and the length stays as measured.
bool PatchStubSize(std::vector<uint8_t>* stub, std::string* error) {
  std::vector<uint8_t>& s = *stub;
  // The length test must come first, since the signature is five bytes long.
  if (s.size() < 5 || !launcher::IsStubSignature(s.data()))
    return Fail(error, "stub: does not start with the stub image signature (MZ, 0x90 or 0x9A, 0, 3)");
  if (s.size() > kStubCopyLength)
    return Fail(error, "stub: " + Num(s.size()) + " bytes; the launcher copies at most " + Num(kStubCopyLength));
  auto tagEnd = kStubSizeTag + kStubSizeTagLength;
  auto at = std::search(s.begin(), s.end(), kStubSizeTag, tagEnd);
  // A tag near the end is refused when the size field behind it would not fit, which keeps the
  // write below inside the buffer.
  if (at == s.end() || s.end() - at < ptrdiff_t(sizeof(StubSizeMarker)))
    return Fail(error, "stub: holds no size marker");
  // Starting at `at + 1` skips the match already found but still sees one that overlaps it.
  if (std::search(at + 1, s.end(), kStubSizeTag, tagEnd) != s.end())
    return Fail(error, "stub: holds the size marker more than once");
  WriteU32(&*at + kStubSizeTagLength, uint32_t(s.size()));
  return true;
}

bool BuildSetup(const SetupInputs& in, SetupResult* out, std::string* error) {
  *out = SetupResult{};
  std::vector<uint8_t> stub = in.stub;
  if (!PatchStubSize(&stub, error)) return false;
  out->stubImageSize = uint32_t(stub.size());

  if (!in.withLauncher) {
    // `imageOffset` keeps the 0 from the reset above, and the package needs no minimum length in
    // this form.
    out->packageStart = out->stubImageSize;
    if (!BuildPackage(in.package, out->packageStart, 0, &out->package, error)) return false;
    out->file = stub;
  } else {
    LauncherImage image;
    if (!ParseLauncher(in.launcher, &image, error)) return false;
    uint32_t stubAt = 0;
    std::vector<uint8_t> section = BuildResourceArea(in.version, in.icons, image.newSectionRva, &stubAt);
    out->imageOffset = image.newSectionOffset + stubAt;
    if (out->imageOffset >= kImageOffsetLimit)
      return Fail(error, "the stub image would start at " + Num(out->imageOffset) +
                             "; the launcher only finds it below " + Num(kImageOffsetLimit));
    out->packageStart = out->imageOffset + out->stubImageSize;
    // The launcher copies kStubCopyLength bytes from the image: the file must
    // reach that far.
    if (!BuildPackage(in.package, out->packageStart, out->imageOffset + kStubCopyLength, &out->package, error))
      return false;
    // Resources, stub and package go into one section in this order, which is what `imageOffset`
    // and `packageStart` were computed from.
    section.insert(section.end(), stub.begin(), stub.end());
    section.insert(section.end(), out->package.bytes.begin(), out->package.bytes.end());
    out->file = AppendResourceSection(image, section, uint32_t(section.size()));
    // The first signature the launcher's scan meets must be the image.
    uint32_t found = launcher::FindStubImage(out->file.data(), out->file.size());
    if (found != out->imageOffset)
      return Fail(error, "signature bytes at offset " + Num(found) + " in front of the stub image at " +
                             Num(out->imageOffset) + "; the launcher would copy the wrong bytes");
    if (out->file.size() < uint64_t(out->imageOffset) + kStubCopyLength)
      return Fail(error, "internal: file shorter than the launcher's copy");
  }
  if (!in.withLauncher) out->file.insert(out->file.end(), out->package.bytes.begin(), out->package.bytes.end());
  if (in.setExpectedLength) {
    // The length slot has 32 bits, so a larger size would be cut off.
    if (out->file.size() > 0xFFFFFFFFu) return Fail(error, "setup file beyond 4 GB");
    // The length is known only now that the file is complete. Filling the slot in place does not
    // change that length.
    WriteU32(&out->file[out->packageStart + kHeaderEntrySizesOffset + 4 * kExpectedLengthSlot],
             uint32_t(out->file.size()));
    SetExpectedLength(&out->package, uint32_t(out->file.size()));
  }

  // Read the result back as the stub and the engine would: a builder fault
  // shows here rather than at install time.
  Package check;
  std::string why;
  if (!ReadPackage(out->file, in.withLauncher ? PackageForm::kLauncher : PackageForm::kStub, &check, &why))
    return Fail(error, "internal: the package does not read back: " + why);
  // Manifest offsets count from `entryBase`, so a different base would make each of them point
  // elsewhere.
  if (check.location.packageStart != out->packageStart || check.entryBase != out->package.entryBase)
    return Fail(error, "internal: the package reads back at other offsets");
  for (const ManifestEntry& m : out->package.manifest) {
    ReadEntry e;
    if (!ReadRecordEntry(out->file, check, m.start, m.end, m.size, &e, &why) || e.crc != m.crc)
      return Fail(error, "internal: entry " + m.name + " does not read back: " + why);
  }
  return true;
}

// With a null `setup` the figures are left out and only the heading and the entries are written,
// which suits a manifest made before the setup file exists.
std::string ManifestText(const SetupResult* setup, const std::vector<ManifestEntry>& entries) {
  std::string t = "# record-addressed entries; start and end count from entryBase\n";
  if (setup) {
    t += "# file=" + Num(setup->file.size()) + " imageOffset=" + Num(setup->imageOffset) +
         " stubImageSize=" + Num(setup->stubImageSize) + " packageStart=" + Num(setup->packageStart) +
         " entryBase=" + Num(setup->package.entryBase) + " centralDirectory=" +
         Num(setup->package.centralDirectory) + " padding=" + Num(setup->package.padding) + "\n";
    char flags[16];
    snprintf(flags, sizeof flags, "0x%08X", setup->package.headerFlags);
    t += std::string("# headerFlags=") + flags + "\n";
  }
  for (const ManifestEntry& e : entries) t += FormatManifestLine(e) + "\n";
  return t;
}

}  // namespace mkpackage
