#pragma once
// NES 2.0 headers: telling one from an old iNES header (with or without junk
// in bytes 7-15), reading and checking every field.
#include <cstddef>
#include <cstdint>

// Console timing of byte 12.
enum : int { Nes2TimingNtsc = 0, Nes2TimingPal = 1, Nes2TimingMulti = 2, Nes2TimingDendy = 3 };
// Console types of byte 7 bits 0-1.
enum : int { Nes2ConsoleNes = 0, Nes2ConsoleVs = 1, Nes2ConsolePlayChoice = 2, Nes2ConsoleExtended = 3 };

// A header's NES 2.0 fields; present is false for an iNES 1 header (every
// other field then reads 0).
struct Nes2Info {
  bool present;
  int mapper;          // 12 bits
  int submapper;       // 0-15
  uint64_t prg_bytes;  // PRG-ROM and CHR-ROM sizes as stored in the file
  uint64_t chr_bytes;
  uint32_t prg_ram, prg_nvram;  // bytes, 0 = none
  uint32_t chr_ram, chr_nvram;
  int timing;               // Nes2Timing*
  int console_type;         // Nes2Console*
  int vs_ppu, vs_hardware;  // byte 13 for a VS System image
  int extended_console;     // byte 13 bits 0-3 for console type 3
  int misc_roms;            // byte 14 bits 0-1
  int expansion;            // byte 15 bits 0-6, 0 = not given
};

extern Nes2Info ines_nes2;  // the loaded image's fields

// The largest ROM a header may describe, and the most RAM any board maps.
constexpr uint64_t kNes2RomCap = 256ull << 20;
constexpr uint32_t kNes2PrgRamCap = 128u << 10;
constexpr uint32_t kNes2ChrRamCap = 512u << 10;

// True when the 16 bytes carry the NES 2.0 signature (byte 7 bits 2-3 = 10),
// the reserved bits of bytes 12, 14 and 15 are clear and the ROM sizes fit
// in a file of file_size bytes: old headers with junk in bytes 7-15 fail one
// of these.
bool Nes2Recognise(const uint8_t* header, uint64_t file_size);
// Reads every field. False with a message naming the field in `error` when
// one is out of range (sizes past the cap, a reserved console, VS picture or
// hardware type, a battery bit that contradicts the save sizes).
bool Nes2Read(const uint8_t* header, Nes2Info* info, char* error, size_t error_size);
// The submapper of the loaded image, 0 for an iNES 1 header.
inline int InesSubmapper() { return ines_nes2.present ? ines_nes2.submapper : 0; }
// Work RAM a board gets: the header's volatile plus battery-backed PRG-RAM
// when it gives any, else the board's own guess; more than `most` (what the
// board maps) is cut to it with a notice naming the field.
uint32_t Nes2PrgRamSize(uint32_t guess, uint32_t most);
// Name of a timing value for the header summary.
const char* Nes2TimingName(int timing);
