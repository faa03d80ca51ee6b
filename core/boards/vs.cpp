// VS System support.
#include "core/boards/vs.h"
#include <cstring>
#include "core/boards/board.h"
#include "core/bus.h"
#include "core/console.h"
#include "core/cpu.h"
#include "core/hooks.h"
#include "core/ines.h"
#include "core/input/input.h"
#include "core/log.h"
#include "core/nes20.h"
#include "core/ppu/palette.h"
#include "core/ppu/ppu.h"
#include "core/state/state.h"

VsState vs_state;

#define D(a, b, c, d, e, f, g, h) {0x##a, 0x##b, 0x##c, 0x##d, 0x##e, 0x##f, 0x##g, 0x##h}
const VsGame vs_games[] = {
    {"Baseball", D(69, 1D, 42, 00, EA, 42, BE, 45), 99, 2, 1, 0, 0},
    {"Battle City", D(85, 40, 94, 9D, 74, C4, D0, EB), 99, 2, 1, 0, 0},
    {"Battle City(Bootleg)", D(80, 93, CB, E7, 13, 7A, C0, 31), 99, 2, 1, 0, 0},
    {"Clu Clu Land", D(1B, 81, 23, 21, 8F, 62, B1, EE), 99, 2, 4, VsSwapped, 0},
    {"Dr Mario", D(E1, AF, 09, C4, 77, DC, 00, 81), 1, 0, 3, VsSwapped, 0},
    {"Duck Hunt", D(47, 73, 5D, 1E, 5F, 12, 05, BB), 99, 2, 5, VsLightGun, 0},
    {"Excitebike", D(3D, CD, 14, 01, BC, AF, DE, 77), 99, 2, 3, 0, 0},
    {"Excitebike (J)", D(7E, A5, 1C, 9D, 00, 73, 75, F0), 99, 2, 4, 0, 0},
    {"Freedom Force", D(ED, 96, 43, 6B, D1, B5, E6, 88), 4, 0, 1, VsLightGun, 0},
    {"Stroke and Match Golf", D(61, 23, 25, 60, 6E, 82, BC, 66), 99, 2, 2, VsSwapped | VsDipDefault, 0x01},
    {"Goonies", D(3B, 00, 85, C4, FF, 29, 09, 8E), 151, 1, 3, 0, 0},
    {"Gradius", D(50, 68, 7A, E6, 3B, DA, D9, 76), 151, 1, 1, VsSwapped, 0},
    {"Gumshoe", D(B8, 50, 07, 80, BF, 69, CE, 29), 99, 2, 8, VsLightGun, 0},
    {"Hogan's Alley", D(D7, 8B, 7F, 0B, B6, 21, FB, 45), 99, 2, 1, VsLightGun, 0},
    {"Ice Climber", D(D2, 1E, 99, 95, 13, 43, 5E, 2A), 99, 2, 4, VsSwapped, 0},
    {"Ladies Golf", D(78, 1B, 24, BE, 57, EF, 67, 85), 99, 2, 2, VsSwapped | VsDipDefault, 0x01},
    {"Mach Rider", D(01, 56, 72, 61, 8A, F0, 64, 41), 99, 2, 2, 0, 0},
    {"Mach Rider (J)", D(A6, 25, AF, B3, 99, 81, 1A, 8A), 99, 2, 1, 0, 0},
    {"Mighty Bomb Jack", D(E6, A8, 9F, 48, 73, FA, C3, 7B), 0, 2, 7, 0, 0},
    {"Ninja Jajamaru Kun", D(B2, 6A, 2C, 31, 47, 40, 99, C0), 99, 2, 6, VsSwapped, 0},
    {"Pinball", D(C5, F4, 9D, 3D, E7, F2, E9, B8), 99, 2, 1, VsDipDefault, 0x01},
    {"Pinball (J)", D(66, AB, 1A, 38, 28, CC, 90, 1C), 99, 2, 5, VsDipDefault, 0x01},
    {"Platoon", D(16, 0F, 23, 73, 51, C1, 9F, 1F), 68, 1, 1, 0, 0},
    {"RBI Baseball", D(6A, 02, D3, 45, 81, 29, 38, AF), 4, 1, 1, VsSwapped, 0},
    {"Soccer", D(D4, E7, A9, 05, 87, 80, ED, A3), 99, 2, 3, VsSwapped, 0},
    {"Star Luster", D(83, 60, E1, 34, B3, 16, D9, 4C), 99, 2, 5, 0, 0},
    {"Stroke and Match Golf (J)", D(86, 9B, B8, 3E, 02, 50, 97, 47), 99, 2, 5, VsSwapped | VsDipDefault, 0x01},
    {"Super Sky Kid", D(78, D0, 4C, 1D, D4, EC, 01, 01), 4, 1, 5, VsSwapped | VsDipDefault, 0x20},
    {"Super Xevious", D(2D, 39, 62, 47, CF, 58, F9, FA), 206, 0, 1, 0, 0},
    {"Tetris", D(53, 1A, 5E, 8E, EA, 4C, E1, 57), 99, 2, 5, VsDipDefault, 0x20},
    {"Top Gun", D(F1, DE, A3, 6E, 6A, 7B, 53, 1D), 2, 0, 9, 0, 0},
    {"VS Castlevania", D(92, FD, 69, 09, C8, 13, 05, B9), 2, 1, 2, 0, 0},
    {"VS Slalom", D(48, 89, B5, A5, 0A, 62, 32, 15), 0, 1, 2, 0, 0},
    {"VS Super Mario Bros", D(39, D8, CF, A7, 88, E2, 0B, 6C), 99, 2, 4, 0, 0},
    {"VS TKO Boxing", D(6E, 1E, E0, 61, 71, D8, CE, 3A), 4, 1, 3, VsDipDefault, 0x00},
};
#undef D
const int vs_game_count = sizeof vs_games / sizeof vs_games[0];

namespace {

const uint8_t kTkoProtection[32] = {0xFF, 0xBF, 0xB7, 0x97, 0x97, 0x17, 0x57, 0x4F, 0x6F, 0x6B, 0xEB,
                                    0xA9, 0xB1, 0x90, 0x94, 0x14, 0x56, 0x4E, 0x6F, 0x6B, 0xEB, 0xA9,
                                    0xB1, 0x90, 0xD4, 0x5C, 0x3E, 0x26, 0x87, 0x83, 0x13, 0x00};
const uint8_t kRbiProtection[32] = {0x00, 0x00, 0x00, 0x00, 0xB4, 0x00, 0x00, 0x00, 0x00, 0x6F, 0x00,
                                    0x00, 0x00, 0x00, 0x94, 0x00};

const StateField vs_fields[] = {{&vs_state.dip, 1, "vsdp"},
                                {&vs_state.coin, 1, "vscn"},
                                {&vs_state.prot_index, 1, "vsin"},
                                {nullptr, 0, nullptr}};

bool Named(const char* name) { return vs_state.game && strcmp(vs_state.game->name, name) == 0; }

uint8_t ProtectionRead(uint32_t address) {
  if (address == 0x5E00) {
    vs_state.prot_index = 0;
    return cpu.data_bus;
  }
  uint8_t v = vs_state.protection[vs_state.prot_index & 31];
  vs_state.prot_index = (vs_state.prot_index + 1) & 31;
  return v;
}

uint8_t StatusRead(uint32_t address) {
  static const uint8_t low_bits[3] = {0x3D, 0x1C, 0x1B};
  uint8_t status = PpuReadRegister(address);
  return static_cast<uint8_t>((status & 0xC0) | low_bits[vs_state.game->picture_type - 7]);
}

// Picture chips that exchange the first two registers.
void SwappedWrite(uint32_t address, uint8_t value) {
  PpuWriteRegister((address & 1) ? 0x2000 : 0x2001, value);
}

uint8_t XeviousRead(uint32_t address) {
  switch (address) {
    case 0x54FF: return 5;
    case 0x5567: {
      uint8_t was = vs_state.xevious_toggle;
      vs_state.xevious_toggle ^= 1;
      return was ? 0x3E : 0x37;
    }
    case 0x5678: return vs_state.xevious_toggle ? 0 : 1;
    case 0x578F: return vs_state.xevious_toggle ? 0xD1 : 0x89;
    default: return cpu.data_bus;
  }
}

}  // namespace

void VsIdentify(uint32_t high, uint32_t low) {
  vs_state.game = nullptr;
  vs_state.protection = nullptr;
  uint8_t digest[8];
  for (int i = 0; i < 4; i++) {
    digest[i] = static_cast<uint8_t>(high >> (24 - 8 * i));
    digest[i + 4] = static_cast<uint8_t>(low >> (24 - 8 * i));
  }
  const VsGame* game = nullptr;
  for (int i = 0; i < vs_game_count; i++)
    if (memcmp(vs_games[i].digest, digest, 8) == 0) {
      game = &vs_games[i];
      break;
    }
  input_state.pads.vs_swap_controllers = false;
  if (game) VsApplyGame(game);
}

void VsIdentifyByHeader(uint32_t high, uint32_t low, int ppu, int hardware) {
  VsIdentify(high, low);
  const VsGame* known = vs_state.game;
  vs_state.header_game = known ? *known : VsGame{"VS System game", {}, 0, 0, 0, 0, 0};
  vs_state.header_game.mapper = ines_mapper;
  vs_state.header_game.mirroring = ines_mirroring;
  // Picture chips: 2C03 (own palette, plain registers), 2C04-0001..0004
  // (palettes 1-4), 2C05-01..04 (swapped registers, -02..-04 with status bits).
  static const int kPictureType[12] = {5, 0, 1, 2, 3, 4, 0, 0, 6, 7, 8, 9};
  vs_state.header_game.picture_type = kPictureType[ppu & 15];
  if (!known && ines_nes2.expansion == 0x07) vs_state.header_game.flags |= VsLightGun;
  VsApplyGame(&vs_state.header_game);
  vs_state.protection = hardware == 1 ? kRbiProtection : hardware == 2 ? kTkoProtection : nullptr;
  vs_state.xevious_ports = hardware == 3;
  if (hardware == 4) EmuPrintf(" The VS System Ice Climber protection (NES 2.0 byte 13) is not emulated.\n");
}

const VsGame* VsFindGame(const char* name) {
  for (int i = 0; i < vs_game_count; i++)
    if (strcmp(vs_games[i].name, name) == 0) return &vs_games[i];
  return nullptr;
}

void VsApplyGame(const VsGame* game) {
  if (!game || !game_info) return;
  vs_state.game = game;
  if (game->picture_type >= 1 && game->picture_type <= 4) palette_state.vs_index = game->picture_type;
  ines_mapper = game->mapper;
  ines_mirroring = game->mirroring;
  game_info->type = GameType::VsSystem;
  game_info->expansion_input = InputFcNone;
  if (Named("VS TKO Boxing")) vs_state.protection = kTkoProtection;
  else if (Named("RBI Baseball")) vs_state.protection = kRbiProtection;
  vs_state.xevious_ports = Named("Super Xevious");
  vs_state.dip = (game->flags & VsDipDefault) ? game->dip_default : 0;
  if (game->flags & VsLightGun) {
    game_info->input[0] = InputZapper;
    game_info->input[1] = InputNone;
  } else {
    game_info->input[0] = game_info->input[1] = InputGamepad;
  }
  input_state.pads.vs_swap_controllers = (game->flags & VsSwapped) != 0;
}

void VsPower() {
  vs_state.coin = 0;
  vs_state.prot_index = 0;
  vs_state.xevious_toggle = 0;
  if (!vs_state.game) return;
  if (vs_state.protection) BusSetReader(0x5E00, 0x5E01, ProtectionRead);
  int type = vs_state.game->picture_type;
  if (type >= 7 && type <= 9) BusSetReader(0x2002, 0x2002, StatusRead);
  if (type >= 6 && type <= 9) BusSetWriter(0x2000, 0x2001, SwappedWrite);
  if (vs_state.xevious_ports) BusSetReader(0x5400, 0x57FF, XeviousRead);
}

bool VsLoaded() { return game_info && game_info->type == GameType::VsSystem && vs_state.game; }
void VsInsertCoin() {
  if (VsLoaded()) vs_state.coin = 6;
}
void VsToggleDip(int bit) {
  if (VsLoaded() && bit >= 0 && bit < 8) vs_state.dip ^= static_cast<uint8_t>(1u << bit);
}
void VsSetDip(uint8_t value) {
  if (VsLoaded()) vs_state.dip = value;
}

void VsInstall() {
  ines_hooks.vs_identify = VsIdentify;
  ines_hooks.vs_header = VsIdentifyByHeader;
  emu_plugins.vs_power = VsPower;
  board_memory.vs_fields = vs_fields;
}
