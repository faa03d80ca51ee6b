#pragma once
// The MMC5's state on the picture side: what the board sets and the
// renderers, the PPU viewer and the hook clearing read. The MMC5 board owns
// it (core/boards/mmc5.cpp); everything else only reads it, but for the
// clearing of the four switches when a game closes (EmuClearGameHooks) and
// the blank pages the cartridge reset gives the two page sets.
#include <cstdint>

struct Mmc5PpuSide {
  // Special mode on: the background and the sprites have CHR page sets of
  // their own (bg_chr_pages, sprite_chr_pages).
  bool special_mode;
  // 1 when CHR register set B was written last (the background then uses
  // bg_chr_pages even with 8x8 sprites); saved by the board ("ABMD").
  uint8_t last_chr_set;
  // Extended attributes (ExRAM mode 1) on: the name-table viewer then draws
  // through game_hooks.mmc5_extended_tile.
  bool extended_attributes;
  // The board supplies background tiles (extended attributes or the split
  // on): only then do the renderers ask game_hooks.mmc5_tile_fetch.
  bool board_tiles;
  // The two CHR page sets of special mode, indexed like chr_pages.
  uint8_t* sprite_chr_pages[8];
  uint8_t* bg_chr_pages[8];
};
extern Mmc5PpuSide mmc5_ppu;
