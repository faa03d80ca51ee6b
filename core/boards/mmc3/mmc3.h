#pragma once
// The MMC3 and the boards built on it or its clones. Boards replace the
// three plug points (PRG, CHR, mirroring), the power and reset callbacks,
// and keep their own extended registers (expregs) or their own record in
// their file. The chip is core.cpp; the boards are grouped by sub-family
// in the other files of this folder.
#include <cstdint>
#include "core/bus.h"

enum : int { kMmc3ChrRamChip = 0x10 };

struct Mmc3State {
  uint8_t cmd;            // "CMD": bits 0-2 register select, bit 6 PRG mode, bit 7 CHR inversion
  uint8_t regs[8];        // "REGS": R0-R1 2 KiB CHR, R2-R5 1 KiB CHR, R6-R7 8 KiB PRG
  uint8_t mirror_reg;     // last $A000 value
  uint8_t wram_reg;       // last $A001 value (stored only)
  uint8_t irq_reload;
  uint8_t irq_count;
  uint8_t irq_latch;
  uint8_t irq_enabled;
  uint8_t expregs[8];     // extended registers, owned by the variants
  uint8_t* wram;
  uint32_t wram_size;
  bool wram_battery;
  uint8_t* chr_ram;       // a board's own CHR RAM (CHR chip kMmc3ChrRamChip)
  uint32_t chr_ram_size;
  bool loader_chr_ram;    // the image had no CHR ROM; CHR chip 0 is 8 KiB of RAM
  int header_mirroring;   // CartInfo mirroring at init
  bool irq_old_style;     // MMC6 counter: no interrupt when it runs down to 0 and reloads 0
  void (*PrgWrap)(uint32_t address, uint32_t bank);
  void (*ChrWrap)(uint32_t address, uint32_t bank);
  void (*MirrorWrap)(uint8_t value);
  uint8_t a12;            // PPU A12 as last seen by Mmc3A12Watch ("A12L")
  BusWriter wram_writer;  // the core's $6000 writer, for boards that take the RAM space over
};
extern Mmc3State mmc3;

void Mmc3Init(CartInfo* info, int prg_kib, int chr_kib, int wram_kib, int battery);
void Mmc3Power();
void Mmc3ResetRegs();
void Mmc3ApplyPrg(uint8_t cmd);
void Mmc3ApplyChr(uint8_t cmd);
void Mmc3BankWrite(uint32_t address, uint8_t value);   // $8000-$BFFF
void Mmc3IrqWrite(uint32_t address, uint8_t value);    // $C000-$FFFF
void Mmc3ClockCounter();                               // the game_hooks.scanline
// The game_hooks.ppu_address: counts rises of PPU A12 made while rendering is off.
void Mmc3A12Watch(uint32_t address);
// The same for a counter clocked by A12 falling (Acclaim's MC-ACC).
void Mmc3A12FallWatch(uint32_t address);
void Mmc3Restore(int version);
// Frees the work RAM and the board's own CHR RAM (the close callback).
void Mmc3Close();
// Allocates the board's own CHR RAM (zeroed, chip kMmc3ChrRamChip, "CHRR").
void Mmc3AllocChrRam(uint32_t size);
// Default plug points, for variants that wrap them.
void Mmc3DefaultPrgWrap(uint32_t address, uint32_t bank);
void Mmc3DefaultChrWrap(uint32_t address, uint32_t bank);
void Mmc3DefaultMirrorWrap(uint8_t value);

// A board that is the chip with other plug points: its work RAM, its
// callbacks (nullptr keeps the chip's own) and how many extended registers
// it saves. Banks wrap by the image's own sizes.
struct Mmc3Variant {
  uint8_t wram_kib = 0;
  bool battery = false;      // the work RAM is battery-backed when the image says so
  uint16_t own_chr_ram = 0;  // bytes of the board's own CHR RAM (Mmc3AllocChrRam), 0 for none
  void (*prg)(uint32_t address, uint32_t bank) = nullptr;
  void (*chr)(uint32_t address, uint32_t bank) = nullptr;
  void (*mirror)(uint8_t value) = nullptr;
  void (*power)() = nullptr;
  void (*reset)() = nullptr;
  uint8_t expr_size = 0;  // extended registers saved as "EXPR"
};
// Mmc3Init with the variant's work RAM, then its plug points and callbacks.
void Mmc3VariantInit(CartInfo* info, const Mmc3Variant& variant);

// ---- Helpers for the boards of this family ---------------------------------
// PRG and CHR again from the current command and registers.
void Mmc3ApplyBoth();
// Saves the first `size` extended registers as "EXPR".
void Mmc3RegisterExpr(uint32_t size);
// Captures the core's work-RAM writer (call after Mmc3Power) and installs `w`
// over $6000-$7FFF; Mmc3WramWriteThrough passes a write on to the RAM.
void Mmc3TakeOverWramWrites(BusWriter w);
void Mmc3WramWriteThrough(uint32_t address, uint8_t value);
