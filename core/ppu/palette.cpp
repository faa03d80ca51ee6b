// STUB: replaced by the palette implementation.
#include "core/ppu/palette.h"
// Provides 256 zeroed colour entries behind ColorPalette and palette functions that do nothing, so
// the colours stay unchanged.
static PaletteEntry palette_block[256];
PaletteEntry* ColorPalette = palette_block;
void PaletteInitialize() {}
void PaletteChoose() {}
void PaletteWrite() {}
void PaletteReset() {}
void PaletteSetEmphasis(int, bool) {}
void PaletteLoadGameFile() {}
void PaletteClearBuiltinSelector() {}
