#pragma once
// A board keeps its game hooks installed while the game runs; a stopped
// counter or a mode that is off shows as a hook that, run for a long while,
// changes nothing: no counter step, no interrupt, no CHR page.
#include <cstring>
#include <gtest/gtest.h>
#include "core/boards/board.h"
#include "core/bus.h"
#include "core/cpu.h"
#include "core/hooks.h"

// 128 Ki CPU cycles through game_hooks.cpu_cycle.
inline ::testing::AssertionResult CycleHookIdle() {
  if (!game_hooks.cpu_cycle) return ::testing::AssertionFailure() << "no CPU-cycle hook is installed";
  const int32_t counter = old_style.irq_counter;
  const uint32_t irq = cpu.irq_lines;
  for (int i = 0; i < 64; i++) game_hooks.cpu_cycle(2048);
  if (old_style.irq_counter != counter || cpu.irq_lines != irq)
    return ::testing::AssertionFailure()
           << "the hook counted: counter " << counter << " -> " << old_style.irq_counter
           << ", interrupt lines " << irq << " -> " << cpu.irq_lines;
  return ::testing::AssertionSuccess();
}

// 64 lines' worth of name-table, attribute and pattern addresses (A12 and
// A13 rising and falling) through game_hooks.ppu_address.
inline ::testing::AssertionResult AddressHookIdle() {
  if (!game_hooks.ppu_address) return ::testing::AssertionFailure() << "no PPU-address hook is installed";
  const int32_t counter = old_style.irq_counter;
  const uint32_t irq = cpu.irq_lines;
  uint8_t* pages[8];
  memcpy(pages, chr_pages_active, sizeof pages);
  static const uint32_t kLine[] = {0x2000, 0x23C0, 0x0000, 0x0008, 0x2201,
                                   0x0210, 0x1000, 0x1FF0, 0x0FF0, 0x2FD0};
  for (int line = 0; line < 64; line++)
    for (uint32_t a : kLine) game_hooks.ppu_address(a);
  if (old_style.irq_counter != counter || cpu.irq_lines != irq ||
      memcmp(pages, chr_pages_active, sizeof pages) != 0)
    return ::testing::AssertionFailure()
           << "the hook changed the counter, the interrupt lines or the CHR pages";
  return ::testing::AssertionSuccess();
}
