// VRC7 board (iNES 85): three 8 KiB PRG banks, eight 1 KiB CHR banks,
// mirroring, the scanline counter and the OPLL sound. Address line 3 acts
// as line 4, so both wirings of the chip decode alike. Its registers live
// in old_style.bytes ([8..10] PRG, [11] the $E000 control, [16..23] CHR) and
// its own restore maps them again after a state load.
#include <cstddef>
#include "core/boards/board.h"
#include "core/boards/families.h"
#include "core/boards/vrc/vrc.h"
#include "core/cpu.h"
#include "core/ines.h"
#include "core/sound/vrc7_sound.h"
#include "core/state/state.h"

namespace {

// Version of the first states that keep the registers in old_style.bytes.
constexpr int kRegisterStateVersion = 7200;

// The chip's counters (eg_counter .. am_tick) and the resampler's position
// and history (frac .. ring), each saved as one field.
constexpr uint32_t kCountersSize = offsetof(Opll, am_tick) + sizeof(uint32_t) - offsetof(Opll, eg_counter);
constexpr uint32_t kResamplerSize = offsetof(Opll, ring) + sizeof(Opll::ring) - offsetof(Opll, frac);
static_assert(kCountersSize == 4 * sizeof(uint32_t), "the counters are one block");

void ApplyControl(uint8_t value) {
  static const int kMirroring[4] = {1, 0, 2, 3};
  CartSetMirroring(kMirroring[value & 3]);
  Vrc7SoundHold((value & 0x40) != 0);
}

void Vrc7Write(uint32_t address, uint8_t value) {
  uint32_t a = address | ((address & 8) << 1);
  if (a >= 0xA000 && a <= 0xDFFF) {
    int n = static_cast<int>(2 * ((a - 0xA000) >> 12) + ((a >> 4) & 1));
    old_style.bytes[16 + n] = value;
    CartMapChr1(0, static_cast<uint32_t>(n) * 0x400, value);
    return;
  }
  if (a == 0x9030) {
    Vrc7SoundData(value);
    return;
  }
  switch (a & 0xF010) {
    case 0x8000:
      old_style.bytes[8] = value;
      CartMapPrg8(0, 0x8000, value);
      break;
    case 0x8010:
      old_style.bytes[9] = value;
      CartMapPrg8(0, 0xA000, value);
      break;
    case 0x9000:
      old_style.bytes[10] = value;
      CartMapPrg8(0, 0xC000, value);
      break;
    case 0x9010: Vrc7SoundSelect(value); break;
    case 0xE000:
      old_style.bytes[11] = value;
      ApplyControl(value);
      break;
    case 0xE010:
      old_style.irq_latch = value;
      CpuIrqClear(IrqExternal);
      break;
    case 0xF000:
      VrcCounterEnable(value & 2);
      old_style.bytes[0] = value & 1;
      if (value & 2) VrcCounterReload();
      CpuIrqClear(IrqExternal);
      vrc_counter.prescaler = 0;
      break;
    case 0xF010:
      CpuIrqClear(IrqExternal);
      VrcCounterEnable(old_style.bytes[0] ? 1 : 0);
      break;
    default: break;
  }
}

void Vrc7Restore(int version) {
  if (version < kRegisterStateVersion) {
    for (int i = 0; i < 8; i++) old_style.bytes[16 + i] = static_cast<uint8_t>(old_style.chr_bank_latch[i]);
    for (int i = 0; i < 3; i++) old_style.bytes[8 + i] = old_style.prg_bank_latch[i];
    old_style.bytes[11] =
        static_cast<uint8_t>(old_style.mirroring < 16 ? old_style.mirroring : old_style.mirroring - 14);
  }
  if (chip_slots.chr[0])
    for (int i = 0; i < 8; i++) CartMapChr1(0, static_cast<uint32_t>(i) * 0x400, old_style.bytes[16 + i]);
  CartMapPrg8(0, 0x8000, old_style.bytes[8]);
  CartMapPrg8(0, 0xA000, old_style.bytes[9]);
  CartMapPrg8(0, 0xC000, old_style.bytes[10]);
  ApplyControl(old_style.bytes[11]);
  VrcCounterSanitize();
  VrcCounterEnable(old_style.irq_enabled);
  Vrc7SoundRestore();
}

}  // namespace

// Unverified: in the OPLL, the depth of the modulator's phase shift on the
// carrier, the feedback scaling, the key scaling, the fall before a new attack
// and the vibrato steps follow the usual OPL-family rules, not measurements.
void Vrc7Ines85Init() {
  BusSetWriter(0x8000, 0xFFFF, Vrc7Write);
  VrcCounterInstall(3, 341);
  game_hooks.state_restore = Vrc7Restore;
  // The registers as the power-on banks left them, so a state saved before
  // the game's first bank writes maps the same banks again.
  old_style.bytes[8] = 0;
  old_style.bytes[9] = 1;
  old_style.bytes[10] = 254;
  for (int i = 0; i < 8; i++) old_style.bytes[16 + i] = static_cast<uint8_t>(i);
  old_style.bytes[11] = static_cast<uint8_t>(ines_mirroring == 1 ? 0 : 1);
  Vrc7SoundInit();
  // The chip: its registers, then (in host order, checked and brought into
  // range when loaded) its channels, its counters and the resampler's
  // history, so the sound after a state load goes on as it would have.
  AddExState(vrc7_opll.regs, sizeof vrc7_opll.regs, 0, "VC7R");
  AddExState(&vrc7_opll.address, 1, 0, "VC7A");
  AddExState(vrc7_opll.ch, sizeof vrc7_opll.ch, 0, "VC7C");
  AddExState(&vrc7_opll.eg_counter, kCountersSize, 0, "VC7L");
  AddExState(&vrc7_opll.frac, kResamplerSize, 0, "VC7S");
}
