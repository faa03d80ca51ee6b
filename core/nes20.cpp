// NES 2.0 headers: recognition, the fields and their range checks.
#include "core/nes20.h"
#include <cstdio>
#include <cstring>
#include "core/console.h"
#include "core/log.h"

// Decodes the 16 header bytes into an Nes2Info and refuses values out of range or not emulated.
// Nes2Recognise decides whether the bytes are to be taken as NES 2.0 at all, and Nes2Read then
// extracts and checks the fields. Both size the ROMs through RomSize, so they agree on what is too
// large. Board code asks Nes2PrgRamSize, which reads the shared ines_nes2.
Nes2Info ines_nes2;

namespace {

// ROM size of a 4-bit high nibble and the low byte: the plain count of
// `unit` bytes, or the exponent-multiplier form when the nibble is $F.
uint64_t RomSize(uint8_t low, uint8_t nibble, uint32_t unit) {
  // Plain form: low $20 with nibble 0 and a 16384-byte unit gives 524288 bytes. The largest count,
  // $EFF, stays far below the cap, so only the exponent form can pass it.
  if (nibble != 0x0F) return (static_cast<uint64_t>(nibble) << 8 | low) * unit;
  // Here the result is in bytes and unit plays no part: low $45 has exponent 17 and multiplier 3,
  // so 131072 * 3 = 393216.
  int exponent = low >> 2;
  uint64_t multiplier = (low & 3) * 2 + 1;
  if (exponent > 40) return ~0ull;  // far past the cap; keeps the shift defined
  return (1ull << exponent) * multiplier;
}

// A shift of 7 gives 64 << 7 = 8192 bytes. Shift 0 means no RAM, not 64 bytes.
uint32_t RamSize(int shift) { return shift ? 64u << shift : 0; }

// VS picture chips a header may name (byte 13 bits 0-3); the others are reserved.
bool VsPpuKnown(int ppu) { return ppu == 0 || (ppu >= 2 && ppu <= 5) || (ppu >= 8 && ppu <= 11); }

void Fail(char* error, size_t size, const char* text) { snprintf(error, size, "%s", text); }

}  // namespace

bool Nes2Recognise(const uint8_t* h, uint64_t file_size) {
  if ((h[7] & 0x0C) != 0x08) return false;
  if ((h[12] & 0xFC) || (h[14] & 0xFC) || (h[15] & 0x80)) return false;
  uint64_t prg = RomSize(h[4], h[9] & 0x0F, 16384);
  uint64_t chr = RomSize(h[5], h[9] >> 4, 8192);
  // The header's 16 bytes, plus a 512-byte trainer when byte 6 bit 2 is set.
  uint64_t need = 16 + ((h[6] & 4) ? 512 : 0);
  // Must come before the sum below: RomSize may return the largest uint64_t, and adding to that
  // would wrap around to a small size that seems to fit.
  if (prg > kNes2RomCap || chr > kNes2RomCap) return true;  // recognised, refused by Nes2Read
  return need + prg + chr <= file_size;
}

bool Nes2Read(const uint8_t* h, Nes2Info* info, char* error, size_t error_size) {
  // Clears present too. It is set only after the last check, so a refused header leaves the fields
  // read so far but present false.
  memset(info, 0, sizeof *info);
  // Three nibbles, lowest first: $41, $18 and $21 in bytes 6 to 8 give mapper $114 (276), and the
  // high nibble of byte 8 gives submapper 2.
  info->mapper = (h[6] >> 4) | (h[7] & 0xF0) | ((h[8] & 0x0F) << 8);
  info->submapper = h[8] >> 4;
  info->prg_bytes = RomSize(h[4], h[9] & 0x0F, 16384);
  info->chr_bytes = RomSize(h[5], h[9] >> 4, 8192);
  info->prg_ram = RamSize(h[10] & 0x0F);
  info->prg_nvram = RamSize(h[10] >> 4);
  info->chr_ram = RamSize(h[11] & 0x0F);
  info->chr_nvram = RamSize(h[11] >> 4);
  info->timing = h[12] & 3;
  info->console_type = h[7] & 3;
  info->misc_roms = h[14] & 3;
  info->expansion = h[15] & 0x7F;
  if (info->prg_bytes > kNes2RomCap) {
    Fail(error, error_size, "the NES 2.0 PRG-ROM size (bytes 4 and 9) is past the 256 MiB an image may hold");
    return false;
  }
  // Only PRG-ROM must exist; a CHR-ROM size of 0 is accepted.
  if (info->prg_bytes == 0) {
    Fail(error, error_size, "the NES 2.0 PRG-ROM size (bytes 4 and 9) is 0");
    return false;
  }
  if (info->chr_bytes > kNes2RomCap) {
    Fail(error, error_size, "the NES 2.0 CHR-ROM size (bytes 5 and 9) is past the 256 MiB an image may hold");
    return false;
  }
  // Runs before the PlayChoice and VS checks because it may rewrite console_type, which those then
  // test: extended value 2 is refused as PlayChoice-10.
  if (info->console_type == Nes2ConsoleExtended) {
    int extended = h[13] & 0x0F;
    info->extended_console = extended;
    if (extended <= 2) {
      info->console_type = extended;  // the extended values 0-2 repeat the plain types
    } else if (extended >= 0x0D) {
      snprintf(error, error_size, "the NES 2.0 extended console type (byte 13) %d is reserved", extended);
      return false;
    } else {
      snprintf(error, error_size,
               "the NES 2.0 extended console type (byte 13) %d names a console other than the NES, "
               "Famicom or VS System, which is not emulated",
               extended);
      return false;
    }
  }
  if (info->console_type == Nes2ConsolePlayChoice) {
    Fail(error, error_size, "the NES 2.0 console type (byte 7) is PlayChoice-10, which is not emulated");
    return false;
  }
  if (info->console_type == Nes2ConsoleVs) {
    info->vs_ppu = h[13] & 0x0F;
    info->vs_hardware = h[13] >> 4;
    if (!VsPpuKnown(info->vs_ppu)) {
      snprintf(error, error_size, "the NES 2.0 VS System picture chip type (byte 13) %d is reserved",
               info->vs_ppu);
      return false;
    }
    // Tested before the Dual System case, so that only 5 and 6 reach that message.
    if (info->vs_hardware > 6) {
      snprintf(error, error_size, "the NES 2.0 VS System hardware type (byte 13) %d is reserved",
               info->vs_hardware);
      return false;
    }
    if (info->vs_hardware >= 5) {
      Fail(error, error_size,
           "the NES 2.0 VS System hardware type (byte 13) is a Dual System, whose two consoles are not "
           "emulated");
      return false;
    }
  }
  // The cap applies to the sum: a shift of 11 in one nibble is exactly 128 KiB and passes, but in
  // both it gives 256 KiB and is refused.
  if (info->prg_ram + info->prg_nvram > kNes2PrgRamCap) {
    snprintf(error, error_size,
             "the NES 2.0 PRG-RAM sizes (byte 10) give %u KiB, more than any board maps (%u KiB)",
             (info->prg_ram + info->prg_nvram) >> 10, kNes2PrgRamCap >> 10);
    return false;
  }
  if (info->chr_ram + info->chr_nvram > kNes2ChrRamCap) {
    snprintf(error, error_size,
             "the NES 2.0 CHR-RAM sizes (byte 11) give %u KiB, more than any board maps (%u KiB)",
             (info->chr_ram + info->chr_nvram) >> 10, kNes2ChrRamCap >> 10);
    return false;
  }
  info->present = true;
  return true;
}

uint32_t Nes2PrgRamSize(uint32_t guess, uint32_t most) {
  if (!ines_nes2.present) return guess;
  uint32_t size = ines_nes2.prg_ram + ines_nes2.prg_nvram;
  // A header giving no PRG-RAM of either kind counts as silent, so the board's guess stands. The
  // guess is returned as it is, without the cut to most.
  if (!size) return guess;
  if (size > most) {
    EmuPrintf(
        " The NES 2.0 PRG-RAM size (byte 10) of %u bytes is more than the board maps; %u bytes are used.\n",
        size, most);
    size = most;
  }
  return size;
}

const char* Nes2TimingName(int timing) {
  static constexpr char names[4][17] = {"NTSC", "PAL", "multiple regions", "Dendy"};
  // The mask keeps the index within the four names for any int.
  return names[timing & 3];
}
