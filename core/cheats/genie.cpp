// The Game Genie cartridge: loading its ROM, its screen in front of the
// game (shadow handler and pattern tables collect the game's own set-up
// behind it) and the three code handlers once the game runs.
#include "core/cheats/genie.h"
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include "core/bus.h"
#include "core/cheats/cheat.h"
#include "core/console.h"
#include "core/files/names.h"
#include "core/log.h"
#include "core/ppu/ppu.h"

GenieState genie;

namespace {

enum { kProgramSize = 4096, kPatternBlock = 256, kPatternSize = 1024 };

uint8_t GenieRomRead(uint32_t address) { return genie.rom[address & 0xFFF]; }

template <int n>
uint8_t GenieCodeRead(uint32_t address) {
  uint8_t real = genie.code_saved[n](address);
  const GenieCode& code = genie.codes[n];
  if ((genie.control & (1 << (n + 1))) || real == code.compare) return code.val;
  return real;
}
const BusReader code_readers[3] = {GenieCodeRead<0>, GenieCodeRead<1>, GenieCodeRead<2>};

void ShowGamePatterns() {
  if (chr_pages_active == chr_pages) return;
  PpuLineUpdate();
  for (int i = 0; i < 8; i++) chr_pages[i] = genie.game_chr_pages[i];
  chr_pages_active = chr_pages;
}

void ShowGeniePatterns() {
  PpuLineUpdate();
  for (int i = 0; i < 8; i++) {
    genie.game_chr_pages[i] = chr_pages[i];
    chr_pages[i] = genie.rom + kProgramSize - i * 1024;
  }
  chr_pages_active = genie.game_chr_pages;
}

// The program wrote 0 to $8000: the game's cartridge space comes back, with
// the enabled codes in front of it.
void LeaveScreen() {
  genie_stage = 2;
  BusShadowEnd();
  ShowGamePatterns();
  // Codes go beneath the cheats' substitutions, so both layers chain.
  CheatRemoveSubstitutions();
  for (int n = 0; n < 3; n++) {
    if (!(genie.control & (1 << (n + 4)))) continue;
    uint16_t addr = genie.codes[n].addr;
    genie.code_saved[n] = BusGetReader(addr);
    BusSetReader(addr, addr, code_readers[n]);
  }
  CheatRebuildSubstitutions();
}

void GenieRegisterWrite(uint32_t address, uint8_t value) { GenieWriteRegister(address, value); }

}  // namespace

void GenieWriteRegister(uint32_t address, uint8_t value) {
  if (address < 0x8000 || address > 0x800C) return;
  if (address == 0x8000) {
    if (value == 0) LeaveScreen();
    else genie.control = value == 0x71 ? 0 : static_cast<uint8_t>(value ^ 0xFF);
    return;
  }
  GenieCode& code = genie.codes[(address - 0x8001) / 4];
  switch ((address - 0x8001) % 4) {
    case 0: code.addr = static_cast<uint16_t>((code.addr & 0x00FF) | ((value | 0x80) << 8)); break;
    case 1: code.addr = static_cast<uint16_t>((code.addr & 0xFF00) | value); break;
    case 2: code.compare = value; break;
    case 3: code.val = value; break;
  }
}

bool GenieLoadRom() {
  GenieFree();
  uint8_t* rom = static_cast<uint8_t*>(calloc(1, kProgramSize + kPatternSize));
  if (!rom) {
    EmuPrintError("Error allocating memory!");
    return false;
  }
  std::string name = EmuMakeFileName(FileKind::GenieRom, 0, nullptr);
  FILE* fp = fopen(name.c_str(), "rb");
  if (!fp) {
    free(rom);
    EmuPrintError("Error opening Game Genie ROM image!\n\"%s\" cannot be opened; the game runs without it.",
                  name.c_str());
    return false;
  }
  bool ok;
  const char* layout;
  if (fgetc(fp) == 'N') {
    // An iNES image: the program from offset 16, the patterns after 16 KiB.
    layout = "an iNES image of at least 16656 bytes";
    ok = fseek(fp, 16, SEEK_SET) == 0 && fread(rom, 1, kProgramSize, fp) == kProgramSize &&
         fseek(fp, 0x3000, SEEK_CUR) == 0 && fread(rom + kProgramSize, 1, kPatternBlock, fp) == kPatternBlock;
  } else {
    layout = "4352 bytes (4096 of program, 256 of patterns)";
    ok = fseek(fp, 0, SEEK_SET) == 0 && fread(rom, 1, kProgramSize + kPatternBlock, fp) == kProgramSize + kPatternBlock;
  }
  fclose(fp);
  if (!ok) {
    free(rom);
    EmuPrintError("Error reading from Game Genie ROM image!\n\"%s\" is too short: it must hold %s. The game "
                  "runs without it.",
                  name.c_str(), layout);
    return false;
  }
  for (int i = 1; i < 4; i++) memcpy(rom + kProgramSize + i * kPatternBlock, rom + kProgramSize, kPatternBlock);
  genie.rom = rom;
  genie_stage = 1;
  return true;
}

void GeniePower() {
  if (!genie.rom) return;
  for (GenieCode& code : genie.codes) code = GenieCode{0xFFFF, 0xFF, 0xFF};
  genie.control = 0;
  // Powered again while the screen still runs: put the game's tables back first.
  BusShadowEnd();
  ShowGamePatterns();
  genie_stage = 1;
  BusSetReader(0x8000, 0xFFFF, GenieRomRead);
  BusSetWriter(0x8000, 0xFFFF, GenieRegisterWrite);
  ShowGeniePatterns();
  if (!BusShadowBegin()) {
    ShowGamePatterns();
    genie_stage = 2;
  }
}

void GenieClose() {
  ShowGamePatterns();
  for (GenieCode& code : genie.codes) code = GenieCode{0xFFFF, 0xFF, 0xFF};
  genie.control = 0;
  GenieFree();
}

void GenieFree() {
  free(genie.rom);
  genie.rom = nullptr;
}
