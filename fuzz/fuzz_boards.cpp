// libFuzzer target: iNES images of every board of the selection tables
// (board list and old-style table) whose program is the fuzz input, run for
// a few frames so that the CPU throws arbitrary writes at the registers.
//
// Input layout: byte 0 picks the board (index into the two tables in turn),
// byte 1 bit 0 drops the CHR ROM (CHR RAM then), bit 1 sets the battery
// bit, bits 2-3 the PRG size (16, 32, 64 or 128 KiB), bits 5-6 the sound
// (off, low, high, highest quality, so the expansion chips render), bit 7
// an NES 2.0 header with 32 KiB of PRG RAM and of CHR RAM (the rows of the
// NES 2.0 table always get one, with their number and submapper); the
// rest fills PRG from its start (the reset vector is pointed at $8000 and
// $C000 alike).
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <vector>
#include "core/boards/board.h"
#include "core/emu.h"
#include "core/files/names.h"
#include "core/host.h"
#include "core/sound/apu.h"
#include "fuzz/fuzz_support.h"

namespace {

// The number and submapper (-1: an iNES header) of the picked row.
int PickMapper(uint8_t pick, int* submapper) {
  int ines = BoardInesCount(), old = BoardOldStyleCount();
  int index = pick % (ines + old + BoardNes2Count());
  *submapper = -1;
  if (index < ines) return BoardInesAt(index).number;
  if (index < ines + old) return BoardOldStyleAt(index - ines).number;
  const Nes2BoardEntry& row = BoardNes2At(index - ines - old);
  *submapper = row.submapper < 0 ? 0 : row.submapper;
  return row.number;
}

bool Setup() { return FuzzStartCore("zorven-fuzz-boards"); }

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  static bool ready = Setup();
  if (!ready || size < 2) return 0;
  int submapper = -1;
  int mapper = PickMapper(data[0], &submapper);
  if (submapper < 0 && (data[1] & 0x80)) submapper = 0;
  bool chr_rom = !(data[1] & 1);
  uint32_t prg_banks = 1u << ((data[1] >> 2) & 3);
  const int sound = (data[1] >> 5) & 3;
  emu_settings.sound_rate = sound ? 44100 : 0;
  emu_settings.sound_quality = sound ? sound - 1 : 0;
  ApuSetSoundVariables();
  std::vector<uint8_t> image(16, 0);
  memcpy(image.data(), "NES\x1A", 4);
  image[4] = static_cast<uint8_t>(prg_banks);
  image[5] = chr_rom ? 2 : 0;
  image[6] = static_cast<uint8_t>(((mapper & 0x0F) << 4) | ((data[1] & 2) ? 2 : 0) | ((data[1] >> 4) & 9));
  image[7] = static_cast<uint8_t>(mapper & 0xF0);
  if (submapper >= 0) {
    image[7] |= 0x08;
    image[8] = static_cast<uint8_t>(((mapper >> 8) & 0x0F) | (submapper << 4));
    image[10] = 0x09;
    image[11] = 0x09;
  }
  std::vector<uint8_t> prg(prg_banks * 16384, 0xEA);
  size_t n = size - 2 < prg.size() ? size - 2 : prg.size();
  memcpy(prg.data(), data + 2, n);
  for (uint32_t bank = 0; bank < prg_banks; bank++) {
    prg[bank * 16384 + 0x3FFC] = 0x00;
    prg[bank * 16384 + 0x3FFD] = (bank & 1) ? 0xC0 : 0x80;
  }
  image.insert(image.end(), prg.begin(), prg.end());
  if (chr_rom) image.insert(image.end(), 16384, 0x5A);
  if (EmuLoadGameFromMemory(image.data(), static_cast<uint32_t>(image.size()), "fuzz.nes")) {
    FuzzRunFrames(3);
    EmuReset();
    FuzzRunFrames(1);
    EmuCloseGame();
  }
  return 0;
}
