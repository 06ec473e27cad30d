// The first field of the configuration test (f12): which property of the
// machine it tests, and whether the result is that test or its negation.
#ifndef ENGINE_KEST_BUILTINS_CONFIGURATION_CODE_H_
#define ENGINE_KEST_BUILTINS_CONFIGURATION_CODE_H_

#include <stdint.h>

namespace kest {
namespace builtins {

struct ConfigurationCode {
  uint8_t selector;  // 0 - 0x27
  bool plain;        // bit 5: the result is the test; clear: its negation
};

// Codes 0xC0-0xFF (bits 6 and 7 set, nothing above) select 0x20 + bits
// 2-4; every other code selects bits 0-4.
ConfigurationCode DecodeConfigurationCode(int32_t code);

// The properties a selector may ask for. Probes are called only for the
// selector being tested; a negative answer means "not available", which
// counts as false.
struct MachineProbe {
  bool winNT, win9x, win98, winNT5, newShell;
  int32_t (*bitsPerPixel)(void* user);       // bits per pixel times planes
  bool (*screenSize)(void* user, int32_t* width, int32_t* height);
  uint64_t (*physicalMemory)(void* user);    // bytes
  int32_t (*waveOutDevices)(void* user);
  int32_t (*midiOutDevices)(void* user);
  bool (*isAdmin)(void* user);
  void* user;
};

// The test of `selector`, before negation.
bool TestSelector(uint8_t selector, const MachineProbe& probe);

// 1 or 0: the decoded test with its sense applied.
int32_t CheckConfigurationCode(int32_t code, const MachineProbe& probe);

}  // namespace builtins
}  // namespace kest

#endif  // ENGINE_KEST_BUILTINS_CONFIGURATION_CODE_H_
