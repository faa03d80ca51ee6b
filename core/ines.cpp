// STUB: replaced by the iNES loader.
#include "core/ines.h"
uint8_t ines_header[16];
uint32_t ines_prg_banks, ines_chr_banks;
int ines_mapper;
int ines_mirroring;
uint32_t ines_crc32;
uint8_t* ROM;
uint8_t* VROM;
uint32_t ROM_size, VROM_size;
uint8_t* trainer;
CartInfo ines_cart;
bool InesLoad(GameFile*, const char*) { return false; }
bool InesSave(const char*) { return false; }
