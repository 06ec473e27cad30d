/*
 * A code number is split into a selector and a sense, the selector's test is run against the
 * probe, and the sense then keeps or flips the outcome. Everything about the machine comes through
 * the probe's flags and function pointers, so no system call is made here.
 */
#include "engine/kest/builtins/configuration_code.h"

namespace kest {
namespace builtins {
namespace {

// Width and height must both reach the limit: 1280 by 720 passes 800 by 600 but fails 1024 by 768.
bool Screen(const MachineProbe& p, int32_t w, int32_t h) {
  int32_t width = 0, height = 0;
  if (!p.screenSize || !p.screenSize(p.user, &width, &height)) return false;
  return width >= w && height >= h;
}

bool Depth(const MachineProbe& p, int32_t bits) {
  return p.bitsPerPixel && p.bitsPerPixel(p.user) >= bits;
}

int32_t Count(int32_t (*probe)(void*), void* user) { return probe ? probe(user) : -1; }

}  // namespace

ConfigurationCode DecodeConfigurationCode(int32_t code) {
  uint32_t c = uint32_t(code);
  ConfigurationCode d;
  // 0xE4 has bits 6 and 7 set and 1 in bits 2-4, so it selects 0x21, at least 16 bits per pixel,
  // with bit 5 giving the plain sense. 0xC4 is its negation.
  if ((c & 0xC0) == 0xC0 && (c & ~0xFFu) == 0)
    d.selector = uint8_t(0x20 + ((c >> 2) & 7));
  else
    d.selector = uint8_t(c & 0x1F);
  d.plain = (c & 0x20) != 0;
  return d;
}

bool TestSelector(uint8_t s, const MachineProbe& p) {
  // The selector itself carries the amount: 0x0D asks for 1 MB, 0x18 for 12 MB.
  if (s >= 0x0D && s <= 0x18) {
    // Unsigned 64-bit: more than 2 GB of memory must pass too.
    uint64_t need = uint64_t(s - 12) * 1048576u;
    return p.physicalMemory && p.physicalMemory(p.user) >= need;
  }
  switch (s) {
    case 0x00: return p.winNT;
    case 0x01: return Depth(p, 8);
    case 0x21: return Depth(p, 16);
    case 0x22: return Depth(p, 24);
    case 0x02: return Screen(p, 640, 480);
    case 0x0B: return Screen(p, 800, 600);
    case 0x0C: return Screen(p, 1024, 768);
    case 0x23: return Screen(p, 1280, 1024);
    case 0x03: case 0x05: case 0x06: case 0x07: case 0x08: case 0x09: case 0x0A: return true;
    case 0x19: return p.win9x;
    case 0x1A: return p.winNT || p.win9x;
    case 0x1B: return p.newShell;
    case 0x1C: return Count(p.waveOutDevices, p.user) > 0;
    case 0x1D: return Count(p.midiOutDevices, p.user) > 0;
    case 0x1E:
      return Count(p.waveOutDevices, p.user) > 0 && Count(p.midiOutDevices, p.user) > 0;
    case 0x1F: return p.isAdmin && p.isAdmin(p.user);
    case 0x20: return p.win98;
    case 0x24: return p.winNT5;
    default: return false;  // 0x04, 0x25-0x27
  }
}

int32_t CheckConfigurationCode(int32_t code, const MachineProbe& probe) {
  ConfigurationCode d = DecodeConfigurationCode(code);
  bool test = TestSelector(d.selector, probe);
  // A negated code gives 1 for an unavailable property or an unknown selector as well, since both
  // count as false before the flip.
  return (d.plain ? test : !test) ? 1 : 0;
}

}  // namespace builtins
}  // namespace kest
