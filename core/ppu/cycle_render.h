#pragma once
// The cycle-stepped renderer, selected by new_ppu ("newppu"): a whole frame
// with the CPU interleaved in 2-dot steps between the PPU's fetches.

void PpuCycleFrame();
void PpuCycleReset();   // forget the fetch list and the next line's sprites
