// The cycle-exact 6502: every instruction is the sequence of bus cycles the
// console's CPU makes, dummy reads and writes included. Each bus cycle first
// lets the picture processor run its dots, then does the access, then clocks
// the sound unit and the board's cycle hook and samples the interrupt lines.
//
// Interrupts follow the hardware's detection: an instruction takes an
// interrupt that was seen by the end of its next-to-last cycle. The
// detectors sample late in the cycle, which here is the first dot of the
// next one: the NMI line and the cartridge's IRQ line count as the PPU saw
// them there; the sound unit's IRQ reaches the core a cycle after its flag
// rises. CLI, SEI and PLP therefore act one instruction late and RTI at once
// without special cases; branches adjust the poll as the hardware does.
// The DMA unit halts the CPU on a read cycle and repeats that read while it
// waits for its own cycles.
#include <cstring>
#include "core/bus.h"
#include "core/console.h"
#include "core/cpu.h"
#include "core/exact/exact.h"
#include "core/ppu/ppu.h"
#include "core/sound/apu.h"

uint64_t exact_cycles;

namespace {

// The sound unit's interrupt lines; the cartridge's are sampled with the NMI.
constexpr uint32_t kSoundIrqLines = IrqDmc | IrqFrameCounter;

struct ExactCpu {
  uint8_t nmi_line;    // NMI input at the last cycle's end
  uint8_t nmi_edge;    // edge detected, not yet served
  uint8_t irq_level;   // the sound unit's IRQ level at the last cycle's end
  uint8_t poll_now;    // the last cycle's poll as far as its end tells it
  uint8_t poll_prev;   // the whole poll of the cycle before the last
  uint8_t unmasked;    // I was clear at the last cycle's end
  uint8_t dmc_wanted;  // the DMC asked for a sample byte
  uint8_t dmc_spent;   // halt and dummy cycles the DMC already had during writes
  uint8_t oam_wanted;  // sprite DMA asked for by a $4014 write
  uint8_t oam_page;
  uint8_t dmc_stub;         // an aborted fetch that still holds its halt cycle
  uint64_t dmc_not_before;  // a load fetch after a $4015 write: no halt before this cycle
};
ExactCpu xc;

// The sound unit is clocked every cycle; the cycles on which it would only
// count down are batched (owed, at most quiet of them) and run before
// anything else touches it.
struct ApuBatch {
  uint32_t owed, quiet;
};
ApuBatch apu_batch;

inline void SyncApu() {
  if (apu_batch.owed) {
    ApuCpuClock(static_cast<int>(apu_batch.owed));
    apu_batch.owed = 0;
  }
  apu_batch.quiet = 0;
}

inline void ClockApu() {
  if (__builtin_expect(apu_batch.owed < apu_batch.quiet, 1)) {
    apu_batch.owed++;
    return;
  }
  if (apu_batch.owed) ApuCpuClock(static_cast<int>(apu_batch.owed));
  apu_batch.owed = 0;
  ApuCpuClock(1);
  const int32_t quiet = ApuCpuClockQuietCycles();
  apu_batch.quiet = quiet > 0 ? static_cast<uint32_t>(quiet) : 0;
}

inline void EndCycle() {
  cpu_timestamp++;
  exact_cycles++;
  if (game_hooks.cpu_cycle) game_hooks.cpu_cycle(1);
  ClockApu();
  // The detectors' samples at this cycle's first dot complete the poll of
  // the cycle before.
  const uint8_t line = ExactPpuNmiLine() ? 1 : 0;
  if (line && !xc.nmi_line) xc.nmi_edge = 1;
  xc.nmi_line = line;
  xc.poll_prev = xc.poll_now || xc.nmi_edge || (xc.unmasked && ExactPpuIrqLine());
  // This cycle's poll: the sound unit's IRQ reaches the core a cycle after
  // its flag rises.
  xc.unmasked = !(cpu.p & FlagI);
  xc.poll_now = xc.unmasked && xc.irq_level;
  xc.irq_level = (cpu.irq_lines & kSoundIrqLines) != 0;
}

inline bool NmiLineNow() { return (ppu.status & ppu.ctrl & 0x80) != 0; }
static_assert(kExactCartridgeIrqLines == (IrqExternal | IrqExternal2));
inline bool IrqLineNow() { return (cpu.irq_lines & kExactCartridgeIrqLines) != 0; }

// What the readers of each 256-byte page are, so that the common reads need
// no look at the (large) handler table: all console RAM, all cartridge
// memory, mixed or other, or not yet looked at since the tables changed.
enum : uint8_t { kPageUnknown, kPageRam, kPageCart, kPageOther };
struct PageClasses {
  uint8_t page[256];
  uint32_t generation = ~0u;  // bus_table_generation they were taken at
};
PageClasses page_classes;

__attribute__((noinline)) uint8_t ClassifyPage(uint32_t page) {
  if (page_classes.generation != bus_table_generation) {
    memset(page_classes.page, kPageUnknown, sizeof page_classes.page);
    page_classes.generation = bus_table_generation;
  }
  const BusReader* r = bus_readers + page * 256;
  const BusReader first = r[0];
  uint8_t c = first == BusRamRead ? kPageRam : first == CartRead ? kPageCart : kPageOther;
  for (int i = 1; i < 256 && c != kPageOther; i++)
    if (r[i] != first) c = kPageOther;
  page_classes.page[page] = c;
  return c;
}

inline uint8_t PageClass(uint32_t a) {
  const uint8_t c = page_classes.page[a >> 8];
  if (__builtin_expect(c != kPageUnknown && page_classes.generation == bus_table_generation, 1)) return c;
  return ClassifyPage(a >> 8);
}

// One cycle that reads a without the DMA check (the DMA unit's own cycles).
// RAM and ROM reads are cycles the PPU cannot see; every other reader gets
// the PPU run up to its cycle first.
__attribute__((noinline)) uint8_t RawReadSlow(uint32_t a) {
  uint8_t v;
  if (exact_ppu_clock.lockstep) {
    // In step with the PPU all frame: the plain path.
    ExactPpuCycle();
    const BusReader reader = bus_readers[a];
    if (reader == BusRamRead) {
      v = RAM[a];
    } else if (reader == CartRead) {
      const uint8_t* bank = prg_pages[a >> 11];
      v = bank ? bank[a] : cpu.data_bus;
    } else {
      SyncApu();
      v = reader(a);
    }
    cpu.data_bus = v;
    EndCycle();
    return v;
  }
  const uint8_t page = PageClass(a);
  if (page == kPageRam) {
    ExactPpuCycleUnseen(NmiLineNow(), IrqLineNow());
    v = RAM[a];
  } else if (page == kPageCart) {
    ExactPpuCycleUnseen(NmiLineNow(), IrqLineNow());
    const uint8_t* bank = prg_pages[a >> 11];
    v = bank ? bank[a] : cpu.data_bus;
  } else {
    BusReader reader = bus_readers[a];
    if (reader == BusRamRead) {
      ExactPpuCycleUnseen(NmiLineNow(), IrqLineNow());
      v = RAM[a];
    } else if (reader == CartRead) {
      ExactPpuCycleUnseen(NmiLineNow(), IrqLineNow());
      const uint8_t* bank = prg_pages[a >> 11];
      v = bank ? bank[a] : cpu.data_bus;
    } else {
      ExactPpuCycle();
      SyncApu();
      v = reader(a);
    }
  }
  cpu.data_bus = v;
  EndCycle();
  return v;
}

// The common case inline: a RAM or ROM read while the PPU may be owed.
inline __attribute__((always_inline)) uint8_t RawRead(uint32_t a) {
  const uint8_t page = page_classes.page[a >> 8];
  ExactPpuClock& c = exact_ppu_clock;
  if (__builtin_expect((page == kPageRam || page == kPageCart) && c.owed < c.budget &&
                           page_classes.generation == bus_table_generation,
                       1)) {
    c.owed++;
    c.nmi_early = NmiLineNow();
    c.irq_early = IrqLineNow();
    uint8_t v;
    if (page == kPageRam) {
      v = RAM[a];
    } else {
      const uint8_t* bank = prg_pages[a >> 11];
      v = bank ? bank[a] : cpu.data_bus;
    }
    cpu.data_bus = v;
    EndCycle();
    return v;
  }
  return RawReadSlow(a);
}

inline void RawWrite(uint32_t a, uint8_t v) {
  cpu.data_bus = v;
  BusWriter writer = bus_writers[a];
  if (writer == BusRamWrite && !bus_write_watch && !exact_ppu_clock.lockstep) {
    ExactPpuCycleUnseen(NmiLineNow(), IrqLineNow());
    RAM[a] = v;
  } else {
    ExactPpuCycleHead();
    if (writer == BusRamWrite) {
      RAM[a] = v;
    } else {
      SyncApu();
      writer(a, v);
    }
    BusWatch(a);
    ExactPpuCycleTail();
  }
  EndCycle();
}

// Get cycles are the even ones; the DMA unit reads only on them.
inline bool GetCycle() { return (exact_cycles & 1) == 0; }

void DeliverDmc() {
  const uint32_t address = 0x8000 + (apu.dmc_address & 0x7FFF);
  uint8_t v = RawRead(address);
  xc.dmc_wanted = 0;
  xc.dmc_spent = 0;
  SyncApu();
  ApuDmcDeliver(v);
}

// The DMA unit took the bus on the read of `halted`: it repeats that read on
// every cycle it has no transfer for.
__attribute__((noinline)) void RunDma(uint32_t halted) {
  if (xc.dmc_stub) {
    // The aborted fetch's halt: one repeat of the read, then the bus is
    // free again (unless sprite DMA waits as well).
    xc.dmc_stub = 0;
    RawRead(halted);
    if (!xc.oam_wanted && !xc.dmc_wanted) return;
  }
  bool oam = xc.oam_wanted != 0;
  xc.oam_wanted = 0;
  // The halt cycle (unless a DMC request already spent it on a write).
  bool dmc_dummy_done = xc.dmc_spent >= 2;
  if (!(xc.dmc_wanted && !oam && xc.dmc_spent >= 1)) {
    RawRead(halted);
  }
  bool dmc_halted = xc.dmc_wanted != 0;
  uint32_t index = 0;
  bool have_byte = false;
  uint8_t byte = 0;
  while (oam || xc.dmc_wanted) {
    if (xc.dmc_wanted && !dmc_halted) dmc_halted = true;  // asked for during sprite DMA
    if (GetCycle()) {
      if (xc.dmc_wanted && dmc_halted && dmc_dummy_done) {
        DeliverDmc();
        dmc_halted = false;
        dmc_dummy_done = false;
      } else if (oam && !have_byte) {
        byte = RawRead(static_cast<uint32_t>(xc.oam_page) << 8 | index);
        have_byte = true;
        if (xc.dmc_wanted) dmc_dummy_done = true;
      } else {
        RawRead(halted);
        if (xc.dmc_wanted) dmc_dummy_done = true;
      }
    } else if (oam && have_byte) {
      RawWrite(0x2004, byte);
      have_byte = false;
      if (++index == 256) oam = false;
      if (xc.dmc_wanted) dmc_dummy_done = true;
    } else {
      RawRead(halted);
      if (xc.dmc_wanted) dmc_dummy_done = true;
    }
  }
  xc.dmc_spent = 0;
}

inline uint8_t Read(uint32_t a) {
  if (__builtin_expect(xc.oam_wanted | xc.dmc_wanted | xc.dmc_stub, 0)) RunDma(a);
  return RawRead(a);
}

inline void Write(uint32_t a, uint8_t v) {
  // A DMC request met by write cycles: the CPU cannot halt on them, but the
  // DMA unit counts them as its halt and dummy cycles.
  if (__builtin_expect(xc.dmc_wanted, 0) && xc.dmc_spent < 2) xc.dmc_spent++;
  RawWrite(a, v);
}

// ---- Registers and flags -------------------------------------------------

inline void SetZN(uint8_t v) { cpu.p = (cpu.p & ~(FlagZ | FlagN)) | zn_table[v]; }
inline uint8_t Fetch() { return Read(cpu.pc++); }
inline void Push(uint8_t v) {
  Write(0x100u + cpu.s, v);
  cpu.s--;
}
inline uint8_t Pull() {
  cpu.s++;
  return Read(0x100u + cpu.s);
}

inline void Adc(uint8_t m) {
  uint32_t l = cpu.a + m + (cpu.p & FlagC);
  uint8_t p = cpu.p & ~(FlagZ | FlagN | FlagV | FlagC);
  p |= ((~(cpu.a ^ m)) & (cpu.a ^ l) & 0x80) >> 1;
  p |= l > 0xFF ? FlagC : 0;
  cpu.a = static_cast<uint8_t>(l);
  cpu.p = p | zn_table[cpu.a];
}
inline void Sbc(uint8_t m) { Adc(static_cast<uint8_t>(~m)); }
inline void Compare(uint8_t reg, uint8_t m) {
  uint32_t t = reg - m;
  cpu.p = (cpu.p & ~(FlagZ | FlagN | FlagC)) | ((t & 0x100) ? 0 : FlagC) | zn_table[t & 0xFF];
}
inline uint8_t Asl(uint8_t m) {
  cpu.p = (cpu.p & ~FlagC) | (m >> 7);
  m = static_cast<uint8_t>(m << 1);
  SetZN(m);
  return m;
}
inline uint8_t Lsr(uint8_t m) {
  cpu.p = (cpu.p & ~FlagC) | (m & 1);
  m >>= 1;
  SetZN(m);
  return m;
}
inline uint8_t Rol(uint8_t m) {
  uint8_t c = cpu.p & FlagC;
  cpu.p = (cpu.p & ~FlagC) | (m >> 7);
  m = static_cast<uint8_t>(m << 1 | c);
  SetZN(m);
  return m;
}
inline uint8_t Ror(uint8_t m) {
  uint8_t c = static_cast<uint8_t>((cpu.p & FlagC) << 7);
  cpu.p = (cpu.p & ~FlagC) | (m & 1);
  m = static_cast<uint8_t>(m >> 1 | c);
  SetZN(m);
  return m;
}
inline uint8_t Inc(uint8_t m) {
  SetZN(++m);
  return m;
}
inline uint8_t Dec(uint8_t m) {
  SetZN(--m);
  return m;
}

// ---- Addressing: the cycles up to the effective address -------------------

inline uint32_t AdrZp() { return Fetch(); }
inline uint32_t AdrZpIdx(uint8_t index) {
  uint32_t base = Fetch();
  Read(base);  // the unindexed address is read while the index is added
  return (base + index) & 0xFF;
}
inline uint32_t AdrAbs() {
  uint32_t lo = Fetch();
  uint32_t hi = Fetch();
  return lo | hi << 8;
}
// Reads pay for a page crossing with a read of the unfixed address; stores
// and read-modify-write always read it. *crossed tells the SH* group.
inline uint32_t AdrAbsIdx(uint8_t index, bool always, bool* crossed = nullptr) {
  uint32_t lo = Fetch();
  uint32_t hi = Fetch();
  uint32_t ea = ((hi << 8 | lo) + index) & 0xFFFF;
  bool cross = lo + index > 0xFF;
  if (cross || always) Read(hi << 8 | (ea & 0xFF));
  if (crossed) *crossed = cross;
  return ea;
}
inline uint32_t AdrIndX() {
  uint32_t pointer = Fetch();
  Read(pointer);
  pointer = (pointer + cpu.x) & 0xFF;
  uint32_t lo = Read(pointer);
  uint32_t hi = Read((pointer + 1) & 0xFF);
  return lo | hi << 8;
}
inline uint32_t AdrIndY(bool always, bool* crossed = nullptr) {
  uint32_t pointer = Fetch();
  uint32_t lo = Read(pointer);
  uint32_t hi = Read((pointer + 1) & 0xFF);
  uint32_t ea = ((hi << 8 | lo) + cpu.y) & 0xFFFF;
  bool cross = lo + cpu.y > 0xFF;
  if (cross || always) Read(hi << 8 | (ea & 0xFF));
  if (crossed) *crossed = cross;
  return ea;
}

// Read-modify-write: read, the old value written back, the new value.
template <class Op>
inline uint8_t Modify(uint32_t ea, Op op) {
  uint8_t m = Read(ea);
  Write(ea, m);
  m = op(m);
  Write(ea, m);
  return m;
}

// SHA, SHX, SHY, SHS: the value is anded with the base address's high byte
// plus one; on a page crossing that value also replaces the high byte of the
// address written.
inline void StoreHigh(uint32_t ea, uint8_t index, uint8_t value, bool crossed) {
  uint8_t high = static_cast<uint8_t>(((ea - index) >> 8) + 1);
  uint8_t v = value & high;
  if (crossed) ea = (static_cast<uint32_t>(v) << 8) | (ea & 0xFF);
  Write(ea, v);
}

inline void Branch(bool taken) {
  int8_t d = static_cast<int8_t>(Fetch());
  if (!taken) return;
  // The poll of a taken branch is the one before its operand fetch.
  uint8_t early = xc.poll_prev;
  Read(cpu.pc);
  uint16_t target = static_cast<uint16_t>(cpu.pc + d);
  if ((target ^ cpu.pc) & 0xFF00) {
    Read((cpu.pc & 0xFF00) | (target & 0xFF));
    xc.poll_prev = xc.poll_prev || early;
  } else {
    xc.poll_prev = early;
  }
  cpu.pc = target;
}

// The interrupt sequence; BRK comes here with its operand fetched. An NMI
// seen by the time of the status push takes the vector over.
void Interrupt(bool brk) {
  Push(static_cast<uint8_t>(cpu.pc >> 8));
  Push(static_cast<uint8_t>(cpu.pc));
  Push(static_cast<uint8_t>((cpu.p | FlagU | (brk ? FlagB : 0)) & ~(brk ? 0 : FlagB)));
  // The edge as the poll of the PCL push sees it (sampled in the status push).
  bool nmi = xc.nmi_edge != 0;
  cpu.p |= FlagI;
  if (nmi) xc.nmi_edge = 0;
  if (CpuCdlVectorHook) CpuCdlVectorHook(nmi ? 1 : 2);
  uint32_t vector = nmi ? 0xFFFA : 0xFFFE;
  uint32_t lo = Read(vector);
  uint32_t hi = Read(vector + 1);
  cpu.pc = static_cast<uint16_t>(lo | hi << 8);
  // The first instruction of the handler always runs.
  xc.poll_prev = 0;
}

void ResetSequence() {
  Read(cpu.pc);
  Read(cpu.pc);
  // The three stack cycles are reads: S goes down by three, nothing is written.
  for (int i = 0; i < 3; i++) {
    Read(0x100u + cpu.s);
    cpu.s--;
  }
  cpu.p |= FlagI;
  if (CpuCdlVectorHook) CpuCdlVectorHook(0);
  uint32_t lo = Read(0xFFFC);
  uint32_t hi = Read(0xFFFD);
  cpu.pc = static_cast<uint16_t>(lo | hi << 8);
  cpu.p_before = cpu.p;
  cpu.jammed = 0;
  cpu.irq_lines &= ~static_cast<uint32_t>(IrqReset | IrqNmi | IrqNmiDelayed);
  xc.nmi_edge = 0;
  xc.poll_prev = 0;
}

#define RD(code, adr, ...) \
  case code: {             \
    uint8_t m = Read(adr); \
    __VA_ARGS__;           \
  } break;
#define IMM(code, ...)   \
  case code: {           \
    uint8_t m = Fetch(); \
    __VA_ARGS__;         \
  } break;
#define ST(code, adr, value) \
  case code: {               \
    uint32_t ea = adr;       \
    Write(ea, value);        \
  } break;
#define RMW(code, adr, op, ...)                               \
  case code: {                                                \
    uint8_t m = Modify(adr, [](uint8_t v) { return op(v); }); \
    (void)m;                                                  \
    __VA_ARGS__;                                              \
  } break;

#define ALU(base, ...)                                  \
  RD(base + 0x01, AdrIndX(), __VA_ARGS__)               \
  RD(base + 0x05, AdrZp(), __VA_ARGS__)                 \
  IMM(base + 0x09, __VA_ARGS__)                         \
  RD(base + 0x0D, AdrAbs(), __VA_ARGS__)                \
  RD(base + 0x11, AdrIndY(false), __VA_ARGS__)          \
  RD(base + 0x15, AdrZpIdx(cpu.x), __VA_ARGS__)         \
  RD(base + 0x19, AdrAbsIdx(cpu.y, false), __VA_ARGS__) \
  RD(base + 0x1D, AdrAbsIdx(cpu.x, false), __VA_ARGS__)

#define SHIFTS(base, op)                \
  RMW(base + 0x06, AdrZp(), op)         \
  RMW(base + 0x0E, AdrAbs(), op)        \
  RMW(base + 0x16, AdrZpIdx(cpu.x), op) \
  RMW(base + 0x1E, AdrAbsIdx(cpu.x, true), op)

#define COMBINED(base, op, ...)                             \
  RMW(base + 0x03, AdrIndX(), op, __VA_ARGS__)              \
  RMW(base + 0x07, AdrZp(), op, __VA_ARGS__)                \
  RMW(base + 0x0F, AdrAbs(), op, __VA_ARGS__)               \
  RMW(base + 0x13, AdrIndY(true), op, __VA_ARGS__)          \
  RMW(base + 0x17, AdrZpIdx(cpu.x), op, __VA_ARGS__)        \
  RMW(base + 0x1B, AdrAbsIdx(cpu.y, true), op, __VA_ARGS__) \
  RMW(base + 0x1F, AdrAbsIdx(cpu.x, true), op, __VA_ARGS__)

// One instruction after its opcode fetch.
void Execute(uint8_t op) {
  switch (op) {
    ALU(0x00, SetZN(cpu.a |= m))
    ALU(0x20, SetZN(cpu.a &= m))
    ALU(0x40, SetZN(cpu.a ^= m))
    ALU(0x60, Adc(m))
    ALU(0xA0, SetZN(cpu.a = m))
    ALU(0xC0, Compare(cpu.a, m))
    ALU(0xE0, Sbc(m))

    ST(0x81, AdrIndX(), cpu.a)
    ST(0x85, AdrZp(), cpu.a)
    ST(0x8D, AdrAbs(), cpu.a)
    ST(0x91, AdrIndY(true), cpu.a)
    ST(0x95, AdrZpIdx(cpu.x), cpu.a)
    ST(0x99, AdrAbsIdx(cpu.y, true), cpu.a)
    ST(0x9D, AdrAbsIdx(cpu.x, true), cpu.a)
    ST(0x86, AdrZp(), cpu.x)
    ST(0x8E, AdrAbs(), cpu.x)
    ST(0x96, AdrZpIdx(cpu.y), cpu.x)
    ST(0x84, AdrZp(), cpu.y)
    ST(0x8C, AdrAbs(), cpu.y)
    ST(0x94, AdrZpIdx(cpu.x), cpu.y)
    ST(0x83, AdrIndX(), cpu.a & cpu.x)
    ST(0x87, AdrZp(), cpu.a & cpu.x)
    ST(0x8F, AdrAbs(), cpu.a & cpu.x)
    ST(0x97, AdrZpIdx(cpu.y), cpu.a & cpu.x)

    IMM(0xA2, SetZN(cpu.x = m))
    RD(0xA6, AdrZp(), SetZN(cpu.x = m))
    RD(0xAE, AdrAbs(), SetZN(cpu.x = m))
    RD(0xB6, AdrZpIdx(cpu.y), SetZN(cpu.x = m))
    RD(0xBE, AdrAbsIdx(cpu.y, false), SetZN(cpu.x = m))
    IMM(0xA0, SetZN(cpu.y = m))
    RD(0xA4, AdrZp(), SetZN(cpu.y = m))
    RD(0xAC, AdrAbs(), SetZN(cpu.y = m))
    RD(0xB4, AdrZpIdx(cpu.x), SetZN(cpu.y = m))
    RD(0xBC, AdrAbsIdx(cpu.x, false), SetZN(cpu.y = m))
    IMM(0xE0, Compare(cpu.x, m))
    RD(0xE4, AdrZp(), Compare(cpu.x, m))
    RD(0xEC, AdrAbs(), Compare(cpu.x, m))
    IMM(0xC0, Compare(cpu.y, m))
    RD(0xC4, AdrZp(), Compare(cpu.y, m))
    RD(0xCC, AdrAbs(), Compare(cpu.y, m))
    RD(0x24, AdrZp(), cpu.p = (cpu.p & 0x3D) | (m & 0xC0) | ((cpu.a & m) ? 0 : FlagZ))
    RD(0x2C, AdrAbs(), cpu.p = (cpu.p & 0x3D) | (m & 0xC0) | ((cpu.a & m) ? 0 : FlagZ))

    RD(0xA3, AdrIndX(), SetZN(cpu.a = cpu.x = m))
    RD(0xA7, AdrZp(), SetZN(cpu.a = cpu.x = m))
    RD(0xAF, AdrAbs(), SetZN(cpu.a = cpu.x = m))
    RD(0xB3, AdrIndY(false), SetZN(cpu.a = cpu.x = m))
    RD(0xB7, AdrZpIdx(cpu.y), SetZN(cpu.a = cpu.x = m))
    RD(0xBF, AdrAbsIdx(cpu.y, false), SetZN(cpu.a = cpu.x = m))
    RD(0xBB, AdrAbsIdx(cpu.y, false), cpu.s = cpu.a = cpu.x = m & cpu.s; SetZN(cpu.a))

    SHIFTS(0x00, Asl)
    SHIFTS(0x20, Rol)
    SHIFTS(0x40, Lsr)
    SHIFTS(0x60, Ror)
    SHIFTS(0xC0, Dec)
    SHIFTS(0xE0, Inc)
    COMBINED(0x00, Asl, SetZN(cpu.a |= m))
    COMBINED(0x20, Rol, SetZN(cpu.a &= m))
    COMBINED(0x40, Lsr, SetZN(cpu.a ^= m))
    COMBINED(0x60, Ror, Adc(m))
    COMBINED(0xC0, Dec, Compare(cpu.a, m))
    COMBINED(0xE0, Inc, Sbc(m))

    // Implied and accumulator forms read the next byte and drop it.
    case 0x0A:
      Read(cpu.pc);
      cpu.a = Asl(cpu.a);
      break;
    case 0x2A:
      Read(cpu.pc);
      cpu.a = Rol(cpu.a);
      break;
    case 0x4A:
      Read(cpu.pc);
      cpu.a = Lsr(cpu.a);
      break;
    case 0x6A:
      Read(cpu.pc);
      cpu.a = Ror(cpu.a);
      break;
    case 0x18:
      Read(cpu.pc);
      cpu.p &= ~FlagC;
      break;
    case 0x38:
      Read(cpu.pc);
      cpu.p |= FlagC;
      break;
    case 0x58:
      Read(cpu.pc);
      cpu.p &= ~FlagI;
      break;
    case 0x78:
      Read(cpu.pc);
      cpu.p |= FlagI;
      break;
    case 0xB8:
      Read(cpu.pc);
      cpu.p &= ~FlagV;
      break;
    case 0xD8:
      Read(cpu.pc);
      cpu.p &= ~FlagD;
      break;
    case 0xF8:
      Read(cpu.pc);
      cpu.p |= FlagD;
      break;
    case 0xAA:
      Read(cpu.pc);
      SetZN(cpu.x = cpu.a);
      break;
    case 0xA8:
      Read(cpu.pc);
      SetZN(cpu.y = cpu.a);
      break;
    case 0x8A:
      Read(cpu.pc);
      SetZN(cpu.a = cpu.x);
      break;
    case 0x98:
      Read(cpu.pc);
      SetZN(cpu.a = cpu.y);
      break;
    case 0xBA:
      Read(cpu.pc);
      SetZN(cpu.x = cpu.s);
      break;
    case 0x9A:
      Read(cpu.pc);
      cpu.s = cpu.x;
      break;
    case 0xE8:
      Read(cpu.pc);
      SetZN(++cpu.x);
      break;
    case 0xC8:
      Read(cpu.pc);
      SetZN(++cpu.y);
      break;
    case 0xCA:
      Read(cpu.pc);
      SetZN(--cpu.x);
      break;
    case 0x88:
      Read(cpu.pc);
      SetZN(--cpu.y);
      break;
    case 0xEA:
    case 0x1A:
    case 0x3A:
    case 0x5A:
    case 0x7A:
    case 0xDA:
    case 0xFA: Read(cpu.pc); break;

    case 0x48:
      Read(cpu.pc);
      Push(cpu.a);
      break;
    case 0x08:
      Read(cpu.pc);
      Push(cpu.p | FlagB | FlagU);
      break;
    case 0x68:
      Read(cpu.pc);
      Read(0x100u + cpu.s);
      SetZN(cpu.a = Pull());
      break;
    case 0x28:
      Read(cpu.pc);
      Read(0x100u + cpu.s);
      cpu.p = Pull() & ~(FlagB | FlagU);
      break;

    case 0x10: Branch(!(cpu.p & FlagN)); break;
    case 0x30: Branch(cpu.p & FlagN); break;
    case 0x50: Branch(!(cpu.p & FlagV)); break;
    case 0x70: Branch(cpu.p & FlagV); break;
    case 0x90: Branch(!(cpu.p & FlagC)); break;
    case 0xB0: Branch(cpu.p & FlagC); break;
    case 0xD0: Branch(!(cpu.p & FlagZ)); break;
    case 0xF0: Branch(cpu.p & FlagZ); break;

    case 0x4C: cpu.pc = static_cast<uint16_t>(AdrAbs()); break;
    case 0x6C: {
      uint32_t pointer = AdrAbs();
      uint32_t lo = Read(pointer);
      uint32_t hi = Read((pointer & 0xFF00) | ((pointer + 1) & 0xFF));
      cpu.pc = static_cast<uint16_t>(lo | hi << 8);
    } break;
    case 0x20: {
      uint32_t lo = Fetch();
      Read(0x100u + cpu.s);
      Push(static_cast<uint8_t>(cpu.pc >> 8));
      Push(static_cast<uint8_t>(cpu.pc));
      uint32_t hi = Read(cpu.pc);
      cpu.pc = static_cast<uint16_t>(lo | hi << 8);
    } break;
    case 0x60: {
      Read(cpu.pc);
      Read(0x100u + cpu.s);
      uint32_t lo = Pull();
      uint32_t hi = Pull();
      cpu.pc = static_cast<uint16_t>(lo | hi << 8);
      Read(cpu.pc++);
    } break;
    case 0x40: {
      Read(cpu.pc);
      Read(0x100u + cpu.s);
      cpu.p = Pull() & ~(FlagB | FlagU);
      uint32_t lo = Pull();
      uint32_t hi = Pull();
      cpu.pc = static_cast<uint16_t>(lo | hi << 8);
    } break;
    case 0x00:
      Fetch();
      Interrupt(true);
      break;

    case 0x0B:
    case 0x2B: {
      uint8_t t = cpu.a & Fetch();
      SetZN(cpu.a = t);
      cpu.p = (cpu.p & ~FlagC) | (t >> 7);
    } break;
    case 0x4B: {
      uint8_t t = cpu.a & Fetch();
      cpu.p = (cpu.p & ~FlagC) | (t & 1);
      SetZN(cpu.a = t >> 1);
    } break;
    case 0x6B: {
      uint8_t t = cpu.a & Fetch();
      uint8_t p = cpu.p & ~(FlagV | FlagC);
      p |= (t ^ (t >> 1)) & 0x40;
      cpu.a = static_cast<uint8_t>((t >> 1) | ((cpu.p & FlagC) << 7));
      p |= t >> 7;
      cpu.p = p;
      SetZN(cpu.a);
    } break;
    case 0x8B: {
      uint8_t m = Fetch();
      cpu.a = (cpu.a | 0xEE) & cpu.x & m;
      SetZN(cpu.a);
    } break;
    case 0xAB: {
      // ATX's "magic" constant varies between chips and with temperature;
      // $FF (A = X = the operand) is what the modelled revision shows.
      // Unverified: consoles with another constant exist.
      uint8_t m = Fetch();
      cpu.a = cpu.x = (cpu.a | 0xFF) & m;
      SetZN(cpu.a);
    } break;
    case 0xCB: {
      uint32_t t = (cpu.a & cpu.x) - Fetch();
      cpu.x = static_cast<uint8_t>(t);
      cpu.p = (cpu.p & ~(FlagZ | FlagN | FlagC)) | ((t & 0x100) ? 0 : FlagC) | zn_table[cpu.x];
    } break;
      IMM(0xEB, Sbc(m))

    case 0x93: {
      bool crossed;
      uint32_t ea = AdrIndY(true, &crossed);
      StoreHigh(ea, cpu.y, cpu.a & cpu.x, crossed);
    } break;
    case 0x9F: {
      bool crossed;
      uint32_t ea = AdrAbsIdx(cpu.y, true, &crossed);
      StoreHigh(ea, cpu.y, cpu.a & cpu.x, crossed);
    } break;
    case 0x9B: {
      bool crossed;
      uint32_t ea = AdrAbsIdx(cpu.y, true, &crossed);
      cpu.s = cpu.a & cpu.x;
      StoreHigh(ea, cpu.y, cpu.s, crossed);
    } break;
    case 0x9C: {
      bool crossed;
      uint32_t ea = AdrAbsIdx(cpu.x, true, &crossed);
      StoreHigh(ea, cpu.x, cpu.y, crossed);
    } break;
    case 0x9E: {
      bool crossed;
      uint32_t ea = AdrAbsIdx(cpu.y, true, &crossed);
      StoreHigh(ea, cpu.y, cpu.x, crossed);
    } break;

    // Unofficial NOPs make the reads of their addressing mode.
    case 0x80:
    case 0x82:
    case 0x89:
    case 0xC2:
    case 0xE2: Fetch(); break;
    case 0x04:
    case 0x44:
    case 0x64: Read(AdrZp()); break;
    case 0x14:
    case 0x34:
    case 0x54:
    case 0x74:
    case 0xD4:
    case 0xF4: Read(AdrZpIdx(cpu.x)); break;
    case 0x0C: Read(AdrAbs()); break;
    case 0x1C:
    case 0x3C:
    case 0x5C:
    case 0x7C:
    case 0xDC:
    case 0xFC: Read(AdrAbsIdx(cpu.x, false)); break;

    // Halt: the CPU stops until reset.
    case 0x02:
    case 0x12:
    case 0x22:
    case 0x32:
    case 0x42:
    case 0x52:
    case 0x62:
    case 0x72:
    case 0x92:
    case 0xB2:
    case 0xD2:
    case 0xF2:
      Read(cpu.pc);
      cpu.jammed = 1;
      cpu.pc--;
      break;
  }
}

#undef RD
#undef IMM
#undef ST
#undef RMW
#undef ALU
#undef SHIFTS
#undef COMBINED

// The interrupt decision made at the end of the last instruction.
uint8_t take_interrupt;

void Step() {
  if (__builtin_expect(cpu.irq_lines & IrqReset, 0)) {
    ResetSequence();
    take_interrupt = 0;
    return;
  }
  if (__builtin_expect(cpu.jammed, 0)) {
    Read(0xFFFF);
    return;
  }
  if (take_interrupt) {
    // The opcode fetch and the next read are made and dropped.
    Read(cpu.pc);
    Read(cpu.pc);
    Interrupt(false);
  } else {
    if (CpuInstructionHook) {
      ExactCpuSync();
      CpuInstructionHook();
    }
    cpu.p_before = cpu.p;
    uint8_t op = Fetch();
    Execute(op);
  }
  take_interrupt = xc.poll_prev;
}

}  // namespace

// ---- Entry points --------------------------------------------------------

// The power-up state: S counts down from 0 through the reset's three reads
// to $FD; P has I set; A, X and Y are 0.
void ExactCpuPower() {
  memset(&xc, 0, sizeof xc);
  apu_batch = ApuBatch{};
  take_interrupt = 0;
  exact_cycles = 0;
  cpu.a = cpu.x = cpu.y = 0;
  cpu.s = 0;
  cpu.p = cpu.p_before = FlagI;
  cpu.jammed = 0;
  cpu.data_bus = 0;
  cpu.pending_cycles = 0;
  cpu.cycle_budget = 0;
  cpu.irq_lines = IrqReset;
}

void ExactCpuReset() {
  xc.oam_wanted = xc.dmc_wanted = xc.dmc_spent = xc.dmc_stub = 0;
  xc.dmc_not_before = 0;
  cpu.irq_lines |= IrqReset;
}

void ExactCpuRunFrame() {
  exact_frame_done = false;
  ExactPpuRefresh();
  while (!exact_frame_done) Step();
  ExactPpuSync();
  SyncApu();
}

uint8_t ExactDmaRequestOam(uint8_t page) {
  xc.oam_page = page;
  xc.oam_wanted = 1;
  return page;
}

// The sound unit asks on every cycle its buffer is empty and bytes remain.
// A reload (the buffer emptied by the output unit) halts the CPU on a put
// cycle, so it takes 4 cycles (halt, dummy, alignment, read); a load fetch
// started by $4015 waits for its own slot.
void ExactDmcRequest() {
  if (exact_cycles < xc.dmc_not_before) return;
  if (exact_cycles != xc.dmc_not_before && !(exact_cycles & 1)) return;
  xc.dmc_wanted = 1;
}

// A $4015 write that starts playback with an empty buffer, on the cycle
// being run: the load fetch halts the CPU on the second cycle after the
// write's, or the third when that one is a put cycle, so it comes on a get
// cycle and takes 3 cycles.
// Unverified: which parity of the write gives the longer delay.
void ExactDmcLoad() {
  const uint64_t halt = exact_cycles + 2;
  xc.dmc_not_before = (halt & 1) ? halt + 1 : halt;
}

// A $4015 write that stops playback. A fetch still waiting for its halt is
// dropped (explicit abort). One whose halt already fell on a write cycle
// keeps that halt: the CPU's next read is repeated once before the DMA unit
// lets go (implicit abort).
// Unverified: the length of the implicit abort's steal (one cycle taken here).
void ExactDmcAbort() {
  if (xc.dmc_wanted && xc.dmc_spent >= 1) xc.dmc_stub = 1;
  xc.dmc_wanted = 0;
  xc.dmc_spent = 0;
  xc.dmc_not_before = 0;
}

void ExactCpuStep() {
  ExactPpuRefresh();
  Step();
  ExactPpuSync();
  SyncApu();
}

void ExactCpuSync() {
  ExactPpuSync();
  SyncApu();
}

// The record of the CPU's cycle state (in the cycle-exact section).
const StateField exact_cpu_state_fields[] = {
    {&exact_cycles, 8 | STATE_LE, "XCYC"},
    {&xc.nmi_line, 1, "XNML"},
    {&xc.nmi_edge, 1, "XNME"},
    {&xc.irq_level, 1, "XIRL"},
    {&xc.poll_now, 1, "XPLN"},
    {&xc.poll_prev, 1, "XPLP"},
    {&xc.dmc_wanted, 1, "XDMC"},
    {&xc.dmc_spent, 1, "XDMS"},
    {&xc.dmc_stub, 1, "XDMA"},
    {&xc.dmc_not_before, 8 | STATE_LE, "XDMW"},
    {&take_interrupt, 1, "XTKI"},
    {&xc.unmasked, 1, "XUNM"},
    {nullptr, 0, nullptr},
};
