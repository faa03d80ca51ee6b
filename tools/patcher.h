#pragma once
// The inline assembler (instructions typed at a ROM address, applied to
// the PRG image with an undo list) and the ROM data editor (raw bytes by
// image-file offset). Both change the PRG image in memory, so a patch takes
// effect at once; InesSave writes the image back to its file.
#include <cstdint>
#include <string>

enum : int { kAsmMaxPatches = 64, kAsmMaxUndo = 192 };

struct AsmState {
  uint16_t start;
  uint8_t patches[kAsmMaxPatches][3];
  int patch_count;
  uint8_t undo[kAsmMaxUndo];
  int undo_count;
  bool applied;
};
extern AsmState asm_state;

enum : int { AsmAdded = 0, AsmSyntaxError, AsmPastEnd, AsmFull };

void AsmOpen(uint16_t start);
// Address of the next patch (start + the size of all patches; may be 0x10000).
uint32_t AsmNextAddress();
int AsmPatchSize(int index);
// Assembles one instruction at the next address and appends it.
int AsmEnter(const char* text);
// The short-form line of patch i as it would read once applied.
std::string AsmPatchLine(int index);
// Writes all patches into the PRG image, saving the bytes first overwritten.
bool AsmApply();
// Removes the last patch, restoring its bytes when it had been applied.
bool AsmUndo();
// "Write patch data to file at addresses 0x%06X - 0x%06X?" or, with no
// patch left, "Undo all previously applied patches?".
std::string AsmSaveQuestion();

// The ROM data editor. Offsets are image-file offsets (16 = first PRG byte).
// Selecting returns the offset or -1 with *error set.
int PatcherSelect(const char* text, bool file_address, std::string* error);
// The lowest CPU address in 8000-FFFF that shows the image byte, or -1.
int PatcherCpuAddress(int offset);
// "%02X %02X ..." of the 8 image bytes from the offset (past the end: fewer).
std::string PatcherDataText(int offset);
// Hex digits of text (others ignored), high nibble first; an odd count
// makes the first digit the low nibble of the first byte. Bytes past the
// PRG image are not written. Returns the bytes written.
int PatcherApply(int offset, const char* text);
