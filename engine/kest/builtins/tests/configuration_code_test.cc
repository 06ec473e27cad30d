#include "engine/kest/builtins/configuration_code.h"

#include <gtest/gtest.h>

namespace {

using namespace kest::builtins;

TEST(ConfigurationCode, AllCodes) {
  for (int32_t code = 0; code < 256; ++code) {
    ConfigurationCode d = DecodeConfigurationCode(code);
    uint8_t selector = code >= 0xC0 ? uint8_t(0x20 + ((code >> 2) & 7)) : uint8_t(code & 0x1F);
    EXPECT_EQ(d.selector, selector) << code;
    EXPECT_EQ(d.plain, (code & 0x20) != 0) << code;
    if (code < 0x20) {
      EXPECT_FALSE(d.plain) << code;
    }
  }
  // Above 0xFF the extended form is gone.
  EXPECT_EQ(DecodeConfigurationCode(0x1C0).selector, 0);
  EXPECT_EQ(DecodeConfigurationCode(-1).selector, 0x1F);
}

struct Machine {
  int32_t bits = 16, width = 800, height = 600, wave = 0, midi = 1;
  uint64_t memory = 3ull << 30;  // above 2 GB
  bool admin = false, screen = true;
};
int32_t Bits(void* u) { return static_cast<Machine*>(u)->bits; }
bool Size(void* u, int32_t* w, int32_t* h) {
  Machine* m = static_cast<Machine*>(u);
  *w = m->width;
  *h = m->height;
  return m->screen;
}
uint64_t Memory(void* u) { return static_cast<Machine*>(u)->memory; }
int32_t Wave(void* u) { return static_cast<Machine*>(u)->wave; }
int32_t Midi(void* u) { return static_cast<Machine*>(u)->midi; }
bool Admin(void* u) { return static_cast<Machine*>(u)->admin; }

TEST(ConfigurationCode, SelectorsOnOneMachine) {
  Machine m;
  // Windows 98.
  MachineProbe p = {false, true, true, false, true, Bits, Size, Memory, Wave, Midi, Admin, &m};
  struct Case {
    int32_t code;
    int32_t result;
  } cases[] = {
      {185, 1},   // 0xB9: Windows 9x
      {160, 0},   // 0xA0: Windows NT
      {0, 1},     // negated NT: true on 9x
      {0x20, 0},  // NT
      {210, 1},   // 0xD2: extended selector 0x24 negated: not NT 5
      {0x24, 0},  // selector 4 always false
      {4, 1},     // its negation
      {0x21, 1},  // 8 bits per pixel
      {0xC4, 0},  // 0x21 plain form is bit 5 clear: negated 16 bits -> false
      {0xE4, 1},  // 0x21 with bit 5: at least 16 bits
      {0xE8, 0},  // 0x22: 24 bits
      {0x22, 1},  // 640x480
      {0x2B, 1},  // 800x600
      {0x2C, 0},  // 1024x768
      {0x38, 1},  // 12 MB of memory, more than 2 GB present
      {0x3C, 0},  // wave out
      {0x3D, 1},  // MIDI out
      {0x3E, 0},  // both
      {0x3F, 0},  // administrator
      {0xE0, 1},  // 0x20 Windows 98
      {0x3A, 1}, {0x3B, 1}, {0x23, 1}, {0x25, 1},
  };
  for (const Case& c : cases) EXPECT_EQ(CheckConfigurationCode(c.code, p), c.result) << c.code;
  m.screen = false;
  EXPECT_EQ(CheckConfigurationCode(0x22, p), 0);  // no device context: false
  EXPECT_EQ(CheckConfigurationCode(0x02, p), 1);  // before negation
  m.memory = 12ull * 1048576 - 1;
  EXPECT_EQ(CheckConfigurationCode(0x38, p), 0);
  EXPECT_EQ(CheckConfigurationCode(0x37, p), 1);
}

}  // namespace
