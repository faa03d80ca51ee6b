// The cheat-visible page map and the substitution words, kept by the bus
// and read by the CPU loop.
#include "core/cheats/pages.h"

uint8_t* cheat_pages[64];
uint32_t cheat_substitution_word[65536];

void CheatMapPages(uint32_t address, int kib, uint8_t* memory) {
  for (int x = 0; x < kib; x++) {
    uint32_t page = (address >> 10) + x;
    if (page >= 64) break;
    cheat_pages[page] = memory ? memory + x * 1024 : nullptr;
  }
}
