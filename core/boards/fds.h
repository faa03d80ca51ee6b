#pragma once
// The Famicom Disk System: the RAM adapter with its drive, timer and disk
// interrupts, the disk image in memory and the saved-disk file.
#include <cstdint>
#include <string>

struct GameFile;

enum { kFdsSideSize = 65500, kFdsMaxSides = 8, kFdsBiosSize = 8192, kFdsNoDisk = 255 };

struct FdsState {
  uint8_t* sides[kFdsMaxSides];
  uint8_t* baseline[kFdsMaxSides];
  int side_count;
  uint8_t regs[6];           // $4020-$4025 as written
  uint8_t* ram;              // 32 KiB at $6000-$DFFF
  uint8_t* chr_ram;          // 8 KiB
  uint8_t bios[kFdsBiosSize];
  int32_t timer_count;
  int32_t timer_reload;
  uint8_t timer_control;     // bit 0 repeat, bit 1 enabled
  uint8_t write_skip;
  uint32_t disk_pos;
  int32_t disk_irq_delay;
  uint8_t selected_side;
  uint8_t inserted_side;     // kFdsNoDisk: none
  uint8_t disk_written;
  uint8_t last_byte;
};
extern FdsState fds;

// Reads a disk image held in memory into sides (each kFdsSideSize bytes,
// allocated with malloc). Returns 0 and the side count on success, -1 when
// the bytes are no disk image at all, -2 when they are one that cannot be
// used (*reason says why).
int FdsParseImage(const uint8_t* data, size_t size, uint8_t* sides[kFdsMaxSides], int* count,
                  const char** reason);

// Which BIOS the loader uses: empty = the user's "disksys.rom" in the
// configured place, "builtin" = our own substitute, anything else a file.
void FdsSetBiosChoice(const char* choice);
const char* FdsBiosChoice();
// The built-in substitute BIOS (8192 bytes).
const uint8_t* FdsBuiltinBios(size_t* size);

// The loader slot (emu_loaders.fds).
bool FdsLoad(GameFile* file, const char* path);
// Host commands.
bool FdsLoaded();
void FdsInsertEject();
void FdsSelectSide();
// Installs the loader slot (called by EmuInitialize).
void FdsInstall();
