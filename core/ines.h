#pragma once
// The iNES image loader.
#include <cstdint>
#include "core/bus.h"

struct GameFile;

extern uint8_t ines_header[16];
extern uint32_t ines_prg_banks, ines_chr_banks;
extern int ines_mapper;
extern int ines_mirroring;
extern uint32_t ines_crc32;
extern uint8_t* ROM;
extern uint8_t* VROM;
extern uint32_t ROM_size, VROM_size;
extern uint8_t* trainer;
extern CartInfo ines_cart;

bool InesLoad(GameFile* file, const char* path);
bool InesSave(const char* path);
