// Inline assembler patches with their undo bytes, and the ROM data editor.
#include "tools/patcher.h"
#include <cctype>
#include <cstdio>
#include <cstring>
#include <vector>
#include "core/bus.h"
#include "core/ines.h"
#include "tools/cdl.h"
#include "tools/debugger.h"
#include "tools/disasm.h"
#include "tools/opcodes.h"
#include "tools/text_out.h"

// Patches the PRG image in memory, by typed instructions or by raw hex bytes, with each write
// bounds-checked in PutPrgByte. The assembler works on asm_state: AsmOpen empties it, AsmEnter
// appends instructions end to end from the start address, AsmApply writes them and saves the old
// bytes, and AsmUndo takes the last one off. The data editor keeps no state of its own. File
// offsets count the 16 header bytes and image offsets do not, hence the repeated subtraction of
// 16.
AsmState asm_state;

namespace {

// Writes one patch byte at image offset (relative to the PRG start).
bool PutPrgByte(int prg_offset, uint8_t value) {
  uint32_t size;
  uint8_t* image = DbgPrgImage(&size);
  if (!image || prg_offset < 0 || uint32_t(prg_offset) >= size) return false;
  image[prg_offset] = value;
  CdlForgetShortcuts();   // the instructions there may have changed
  return true;
}

// Outside the image this reads 0, which a caller can't tell from a stored zero.
uint8_t GetPrgByte(int prg_offset) {
  uint32_t size;
  uint8_t* image = DbgPrgImage(&size);
  if (!image || prg_offset < 0 || uint32_t(prg_offset) >= size) return 0;
  return image[prg_offset];
}

// Also the byte offset of patch number count from the start: with sizes 2, 3 and 1, patch 2 begins
// at 2 + 3 = 5.
int TotalSize(int count) {
  int total = 0;
  for (int i = 0; i < count; i++) total += AsmPatchSize(i);
  return total;
}

}  // namespace

void AsmOpen(uint16_t start) {
  asm_state = AsmState{};
  asm_state.start = start;
}

int AsmPatchSize(int index) { return opcode_size[asm_state.patches[index][0]]; }

uint32_t AsmNextAddress() { return asm_state.start + uint32_t(TotalSize(asm_state.patch_count)); }

int AsmEnter(const char* text) {
  if (asm_state.patch_count >= kAsmMaxPatches) return AsmFull;
  uint32_t address = AsmNextAddress();
  uint8_t out[3];
  // The range test comes before the cast, which would wrap 0x10000 to address 0.
  if (address > 0xFFFF || DbgAssemble(out, uint16_t(address), text) != 0) return AsmSyntaxError;
  // Three bytes at 0xFFFD end at exactly 0x10000 and pass; at 0xFFFE they give 0x10001 and are
  // refused.
  if (address + opcode_size[out[0]] > 0x10000) return AsmPastEnd;
  memcpy(asm_state.patches[asm_state.patch_count], out, 3);
  asm_state.patch_count++;
  return AsmAdded;
}

std::string AsmPatchLine(int index) {
  const uint8_t* b = asm_state.patches[index];
  uint32_t address = asm_state.start + uint32_t(TotalSize(index));
  int size = opcode_size[b[0]];
  char buffer[96];
  TextOut o{buffer};
  o.Text("00:");
  o.Hex4(address);
  o.Char(':');
  for (int i = 0; i < 3; i++) {
    if (i < size) {
      o.Hex2(b[i]);
      o.Char(' ');
    } else {
      o.Spaces(3);
    }
  }
  o.Char(' ');
  return std::string(buffer, size_t(o.at - buffer)) + DbgInstructionText(uint16_t(address + size), b);
}

bool AsmApply() {
  if (asm_state.patch_count == 0) return false;
  int base = DbgNesFileAddress(asm_state.start);
  if (base < 0) return false;
  int i = 0;
  for (int p = 0; p < asm_state.patch_count; p++) {
    for (int k = 0; k < AsmPatchSize(p); k++, i++) {
      int offset = base - 16 + i;
      // Saves a byte the first time it is overwritten. After a three-byte apply undo_count is 3,
      // so a second apply with two more bytes skips 0 to 2 and saves 3 and 4; saving again would
      // replace the originals with patched bytes. The 64 patches of three bytes just fill the 192
      // undo bytes.
      if (i == asm_state.undo_count && i < kAsmMaxUndo) {
        asm_state.undo[i] = GetPrgByte(offset);
        asm_state.undo_count++;
      }
      PutPrgByte(offset, asm_state.patches[p][k]);
    }
  }
  asm_state.applied = true;
  return true;
}

bool AsmUndo() {
  if (asm_state.patch_count == 0) return false;
  int removed = asm_state.patch_count - 1;
  int size = AsmPatchSize(removed);
  int s = TotalSize(removed);
  asm_state.patch_count = removed;
  if (s < asm_state.undo_count) {
    int base = DbgNesFileAddress(asm_state.start);
    if (base >= 0)
      for (int k = 0; k < size && s + k < asm_state.undo_count; k++)
        PutPrgByte(base - 16 + s + k, asm_state.undo[s + k]);
    // Dropping the saved bytes lets a later apply at this position save them afresh.
    asm_state.undo_count = s;
    asm_state.applied = true;
  }
  memset(asm_state.patches[removed], 0, 3);
  return true;
}

std::string AsmSaveQuestion() {
  int a = DbgNesFileAddress(asm_state.start);
  int total = TotalSize(asm_state.patch_count);
  if (total == 0) return "Undo all previously applied patches?";
  char text[96];
  snprintf(text, sizeof text, "Write patch data to file at addresses 0x%06X - 0x%06X?", a, a + total - 1);
  return text;
}

// ---- ROM data editor --------------------------------------------------------------

int PatcherSelect(const char* text, bool file_address, std::string* error) {
  unsigned value = 0;
  int digits = 0;
  // Reads up to six hex digits and stops at the first other character. Empty or null text gives 0,
  // which as a file offset falls in the header and is refused.
  for (const char* p = text ? text : ""; *p && digits < 6; p++, digits++) {
    if (!isxdigit(static_cast<unsigned char>(*p))) break;
    value = value * 16 + unsigned(isdigit(static_cast<unsigned char>(*p)) ? *p - '0' : toupper(*p) - 'A' + 10);
  }
  int offset = file_address ? int(value) : DbgNesFileAddress(value);
  uint32_t size;
  DbgPrgImage(&size);
  if (offset >= 0 && offset < 16) {
    *error = "Sorry, iNes Header editing isn't supported";
    return -1;
  }
  if (offset < 0 || uint32_t(offset) >= 16 + size) {
    *error = "Error: .Nes offset outside of PRG rom";
    return -1;
  }
  return offset;
}

int PatcherCpuAddress(int offset) {
  uint32_t size;
  uint8_t* image = DbgPrgImage(&size);
  if (!image || offset < 16) return -1;
  // Walks the 2 KiB pages from 0x8000 upwards, so the first match is the lowest address. If 0x9000
  // shows image byte 0x1000, file offset 0x1015 is image byte 0x1005 and gives 0x9005.
  for (uint32_t page = 16; page < 32; page++) {
    uint32_t a = page << 11;
    int first = DbgPrgAddress(a);
    if (first < 0) continue;
    // The page shows 2 KiB of the image from its first byte on.
    if (offset - 16 >= first && offset - 16 < first + 0x800) return int(a) + (offset - 16 - first);
  }
  return -1;
}

std::string PatcherDataText(int offset) {
  std::string text;
  uint32_t size;
  uint8_t* image = DbgPrgImage(&size);
  for (int i = 0; i < 8 && image && offset - 16 + i >= 0 && uint32_t(offset - 16 + i) < size; i++) {
    char hex[4];
    snprintf(hex, sizeof hex, "%02X", image[offset - 16 + i]);
    if (!text.empty()) text += ' ';
    text += hex;
  }
  return text;
}

int PatcherApply(int offset, const char* text) {
  std::vector<int> digits;
  for (const char* p = text ? text : ""; *p; p++) {
    if (!isxdigit(static_cast<unsigned char>(*p))) continue;
    digits.push_back(isdigit(static_cast<unsigned char>(*p)) ? *p - '0' : toupper(*p) - 'A' + 10);
  }
  // "ABC" becomes 0, A, B, C and is written as 0A BC.
  if (digits.size() % 2) digits.insert(digits.begin(), 0);
  int written = 0;
  for (size_t i = 0; i + 1 < digits.size(); i += 2) {
    uint8_t value = uint8_t(digits[i] << 4 | digits[i + 1]);
    if (PutPrgByte(offset - 16 + int(i / 2), value)) written++;
  }
  return written;
}
