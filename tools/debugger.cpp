// The breakpoint table, its check before every instruction, stepping and
// the memory view of the debugging tools.
#include "tools/debugger.h"
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include "core/bus.h"
#include "core/cpu.h"
#include "core/emu.h"
#include "core/ines.h"
#include "core/ppu/ppu.h"
#include "tools/condition.h"
#include "tools/opcodes.h"
#include "tools/trace.h"

// Entries 0 to breakpoint_count - 1 are the user's breakpoints, kept without gaps. The entry at
// kStepOverEntry is not counted and holds the temporary breakpoint of DbgStepOver; nonzero flags
// there mean it is armed.
DbgState dbg;
DbgFrontEnd dbg_front_end;
bool (*dbg_nsf_addresses)(uint16_t* load, uint16_t* init, uint16_t* play);

namespace {

char* CopyText(const char* text) { return text ? strdup(text) : nullptr; }

// An entry owns its condition tree and both strings. Zeroing it afterwards makes the slot ready
// for reuse and a second call harmless.
void FreeEntry(Breakpoint* b) {
  DbgFreeCondition(b->condition);
  free(b->condition_text);
  free(b->name);
  memset(b, 0, sizeof *b);
}

bool InRange(const Breakpoint& b, uint32_t value) {
  // An end of 0 means a single address. Otherwise both ends belong to the range: $0300 to $03FF
  // includes $03FF.
  if (b.end_address) return value >= b.address && value <= b.end_address;
  return value == b.address;
}

bool ConditionHolds(const Breakpoint& b) { return !b.condition || DbgEvalCondition(b.condition) != 0; }

bool AnyTrigger() {
  // Disabled breakpoints count as well, so switching one on or off does not change this answer,
  // and DbgToggleBreakpoint can leave the hooks alone.
  return dbg.breakpoint_count > 0 || dbg.step || dbg.step_out ||
         dbg.breakpoints[kStepOverEntry].flags != 0 || dbg.break_on_bad_opcode;
}

void Stop() {
  // The pause is set before the callbacks run, so a callback that calls DbgRun or a step function
  // can lift it again. Both callbacks are optional.
  emu_frame_control.pause_state = PauseStatePaused;
  dbg.breaks++;
  TraceFlush();
  if (dbg_front_end.show_break) dbg_front_end.show_break();
  if (dbg_front_end.hold) dbg_front_end.hold();
}

uint16_t BusWord(uint16_t address) {
  return uint16_t(bus_readers[address](address) | (bus_readers[address + 1](address + 1) << 8));
}

// A name in place of the number: the game's vectors, NSF header addresses.
bool NamedAddress(const char* text, int* out) {
  GameType type = game_info ? game_info->type : GameType::Cartridge;
  if (type == GameType::Nsf) {
    // An NSF knows these three names and no vectors. Without the callback, or when it fails, no
    // name matches and the text is taken as a number.
    uint16_t load, init, play;
    if (!dbg_nsf_addresses || !dbg_nsf_addresses(&load, &init, &play)) return false;
    if (!strcmp(text, "LOAD")) *out = load;
    else if (!strcmp(text, "INIT")) *out = init;
    else if (!strcmp(text, "PLAY")) *out = play;
    else return false;
    return true;
  }
  struct Name { const char* text; uint16_t vector; };
  static const Name kDisk[] = {{"NMI1", 0xDFF6}, {"NMI2", 0xDFF8}, {"NMI3", 0xDFFA}, {"RST", 0xDFFC},
                               {"IRQ", 0xDFFE}, {"BRK", 0xDFFE}};
  static const Name kCart[] = {{"NMI", 0xFFFA}, {"VBL", 0xFFFA}, {"RST", 0xFFFC}, {"IRQ", 0xFFFE},
                               {"BRK", 0xFFFE}};
  const Name* names = type == GameType::DiskSystem ? kDisk : kCart;
  int count = type == GameType::DiskSystem ? 6 : 5;
  for (int i = 0; i < count; i++) {
    // The match is exact and in capitals. The result is the address stored in the vector, not the
    // vector's own: with $00 $C0 at $FFFC, "RST" gives $C000.
    if (!strcmp(text, names[i].text)) {
      *out = BusWord(names[i].vector);
      return true;
    }
  }
  return false;
}

int HexValue(char c) {
  if (c >= '0' && c <= '9') return c - '0';
  if (c >= 'A' && c <= 'F') return c - 'A' + 10;
  if (c >= 'a' && c <= 'f') return c - 'a' + 10;
  return -1;
}

}  // namespace

// ---- Memory view and address conversions ------------------------------------

uint8_t DbgGetMem(uint16_t address) {
  if (address < 0x2000 || address >= 0x6000) return bus_readers[address](address);
  // $4000-$5FFF is answered with a fixed $FF instead of a bus read, because reading registers
  // there can change the machine.
  if (address >= 0x4000) return 0xFF;
  // The PPU registers repeat every 8 bytes and are answered from the PPU's state. A real read of
  // $2002 would clear the vertical blank flag, and one of $2007 would advance the VRAM address.
  switch (address & 7) {
    case 0: return ppu.ctrl;
    case 1: return ppu.mask;
    case 2: return uint8_t((ppu.status & 0xE0) | (ppu.io_latch & 0x1F));
    case 3: return ppu.oam_addr;
    case 4: return ppu.oam[ppu.oam_addr];
    case 5: return ppu.fine_x;
    case 6: return uint8_t(ppu.vram_addr);
    default: return ppu.read_buffer;
  }
}

uint8_t* DbgPrgImage(uint32_t* size) {
  // The loaded ROM comes first, then the memory in PRG chip slot 0. With neither, the result is
  // null and the size 0.
  if (ROM && ROM_size) {
    *size = ROM_size;
    return ROM;
  }
  *size = chip_slots.prg[0] ? chip_slots.prg_size[0] : 0;
  return chip_slots.prg[0];
}

int DbgPrgAddress(uint32_t address) {
  if (address < 0x8000 || address > 0xFFFF) return -1;
  uint32_t size;
  uint8_t* image = DbgPrgImage(&size);
  const uint8_t* page = prg_pages[address >> 11];
  if (!image || !page) return -1;
  // Pre-offset page pointers: the byte for address lies at page + address.
  intptr_t offset = intptr_t(reinterpret_cast<uintptr_t>(page) + address - reinterpret_cast<uintptr_t>(image));
  if (offset < 0 || offset >= intptr_t(size)) return -1;
  return int(offset);
}

int DbgNesFileAddress(uint32_t address) {
  int offset = DbgPrgAddress(address);
  return offset < 0 ? -1 : offset + 16;
}

int DbgParseAddress(uint8_t flags, const char* text) {
  if (!text) return -1;
  const char* p = text;
  while (*p == ' ') p++;
  if (!*p) return -1;
  int value = 0;
  // At most four digits are read, stopping at the first character that is not hexadecimal; text
  // that starts with such a character gives 0. PPU and sprite addresses are cut to their ranges
  // and returned before names are tried.
  for (int i = 0; i < 4 && HexValue(p[i]) >= 0; i++) value = value * 16 + HexValue(p[i]);
  if (flags & BreakPpuMem) return value & 0x3FFF;
  if (flags & BreakSpriteMem) return value & 0xFF;
  int named;
  if (NamedAddress(text, &named)) return named;
  return value;
}

// ---- The table ----------------------------------------------------------------

int DbgSetBreakpoint(int index, int start, int end, uint8_t flags, const char* condition_text,
                     const char* name, bool enabled) {
  // The limit is the table's capacity, not the current count, because DbgAddBreakpoint fills the
  // slot just past the last entry before counting it.
  if (index < 0 || index >= kMaxBreakpoints) return DbgTableFull;
  Breakpoint& b = dbg.breakpoints[index];
  b.address = uint16_t(start);
  b.end_address = end < 0 ? 0 : uint16_t(end);
  b.flags = uint8_t((enabled ? BreakEnabled : 0) | (flags & (BreakRead | BreakWrite | BreakExecute | BreakForbid)));
  // PPU memory wins when both kinds are given. Execute is dropped, since the CPU does not run code
  // from either memory.
  if (flags & (BreakPpuMem | BreakSpriteMem)) {
    b.flags |= flags & BreakPpuMem ? BreakPpuMem : BreakSpriteMem;
    b.flags &= uint8_t(~BreakExecute);
  }
  // The old strings are freed before the new ones are read, so a caller must not pass the entry's
  // own name or condition_text.
  free(b.name);
  b.name = CopyText(name);
  DbgFreeCondition(b.condition);
  free(b.condition_text);
  b.condition = nullptr;
  b.condition_text = nullptr;
  int status = DbgOk;
  const char* p = condition_text ? condition_text : "";
  while (*p == ' ') p++;
  // Blank text means no condition. Text that does not parse also leaves the entry without one, and
  // the status tells the two apart.
  if (*p) {
    b.condition = DbgParseCondition(condition_text);
    if (b.condition) b.condition_text = CopyText(condition_text);
    else status = DbgBadCondition;
  }
  DbgHooksInstall();
  return status;
}

int DbgAddBreakpoint(int start, int end, uint8_t flags, const char* condition_text, const char* name) {
  if (dbg.breakpoint_count >= kMaxBreakpoints) return DbgTableFull;
  int index = dbg.breakpoint_count;
  int status = DbgSetBreakpoint(index, start, end, flags, condition_text, name, true);
  // The entry counts once it is complete; a bad condition empties the slot again. The hooks are
  // chosen again below because DbgSetBreakpoint did so under the old count.
  if (status == DbgOk) dbg.breakpoint_count++;
  else FreeEntry(&dbg.breakpoints[index]);
  DbgHooksInstall();
  return status;
}

void DbgDeleteBreakpoint(int index) {
  if (index < 0 || index >= dbg.breakpoint_count) return;
  FreeEntry(&dbg.breakpoints[index]);
  memmove(&dbg.breakpoints[index], &dbg.breakpoints[index + 1],
          sizeof(Breakpoint) * size_t(dbg.breakpoint_count - index - 1));
  dbg.breakpoint_count--;
  // After the move the last slot still holds the pointers now owned by the slot below it. It is
  // zeroed, not freed, or those strings would be lost to their new owner.
  memset(&dbg.breakpoints[dbg.breakpoint_count], 0, sizeof(Breakpoint));
  DbgHooksInstall();
}

void DbgToggleBreakpoint(int index) {
  if (index >= 0 && index < dbg.breakpoint_count) dbg.breakpoints[index].flags ^= BreakEnabled;
}

void DbgClearBreakpoints() {
  for (int i = 0; i < dbg.breakpoint_count; i++) FreeEntry(&dbg.breakpoints[i]);
  dbg.breakpoint_count = 0;
  dbg.breakpoints[kStepOverEntry] = Breakpoint{};
  dbg.step = dbg.step_out = false;
  dbg.jsr_count = 0;
  DbgHooksInstall();
}

void DbgDescribeBreakpoint(int index, char* out, int size) {
  if (index < 0 || index >= dbg.breakpoint_count || size <= 0) {
    if (size > 0) out[0] = 0;
    return;
  }
  const Breakpoint& b = dbg.breakpoints[index];
  char range[16] = "";
  if (b.end_address) snprintf(range, sizeof range, "-$%04X", b.end_address);
  char kind = b.flags & BreakPpuMem ? 'P' : b.flags & BreakSpriteMem ? 'S' : 'C';
  // An enabled execute breakpoint at $C000 without a name reads "$C000: EC--X-". Longer text is
  // cut to fit size.
  snprintf(out, size_t(size), "$%04X%s: %c%c%c%c%c%c%s%s", b.address, range, b.flags & BreakEnabled ? 'E' : '-',
           kind, b.flags & BreakRead ? 'R' : '-', b.flags & BreakWrite ? 'W' : '-',
           b.flags & BreakExecute ? 'X' : '-', b.flags & BreakForbid ? 'F' : '-', b.name ? " : " : "",
           b.name ? b.name : "");
}

// ---- The check ------------------------------------------------------------------

void DbgBreakHit(bool force) {
  // A forbid entry whose range holds the PC and whose condition is true or absent cancels the
  // stop. With force set the table is not consulted.
  if (!force) {
    for (int i = 0; i < dbg.breakpoint_count; i++) {
      const Breakpoint& b = dbg.breakpoints[i];
      if ((b.flags & BreakForbid) && ConditionHolds(b) && InRange(b, cpu.pc)) return;
    }
  }
  Stop();
}

void DbgBreakpointCheck() {
  uint16_t pc = cpu.pc;
  uint8_t bytes[3] = {DbgGetMem(pc), 0, 0};
  uint8_t opcode = bytes[0];
  if (dbg.break_on_bad_opcode && opcode_size[opcode] == 0) Stop();
  // jsr_count is the number of calls entered and not yet left. An inner JSR takes it from 0 to 1
  // and its RTS back to 0; the next RTS ends the current routine. That RTS must still run, so step
  // is armed and the function returns, which makes the stop fall on the instruction after it.
  if (dbg.step_out) {
    if (opcode == 0x20) {
      dbg.jsr_count++;
    } else if (opcode == 0x60) {
      if (dbg.jsr_count > 0) {
        dbg.jsr_count--;
      } else {
        dbg.step_out = false;
        dbg.step = true;
        return;
      }
    }
  }
  if (dbg.step) {
    // The request is cleared before Stop, so a new step asked for by a callback inside Stop
    // survives. The step-over entry below is disarmed first for the same reason.
    dbg.step = false;
    Stop();
    DbgHooksInstall();
    return;
  }
  Breakpoint& over = dbg.breakpoints[kStepOverEntry];
  if (over.flags && over.address == pc) {
    over.address = 0;
    over.flags = 0;
    Stop();
    DbgHooksInstall();
    return;
  }
  for (int k = 1; k < opcode_size[opcode]; k++) bytes[k] = DbgGetMem(uint16_t(pc + k));
  // The instruction has not run yet, so its address is worked out from the current registers and
  // memory.
  int ea = DbgEffectiveAddress(bytes, cpu.x, cpu.y, DbgGetMem);
  if (ea < 0) ea = 0;
  uint8_t access = opcode_access[opcode] | BreakExecute;
  for (int i = 0; i < dbg.breakpoint_count; i++) {
    const Breakpoint& b = dbg.breakpoints[i];
    if (b.condition && DbgEvalCondition(b.condition) == 0) continue;
    if (!(b.flags & BreakEnabled)) continue;
    bool hit = false;
    bool ppu_port = ea >= 0x2000 && ea <= 0x3FFF;
    if (b.flags & BreakPpuMem) {
      // PPU memory is reached through $2007 and its mirrors, such as $200F, so the range is
      // compared with the current VRAM address, cut to 14 bits.
      hit = (access & b.flags) && ppu_port && (ea & 7) == 7 && InRange(b, ppu.vram_addr & 0x3FFF);
    } else if (b.flags & BreakSpriteMem) {
      // OAM is reached through $2004 at the current OAM address. An operand address of $4014,
      // sprite DMA, hits any sprite-write breakpoint whatever its range, since the transfer fills
      // the whole of OAM.
      if ((access & b.flags) && ppu_port && (ea & 7) == 4) hit = InRange(b, ppu.oam_addr);
      else hit = (b.flags & BreakWrite) && ea == 0x4014;
    } else if (access & b.flags) {
      hit = InRange(b, (b.flags & BreakExecute) ? pc : uint32_t(ea));
    }
    if (hit) DbgBreakHit(false);
  }
}

// ---- Stepping -------------------------------------------------------------------

void DbgRun() { emu_frame_control.pause_state = 0; }

void DbgStepInto() {
  dbg.step = true;
  emu_frame_control.pause_state = 0;
  DbgHooksInstall();
}

bool DbgStepOverActive() { return dbg.breakpoints[kStepOverEntry].flags != 0; }

void DbgStepOver() {
  // Anything but a JSR has no call to skip and is a plain step. JSR is three bytes long, so one at
  // $C010 gets its temporary breakpoint at $C013, where the routine returns to.
  if (DbgGetMem(cpu.pc) != 0x20) {
    DbgStepInto();
    return;
  }
  Breakpoint& over = dbg.breakpoints[kStepOverEntry];
  over.address = uint16_t(cpu.pc + 3);
  over.flags = BreakEnabled | BreakExecute;
  emu_frame_control.pause_state = 0;
  DbgHooksInstall();
}

void DbgStepOut() {
  dbg.step_out = true;
  // When the program is stopped by the check, the check for the instruction at PC has already run
  // and will not count a JSR there. It is counted here, so that its RTS is not taken for the end
  // of the current routine.
  dbg.jsr_count = DbgGetMem(cpu.pc) == 0x20 ? 1 : 0;
  emu_frame_control.pause_state = 0;
  DbgHooksInstall();
}

void DbgSetBreakOnBadOpcode(bool on) {
  dbg.break_on_bad_opcode = on;
  DbgHooksInstall();
}

bool DbgBreakpointsActive() { return AnyTrigger(); }
