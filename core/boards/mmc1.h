#pragma once
// The MMC1 serial mapper and its boards (iNES 1, 105, 155 and the SxROM
// UNIF names). Exposed for the boards' own tests.
#include <cstdint>
#include "core/bus.h"

enum : int { kMmc1WramChip = 0x10 };

struct Mmc1State {
  uint8_t regs[4];  // [0] control, [1] CHR bank 0, [2] CHR bank 1, [3] PRG bank
  uint8_t shift_value;
  uint8_t shift_count;
  uint64_t last_reset_cycle;
  uint8_t* wram;
  uint32_t wram_size;
  uint8_t wram_flags;       // 1 present, 2 battery, 4 banked (larger than 8 KiB)
  uint8_t* chr_ram;         // only when the board supplies its own CHR RAM
  bool wram_always_enabled;
  // Board 105: its timer counter (CPU cycles since it was last cleared) and
  // its outer register.
  uint32_t timer_105;
  uint8_t outer_105;
};
extern Mmc1State mmc1;

// The variant hooks game_hooks.mmc1_chr and game_hooks.mmc1_prg are in core/hooks.h.

void Mmc1Init(CartInfo* info, int prg_kib, int chr_kib, int wram_kib, int battery);
void Mmc1Power();
void Mmc1Restore(int version);
void Mmc1ApplyMirroring();
void Mmc1ApplyChr();
void Mmc1ApplyPrg();
void Mmc1SerialWrite(uint32_t address, uint8_t value);

// Board 105's timer limit (mmc1.timer_105 counts up to it).
enum : uint32_t { kMmc1105TimerLimit = 0x22000000u };
