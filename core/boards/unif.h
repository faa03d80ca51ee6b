#pragma once
// The UNIF image loader: a chunked image format that names its board.
#include <cstdint>
#include "core/bus.h"

struct GameFile;

bool UnifLoad(GameFile* file, const char* path);
// True while the loaded game is a UNIF image without any PRG chunk (it is
// run as loaded; the runner refuses it as unusable).
bool UnifLoadedWithoutPrg();

// What the last successful load left behind (for the boards' tests and tools).
enum { kUnifParts = 16 };
struct UnifImage {
  uint8_t* prg[kUnifParts];
  uint32_t prg_size[kUnifParts];   // allocated (rounded, $FF-padded) size
  uint8_t* chr[kUnifParts];
  uint32_t chr_size[kUnifParts];
  char board_name[256];            // as stored in the "MAPR" chunk
  int mirroring;                   // "MIRR" code, 0 when absent
  uint8_t* chr_ram;                // the CHR RAM the board selection allocated
  uint8_t* exnt_ram;               // four-screen name-table RAM
  CartInfo cart;
};
extern UnifImage unif_image;

// Strips the "NES-", "UNL-", "HVC-", "BTL-" or "BMC-" prefix of a board name.
const char* UnifStripBoardPrefix(const char* name);
// The MD5 digest used for the game's checksum.
void UnifMd5(const uint8_t* const* parts, const uint32_t* sizes, int count, uint8_t digest[16]);
