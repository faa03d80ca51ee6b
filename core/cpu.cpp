// The 6502 core: one pass of the run loop per instruction, the opcode
// switch, interrupts, the 1-cycle DMA accesses and the save-state fields.
//
// Every bus access goes through bus_readers / bus_writers, with the console
// RAM and cartridge handlers done in place; zero-page and stack stores go
// straight into RAM. Cycles are charged per instruction from
// cpu_cycle_table, with the page-crossing and branch cycles added as they
// happen, and reach the board's cycle hook at the next opcode fetch (the
// sound clock as described at Regs).
#include "core/cpu.h"
#include <cstring>
#include "core/bus.h"
#include "core/cheats/pages.h"
#include "core/console.h"
#include "core/sound/apu.h"

CpuState cpu;

constexpr std::array<uint8_t, 256> zn_table = [] {
  std::array<uint8_t, 256> table{};
  table[0] = FlagZ;
  for (int i = 1; i < 256; i++) table[i] = static_cast<uint8_t>(i & FlagN);
  return table;
}();

// clang-format off
constexpr uint8_t cpu_cycle_table[256] = {
  /*0*/ 7, 6, 2, 8, 3, 3, 5, 5, 3, 2, 2, 2, 4, 4, 6, 6,
  /*1*/ 2, 5, 2, 8, 4, 4, 6, 6, 2, 4, 2, 7, 4, 4, 7, 7,
  /*2*/ 6, 6, 2, 8, 3, 3, 5, 5, 4, 2, 2, 2, 4, 4, 6, 6,
  /*3*/ 2, 5, 2, 8, 4, 4, 6, 6, 2, 4, 2, 7, 4, 4, 7, 7,
  /*4*/ 6, 6, 2, 8, 3, 3, 5, 5, 3, 2, 2, 2, 3, 4, 6, 6,
  /*5*/ 2, 5, 2, 8, 4, 4, 6, 6, 2, 4, 2, 7, 4, 4, 7, 7,
  /*6*/ 6, 6, 2, 8, 3, 3, 5, 5, 4, 2, 2, 2, 5, 4, 6, 6,
  /*7*/ 2, 5, 2, 8, 4, 4, 6, 6, 2, 4, 2, 7, 4, 4, 7, 7,
  /*8*/ 2, 6, 2, 6, 3, 3, 3, 3, 2, 2, 2, 2, 4, 4, 4, 4,
  /*9*/ 2, 6, 2, 6, 4, 4, 4, 4, 2, 5, 2, 5, 5, 5, 5, 5,
  /*A*/ 2, 6, 2, 6, 3, 3, 3, 3, 2, 2, 2, 2, 4, 4, 4, 4,
  /*B*/ 2, 5, 2, 5, 4, 4, 4, 4, 2, 4, 2, 4, 4, 4, 4, 4,
  /*C*/ 2, 6, 2, 8, 3, 3, 5, 5, 2, 2, 2, 2, 4, 4, 6, 6,
  /*D*/ 2, 5, 2, 8, 4, 4, 6, 6, 2, 4, 2, 7, 4, 4, 7, 7,
  /*E*/ 2, 6, 3, 8, 3, 3, 5, 5, 2, 2, 2, 2, 4, 4, 6, 6,
  /*F*/ 2, 5, 2, 8, 4, 4, 6, 6, 2, 4, 2, 7, 4, 4, 7, 7,
};
// clang-format on


// Registers and RAM, then the timing group, each as one save-state section.
const StateField cpu_state_fields[] = {
    {&cpu.pc, 2 | STATE_LE, "PC"},
    {&cpu.a, 1, "A"},
    {&cpu.p, 1, "P"},
    {&cpu.x, 1, "X"},
    {&cpu.y, 1, "Y"},
    {&cpu.s, 1, "S"},
    {&RAM, 2048 | STATE_INDIRECT, "RAM"},
    {nullptr, 0, nullptr},
};
const StateField cpu_timing_state_fields[] = {
    {&cpu.jammed, 1, "JAMM"},
    {&cpu.irq_lines, 4 | STATE_LE, "IQLB"},
    {&cpu.pending_cycles, 4 | STATE_LE, "ICoa"},
    {&cpu.cycle_budget, 4 | STATE_LE, "ICou"},
    {&cpu_timestamp_base, 8 | STATE_LE, "TSBS"},
    {&cpu.p_before, 1, "MooP"},
    {nullptr, 0, nullptr},
};

// The helpers below are the bodies of the opcode switch; they must be
// expanded in place even inside the very large run loop.
#define CPU_INLINE inline __attribute__((always_inline))
#define CPU_LIKELY(x) __builtin_expect(!!(x), 1)
#define CPU_UNLIKELY(x) __builtin_expect(!!(x), 0)

namespace {

constexpr int32_t kUnitsPerCycle = 48;
constexpr uint32_t kNonMaskableLines = IrqReset | IrqNmiDelayed | IrqNmi;
constexpr uint32_t kInterruptLines = ~kNonMaskableLines;

// The base cycles of each opcode in master units.
struct CycleUnits {
  int32_t units[256];
  constexpr CycleUnits() : units() {
    for (int i = 0; i < 256; i++) units[i] = kUnitsPerCycle * cpu_cycle_table[i];
  }
};
constexpr CycleUnits kCycleUnits;

// The run loop keeps the registers, the cycle counters and the page the code
// runs in in locals, so that they stay in machine registers through the
// stores into RAM (which the compiler must assume can change any global).
// Every helper below takes its registers as a template parameter: the loop
// passes its Regs, the entry points outside the loop pass cpu itself.
//
// Outside code sees cpu as it was before: the registers and counters are
// copied into cpu before every call out of the loop (bus handlers, the
// board's cycle hook, the sound clock, the debugger hook group, the
// memory-watch check, the interrupt check) and read back after it, so a
// change made there is kept. Accesses done in place call nothing, so they
// need no copy.
//
// The loop also holds back the cycles it owes the sound clock while the
// clock has nothing to do but count them down (ApuCpuClockQuietCycles), and
// hands them over in one call: at the opcode fetch that would bring an event
// due, and before the hooks, the watch and the interrupt check. Around a
// bus handler they go along in cpu.sound_owed, and the sound unit's own
// entry points take them (CpuSoundSync); so whoever looks at the sound unit
// meets it clocked up to the current instruction, as if the clock had been
// called at every fetch.
struct Regs {
  uint16_t pc;
  // Each a whole word (holding a byte), so that the compiler keeps them in
  // separate machine registers instead of packing them into one.
  uint32_t a, x, y, s, p, p_before;
  // cpu.pending_cycles, cpu.cycle_budget and cpu_timestamp.
  int32_t pending, budget;
  uint32_t timestamp;
  int32_t apu_owed = 0;
  int32_t apu_quiet = -1;
  // The cartridge page the code runs in, as prg_pages has it; calls out of
  // the loop may remap, so every Load forgets it.
  uint32_t code_page = ~0u;
  const uint8_t* code_base = nullptr;
};

CPU_INLINE void LoadRegisters(Regs& r) {
  r.pc = cpu.pc;
  r.a = cpu.a;
  r.x = cpu.x;
  r.y = cpu.y;
  r.s = cpu.s;
  r.p = cpu.p;
  r.p_before = cpu.p_before;
  r.pending = cpu.pending_cycles;
  r.budget = cpu.cycle_budget;
  r.timestamp = cpu_timestamp;
  r.code_page = ~0u;
}
CPU_INLINE void StoreRegisters(const Regs& r) {
  cpu.pc = r.pc;
  cpu.a = r.a;
  cpu.x = r.x;
  cpu.y = r.y;
  cpu.s = r.s;
  cpu.p = r.p;
  cpu.p_before = r.p_before;
  cpu.pending_cycles = r.pending;
  cpu.cycle_budget = r.budget;
  cpu_timestamp = r.timestamp;
}
CPU_INLINE void Load(Regs& r) {
  LoadRegisters(r);
  r.apu_quiet = ApuCpuClockQuietCycles();
}
CPU_INLINE void Store(Regs& r) {
  StoreRegisters(r);
  if (int32_t owed = r.apu_owed) {
    r.apu_owed = 0;
    ApuCpuClock(owed);
  }
}

// Around a bus handler: the held-back cycles go along in cpu.sound_owed,
// and the sound unit's own entry points take them (CpuSoundSync) before
// they look at its timing; a handler that reaches the sound unit, directly
// or through a board's register, may change what the clock has to do.
CPU_INLINE void StoreForHandler(Regs& r) {
  StoreRegisters(r);
  cpu.sound_owed = r.apu_owed;
}
CPU_INLINE void LoadForHandler(Regs& r) {
  LoadRegisters(r);
  // The cycles the sound unit took bring its next event that much closer.
  r.apu_quiet -= r.apu_owed - cpu.sound_owed;
  r.apu_owed = cpu.sound_owed;
  cpu.sound_owed = 0;
  if (CPU_UNLIKELY(cpu.sound_retimed)) {
    cpu.sound_retimed = 0;
    r.apu_quiet = ApuCpuClockQuietCycles();
  }
}

// cpu is its own memory copy.
CPU_INLINE void Load(CpuState&) {}
CPU_INLINE void Store(CpuState&) {}
CPU_INLINE void StoreForHandler(CpuState&) {}
CPU_INLINE void LoadForHandler(CpuState&) {}

// ---- Accesses ----------------------------------------------------------

// A read through the bus. The two handlers that hold nearly every access,
// cartridge space (CartRead) and console RAM (BusRamRead), are done here in
// place, exactly as the handlers do them; any other handler is called.
// Opcode and operand fetches try cartridge space first, data reads RAM.
// Among the others, a cheat's substitution without compare is answered in
// place from its word, as CheatSubstituteRead would answer it.
CPU_INLINE uint8_t CartReadInPlace(uint32_t address) {
  const uint8_t* page = prg_pages[address >> 11];
  return page ? page[address] : cpu.data_bus;
}

// Any handler but the two done in place.
template <class R>
CPU_INLINE uint8_t ReadOther(R& r, BusReader reader, uint32_t address) {
  if (reader == CheatSubstituteRead) {
    uint32_t word = cheat_substitution_word[address];
    if (!(word & kCheatSubstituteCompare)) return static_cast<uint8_t>(word);
  }
  StoreForHandler(r);
  uint8_t value = reader(address);
  LoadForHandler(r);
  return value;
}

CPU_INLINE uint8_t CodeReadInPlace(Regs& r, uint32_t address) {
  if (CPU_LIKELY((address >> 11) == r.code_page)) return r.code_base[address];
  const uint8_t* page = prg_pages[address >> 11];
  if (!page) return cpu.data_bus;
  r.code_page = address >> 11;
  r.code_base = page;
  return page[address];
}

template <class R>
CPU_INLINE uint8_t ReadCode(R& r, uint32_t address) {
  BusReader reader = bus_readers[address];
  uint8_t value;
  if (CPU_LIKELY(reader == CartRead)) {
    value = CodeReadInPlace(r, address);
  } else if (reader == BusRamRead) {
    value = RAM[address];
  } else {
    value = ReadOther(r, reader, address);
  }
  cpu.data_bus = value;
  return value;
}

template <class R>
CPU_INLINE uint8_t Read(R& r, uint32_t address) {
  BusReader reader = bus_readers[address];
  uint8_t value;
  if (reader == BusRamRead) {
    value = RAM[address];
  } else if (reader == CartRead) {
    value = CartReadInPlace(address);
  } else {
    value = ReadOther(r, reader, address);
  }
  cpu.data_bus = value;
  return value;
}

// The scripting engine's memory-watch check, with the registers current.
template <class R>
CPU_INLINE void Watch(R& r, uint32_t address) {
  if (CPU_UNLIKELY(bus_write_watch != nullptr)) {
    Store(r);
    bus_write_watch(address);
    Load(r);
  }
}

// A write through the bus, then the memory-watch check. Without a watch the
// console RAM handler is done in place (its own check would find no watch);
// with one every handler is called, so the RAM handler's check runs as well.
template <class R>
CPU_INLINE void Write(R& r, uint32_t address, uint8_t value) {
  BusWriter writer = bus_writers[address];
  if (CPU_UNLIKELY(bus_write_watch != nullptr)) {
    Store(r);
    writer(address, value);
    BusWatch(address);
    Load(r);
    return;
  }
  if (writer == BusRamWrite) {
    RAM[address] = value;
  } else {
    StoreForHandler(r);
    writer(address, value);
    LoadForHandler(r);
  }
  Watch(r, address);
}

// Zero page and stack: straight into console RAM.
template <class R>
CPU_INLINE void RamWrite(R& r, uint32_t address, uint8_t value) {
  RAM[address] = value;
  Watch(r, address);
}

// Cycles taken inside an instruction (page crossings, branches, DMA): they
// count against the budget and the timestamp now and reach the hooks with
// the next opcode fetch.
CPU_INLINE void Charge(Regs& r, int32_t cycles) {
  r.pending += cycles;
  r.budget -= kUnitsPerCycle * cycles;
  r.timestamp += cycles;
}
CPU_INLINE void Charge(CpuState&, int32_t cycles) {
  cpu.pending_cycles += cycles;
  cpu.cycle_budget -= kUnitsPerCycle * cycles;
  cpu_timestamp += cycles;
}

template <class R>
CPU_INLINE void Push(R& r, uint8_t value) {
  RamWrite(r, 0x100u + r.s, value);
  r.s = (r.s - 1) & 0xFF;
}

template <class R>
CPU_INLINE uint8_t Pull(R& r) {
  r.s = (r.s + 1) & 0xFF;
  return Read(r, 0x100u + r.s);
}

template <class R>
CPU_INLINE uint16_t ReadVector(R& r, uint32_t address) {
  uint32_t lo = Read(r, address);
  uint32_t hi = Read(r, address + 1);
  return static_cast<uint16_t>(lo | hi << 8);
}

// ---- Effective addresses -------------------------------------------------

template <class R>
CPU_INLINE uint32_t AdrImm(R& r) { return r.pc++; }

template <class R>
CPU_INLINE uint32_t AdrZp(R& r) { return ReadCode(r, r.pc++); }

template <class R>
CPU_INLINE uint32_t AdrZpIdx(R& r, uint8_t index) { return (ReadCode(r, r.pc++) + index) & 0xFF; }

template <class R>
CPU_INLINE uint32_t AdrAbs(R& r) {
  uint32_t lo = ReadCode(r, r.pc);
  uint32_t hi = ReadCode(r, static_cast<uint16_t>(r.pc + 1));
  r.pc += 2;
  return lo | hi << 8;
}

// Indexed reads pay for a page crossing with a dummy read and a cycle. The
// dummy read goes to the address before the carry reached the high byte,
// one page below the target (also across $FFFF -> $0000).
template <class R>
CPU_INLINE uint32_t AdrAbsIdxRead(R& r, uint8_t index) {
  uint32_t lo = ReadCode(r, r.pc);
  uint32_t hi = ReadCode(r, static_cast<uint16_t>(r.pc + 1));
  r.pc += 2;
  uint32_t address = ((hi << 8 | lo) + index) & 0xFFFF;
  if (lo + index > 0xFF) {
    Read(r, hi << 8 | (address & 0xFF));
    Charge(r, 1);
  }
  return address;
}

// Indexed stores and read-modify-write always read the unfixed address.
template <class R>
CPU_INLINE uint32_t AdrAbsIdxStore(R& r, uint8_t index) {
  uint32_t lo = ReadCode(r, r.pc);
  uint32_t hi = ReadCode(r, static_cast<uint16_t>(r.pc + 1));
  r.pc += 2;
  Read(r, hi << 8 | ((lo + index) & 0xFF));
  return ((hi << 8 | lo) + index) & 0xFFFF;
}

template <class R>
CPU_INLINE uint32_t AdrIndX(R& r) {
  uint32_t pointer = (ReadCode(r, r.pc++) + r.x) & 0xFF;
  uint32_t lo = Read(r, pointer);
  uint32_t hi = Read(r, (pointer + 1) & 0xFF);
  return lo | hi << 8;
}

template <class R>
CPU_INLINE uint32_t AdrIndYRead(R& r) {
  uint32_t pointer = ReadCode(r, r.pc++);
  uint32_t lo = Read(r, pointer);
  uint32_t hi = Read(r, (pointer + 1) & 0xFF);
  uint32_t address = ((hi << 8 | lo) + r.y) & 0xFFFF;
  if (lo + r.y > 0xFF) {
    Read(r, hi << 8 | (address & 0xFF));
    Charge(r, 1);
  }
  return address;
}

template <class R>
CPU_INLINE uint32_t AdrIndYStore(R& r) {
  uint32_t pointer = ReadCode(r, r.pc++);
  uint32_t lo = Read(r, pointer);
  uint32_t hi = Read(r, (pointer + 1) & 0xFF);
  Read(r, hi << 8 | ((lo + r.y) & 0xFF));
  return ((hi << 8 | lo) + r.y) & 0xFFFF;
}

// ---- Operations ----------------------------------------------------------

template <class R>
CPU_INLINE void SetZN(R& r, uint8_t value) { r.p = (r.p & ~(FlagZ | FlagN)) | zn_table[value]; }

template <class R> CPU_INLINE void Ora(R& r, uint8_t m) { SetZN(r, r.a |= m); }
template <class R> CPU_INLINE void And(R& r, uint8_t m) { SetZN(r, r.a &= m); }
template <class R> CPU_INLINE void Eor(R& r, uint8_t m) { SetZN(r, r.a ^= m); }
template <class R> CPU_INLINE void Lda(R& r, uint8_t m) { SetZN(r, r.a = m); }
template <class R> CPU_INLINE void Ldx(R& r, uint8_t m) { SetZN(r, r.x = m); }
template <class R> CPU_INLINE void Ldy(R& r, uint8_t m) { SetZN(r, r.y = m); }
template <class R> CPU_INLINE void Lax(R& r, uint8_t m) { SetZN(r, r.a = r.x = m); }

template <class R>
CPU_INLINE void Adc(R& r, uint8_t m) {
  uint32_t l = r.a + m + (r.p & FlagC);
  uint8_t p = r.p & ~(FlagZ | FlagN | FlagV | FlagC);
  p |= ((~(r.a ^ m)) & (r.a ^ l) & 0x80) >> 1;
  p |= l > 0xFF ? FlagC : 0;
  r.a = static_cast<uint8_t>(l);
  r.p = p | zn_table[r.a];
}

template <class R>
CPU_INLINE void Sbc(R& r, uint8_t m) {
  uint32_t l = r.a - m - ((r.p & FlagC) ^ 1);
  uint8_t p = r.p & ~(FlagZ | FlagN | FlagV | FlagC);
  p |= ((r.a ^ l) & (r.a ^ m) & 0x80) >> 1;
  p |= (l & 0x100) ? 0 : FlagC;
  r.a = static_cast<uint8_t>(l);
  r.p = p | zn_table[r.a];
}

template <class R>
CPU_INLINE void Compare(R& r, uint8_t reg, uint8_t m) {
  uint32_t t = reg - m;
  r.p = (r.p & ~(FlagZ | FlagN | FlagC)) | ((t & 0x100) ? 0 : FlagC) | zn_table[t & 0xFF];
}
template <class R> CPU_INLINE void Cmp(R& r, uint8_t m) { Compare(r, r.a, m); }
template <class R> CPU_INLINE void Cpx(R& r, uint8_t m) { Compare(r, r.x, m); }
template <class R> CPU_INLINE void Cpy(R& r, uint8_t m) { Compare(r, r.y, m); }

template <class R>
CPU_INLINE void Bit(R& r, uint8_t m) { r.p = (r.p & 0x3D) | (m & 0xC0) | ((r.a & m) ? 0 : FlagZ); }

template <class R>
CPU_INLINE uint8_t Asl(R& r, uint8_t m) {
  r.p = (r.p & ~FlagC) | (m >> 7);
  m <<= 1;
  SetZN(r, m);
  return m;
}
template <class R>
CPU_INLINE uint8_t Lsr(R& r, uint8_t m) {
  r.p = (r.p & ~FlagC) | (m & 1);
  m >>= 1;
  SetZN(r, m);
  return m;
}
template <class R>
CPU_INLINE uint8_t Rol(R& r, uint8_t m) {
  uint8_t carry = r.p & FlagC;
  r.p = (r.p & ~FlagC) | (m >> 7);
  m = static_cast<uint8_t>(m << 1 | carry);
  SetZN(r, m);
  return m;
}
template <class R>
CPU_INLINE uint8_t Ror(R& r, uint8_t m) {
  uint8_t carry = static_cast<uint8_t>((r.p & FlagC) << 7);
  r.p = (r.p & ~FlagC) | (m & 1);
  m = static_cast<uint8_t>(m >> 1 | carry);
  SetZN(r, m);
  return m;
}
template <class R>
CPU_INLINE uint8_t Inc(R& r, uint8_t m) {
  SetZN(r, ++m);
  return m;
}
template <class R>
CPU_INLINE uint8_t Dec(R& r, uint8_t m) {
  SetZN(r, --m);
  return m;
}

template <class R>
CPU_INLINE void Branch(R& r, bool taken) {
  if (!taken) {
    r.pc++;
    return;
  }
  int8_t displacement = static_cast<int8_t>(ReadCode(r, r.pc));
  r.pc++;
  Charge(r, 1);
  uint16_t target = static_cast<uint16_t>(r.pc + displacement);
  if ((target ^ r.pc) & 0xFF00) Charge(r, 1);
  r.pc = target;
}

// Pushes of an interrupt sequence (NMI, IRQ): B clear, bit 5 set.
template <class R>
CPU_INLINE void InterruptPushes(R& r) {
  Push(r, static_cast<uint8_t>(r.pc >> 8));
  Push(r, static_cast<uint8_t>(r.pc));
  Push(r, (r.p & ~FlagB) | FlagU);
  r.p |= FlagI;
}

// One interrupt decision per pass, highest priority first. Rare, so it
// works on cpu itself; the loop copies its registers around the call.
__attribute__((noinline)) void CheckInterrupts() {
  uint32_t lines = cpu.irq_lines;
  if (lines & IrqReset) {
    if (CpuCdlVectorHook) CpuCdlVectorHook(0);
    cpu.pc = ReadVector(cpu, 0xFFFC);
    cpu.jammed = 0;
    cpu.p = cpu.p_before = FlagI;
    cpu.irq_lines &= ~(uint32_t)IrqReset;
  } else if (lines & IrqNmiDelayed) {
    cpu.irq_lines = (lines & ~(uint32_t)IrqNmiDelayed) | IrqNmi;
  } else if (lines & IrqNmi) {
    if (cpu.jammed) return;
    Charge(cpu, 7);
    InterruptPushes(cpu);
    if (CpuCdlVectorHook) CpuCdlVectorHook(1);
    cpu.pc = ReadVector(cpu, 0xFFFA);
    cpu.irq_lines &= ~(uint32_t)IrqNmi;
  } else if ((lines & kInterruptLines) && !(cpu.p_before & FlagI) && !cpu.jammed) {
    Charge(cpu, 7);
    InterruptPushes(cpu);
    if (CpuCdlVectorHook) CpuCdlVectorHook(2);
    cpu.pc = ReadVector(cpu, 0xFFFE);
  }
}

}  // namespace

// ---- Opcode table helpers ------------------------------------------------

// A read instruction: effective address, one read, then the operation on m.
#define OP_READ(code, address, ...) \
  case code: {                      \
    uint32_t ea = address;          \
    uint8_t m = Read(r, ea);           \
    __VA_ARGS__;                    \
  } break;

// An immediate operand is the byte after the opcode.
#define OP_IMM(code, ...)           \
  case code: {                      \
    uint8_t m = ReadCode(r, r.pc++);   \
    __VA_ARGS__;                    \
  } break;

#define OP_STORE(code, address, value) \
  case code: {                         \
    uint32_t ea = address;             \
    Write(r, ea, value);               \
  } break;

#define OP_STORE_ZP(code, address, value) \
  case code: {                            \
    uint32_t ea = address;                \
    RamWrite(r, ea, value);               \
  } break;

// Read-modify-write: the unchanged value is written back before the result.
#define OP_MODIFY(code, address, op, ...) \
  case code: {                            \
    uint32_t ea = address;                \
    uint8_t m = Read(r, ea);                 \
    Write(r, ea, m);                      \
    m = op(r, m);                         \
    Write(r, ea, m);                      \
    __VA_ARGS__;                          \
  } break;

#define OP_MODIFY_ZP(code, address, op, ...) \
  case code: {                               \
    uint32_t ea = address;                   \
    uint8_t m = op(r, Read(r, ea));             \
    RamWrite(r, ea, m);                      \
    __VA_ARGS__;                             \
  } break;

// The eight addressing modes of the ALU column (base + 1, 5, 9, D, 11, 15, 19, 1D).
#define ALU_GROUP(base, op)                           \
  OP_READ(base + 0x01, AdrIndX(r), op(r, m))          \
  OP_READ(base + 0x05, AdrZp(r), op(r, m))            \
  OP_IMM(base + 0x09, op(r, m))                       \
  OP_READ(base + 0x0D, AdrAbs(r), op(r, m))           \
  OP_READ(base + 0x11, AdrIndYRead(r), op(r, m))      \
  OP_READ(base + 0x15, AdrZpIdx(r, r.x), op(r, m))    \
  OP_READ(base + 0x19, AdrAbsIdxRead(r, r.y), op(r, m)) \
  OP_READ(base + 0x1D, AdrAbsIdxRead(r, r.x), op(r, m))

// Documented read-modify-write: zp, abs, zp,X, abs,X.
#define RMW_GROUP(base, op)                              \
  OP_MODIFY_ZP(base + 0x06, AdrZp(r), op)                \
  OP_MODIFY(base + 0x0E, AdrAbs(r), op)                  \
  OP_MODIFY_ZP(base + 0x16, AdrZpIdx(r, r.x), op)        \
  OP_MODIFY(base + 0x1E, AdrAbsIdxStore(r, r.x), op)

// Undocumented combined read-modify-write: (zp,X), zp, abs, (zp),Y, zp,X, abs,Y, abs,X.
#define RMW_COMBINED_GROUP(base, op, then)                       \
  OP_MODIFY(base + 0x03, AdrIndX(r), op, then(r, m))             \
  OP_MODIFY_ZP(base + 0x07, AdrZp(r), op, then(r, m))            \
  OP_MODIFY(base + 0x0F, AdrAbs(r), op, then(r, m))              \
  OP_MODIFY(base + 0x13, AdrIndYStore(r), op, then(r, m))        \
  OP_MODIFY_ZP(base + 0x17, AdrZpIdx(r, r.x), op, then(r, m))    \
  OP_MODIFY(base + 0x1B, AdrAbsIdxStore(r, r.y), op, then(r, m)) \
  OP_MODIFY(base + 0x1F, AdrAbsIdxStore(r, r.x), op, then(r, m))

// The value anded with the high byte (plus one) of the unindexed address.
#define HIGH_PLUS_ONE(ea, index) static_cast<uint8_t>((((ea) - (index)) >> 8 & 0xFF) + 1)

template <class R>
CPU_INLINE static void Execute(R& r, uint8_t opcode) {
  switch (opcode) {
    ALU_GROUP(0x00, Ora)
    ALU_GROUP(0x20, And)
    ALU_GROUP(0x40, Eor)
    ALU_GROUP(0x60, Adc)
    ALU_GROUP(0xA0, Lda)
    ALU_GROUP(0xC0, Cmp)
    ALU_GROUP(0xE0, Sbc)

    OP_STORE(0x81, AdrIndX(r), r.a)
    OP_STORE_ZP(0x85, AdrZp(r), r.a)
    OP_STORE(0x8D, AdrAbs(r), r.a)
    OP_STORE(0x91, AdrIndYStore(r), r.a)
    OP_STORE_ZP(0x95, AdrZpIdx(r, r.x), r.a)
    OP_STORE(0x99, AdrAbsIdxStore(r, r.y), r.a)
    OP_STORE(0x9D, AdrAbsIdxStore(r, r.x), r.a)
    OP_STORE_ZP(0x86, AdrZp(r), r.x)
    OP_STORE(0x8E, AdrAbs(r), r.x)
    OP_STORE_ZP(0x96, AdrZpIdx(r, r.y), r.x)
    OP_STORE_ZP(0x84, AdrZp(r), r.y)
    OP_STORE(0x8C, AdrAbs(r), r.y)
    OP_STORE_ZP(0x94, AdrZpIdx(r, r.x), r.y)

    OP_IMM(0xA2, Ldx(r, m))
    OP_READ(0xA6, AdrZp(r), Ldx(r, m))
    OP_READ(0xAE, AdrAbs(r), Ldx(r, m))
    OP_READ(0xB6, AdrZpIdx(r, r.y), Ldx(r, m))
    OP_READ(0xBE, AdrAbsIdxRead(r, r.y), Ldx(r, m))
    OP_IMM(0xA0, Ldy(r, m))
    OP_READ(0xA4, AdrZp(r), Ldy(r, m))
    OP_READ(0xAC, AdrAbs(r), Ldy(r, m))
    OP_READ(0xB4, AdrZpIdx(r, r.x), Ldy(r, m))
    OP_READ(0xBC, AdrAbsIdxRead(r, r.x), Ldy(r, m))

    OP_IMM(0xE0, Cpx(r, m))
    OP_READ(0xE4, AdrZp(r), Cpx(r, m))
    OP_READ(0xEC, AdrAbs(r), Cpx(r, m))
    OP_IMM(0xC0, Cpy(r, m))
    OP_READ(0xC4, AdrZp(r), Cpy(r, m))
    OP_READ(0xCC, AdrAbs(r), Cpy(r, m))
    OP_READ(0x24, AdrZp(r), Bit(r, m))
    OP_READ(0x2C, AdrAbs(r), Bit(r, m))

    RMW_GROUP(0x00, Asl)
    RMW_GROUP(0x20, Rol)
    RMW_GROUP(0x40, Lsr)
    RMW_GROUP(0x60, Ror)
    RMW_GROUP(0xC0, Dec)
    RMW_GROUP(0xE0, Inc)

    case 0x0A: r.a = Asl(r, r.a); break;
    case 0x2A: r.a = Rol(r, r.a); break;
    case 0x4A: r.a = Lsr(r, r.a); break;
    case 0x6A: r.a = Ror(r, r.a); break;

    case 0x18: r.p &= ~FlagC; break;
    case 0x38: r.p |= FlagC; break;
    case 0x58: r.p &= ~FlagI; break;
    case 0x78: r.p |= FlagI; break;
    case 0xB8: r.p &= ~FlagV; break;
    case 0xD8: r.p &= ~FlagD; break;
    case 0xF8: r.p |= FlagD; break;

    case 0xAA: SetZN(r, r.x = r.a); break;
    case 0xA8: SetZN(r, r.y = r.a); break;
    case 0x8A: SetZN(r, r.a = r.x); break;
    case 0x98: SetZN(r, r.a = r.y); break;
    case 0xBA: SetZN(r, r.x = r.s); break;
    case 0x9A: r.s = r.x; break;
    case 0xE8: SetZN(r, r.x = (r.x + 1) & 0xFF); break;
    case 0xC8: SetZN(r, r.y = (r.y + 1) & 0xFF); break;
    case 0xCA: SetZN(r, r.x = (r.x - 1) & 0xFF); break;
    case 0x88: SetZN(r, r.y = (r.y - 1) & 0xFF); break;

    case 0x48: Push(r, r.a); break;
    case 0x68: SetZN(r, r.a = Pull(r)); break;
    case 0x08: Push(r, r.p | FlagB | FlagU); break;
    case 0x28: r.p = Pull(r); break;

    case 0x10: Branch(r, !(r.p & FlagN)); break;
    case 0x30: Branch(r, r.p & FlagN); break;
    case 0x50: Branch(r, !(r.p & FlagV)); break;
    case 0x70: Branch(r, r.p & FlagV); break;
    case 0x90: Branch(r, !(r.p & FlagC)); break;
    case 0xB0: Branch(r, r.p & FlagC); break;
    case 0xD0: Branch(r, !(r.p & FlagZ)); break;
    case 0xF0: Branch(r, r.p & FlagZ); break;

    case 0x4C: r.pc = static_cast<uint16_t>(AdrAbs(r)); break;
    case 0x6C: {
      uint32_t pointer = AdrAbs(r);
      uint32_t lo = Read(r, pointer);
      uint32_t hi = Read(r, (pointer & 0xFF00) | ((pointer + 1) & 0xFF));
      r.pc = static_cast<uint16_t>(lo | hi << 8);
    } break;
    case 0x20: {
      uint32_t lo = ReadCode(r, r.pc);
      r.pc++;
      Push(r, static_cast<uint8_t>(r.pc >> 8));
      Push(r, static_cast<uint8_t>(r.pc));
      uint32_t hi = ReadCode(r, r.pc);
      r.pc = static_cast<uint16_t>(lo | hi << 8);
    } break;
    case 0x60: {
      uint32_t lo = Pull(r);
      uint32_t hi = Pull(r);
      r.pc = static_cast<uint16_t>((lo | hi << 8) + 1);
    } break;
    case 0x40: {
      r.p = r.p_before = Pull(r);
      uint32_t lo = Pull(r);
      uint32_t hi = Pull(r);
      r.pc = static_cast<uint16_t>(lo | hi << 8);
    } break;
    case 0x00:
      r.pc++;
      Push(r, static_cast<uint8_t>(r.pc >> 8));
      Push(r, static_cast<uint8_t>(r.pc));
      Push(r, r.p | FlagB | FlagU);
      r.p |= FlagI;
      r.p_before |= FlagI;
      r.pc = ReadVector(r, 0xFFFE);
      break;

    case 0xEA:
    case 0x1A: case 0x3A: case 0x5A: case 0x7A: case 0xDA: case 0xFA:
      break;

    // ---- Undocumented ----

    case 0x0B:
    case 0x2B: {
      uint8_t t = r.a & ReadCode(r, AdrImm(r));
      SetZN(r, r.a = t);
      r.p = (r.p & ~FlagC) | (t >> 7);
    } break;
    case 0x4B: {
      uint8_t t = r.a & ReadCode(r, AdrImm(r));
      r.p = (r.p & ~FlagC) | (t & 1);
      SetZN(r, r.a = t >> 1);
    } break;
    case 0x6B: {
      uint8_t t = r.a & ReadCode(r, AdrImm(r));
      uint8_t p = r.p & ~(FlagV | FlagC);
      p |= (t ^ (t >> 1)) & 0x40;
      r.a = static_cast<uint8_t>((t >> 1) | ((r.p & FlagC) << 7));
      p |= t >> 7;
      r.p = p;
      SetZN(r, r.a);
    } break;
    case 0x8B: {
      r.a = (r.a | 0xEE) & r.x;
      SetZN(r, r.a &= ReadCode(r, AdrImm(r)));
    } break;
    case 0xAB: {
      r.a = r.x = (r.a | 0xEE) & ReadCode(r, AdrImm(r));
      SetZN(r, r.a);
    } break;
    case 0xCB: {
      uint32_t t = (r.a & r.x) - ReadCode(r, AdrImm(r));
      r.x = static_cast<uint8_t>(t);
      r.p = (r.p & ~(FlagZ | FlagN | FlagC)) | ((t & 0x100) ? 0 : FlagC) | zn_table[r.x];
    } break;
    OP_IMM(0xEB, Sbc(r, m))

    OP_READ(0xA3, AdrIndX(r), Lax(r, m))
    OP_READ(0xA7, AdrZp(r), Lax(r, m))
    OP_READ(0xAF, AdrAbs(r), Lax(r, m))
    OP_READ(0xB3, AdrIndYRead(r), Lax(r, m))
    OP_READ(0xB7, AdrZpIdx(r, r.y), Lax(r, m))
    OP_READ(0xBF, AdrAbsIdxRead(r, r.y), Lax(r, m))

    OP_STORE(0x83, AdrIndX(r), r.a & r.x)
    OP_STORE_ZP(0x87, AdrZp(r), r.a & r.x)
    OP_STORE(0x8F, AdrAbs(r), r.a & r.x)
    OP_STORE_ZP(0x97, AdrZpIdx(r, r.y), r.a & r.x)

    RMW_COMBINED_GROUP(0x00, Asl, Ora)
    RMW_COMBINED_GROUP(0x20, Rol, And)
    RMW_COMBINED_GROUP(0x40, Lsr, Eor)
    RMW_COMBINED_GROUP(0x60, Ror, Adc)
    RMW_COMBINED_GROUP(0xC0, Dec, Cmp)
    RMW_COMBINED_GROUP(0xE0, Inc, Sbc)

    case 0x93: {
      uint32_t ea = AdrIndYStore(r);
      Write(r, ea, r.a & r.x & HIGH_PLUS_ONE(ea, r.y));
    } break;
    case 0x9F: {
      uint32_t ea = AdrAbsIdxStore(r, r.y);
      Write(r, ea, r.a & r.x & HIGH_PLUS_ONE(ea, r.y));
    } break;
    case 0x9B: {
      uint32_t ea = AdrAbsIdxStore(r, r.y);
      r.s = r.a & r.x;
      Write(r, ea, r.s & HIGH_PLUS_ONE(ea, r.y));
    } break;
    case 0x9C: {
      uint32_t ea = AdrAbsIdxStore(r, r.x);
      Write(r, ea, r.y & HIGH_PLUS_ONE(ea, r.x));
    } break;
    case 0x9E: {
      uint32_t ea = AdrAbsIdxStore(r, r.y);
      Write(r, ea, r.x & HIGH_PLUS_ONE(ea, r.y));
    } break;
    case 0xBB: {
      uint32_t ea = AdrAbsIdxStore(r, r.y);
      uint8_t m = Read(r, ea);
      Write(r, ea, m);
      r.s = r.a = r.x = m & r.s;
      SetZN(r, r.a);
      Write(r, ea, m);
    } break;

    // Operand byte skipped without a read.
    case 0x04: case 0x14: case 0x34: case 0x44: case 0x54: case 0x64: case 0x74:
    case 0x80: case 0x82: case 0x89: case 0xC2: case 0xD4: case 0xE2: case 0xF4:
      r.pc++;
      break;
    case 0x0C: Read(r, AdrAbs(r)); break;
    case 0x1C: case 0x3C: case 0x5C: case 0x7C: case 0xDC: case 0xFC:
      Read(r, AdrAbsIdxRead(r, r.x));
      break;

    // Halt: stays on the opcode until reset.
    case 0x02: case 0x12: case 0x22: case 0x32: case 0x42: case 0x52:
    case 0x62: case 0x72: case 0x92: case 0xB2: case 0xD2: case 0xF2:
      Charge(r, 255);
      cpu.jammed = 1;
      r.pc--;
      break;
  }
}

#undef OP_READ
#undef OP_IMM
#undef OP_STORE
#undef OP_STORE_ZP
#undef OP_MODIFY
#undef OP_MODIFY_ZP
#undef ALU_GROUP
#undef RMW_GROUP
#undef RMW_COMBINED_GROUP
#undef HIGH_PLUS_ONE

// ---- Entry points ----------------------------------------------------------

void CpuInitialize() { memset(&cpu, 0, sizeof cpu); }

void CpuPower() {
  cpu.pending_cycles = 0;
  cpu.pc = 0;
  cpu.a = cpu.x = cpu.y = cpu.s = cpu.p = 0;
  cpu.p_before = 0;
  cpu.jammed = 0;
  cpu.data_bus = 0;
  cpu.cycle_budget = 0;
  cpu_timestamp = 0;
  cpu.sound_owed = 0;
  cpu.sound_retimed = 0;
  cpu.irq_lines = IrqReset;
}

void CpuReset() { cpu.irq_lines = IrqReset; }

void CpuRun(int dots) {
  cpu.cycle_budget += dots * (pal_active ? 15 : 16);
  Regs r;
  Load(r);
  while (r.budget > 0) {
    // Interrupt lines and debugger hooks are nearly always all clear, so
    // one test covers both.
    void (*hook)() = CpuInstructionHook;
    if (CPU_UNLIKELY((cpu.irq_lines | reinterpret_cast<uintptr_t>(hook)) != 0)) {
      if (uint32_t lines = cpu.irq_lines) {
        // Lines that are masked (an IRQ under the I flag or while jammed)
        // leave nothing to do; everything else takes the full check.
        if ((lines & kNonMaskableLines) || (!(r.p_before & FlagI) && !cpu.jammed)) {
          Store(r);
          CheckInterrupts();
          Load(r);
          if (r.budget <= 0) {
            r.p_before = r.p;
            break;
          }
        }
      }
      // The debugger hook group (core/hooks.h), in one call. An interrupt
      // sequence installs no hook, so the pointer read above still holds.
      if (hook) {
        Store(r);
        hook();
        Load(r);
      }
    }

    r.p_before = r.p;
    uint8_t opcode = ReadCode(r, r.pc);
    // Charge the base cycles and hand everything pending to the hooks.
    int32_t base = cpu_cycle_table[opcode];
    int cycles = r.pending + base;
    r.pending = 0;
    r.budget -= kCycleUnits.units[opcode];
    r.timestamp += base;
    if (game_hooks.cpu_cycle) {
      Store(r);
      game_hooks.cpu_cycle(cycles);
      ApuCpuClock(cycles);
      Load(r);
    } else {
      r.apu_owed += cycles;
      if (CPU_UNLIKELY(r.apu_owed > r.apu_quiet)) {
        Store(r);
        Load(r);
      }
    }
    r.pc++;
    Execute(r, opcode);
  }
  Store(r);
}

void CpuIrqRaise(uint32_t bits) { cpu.irq_lines |= bits; }
void CpuIrqClear(uint32_t bits) { cpu.irq_lines &= ~bits; }
void CpuNmi() { cpu.irq_lines |= IrqNmi; }
void CpuNmiDelayed() { cpu.irq_lines |= IrqNmiDelayed; }

uint8_t CpuDmaRead(uint32_t address) {
  Charge(cpu, 1);
  return Read(cpu, address & 0xFFFF);
}

void CpuDmaWrite(uint32_t address, uint8_t value) {
  Charge(cpu, 1);
  Write(cpu, address & 0xFFFF, value);
}

uint8_t CpuBusRead(uint32_t address) { return Read(cpu, address & 0xFFFF); }

void CpuSoundSync(bool timing_changes) {
  if (timing_changes) cpu.sound_retimed = 1;
  if (int32_t owed = cpu.sound_owed) {
    cpu.sound_owed = 0;
    ApuCpuClock(owed);
  }
}
