#pragma once
// What the bus and the CPU loop see of the cheats: the read handler of a
// substituted address with the words it answers from, and the
// cheat-visible page map the bus keeps current (core/cheats/cheat.h holds
// the rest).
#include <cstdint>

// The read handler of a substituted address, and what it answers there:
// bits 0-7 the value; with kCheatSubstituteCompare set, bits 8-15 the compare
// byte and bits 17 up the entry holding the handler it replaced. The CPU
// loop answers the reads without compare in place from the word.
uint8_t CheatSubstituteRead(uint32_t address);
enum : uint32_t { kCheatSubstituteCompare = 1u << 16, kCheatSubstituteIndexShift = 17 };
extern uint32_t cheat_substitution_word[65536];

// ---- Cheat-visible page map ----------------------------------------------

// One pointer per 1 KiB page of the CPU space to the memory behind it, or
// null. Power clears the map and maps console RAM at $0000-$07FF; boards map
// their work RAM with CheatMapPages.
extern uint8_t* cheat_pages[64];
void CheatMapPages(uint32_t address, int kib, uint8_t* memory);
