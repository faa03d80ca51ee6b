// The Fukutake Study Box BIOS board (186): a 16 KiB PRG bank at $8000 from
// $4201, bank 0 fixed at $C000, one of four 8 KiB work RAM banks at $6000
// from $4200 bits 7-6, 3 KiB of RAM at $4400-$4FFF and 8 KiB of CHR RAM.
// The register block answers at $4200-$43FF (four registers, mask $FE03);
// reads of $4200-$43FF give the fixed values of the unattached tape, power
// and touch-pad ports.
#include <cstdint>
#include <cstdlib>
#include "core/boards/board.h"
#include "core/boards/families.h"
#include "core/bus.h"
#include "core/state/state.h"

namespace {

constexpr uint32_t kWramSize = 32768;
constexpr uint32_t kLowRamSize = 3072;

struct {
  uint8_t regs[4];   // $4200-$4203
  uint8_t* wram;
  uint8_t* low_ram;  // $4400-$4FFF
} box;

void MapBox() {
  CartMapPrg8(0x10, 0x6000, box.regs[0] >> 6);
  CartMapPrg16(0, 0x8000, box.regs[1] & 0x0F);
  CartMapPrg16(0, 0xC000, 0);
  CartMapChr8(0);
}

void WriteBox(uint32_t address, uint8_t value) {
  box.regs[address & 3] = value;
  if ((address & 3) < 2) MapBox();
}

// Unverified: fixed port values.
uint8_t ReadBoxPorts(uint32_t address) {
  switch (address) {
    case 0x4200: case 0x4201: case 0x4203: return 0x00;
    case 0x4202: return 0x40;
    default: return 0xFF;
  }
}

// Unverified: separate from the banked RAM.
uint8_t ReadLowRam(uint32_t address) { return box.low_ram[address - 0x4400]; }
void WriteLowRam(uint32_t address, uint8_t value) { box.low_ram[address - 0x4400] = value; }

void PowerBox() {
  for (uint8_t& r : box.regs) r = 0;
  BusSetReader(0x4200, 0x43FF, ReadBoxPorts);
  BusSetWriter(0x4200, 0x43FF, WriteBox);
  BusSetReader(0x4400, 0x4FFF, ReadLowRam);
  BusSetWriter(0x4400, 0x4FFF, WriteLowRam);
  BusSetReader(0x6000, 0xFFFF, CartRead);
  BusSetWriter(0x6000, 0x7FFF, CartWrite);
  MapBox();
}

void RestoreBox(int) { MapBox(); }

void CloseBox() {
  free(box.wram);
  free(box.low_ram);
  box.wram = box.low_ram = nullptr;
}

}  // namespace

// Unverified: the whole map follows one description of unknown origin, not the hardware.
// Unverified: $4202 and $4203 are stored but do nothing.
// Unverified: the 3 KiB at $4400-$4FFF is RAM of its own, apart from the banked RAM.
// Unverified: the tape, power and touch-pad ports read fixed values.
void StudyBox186Init(CartInfo* info) {
  info->power = PowerBox;
  info->close = CloseBox;
  box.wram = BoardAlloc(kWramSize);
  box.low_ram = BoardAlloc(kLowRamSize);
  CartSetupPrg(0x10, box.wram, kWramSize, true);
  if (info->battery) {
    info->save_area[0] = box.wram;
    info->save_size[0] = kWramSize;
  }
  AddExState(box.wram, kWramSize, 0, "WRAM");
  AddExState(box.low_ram, kLowRamSize, 0, "LRAM");
  AddExState(box.regs, 4, 0, "REGS");
  game_hooks.state_restore = RestoreBox;
}
