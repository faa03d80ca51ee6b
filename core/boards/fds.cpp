// The Famicom Disk System's RAM adapter and drive.
#include "core/boards/fds.h"
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <vector>
#include "core/bus.h"
#include "core/console.h"
#include "core/cpu.h"
#include "core/files/file.h"
#include "core/files/md5.h"
#include "core/files/names.h"
#include "core/files/replace.h"
#include "core/hooks.h"
#include "core/log.h"
#include "core/ppu/video.h"
#include "core/sound/fds_sound.h"
#include "core/state/state.h"

// Emulates a disk drive and its adapter on top of an in-memory copy of each disk side. FdsInstall
// publishes FdsLoad, which builds everything in locals, commits it to the shared state below and
// hooks GameEvent_. The power event then installs the register handlers and the cycle hook, and
// inserts side 0. From there the program moves a byte position through register accesses, while
// TimerHook counts cycles down to two separate interrupts. The close event writes changed sides to
// the save file before it frees them.
FdsState fds;

namespace {

std::string bios_choice;
const char kDiskMagic[] = "*NINTENDO-HVC*";
// Room for a 16-byte header and one side more than the maximum: 16 + 9 * 65500 = 589516 bytes.
// ReadAll cuts longer files here.
enum : size_t { kMaxImageSize = 16 + size_t(kFdsMaxSides + 1) * kFdsSideSize };

// Must hold before Disk() is called, since kFdsNoDisk (255) would index far past the side table.
bool HasDisk() { return fds.inserted_side != kFdsNoDisk && fds.inserted_side < fds.side_count; }
uint8_t* Disk() { return fds.sides[fds.inserted_side]; }

// Nulls each entry after freeing it, so tables that are partly filled or already freed can be
// passed again.
void FreeSides(uint8_t* sides[kFdsMaxSides]) {
  for (int i = 0; i < kFdsMaxSides; i++) {
    free(sides[i]);
    sides[i] = nullptr;
  }
}

// ---- Adapter registers -----------------------------------------------------------

void AdapterWrite(uint32_t address, uint8_t value) {
  // The new value reaches fds.regs only after the switch, so each case still sees the previous
  // register contents. The $4025 case depends on that to detect a bit changing.
  switch (address) {
    case 0x4020:
      CpuIrqClear(IrqExternal);
      // Replaces one half and keeps the other: with a reload of $1234, writing $56 here gives
      // $1256. The running count is untouched until $4022 is written.
      fds.timer_reload = (fds.timer_reload & 0xFF00) | value;
      break;
    case 0x4021:
      CpuIrqClear(IrqExternal);
      fds.timer_reload = (fds.timer_reload & 0x00FF) | (value << 8);
      break;
    case 0x4022:
      CpuIrqClear(IrqExternal);
      fds.timer_count = fds.timer_reload;
      fds.timer_control = value & 3;
      break;
    case 0x4024:
      // A byte is stored only with a disk in, bit 2 of $4025 clear, bit 0 of $4023 set and the
      // position inside the side.
      if (HasDisk() && !(fds.regs[5] & 4) && (fds.regs[3] & 1) && fds.disk_pos <= kFdsSideSize - 1) {
        // The first two writes after write_skip is armed are swallowed and leave the disk
        // unchanged.
        if (fds.write_skip > 0) {
          fds.write_skip--;
        } else if (fds.disk_pos >= 2) {
          // Data lands two bytes behind the position, so position 10 writes byte 8. The position
          // does not move here; reads of $4031 advance it.
          Disk()[fds.disk_pos - 2] = value;
          fds.disk_written = 1;
        }
      }
      break;
    case 0x4025:
      CpuIrqClear(IrqExternal2);
      if (HasDisk()) {
        // Bit 6 falling while bit 4 is clear steps the position back two, stopping at 0: 100
        // becomes 98, 1 becomes 0. The position is unsigned, so a plain subtraction would wrap.
        if (!(value & 0x40) && (fds.regs[5] & 0x40) && !(value & 0x10)) {
          fds.disk_pos = fds.disk_pos >= 2 ? fds.disk_pos - 2 : 0;
          fds.disk_irq_delay = 200;
        }
        // Rearmed by every $4025 write with bit 2 clear, not just when the bit changes.
        if (!(value & 4)) fds.write_skip = 2;
        // Bit 1 rewinds to the start of the side. It comes after the step back above, so it wins
        // when both apply.
        if (value & 2) {
          fds.disk_pos = 0;
          fds.disk_irq_delay = 200;
        }
        if (value & 0x40) fds.disk_irq_delay = 200;
      }
      CartSetMirroring((value & 8) ? 0 : 1);
      break;
    default: break;
  }
  fds.regs[address - 0x4020] = value;
}

uint8_t AdapterRead(uint32_t address) {
  switch (address) {
    case 0x4030: {
      // The pending lines are sampled before they are cleared: with both raised the read returns
      // 3, and the next one returns 0 unless a line was raised again.
      uint8_t v = static_cast<uint8_t>(((cpu.irq_lines & IrqExternal) ? 1 : 0) |
                                       ((cpu.irq_lines & IrqExternal2) ? 2 : 0));
      CpuIrqClear(IrqExternal | IrqExternal2);
      return v;
    }
    case 0x4031:
      if (!HasDisk()) return fds.last_byte;
      fds.last_byte = Disk()[fds.disk_pos < kFdsSideSize ? fds.disk_pos : kFdsSideSize - 1];
      if (fds.disk_pos < 64999) fds.disk_pos++;
      // Reading a byte acknowledges the disk interrupt and schedules the next one 150 cycles
      // later, which paces a transfer loop.
      fds.disk_irq_delay = 150;
      CpuIrqClear(IrqExternal2);
      return fds.last_byte;
    case 0x4032: {
      if (!HasDisk()) return cpu.data_bus | 7;
      uint8_t v = cpu.data_bus & ~7;
      // With a disk in, bit 1 reads as set unless $4025 has bit 0 set and bit 1 clear. The upper
      // five bits are whatever was on the data bus.
      if (!(fds.regs[5] & 1) || (fds.regs[5] & 2)) v |= 2;
      return v;
    }
    case 0x4033: return 0x80;
    default: return cpu.data_bus;
  }
}

// A count of 0 means stopped, even with the enable bit set.
void TimerHook(int cycles) {
  if ((fds.timer_control & 2) && fds.timer_count) {
    fds.timer_count -= cycles;
    if (fds.timer_count <= 0) {
      if (fds.timer_control & 1) {
        // The overshoot is dropped: a count of 3 less 5 cycles restarts at the full reload value,
        // not 2 below it.
        fds.timer_count = fds.timer_reload;
      } else {
        // A one-shot timer disables itself and also loses its reload value, so both must be
        // written again.
        fds.timer_control &= ~2;
        fds.timer_reload = 0;
        fds.timer_count = 0;
      }
      CpuIrqRaise(IrqExternal);
    }
  }
  if (fds.disk_irq_delay > 0) {
    fds.disk_irq_delay -= cycles;
    // Bit 7 of $4025 is looked at only when the delay runs out. If it is clear then, no interrupt
    // is raised for that byte.
    if (fds.disk_irq_delay <= 0 && (fds.regs[5] & 0x80)) CpuIrqRaise(IrqExternal2);
  }
}

// ---- States: the sides travel as their difference from the loaded disk ---------

void XorBaseline() {
  // XOR undoes itself, so a second pass restores the sides. A byte loaded as $12 and now $34
  // becomes $26, then $34 again; unchanged bytes become 0.
  for (int s = 0; s < fds.side_count; s++)
    for (int i = 0; i < kFdsSideSize; i++) fds.sides[s][i] ^= fds.baseline[s][i];
}

void Restore(int version) {
  CartSetMirroring((fds.regs[5] & 8) ? 0 : 1);
  // States newer than version 9809 hold the sides as differences and must be turned back into disk
  // contents; in older ones the sides are used as they were read.
  if (version > 9809) XorBaseline();
  // The position and side numbers come from the state file and are used as indexes, so they are
  // forced into range here.
  if (fds.disk_pos >= kFdsSideSize) fds.disk_pos = kFdsSideSize - 1;
  if (fds.inserted_side != kFdsNoDisk && fds.inserted_side >= fds.side_count) fds.inserted_side = kFdsNoDisk;
  if (fds.selected_side >= fds.side_count) fds.selected_side = 0;
}

void RegisterState() {
  // The same function serves as both callbacks because it is its own inverse.
  StateResetExtra(XorBaseline, XorBaseline);
  AddExStateLink(fds_sound_state_fields);
  for (int s = 0; s < fds.side_count; s++) {
    // One tag per side, "DDT0" to "DDT7" at most, as FdsParseImage never yields more than eight
    // sides.
    const char tag[5] = {'D', 'D', 'T', static_cast<char>('0' + s), 0};
    AddExState(fds.sides[s], kFdsSideSize, 0, tag);
  }
  AddExState(fds.ram, 32768, 0, "FDSR");
  AddExState(fds.regs, 6, 0, "FREG");
  AddExState(fds.chr_ram, 8192, 0, "CHRR");
  AddExState(&fds.timer_count, 4, 1, "IRQC");
  AddExState(&fds.timer_reload, 4, 1, "IQL1");
  AddExState(&fds.timer_control, 1, 0, "IRQA");
  AddExState(&fds.write_skip, 1, 0, "WSKI");
  AddExState(&fds.disk_pos, 4, 1, "DPTR");
  AddExState(&fds.disk_irq_delay, 4, 1, "DSIR");
  AddExState(&fds.selected_side, 1, 0, "SELD");
  AddExState(&fds.inserted_side, 1, 0, "INDI");
  AddExState(&fds.disk_written, 1, 0, "DSKW");
}

// ---- Power and close ---------------------------------------------------------------

void Power() {
  // Resets the adapter only; the disk sides and the disk_written flag keep their values, so
  // changes survive a power cycle.
  memset(fds.regs, 0, sizeof fds.regs);
  fds.disk_irq_delay = 0;
  fds.disk_pos = 0;
  fds.write_skip = 0;
  CartSetMirroring(1);
  // Chip 0 is the BIOS and chip 1 the RAM, as FdsLoad set them up. Reads cover both, but the write
  // handler below stops at $DFFF, leaving out the BIOS area.
  CartMapPrg8(0, 0xE000, 0);
  CartMapPrg32(1, 0x6000, 0);
  BusSetReader(0x6000, 0xFFFF, CartRead);
  BusSetWriter(0x6000, 0xDFFF, CartWrite);
  CartMapChr8(0, 0);
  game_hooks.cpu_cycle = TimerHook;
  game_hooks.state_restore = Restore;
  BusSetReader(0x4030, 0x4033, AdapterRead);
  BusSetWriter(0x4020, 0x4025, AdapterWrite);
  fds.timer_control = 0;
  fds.timer_reload = 0;
  fds.timer_count = 0;
  FdsSoundPower();
  // FdsLoad leaves the drive empty; this is where the first side goes in.
  fds.inserted_side = 0;
  fds.selected_side = 0;
}

bool WriteSides(FILE* fp, void*) {
  // Writes the sides back to back with no header. FdsParseImage accepts that form and derives the
  // side count from the size.
  for (int s = 0; s < fds.side_count; s++)
    if (fwrite(fds.sides[s], 1, kFdsSideSize, fp) != kFdsSideSize) return false;
  return true;
}

void Close() {
  // Has to run before the sides are freed. The flag is also set when FdsLoad took its sides from a
  // save file, so that file is then rewritten even without new writes.
  if (fds.disk_written) {
    std::string path = EmuMakeFileName(FileKind::DiskSave, 0, nullptr);
    if (!EmuReplaceFile(path.c_str(), WriteSides, nullptr))
      EmuPrintError("Error saving FDS image!\n\n%s: the file could not be written; it keeps what it held before.",
                    path.c_str());
  }
  FreeSides(fds.sides);
  FreeSides(fds.baseline);
  free(fds.ram);
  free(fds.chr_ram);
  fds.ram = fds.chr_ram = nullptr;
  // Zero sides makes FdsLoaded and HasDisk false, so host commands after closing do not touch the
  // freed buffers.
  fds.side_count = 0;
  fds.inserted_side = kFdsNoDisk;
}

void GameEvent_(GameEvent event) {
  if (event == GameEvent::Power) Power();
  else if (event == GameEvent::Close) Close();
}

// Reads a whole game file (bounded) into bytes.
bool ReadAll(GameFile* file, std::vector<uint8_t>* bytes) {
  if (file->size > kMaxImageSize) {
    bytes->resize(kMaxImageSize);
  } else {
    bytes->resize(file->size);
  }
  size_t got = GameFileRead(file, bytes->data(), bytes->size());
  // Shrinks to what was really read, so a short read is judged by its true length.
  bytes->resize(got);
  return true;
}

// The BIOS the choice names, into out; false with the error shown.
bool ReadBios(uint8_t out[kFdsBiosSize]) {
  if (bios_choice == "builtin") {
    size_t size = 0;
    const uint8_t* data = FdsBuiltinBios(&size);
    if (size != kFdsBiosSize) {
      EmuPrintError("Error reading FDS BIOS ROM image.\n\nThe built-in substitute BIOS is damaged.");
      return false;
    }
    memcpy(out, data, kFdsBiosSize);
    return true;
  }
  std::string path = bios_choice.empty() ? EmuMakeFileName(FileKind::DiskBios, 0, nullptr) : bios_choice;
  GameFile* file = GameFileOpen(path.c_str(), "rb", nullptr, -1);
  if (!file) {
    EmuPrintError(
        "FDS BIOS ROM image missing!\n\n%s: no such file.\n"
        "To boot with the built-in substitute BIOS instead, tick Config > Disk System: Built-in "
        "Substitute BIOS (the setting fdsbios = builtin), or run zorven-run with --fds-bios builtin.",
        path.c_str());
    return false;
  }
  uint32_t size = file->size;
  // A file of the wrong size is not read at all; got stays 0 and the check below reports it.
  size_t got = size == kFdsBiosSize ? GameFileRead(file, out, kFdsBiosSize) : 0;
  GameFileClose(file);
  if (size != kFdsBiosSize || got != kFdsBiosSize) {
    EmuPrintError("Error reading FDS BIOS ROM image.\n\n%s: %u bytes, not the 8192 of a BIOS image.", path.c_str(),
                  size);
    return false;
  }
  return true;
}

}  // namespace

// ---- Image -------------------------------------------------------------------------

int FdsParseImage(const uint8_t* data, size_t size, uint8_t* sides[kFdsMaxSides], int* count,
                  const char** reason) {
  // Cleared before any return, so a caller may hand the table to FreeSides even after a failure.
  for (int i = 0; i < kFdsMaxSides; i++) sides[i] = nullptr;
  *count = 0;
  *reason = nullptr;
  const uint8_t* body = data;
  size_t body_size = size;
  int wanted;
  if (size >= 16 && memcmp(data, "FDS\x1A", 4) == 0) {
    wanted = data[4];
    body = data + 16;
    body_size = size - 16;
  } else if (size >= 15 && memcmp(data + 1, kDiskMagic, 14) == 0) {
    // Without a header the size gives the count: 131000 / 65500 = 2. Anything shorter than one
    // side counts as 1 here and is refused below as truncated.
    wanted = static_cast<int>((size > size_t(kFdsSideSize) ? size : size_t(kFdsSideSize)) / kFdsSideSize);
  } else {
    return -1;
  }
  // A header may claim any count from 0 to 255; it is held to 1 to 8.
  if (wanted < 1) wanted = 1;
  if (wanted > kFdsMaxSides) wanted = kFdsMaxSides;
  // Only whole sides are taken; an image cut short inside its first side is refused.
  int present = static_cast<int>(body_size / kFdsSideSize);
  if (present < 1) {
    *reason = "the disk image is truncated (its first side is shorter than 65500 bytes)";
    return -2;
  }
  // For a file with a header this is the first look at the disk data itself; for one without, it
  // adds the check that byte 0 is 1.
  if (body[0] != 1 || memcmp(body + 1, kDiskMagic, 14) != 0) {
    *reason = "the disk image's first side does not start with a disk information block";
    return -2;
  }
  // The smaller count wins: a header claiming 4 sides over 131000 bytes of data gives 2.
  int n = wanted < present ? wanted : present;
  for (int s = 0; s < n; s++) {
    sides[s] = static_cast<uint8_t*>(malloc(kFdsSideSize));
    if (!sides[s]) {
      FreeSides(sides);
      *reason = "out of memory";
      return -2;
    }
    memcpy(sides[s], body + size_t(s) * kFdsSideSize, kFdsSideSize);
  }
  *count = n;
  return 0;
}

void FdsSetBiosChoice(const char* choice) { bios_choice = choice ? choice : ""; }
const char* FdsBiosChoice() { return bios_choice.c_str(); }

// Returns false silently when the data is no disk image, and with a message when it is one that
// cannot be used. Each failure path must free whatever was allocated up to that point.
bool FdsLoad(GameFile* file, const char* path) {
  const char* name = path ? path : "disk image";
  std::vector<uint8_t> bytes;
  ReadAll(file, &bytes);
  uint8_t* sides[kFdsMaxSides];
  int count = 0;
  const char* reason = nullptr;
  int parsed = FdsParseImage(bytes.data(), bytes.size(), sides, &count, &reason);
  if (parsed == -1) return false;
  if (parsed == -2) {
    EmuPrintError("%s: %s.", name, reason);
    return false;
  }
  uint8_t bios[kFdsBiosSize];
  if (!ReadBios(bios)) {
    FreeSides(sides);
    return false;
  }
  // An untouched copy of the image, the reference for XorBaseline. It is taken before a save file
  // can replace the sides, so states hold the difference from the original disk.
  uint8_t* baseline[kFdsMaxSides] = {};
  for (int s = 0; s < count; s++) {
    baseline[s] = static_cast<uint8_t*>(malloc(kFdsSideSize));
    if (baseline[s]) memcpy(baseline[s], sides[s], kFdsSideSize);
  }
  uint8_t* ram = static_cast<uint8_t*>(calloc(1, 32768));
  uint8_t* chr = static_cast<uint8_t*>(calloc(1, 8192));
  bool memory_ok = ram && chr;
  // Catches any baseline allocation that failed in the loop above, where a null is left in place.
  for (int s = 0; s < count; s++) memory_ok = memory_ok && baseline[s];
  if (!memory_ok) {
    FreeSides(sides);
    FreeSides(baseline);
    free(ram);
    free(chr);
    EmuPrintError("Error allocating memory!");
    return false;
  }
  // The digest covers the disk as loaded.
  Md5Context md5;
  Md5Begin(&md5);
  // Must come before the save file is applied, otherwise the digest would change whenever the game
  // saves.
  for (int s = 0; s < count; s++) Md5Add(&md5, sides[s], kFdsSideSize);
  uint8_t digest[16];
  Md5End(&md5, digest);

  bool written = false;
  if (!battery_loading_disabled) {
    std::string save = EmuMakeFileName(FileKind::DiskSave, 0, nullptr);
    if (GameFile* saved = GameFileOpen(save.c_str(), "rb", nullptr, -1)) {
      std::vector<uint8_t> saved_bytes;
      ReadAll(saved, &saved_bytes);
      GameFileClose(saved);
      uint8_t* saved_sides[kFdsMaxSides];
      int saved_count = 0;
      const char* why = nullptr;
      // A save file that exists but does not parse, or has a different side count, fails the whole
      // load instead of being ignored. That way Close cannot overwrite it.
      if (FdsParseImage(saved_bytes.data(), saved_bytes.size(), saved_sides, &saved_count, &why) != 0 ||
          saved_count != count) {
        FreeSides(saved_sides);
        FreeSides(sides);
        FreeSides(baseline);
        free(ram);
        free(chr);
        EmuPrintError("Error reading auxillary FDS file.\n\n%s: %s.", save.c_str(),
                      why ? why : "it does not hold the disk's sides");
        return false;
      }
      FreeSides(sides);
      // Takes over the buffers of saved_sides, which must therefore not be freed afterwards.
      for (int s = 0; s < count; s++) sides[s] = saved_sides[s];
      written = true;
    }
  }

  // Nothing can fail from here on.
  memcpy(fds.sides, sides, sizeof fds.sides);
  // Only pointers are copied, so fds now owns the buffers and Close frees them.
  memcpy(fds.baseline, baseline, sizeof fds.baseline);
  fds.side_count = count;
  memcpy(fds.bios, bios, sizeof bios);
  fds.ram = ram;
  fds.chr_ram = chr;
  fds.disk_written = written ? 1 : 0;
  fds.selected_side = 0;
  fds.inserted_side = kFdsNoDisk;
  fds.last_byte = 0;
  memcpy(game_info->md5, digest, 16);
  game_info->type = GameType::DiskSystem;
  game_hooks.event = GameEvent_;
  // Needs side_count and the buffer pointers already in fds, since it registers them directly.
  RegisterState();
  CartResetMapping();
  CartSetupPrg(0, fds.bios, kFdsBiosSize, false);
  CartSetupPrg(1, fds.ram, 32768, true);
  CartSetupChr(0, fds.chr_ram, 8192, true);
  mirror_hard = false;
  CartSetMirroring(1);
  EmuPrintf(" Sides: %d\n\n", count);
  return true;
}

// ---- Commands ------------------------------------------------------------------------

bool FdsLoaded() { return game_info && game_info->type == GameType::DiskSystem && fds.side_count > 0; }

void FdsInsertEject() {
  if (!FdsLoaded()) {
    VideoShowMessage("Not FDS; can't eject disk.");
    return;
  }
  // Bit 0 of the side number is the letter and the rest the disk, counted from 0: side 3 is shown
  // as "Disk 1 Side B".
  const char* side = (fds.selected_side & 1) ? "B" : "A";
  if (fds.inserted_side == kFdsNoDisk) {
    VideoShowMessage("Disk %d Side %s Inserted", fds.selected_side >> 1, side);
    fds.inserted_side = fds.selected_side;
  } else {
    VideoShowMessage("Disk %d Side %s Ejected", fds.selected_side >> 1, side);
    fds.inserted_side = kFdsNoDisk;
  }
}

void FdsSelectSide() {
  if (!FdsLoaded()) {
    VideoShowMessage("Not FDS; can't select disk.");
    return;
  }
  // Selecting is refused while a disk is in, which keeps the selected side matching the inserted
  // one for the eject message.
  if (fds.inserted_side != kFdsNoDisk) {
    VideoShowMessage("Eject disk before selecting.");
    return;
  }
  // Wraps around at the last side: with two sides, 0 goes to 1 and back to 0.
  fds.selected_side = static_cast<uint8_t>(((fds.selected_side + 1) % fds.side_count) & 3);
  VideoShowMessage("Disk %d Side %c Selected", fds.selected_side >> 1, 'A' + (fds.selected_side & 1));
}

void FdsInstall() { emu_loaders.fds = FdsLoad; }
