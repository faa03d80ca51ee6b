// The SMB2J cartridge conversion (43, TONY-I and YS-612): an 80 KiB image of
// two 32 KiB chips, a 2 KiB chip (stored four times) and an 8 KiB chip.
// $5000-$5FFF shows the 2 KiB chip, $6000/$8000/$A000 fixed banks 2/1/0,
// $C000 a bank picked by $4022 through a fixed table, $E000 the 8 KiB chip;
// a 12-bit CPU-cycle counter at $4122 (or $8122) interrupts when it wraps.
#include <cstdint>
#include "core/boards/board.h"
#include "core/boards/families.h"
#include "core/bus.h"
#include "core/cpu.h"
#include "core/hooks.h"
#include "core/state/state.h"

namespace {

constexpr uint32_t kSmallChip = 8 * 8192;   // image offset of the 2 KiB chip
constexpr uint32_t kLastChip = 9;           // 8 KiB bank of the 8 KiB chip

struct {
  uint8_t bank;         // the $4022 value
  uint8_t counting;
  uint16_t counter;
} m43;

// The image is not a power of two: the two 32 KiB chips are chip 1, the 8 KiB
// chip chip 2, so each bank number stays inside its own chip.
void SetUpChips() {
  uint32_t size = chip_slots.prg[0] ? chip_slots.prg_size[0] : 0;
  CartSetupPrg(1, chip_slots.prg[0], size < 0x10000 ? size : 0x10000, false);
  if (size >= (kLastChip + 1) * 8192) CartSetupPrg(2, chip_slots.prg[0] + kLastChip * 8192, 8192, false);
  else CartSetupPrg(2, chip_slots.prg[0], size, false);
}

void Map43() {
  static const uint8_t kBanks[8] = {4, 3, 4, 4, 4, 7, 5, 6};
  CartMapPrg8(1, 0x6000, 2);
  CartMapPrg8(1, 0x8000, 1);
  CartMapPrg8(1, 0xA000, 0);
  CartMapPrg8(1, 0xC000, kBanks[m43.bank & 7]);
  CartMapPrg8(2, 0xE000, 0xFFFFFFFFu);
  CartMapChr8(0);
}

void Count43(int cycles) {
  if (!m43.counting) return;
  uint32_t next = m43.counter + static_cast<uint32_t>(cycles);
  m43.counter = static_cast<uint16_t>(next & 0x0FFF);
  if (next >= 0x1000) CpuIrqRaise(IrqExternal);
}

void SetCounting(bool on) {
  m43.counting = on ? 1 : 0;
  if (!on) {
    m43.counter = 0;
    CpuIrqClear(IrqExternal);
  }
}

void Write43(uint32_t address, uint8_t value) {
  if ((address & 0x71FF) == 0x4022) {
    m43.bank = value & 7;
    Map43();
  } else if ((address & 0x71FF) == 0x4122 || (address & 0xF1FF) == 0x8122) {
    SetCounting(value & 1);
  }
}

uint8_t ReadSmallChip(uint32_t address) {
  uint32_t offset = kSmallChip + (address & 0x7FF);
  if (!chip_slots.prg[0] || chip_slots.prg_size[0] <= offset) return cpu.data_bus;
  return chip_slots.prg[0][offset];
}

void Power43() {
  m43.bank = 0;
  m43.counter = 0;
  m43.counting = 0;
  BusSetReader(0x5000, 0x5FFF, ReadSmallChip);
  BusSetReader(0x6000, 0xFFFF, CartRead);
  BusSetWriter(0x4020, 0xFFFF, Write43);
  game_hooks.cpu_cycle = Count43;  // counts while m43.counting
  SetUpChips();
  Map43();
}

void Restore43(int) {
  m43.counter &= 0x0FFF;
  SetUpChips();
  Map43();
}

}  // namespace

// Unverified: the counter keeps counting after it wraps (the IRQ stays until acknowledged).
void Smb2j43Init(CartInfo* info) {
  info->power = Power43;
  AddExState(&m43.bank, 1, 0, "BANK");
  AddExState(&m43.counting, 1, 0, "IRQA");
  AddExState(&m43.counter, 2, 1, "IRQC");
  game_hooks.state_restore = Restore43;
}
