#pragma once
// The code/data logger: one flag byte per byte of the PRG image, saying
// whether the CPU executed it (code) or used it as an operand (data), through
// which 8 KiB window, and whether it was reached indirectly.
#include <cstdint>
#include <string>

enum : uint8_t {
  CdlCode = 0x01,
  CdlData = 0x02,
  CdlWindowMask = 0x0C,      // ((CPU address >> 13) & 3) << 2
  CdlIndirectCode = 0x10,    // executed right after a JMP (indirect)
  CdlIndirectData = 0x20,    // reached through (zp,X) or (zp),Y
};

struct CdlState {
  uint8_t* log;              // null while the logger is closed
  uint8_t* done;             // per PRG byte: the instruction starting there has nothing left to log
  uint32_t size;             // PRG size the log was made for
  const uint8_t* image;      // the PRG image it belongs to
  uint32_t code_count, data_count, undefined_count;
  bool logging;
  bool after_indirect_jump;
};
extern CdlState cdl;

// Allocates a zeroed log for the loaded game's PRG; false without a game
// (or for an NSF), with the reason in *error.
bool CdlOpen(std::string* error);
void CdlClose();
bool CdlIsOpen();
// True when the open log was made for the PRG image loaded now.
bool CdlMatchesGame();
void CdlReset();
// Forgets which instructions were fully logged (after the PRG image changed).
void CdlForgetShortcuts();
void CdlStart();
void CdlPause();

// Hooks: before every instruction while logging; before a reset (0), NMI
// (1) or IRQ (2) vector is fetched.
void CdlLogInstruction();
void CdlLogVector(int vector);

// ".cdl" files: exactly one byte per PRG byte, no header. Load merges the
// file into the log; a file of another size or with bits 6-7 set anywhere
// is refused with *error naming it and the log stays as it was.
bool CdlLoad(const char* path, std::string* error);
bool CdlSave(const char* path, std::string* error);
// The iNES image with every byte neither code nor data set to zero.
bool CdlSaveStripped(const char* path, std::string* error);
// "0x%06x %.2f%%" of a count.
std::string CdlStatText(uint32_t count);
