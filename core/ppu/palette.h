#pragma once
// Colour palettes: built-in tables, NTSC generation, custom and per-game files.
//
// ColorPalette is the 256-entry RGB table that colours XBuf:
//   0x00-0x06  overlay colours of the on-screen texts and icons
//   0x40-0x7F  the console palette with the frame's colour emphasis
//   0x80-0xBF  the console palette as is
//   0xC0-0xFF  the console palette at 0.75 brightness
#include <cstdint>

struct PaletteEntry { uint8_t r, g, b, unused; };
extern PaletteEntry* ColorPalette;   // 256 entries, the shared block "zorv.ColorPalette"

// Which console palette is in use and what it is built from.
struct PaletteState {
  // Set after every change of ColorPalette; the host rebuilds its colour
  // tables and clears it.
  bool changed;
  // Counts the changes of ColorPalette; colour caches compare it with the
  // count they were built at.
  uint32_t generation;
  // The console palette in use (64 RGB triples), or null for NSF games.
  const uint8_t* active;
  // Which of builtin_palettes to use; set by the VS System detection,
  // cleared at load.
  int vs_index;
  uint8_t game[192];  // the game's own palette file
  bool game_loaded;
  uint8_t ntsc[192];  // generated from the NTSC hue and tint
  int last_emphasis;
};
extern PaletteState palette_state;

// Entry 0: the default palette or the user's custom one; 1-4: VS System palettes.
extern const uint8_t* builtin_palettes[5];
extern const uint8_t palette_default[192];

enum { NtscTintDefault = 56, NtscHueDefault = 72 };

// Obtains ColorPalette (shared block or private memory) and fills the
// overlay colours. Safe to call again.
void PaletteInitialize();
void PaletteShutdown();
void PaletteChoose();
void PaletteWrite();
void PaletteReset();
void PaletteSetEmphasis(int emphasis, bool forced);
// Console colour c (0-63) of the active palette with emphasis e (0-7), as
// PaletteSetEmphasis writes it.
PaletteEntry PaletteEmphasisColour(int e, int c);
void PaletteLoadGameFile();
void PaletteClearBuiltinSelector();
// rgb: 192 bytes (64 RGB triples) or null for the default palette again.
void PaletteSetCustom(const uint8_t* rgb);
// Reads a ".pal" file for PaletteSetCustom: 192 bytes of RGB, or a 1536-byte
// file whose first 192 bytes are the plain palette (the rest, the emphasised
// variants, is not used). Anything else is refused with an error and nothing
// changes. On success the 192 bytes are copied to out.
bool PaletteReadFile(const char* path, uint8_t out[192]);
// PaletteReadFile followed by PaletteSetCustom.
bool PaletteLoadCustomFile(const char* path);
void PaletteSetNtsc(bool on, int tint, int hue);
void PaletteGetNtsc(bool* on, int* tint, int* hue);
// Fills out (64 RGB triples) from the NTSC hue and tint settings.
void PaletteGenerateNtsc(int tint, int hue, uint8_t out[192]);
