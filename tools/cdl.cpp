// The code/data log: marking before each instruction and vector fetch, the
// counts kept as it goes, and the ".cdl" and stripped-image files.
#include "tools/cdl.h"
#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <vector>
#include "core/bus.h"
#include "core/cpu.h"
#include "core/emu.h"
#include "core/ines.h"
#include "tools/debugger.h"
#include "tools/opcodes.h"

// The log and done arrays have cdl.size entries each and are allocated and freed together.
// undefined_count is the number of bytes with neither mark. A byte that is both code and data
// counts in both other totals, so the three can add up to more than the size.
CdlState cdl;

namespace {

// $8000 gives 0, $A000 gives 4, $C000 gives 8 and $E000 gives 0x0C.
inline uint8_t WindowBits(uint32_t address) { return uint8_t(((address >> 13) & 3) << 2); }

// The log offset of a CPU address, or -1 (below 0x8000, unmapped, or
// outside the image).
inline int64_t Offset(uint32_t address) {
  if (address < 0x8000) return -1;
  const uint8_t* page = prg_pages[(address >> 11) & 31];
  if (!page) return -1;
  // Page pointers are pre-offset, so page + address is the byte itself. The subtraction is
  // unsigned: a byte below the image wraps to a huge offset, and one comparison rejects both
  // sides.
  uintptr_t offset = reinterpret_cast<uintptr_t>(page) + address - reinterpret_cast<uintptr_t>(cdl.image);
  return offset < cdl.size ? int64_t(offset) : -1;
}

void MarkData(uint32_t address, bool indirect) {
  int64_t d = Offset(address);
  if (d < 0) return;
  uint8_t& b = cdl.log[d];
  // The first data access settles the flags: a byte first read directly does not gain
  // CdlIndirectData from a later indirect read. A byte already logged as code has left
  // undefined_count and must not be taken off twice.
  if (b & CdlData) return;
  if (!(b & CdlCode)) cdl.undefined_count--;
  b |= WindowBits(address) | CdlData | (indirect ? CdlIndirectData : 0);
  cdl.data_count++;
}

// A size of 0 succeeds without looking at data, which lets a game without CHR ROM pass through the
// last write of WriteStripped.
bool WriteAll(FILE* fp, const void* data, size_t size) { return size == 0 || fwrite(data, 1, size, fp) == size; }

struct StrippedImage {
  const uint8_t* prg;
  uint32_t prg_size;
};

bool WriteStripped(FILE* fp, void* context) {
  const StrippedImage& s = *static_cast<const StrippedImage*>(context);
  if (!WriteAll(fp, ines_header, 16)) return false;
  // Bit 2 of header byte 6 announces a 512-byte trainer, which sits between the header and the
  // PRG.
  if ((ines_header[6] & 4) && trainer && !WriteAll(fp, trainer, 512)) return false;
  // The zeroing is done on a copy, because s.prg is the image the game is running from.
  std::vector<uint8_t> prg(s.prg, s.prg + s.prg_size);
  for (uint32_t i = 0; i < s.prg_size; i++)
    if (!(cdl.log[i] & (CdlCode | CdlData))) prg[i] = 0;
  if (!WriteAll(fp, prg.data(), prg.size())) return false;
  size_t chr = ines_image.chr_bytes;
  if (chr && (!VROM || VROM_size < chr)) return false;
  return WriteAll(fp, VROM, chr);
}

}  // namespace

bool CdlOpen(std::string* error) {
  if (!game_info) {
    *error = "You must have a game loaded before you can use the Code Data Logger.";
    return false;
  }
  if (game_info->type == GameType::Nsf) {
    *error = "Sorry, you can't yet use the Code Data Logger with NSFs.";
    return false;
  }
  uint32_t size;
  uint8_t* image = DbgPrgImage(&size);
  if (!image || !size) {
    *error = "This game has no PRG image to log.";
    return false;
  }
  // Both arrays are obtained before the old log is closed, so a failed allocation leaves an open
  // log untouched.
  uint8_t* log = static_cast<uint8_t*>(calloc(size, 1));
  uint8_t* done = static_cast<uint8_t*>(calloc(size, 1));
  if (!log || !done) {
    free(log);
    free(done);
    *error = "Error allocating memory!";
    return false;
  }
  // CdlClose clears the whole state, logging included, so the flag is kept here and restored once
  // the new arrays are in place. The hooks are then chosen again to match.
  bool was_logging = cdl.logging;
  CdlClose();
  cdl.log = log;
  cdl.done = done;
  cdl.size = size;
  cdl.image = image;
  cdl.code_count = cdl.data_count = 0;
  cdl.undefined_count = size;
  cdl.logging = was_logging;
  DbgHooksInstall();
  return true;
}

void CdlClose() {
  // The hooks are chosen again with logging off while the arrays still exist. The reset at the end
  // leaves null pointers and a size of 0, so closing twice does no harm.
  cdl.logging = false;
  DbgHooksInstall();
  free(cdl.log);
  free(cdl.done);
  cdl = CdlState{};
}

bool CdlIsOpen() { return cdl.log != nullptr; }

bool CdlMatchesGame() {
  uint32_t size;
  uint8_t* image = DbgPrgImage(&size);
  return cdl.log && game_info && image == cdl.image && size == cdl.size;
}

void CdlReset() {
  if (!cdl.log) return;
  memset(cdl.log, 0, cdl.size);
  // The shortcuts must go with the log: an instruction still marked done would take the quick path
  // in CdlLogInstruction and its bytes would never be marked again.
  CdlForgetShortcuts();
  cdl.code_count = cdl.data_count = 0;
  cdl.undefined_count = cdl.size;
  cdl.after_indirect_jump = false;
}

void CdlForgetShortcuts() {
  if (cdl.done) memset(cdl.done, 0, cdl.size);
}

void CdlStart() {
  cdl.logging = cdl.log != nullptr;
  DbgHooksInstall();
}

void CdlPause() {
  cdl.logging = false;
  DbgHooksInstall();
}

// The instruction at pc marked; afterwards, when running it again can mark
// nothing more (every byte code, and its operand never reaching the PRG
// whatever the registers and banks), it is remembered as done.
__attribute__((noinline)) static void LogInstructionSlowly(uint32_t pc) {
  uint8_t b[3];
  int64_t o = Offset(pc);
  bool all_code = o >= 0;
  if (o >= 0) {
    b[0] = cdl.image[o];
    int size = opcode_size[b[0]];
    for (int k = 0; k < size; k++) {
      uint32_t address = (pc + uint32_t(k)) & 0xFFFF;
      // Each byte is translated by itself, since an instruction may run across a 2 KiB page
      // boundary into a different bank. One byte outside the image is enough to keep the
      // instruction from being marked done.
      int64_t ok = k == 0 ? o : Offset(address);
      if (ok < 0) {
        b[k] = DbgGetMem(uint16_t(address));
        all_code = false;
        continue;
      }
      b[k] = cdl.image[ok];
      uint8_t& flags = cdl.log[ok];
      if (flags & CdlCode) continue;
      if (!(flags & CdlData)) cdl.undefined_count--;
      flags |= WindowBits(address) | CdlCode | (cdl.after_indirect_jump ? CdlIndirectCode : 0);
      cdl.code_count++;
    }
    if (size == 0) all_code = false;
  } else {
    b[0] = DbgGetMem(uint16_t(pc));
    for (int k = 1; k < opcode_size[b[0]]; k++) b[k] = DbgGetMem(uint16_t(pc + uint32_t(k)));
  }
  // This is set for the next instruction, after the marks above have used the old value. 0x6C is
  // JMP (indirect).
  cdl.after_indirect_jump = b[0] == 0x6C;
  // Only instructions that access memory have data: JSR and JMP do not.
  uint8_t mode = opcode_access[b[0]] ? opcode_mode[b[0]] : uint8_t(EaNone);
  uint32_t word = b[1] | (uint32_t(b[2]) << 8);
  // Indexed operands are judged by their furthest reach, the word plus $FF: $7F00 stays below at
  // $7FFF, but $7F80 can reach $807F. Indirect modes never qualify, because their zero-page
  // pointer can change.
  bool fixed_below_prg = true;
  switch (mode) {
    case EaAbsolute:
    case EaAbsoluteX:
    case EaAbsoluteY:
    case EaIndirectX:
    case EaIndirectY: {
      int ea = DbgEffectiveAddress(b, cpu.x, cpu.y, DbgGetMem);
      if (ea >= 0x8000) MarkData(uint32_t(ea), mode == EaIndirectX || mode == EaIndirectY);
      if (mode == EaIndirectX || mode == EaIndirectY) fixed_below_prg = false;
      else if (word + (mode == EaAbsolute ? 0u : 0xFFu) >= 0x8000u) fixed_below_prg = false;
      break;
    }
    default: break;   // no operand, or zero page (never PRG)
  }
  // JMP (indirect) is never done: the quick path clears after_indirect_jump, and the target would
  // lose its CdlIndirectCode flag.
  if (all_code && fixed_below_prg && b[0] != 0x6C) cdl.done[o] = 1;
}

// The common case, an instruction already done, costs a few loads. The
// test holds below 0x8000 too (a board may show PRG there): "done" says the
// operand can never reach the PRG, and code there is not logged anyway. A
// null page gives an offset far outside the image.
void CdlLogInstruction() {
  uint32_t pc = cpu.pc;
  uintptr_t o = reinterpret_cast<uintptr_t>(prg_pages[pc >> 11]) + pc - reinterpret_cast<uintptr_t>(cdl.image);
  if (o < cdl.size && cdl.done[o]) {
    cdl.after_indirect_jump = false;
    return;
  }
  LogInstructionSlowly(pc);
}

void CdlLogVector(int vector) {
  // The order follows the argument: reset, NMI, IRQ.
  static const uint16_t kVectors[3] = {0xFFFC, 0xFFFA, 0xFFFE};
  if (!cdl.log || vector < 0 || vector > 2) return;
  for (uint32_t a = kVectors[vector]; a <= kVectors[vector] + 1u; a++) {
    int64_t d = Offset(a);
    // A byte with any flag is left as it is, so a vector byte already logged as code does not
    // become data here. The 0x0C below is the window of $E000-$FFFF, where the three vectors lie.
    if (d < 0 || cdl.log[d]) continue;
    cdl.log[d] = CdlData | 0x0C;
    cdl.data_count++;
    cdl.undefined_count--;
  }
}

bool CdlLoad(const char* path, std::string* error) {
  if (!cdl.log) {
    *error = "The Code Data Logger is not open.";
    return false;
  }
  FILE* fp = fopen(path, "rb");
  if (!fp) {
    *error = std::string("Error Opening File \"") + path + "\": " + strerror(errno);
    return false;
  }
  // The buffer has one byte to spare, so a longer file reads as size + 1 bytes and fails the
  // comparison below without being read in full.
  std::vector<uint8_t> data(size_t(cdl.size) + 1);
  size_t n = fread(data.data(), 1, data.size(), fp);
  bool read_error = ferror(fp) != 0;
  fclose(fp);
  if (read_error) {
    *error = std::string("Error reading \"") + path + "\".";
    return false;
  }
  if (n != cdl.size) {
    *error = std::string("\"") + path + "\" is not a code/data log of this game: it holds " +
             (n > cdl.size ? "more than " + std::to_string(cdl.size) : std::to_string(n)) +
             " bytes, the game's PRG has " + std::to_string(cdl.size) + ".";
    return false;
  }
  // The whole file is checked before the merge starts, so a refusal at a late byte cannot leave
  // the log half merged.
  for (size_t i = 0; i < n; i++) {
    if (data[i] & 0xC0) {
      *error = std::string("\"") + path + "\" is not a code/data log: byte " + std::to_string(i) +
               " has flags no log sets.";
      return false;
    }
  }
  for (size_t i = 0; i < n; i++) {
    // The counts compare old and new flags, so they come before the OR. A file byte of 0x01 over a
    // log byte of 0x02 adds one to code_count, leaves undefined_count alone and gives 0x03.
    uint8_t a = data[i], &b = cdl.log[i];
    if ((a & CdlCode) && !(b & CdlCode)) cdl.code_count++;
    if ((a & CdlData) && !(b & CdlData)) cdl.data_count++;
    if ((a & (CdlCode | CdlData)) && !(b & (CdlCode | CdlData))) cdl.undefined_count--;
    b |= a;
  }
  return true;
}

bool CdlSave(const char* path, std::string* error) {
  if (!cdl.log) {
    *error = "The Code Data Logger is not open.";
    return false;
  }
  if (!EmuReplaceFileWithBytes(path, cdl.log, cdl.size)) {
    *error = std::string("Error Opening File \"") + path + "\": the log could not be written.";
    return false;
  }
  return true;
}

bool CdlSaveStripped(const char* path, std::string* error) {
  if (!cdl.log || cdl.code_count == 0) {
    *error = "Unable to Generate Stripped Rom. Get Something Logged and try again.";
    return false;
  }
  // DbgPrgImage may have given a chip slot's memory instead of ROM, which has no iNES header to go
  // with it. The size must also agree with the PRG size taken from that header.
  if (!ROM || cdl.image != ROM || ines_image.prg_bytes != cdl.size) {
    *error = "Only iNES images can be stripped.";
    return false;
  }
  StrippedImage s{cdl.image, cdl.size};
  if (!EmuReplaceFile(path, WriteStripped, &s)) {
    *error = std::string("Error Opening File \"") + path + "\": the stripped image could not be written.";
    return false;
  }
  return true;
}

std::string CdlStatText(uint32_t count) {
  char text[64];
  // With the logger closed the size is 0 and the percentage is given as 0. A count of 0x2000 in
  // 0x8000 bytes gives "0x002000 25.00%".
  float percent = cdl.size ? float(count) / float(cdl.size) * 100.0f : 0.0f;
  snprintf(text, sizeof text, "0x%06x %.2f%%", count, double(percent));
  return text;
}
