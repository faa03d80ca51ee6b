// The 6502 core: one pass of the run loop per instruction, the opcode
// switch, interrupts, the 1-cycle DMA accesses and the save-state fields.
//
// Every bus access is one indexed call through bus_readers / bus_writers;
// zero-page and stack stores go straight into RAM. Cycles are charged per
// instruction from cpu_cycle_table, with the page-crossing and branch cycles
// added as they happen, and reach the board and sound hooks at the next
// opcode fetch.
#include "core/cpu.h"
#include <cstring>
#include "core/bus.h"
#include "core/emu.h"
#include "core/sound/apu.h"

CpuState cpu;
uint32_t cpu_timestamp;
uint8_t zn_table[256];

// clang-format off
const uint8_t cpu_cycle_table[256] = {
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

void (*CpuCycleHook)(int cycles);
void (*CpuBreakpointHook)();
void (*CpuCdlHook)();
void (*CpuCdlVectorHook)(int vector);
void (*CpuTraceHook)();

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

namespace {

constexpr int32_t kUnitsPerCycle = 48;
constexpr uint32_t kInterruptLines = ~(uint32_t)(IrqReset | IrqNmiDelayed | IrqNmi);

// ---- Accesses ----------------------------------------------------------

CPU_INLINE uint8_t Read(uint32_t address) {
  uint8_t value = bus_readers[address](address);
  cpu.data_bus = value;
  return value;
}

CPU_INLINE void Write(uint32_t address, uint8_t value) {
  bus_writers[address](address, value);
  BusWatch(address);
}

// Zero page and stack: straight into console RAM.
CPU_INLINE void RamWrite(uint32_t address, uint8_t value) {
  RAM[address] = value;
  BusWatch(address);
}

CPU_INLINE void Charge(int32_t cycles) {
  cpu.pending_cycles += cycles;
  cpu.cycle_budget -= kUnitsPerCycle * cycles;
  cpu_timestamp += cycles;
}

CPU_INLINE void Push(uint8_t value) {
  RamWrite(0x100u + cpu.s, value);
  cpu.s--;
}

CPU_INLINE uint8_t Pull() {
  cpu.s++;
  return Read(0x100u + cpu.s);
}

CPU_INLINE uint16_t ReadVector(uint32_t address) {
  uint32_t lo = Read(address);
  uint32_t hi = Read(address + 1);
  return static_cast<uint16_t>(lo | hi << 8);
}

// ---- Effective addresses -------------------------------------------------

CPU_INLINE uint32_t AdrImm() { return cpu.pc++; }

CPU_INLINE uint32_t AdrZp() { return Read(cpu.pc++); }

CPU_INLINE uint32_t AdrZpIdx(uint8_t index) { return (Read(cpu.pc++) + index) & 0xFF; }

CPU_INLINE uint32_t AdrAbs() {
  uint32_t lo = Read(cpu.pc);
  uint32_t hi = Read(static_cast<uint16_t>(cpu.pc + 1));
  cpu.pc += 2;
  return lo | hi << 8;
}

// Indexed reads pay for a page crossing with a dummy read and a cycle. The
// dummy read goes to the address before the carry reached the high byte,
// one page below the target (also across $FFFF -> $0000).
CPU_INLINE uint32_t AdrAbsIdxRead(uint8_t index) {
  uint32_t lo = Read(cpu.pc);
  uint32_t hi = Read(static_cast<uint16_t>(cpu.pc + 1));
  cpu.pc += 2;
  uint32_t address = ((hi << 8 | lo) + index) & 0xFFFF;
  if (lo + index > 0xFF) {
    Read(hi << 8 | (address & 0xFF));
    Charge(1);
  }
  return address;
}

// Indexed stores and read-modify-write always read the unfixed address.
CPU_INLINE uint32_t AdrAbsIdxStore(uint8_t index) {
  uint32_t lo = Read(cpu.pc);
  uint32_t hi = Read(static_cast<uint16_t>(cpu.pc + 1));
  cpu.pc += 2;
  Read(hi << 8 | ((lo + index) & 0xFF));
  return ((hi << 8 | lo) + index) & 0xFFFF;
}

CPU_INLINE uint32_t AdrIndX() {
  uint32_t pointer = (Read(cpu.pc++) + cpu.x) & 0xFF;
  uint32_t lo = Read(pointer);
  uint32_t hi = Read((pointer + 1) & 0xFF);
  return lo | hi << 8;
}

CPU_INLINE uint32_t AdrIndYRead() {
  uint32_t pointer = Read(cpu.pc++);
  uint32_t lo = Read(pointer);
  uint32_t hi = Read((pointer + 1) & 0xFF);
  uint32_t address = ((hi << 8 | lo) + cpu.y) & 0xFFFF;
  if (lo + cpu.y > 0xFF) {
    Read(hi << 8 | (address & 0xFF));
    Charge(1);
  }
  return address;
}

CPU_INLINE uint32_t AdrIndYStore() {
  uint32_t pointer = Read(cpu.pc++);
  uint32_t lo = Read(pointer);
  uint32_t hi = Read((pointer + 1) & 0xFF);
  Read(hi << 8 | ((lo + cpu.y) & 0xFF));
  return ((hi << 8 | lo) + cpu.y) & 0xFFFF;
}

// ---- Operations ----------------------------------------------------------

CPU_INLINE void SetZN(uint8_t value) { cpu.p = (cpu.p & ~(FlagZ | FlagN)) | zn_table[value]; }

CPU_INLINE void Ora(uint8_t m) { SetZN(cpu.a |= m); }
CPU_INLINE void And(uint8_t m) { SetZN(cpu.a &= m); }
CPU_INLINE void Eor(uint8_t m) { SetZN(cpu.a ^= m); }
CPU_INLINE void Lda(uint8_t m) { SetZN(cpu.a = m); }
CPU_INLINE void Ldx(uint8_t m) { SetZN(cpu.x = m); }
CPU_INLINE void Ldy(uint8_t m) { SetZN(cpu.y = m); }
CPU_INLINE void Lax(uint8_t m) { SetZN(cpu.a = cpu.x = m); }

CPU_INLINE void Adc(uint8_t m) {
  uint32_t l = cpu.a + m + (cpu.p & FlagC);
  uint8_t p = cpu.p & ~(FlagZ | FlagN | FlagV | FlagC);
  p |= ((~(cpu.a ^ m)) & (cpu.a ^ l) & 0x80) >> 1;
  p |= l > 0xFF ? FlagC : 0;
  cpu.a = static_cast<uint8_t>(l);
  cpu.p = p | zn_table[cpu.a];
}

CPU_INLINE void Sbc(uint8_t m) {
  uint32_t l = cpu.a - m - ((cpu.p & FlagC) ^ 1);
  uint8_t p = cpu.p & ~(FlagZ | FlagN | FlagV | FlagC);
  p |= ((cpu.a ^ l) & (cpu.a ^ m) & 0x80) >> 1;
  p |= (l & 0x100) ? 0 : FlagC;
  cpu.a = static_cast<uint8_t>(l);
  cpu.p = p | zn_table[cpu.a];
}

CPU_INLINE void Compare(uint8_t reg, uint8_t m) {
  uint32_t t = reg - m;
  cpu.p = (cpu.p & ~(FlagZ | FlagN | FlagC)) | ((t & 0x100) ? 0 : FlagC) | zn_table[t & 0xFF];
}
CPU_INLINE void Cmp(uint8_t m) { Compare(cpu.a, m); }
CPU_INLINE void Cpx(uint8_t m) { Compare(cpu.x, m); }
CPU_INLINE void Cpy(uint8_t m) { Compare(cpu.y, m); }

CPU_INLINE void Bit(uint8_t m) { cpu.p = (cpu.p & 0x3D) | (m & 0xC0) | ((cpu.a & m) ? 0 : FlagZ); }

CPU_INLINE uint8_t Asl(uint8_t m) {
  cpu.p = (cpu.p & ~FlagC) | (m >> 7);
  m <<= 1;
  SetZN(m);
  return m;
}
CPU_INLINE uint8_t Lsr(uint8_t m) {
  cpu.p = (cpu.p & ~FlagC) | (m & 1);
  m >>= 1;
  SetZN(m);
  return m;
}
CPU_INLINE uint8_t Rol(uint8_t m) {
  uint8_t carry = cpu.p & FlagC;
  cpu.p = (cpu.p & ~FlagC) | (m >> 7);
  m = static_cast<uint8_t>(m << 1 | carry);
  SetZN(m);
  return m;
}
CPU_INLINE uint8_t Ror(uint8_t m) {
  uint8_t carry = static_cast<uint8_t>((cpu.p & FlagC) << 7);
  cpu.p = (cpu.p & ~FlagC) | (m & 1);
  m = static_cast<uint8_t>(m >> 1 | carry);
  SetZN(m);
  return m;
}
CPU_INLINE uint8_t Inc(uint8_t m) {
  SetZN(++m);
  return m;
}
CPU_INLINE uint8_t Dec(uint8_t m) {
  SetZN(--m);
  return m;
}

CPU_INLINE void Branch(bool taken) {
  if (!taken) {
    cpu.pc++;
    return;
  }
  int8_t displacement = static_cast<int8_t>(Read(cpu.pc));
  cpu.pc++;
  Charge(1);
  uint16_t target = static_cast<uint16_t>(cpu.pc + displacement);
  if ((target ^ cpu.pc) & 0xFF00) Charge(1);
  cpu.pc = target;
}

// Pushes of an interrupt sequence (NMI, IRQ): B clear, bit 5 set.
CPU_INLINE void InterruptPushes() {
  Push(static_cast<uint8_t>(cpu.pc >> 8));
  Push(static_cast<uint8_t>(cpu.pc));
  Push((cpu.p & ~FlagB) | FlagU);
  cpu.p |= FlagI;
}

// One interrupt decision per pass, highest priority first.
void CheckInterrupts() {
  uint32_t lines = cpu.irq_lines;
  if (lines & IrqReset) {
    if (CpuCdlVectorHook) CpuCdlVectorHook(0);
    cpu.pc = ReadVector(0xFFFC);
    cpu.jammed = 0;
    cpu.p = cpu.p_before = FlagI;
    cpu.irq_lines &= ~(uint32_t)IrqReset;
  } else if (lines & IrqNmiDelayed) {
    cpu.irq_lines = (lines & ~(uint32_t)IrqNmiDelayed) | IrqNmi;
  } else if (lines & IrqNmi) {
    if (cpu.jammed) return;
    Charge(7);
    InterruptPushes();
    if (CpuCdlVectorHook) CpuCdlVectorHook(1);
    cpu.pc = ReadVector(0xFFFA);
    cpu.irq_lines &= ~(uint32_t)IrqNmi;
  } else if ((lines & kInterruptLines) && !(cpu.p_before & FlagI) && !cpu.jammed) {
    Charge(7);
    InterruptPushes();
    if (CpuCdlVectorHook) CpuCdlVectorHook(2);
    cpu.pc = ReadVector(0xFFFE);
  }
}

}  // namespace

// ---- Opcode table helpers ------------------------------------------------

// A read instruction: effective address, one read, then the operation on m.
#define OP_READ(code, address, ...) \
  case code: {                      \
    uint32_t ea = address;          \
    uint8_t m = Read(ea);           \
    __VA_ARGS__;                    \
  } break;

#define OP_STORE(code, address, value) \
  case code: {                         \
    uint32_t ea = address;             \
    Write(ea, value);                  \
  } break;

#define OP_STORE_ZP(code, address, value) \
  case code: {                            \
    uint32_t ea = address;                \
    RamWrite(ea, value);                  \
  } break;

// Read-modify-write: the unchanged value is written back before the result.
#define OP_MODIFY(code, address, op, ...) \
  case code: {                            \
    uint32_t ea = address;                \
    uint8_t m = Read(ea);                 \
    Write(ea, m);                         \
    m = op(m);                            \
    Write(ea, m);                         \
    __VA_ARGS__;                          \
  } break;

#define OP_MODIFY_ZP(code, address, op, ...) \
  case code: {                               \
    uint32_t ea = address;                   \
    uint8_t m = op(Read(ea));                \
    RamWrite(ea, m);                         \
    __VA_ARGS__;                             \
  } break;

// The eight addressing modes of the ALU column (base + 1, 5, 9, D, 11, 15, 19, 1D).
#define ALU_GROUP(base, op)                        \
  OP_READ(base + 0x01, AdrIndX(), op(m))           \
  OP_READ(base + 0x05, AdrZp(), op(m))             \
  OP_READ(base + 0x09, AdrImm(), op(m))            \
  OP_READ(base + 0x0D, AdrAbs(), op(m))            \
  OP_READ(base + 0x11, AdrIndYRead(), op(m))       \
  OP_READ(base + 0x15, AdrZpIdx(cpu.x), op(m))     \
  OP_READ(base + 0x19, AdrAbsIdxRead(cpu.y), op(m)) \
  OP_READ(base + 0x1D, AdrAbsIdxRead(cpu.x), op(m))

// Documented read-modify-write: zp, abs, zp,X, abs,X.
#define RMW_GROUP(base, op)                           \
  OP_MODIFY_ZP(base + 0x06, AdrZp(), op)              \
  OP_MODIFY(base + 0x0E, AdrAbs(), op)                \
  OP_MODIFY_ZP(base + 0x16, AdrZpIdx(cpu.x), op)      \
  OP_MODIFY(base + 0x1E, AdrAbsIdxStore(cpu.x), op)

// Undocumented combined read-modify-write: (zp,X), zp, abs, (zp),Y, zp,X, abs,Y, abs,X.
#define RMW_COMBINED_GROUP(base, op, then)                    \
  OP_MODIFY(base + 0x03, AdrIndX(), op, then(m))              \
  OP_MODIFY_ZP(base + 0x07, AdrZp(), op, then(m))             \
  OP_MODIFY(base + 0x0F, AdrAbs(), op, then(m))               \
  OP_MODIFY(base + 0x13, AdrIndYStore(), op, then(m))         \
  OP_MODIFY_ZP(base + 0x17, AdrZpIdx(cpu.x), op, then(m))     \
  OP_MODIFY(base + 0x1B, AdrAbsIdxStore(cpu.y), op, then(m))  \
  OP_MODIFY(base + 0x1F, AdrAbsIdxStore(cpu.x), op, then(m))

// The value anded with the high byte (plus one) of the unindexed address.
#define HIGH_PLUS_ONE(ea, index) static_cast<uint8_t>((((ea) - (index)) >> 8 & 0xFF) + 1)

CPU_INLINE static void Execute(uint8_t opcode) {
  switch (opcode) {
    ALU_GROUP(0x00, Ora)
    ALU_GROUP(0x20, And)
    ALU_GROUP(0x40, Eor)
    ALU_GROUP(0x60, Adc)
    ALU_GROUP(0xA0, Lda)
    ALU_GROUP(0xC0, Cmp)
    ALU_GROUP(0xE0, Sbc)

    OP_STORE(0x81, AdrIndX(), cpu.a)
    OP_STORE_ZP(0x85, AdrZp(), cpu.a)
    OP_STORE(0x8D, AdrAbs(), cpu.a)
    OP_STORE(0x91, AdrIndYStore(), cpu.a)
    OP_STORE_ZP(0x95, AdrZpIdx(cpu.x), cpu.a)
    OP_STORE(0x99, AdrAbsIdxStore(cpu.y), cpu.a)
    OP_STORE(0x9D, AdrAbsIdxStore(cpu.x), cpu.a)
    OP_STORE_ZP(0x86, AdrZp(), cpu.x)
    OP_STORE(0x8E, AdrAbs(), cpu.x)
    OP_STORE_ZP(0x96, AdrZpIdx(cpu.y), cpu.x)
    OP_STORE_ZP(0x84, AdrZp(), cpu.y)
    OP_STORE(0x8C, AdrAbs(), cpu.y)
    OP_STORE_ZP(0x94, AdrZpIdx(cpu.x), cpu.y)

    OP_READ(0xA2, AdrImm(), Ldx(m))
    OP_READ(0xA6, AdrZp(), Ldx(m))
    OP_READ(0xAE, AdrAbs(), Ldx(m))
    OP_READ(0xB6, AdrZpIdx(cpu.y), Ldx(m))
    OP_READ(0xBE, AdrAbsIdxRead(cpu.y), Ldx(m))
    OP_READ(0xA0, AdrImm(), Ldy(m))
    OP_READ(0xA4, AdrZp(), Ldy(m))
    OP_READ(0xAC, AdrAbs(), Ldy(m))
    OP_READ(0xB4, AdrZpIdx(cpu.x), Ldy(m))
    OP_READ(0xBC, AdrAbsIdxRead(cpu.x), Ldy(m))

    OP_READ(0xE0, AdrImm(), Cpx(m))
    OP_READ(0xE4, AdrZp(), Cpx(m))
    OP_READ(0xEC, AdrAbs(), Cpx(m))
    OP_READ(0xC0, AdrImm(), Cpy(m))
    OP_READ(0xC4, AdrZp(), Cpy(m))
    OP_READ(0xCC, AdrAbs(), Cpy(m))
    OP_READ(0x24, AdrZp(), Bit(m))
    OP_READ(0x2C, AdrAbs(), Bit(m))

    RMW_GROUP(0x00, Asl)
    RMW_GROUP(0x20, Rol)
    RMW_GROUP(0x40, Lsr)
    RMW_GROUP(0x60, Ror)
    RMW_GROUP(0xC0, Dec)
    RMW_GROUP(0xE0, Inc)

    case 0x0A: cpu.a = Asl(cpu.a); break;
    case 0x2A: cpu.a = Rol(cpu.a); break;
    case 0x4A: cpu.a = Lsr(cpu.a); break;
    case 0x6A: cpu.a = Ror(cpu.a); break;

    case 0x18: cpu.p &= ~FlagC; break;
    case 0x38: cpu.p |= FlagC; break;
    case 0x58: cpu.p &= ~FlagI; break;
    case 0x78: cpu.p |= FlagI; break;
    case 0xB8: cpu.p &= ~FlagV; break;
    case 0xD8: cpu.p &= ~FlagD; break;
    case 0xF8: cpu.p |= FlagD; break;

    case 0xAA: SetZN(cpu.x = cpu.a); break;
    case 0xA8: SetZN(cpu.y = cpu.a); break;
    case 0x8A: SetZN(cpu.a = cpu.x); break;
    case 0x98: SetZN(cpu.a = cpu.y); break;
    case 0xBA: SetZN(cpu.x = cpu.s); break;
    case 0x9A: cpu.s = cpu.x; break;
    case 0xE8: SetZN(++cpu.x); break;
    case 0xC8: SetZN(++cpu.y); break;
    case 0xCA: SetZN(--cpu.x); break;
    case 0x88: SetZN(--cpu.y); break;

    case 0x48: Push(cpu.a); break;
    case 0x68: SetZN(cpu.a = Pull()); break;
    case 0x08: Push(cpu.p | FlagB | FlagU); break;
    case 0x28: cpu.p = Pull(); break;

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
      uint32_t lo = Read(cpu.pc);
      cpu.pc++;
      Push(static_cast<uint8_t>(cpu.pc >> 8));
      Push(static_cast<uint8_t>(cpu.pc));
      uint32_t hi = Read(cpu.pc);
      cpu.pc = static_cast<uint16_t>(lo | hi << 8);
    } break;
    case 0x60: {
      uint32_t lo = Pull();
      uint32_t hi = Pull();
      cpu.pc = static_cast<uint16_t>((lo | hi << 8) + 1);
    } break;
    case 0x40: {
      cpu.p = cpu.p_before = Pull();
      uint32_t lo = Pull();
      uint32_t hi = Pull();
      cpu.pc = static_cast<uint16_t>(lo | hi << 8);
    } break;
    case 0x00:
      cpu.pc++;
      Push(static_cast<uint8_t>(cpu.pc >> 8));
      Push(static_cast<uint8_t>(cpu.pc));
      Push(cpu.p | FlagB | FlagU);
      cpu.p |= FlagI;
      cpu.p_before |= FlagI;
      cpu.pc = ReadVector(0xFFFE);
      break;

    case 0xEA:
    case 0x1A: case 0x3A: case 0x5A: case 0x7A: case 0xDA: case 0xFA:
      break;

    // ---- Undocumented ----

    case 0x0B:
    case 0x2B: {
      uint8_t t = cpu.a & Read(AdrImm());
      SetZN(cpu.a = t);
      cpu.p = (cpu.p & ~FlagC) | (t >> 7);
    } break;
    case 0x4B: {
      uint8_t t = cpu.a & Read(AdrImm());
      cpu.p = (cpu.p & ~FlagC) | (t & 1);
      SetZN(cpu.a = t >> 1);
    } break;
    case 0x6B: {
      uint8_t t = cpu.a & Read(AdrImm());
      uint8_t p = cpu.p & ~(FlagV | FlagC);
      p |= (t ^ (t >> 1)) & 0x40;
      cpu.a = static_cast<uint8_t>((t >> 1) | ((cpu.p & FlagC) << 7));
      p |= t >> 7;
      cpu.p = p;
      SetZN(cpu.a);
    } break;
    case 0x8B: {
      cpu.a = (cpu.a | 0xEE) & cpu.x;
      SetZN(cpu.a &= Read(AdrImm()));
    } break;
    case 0xAB: {
      cpu.a = cpu.x = (cpu.a | 0xEE) & Read(AdrImm());
      SetZN(cpu.a);
    } break;
    case 0xCB: {
      uint32_t t = (cpu.a & cpu.x) - Read(AdrImm());
      cpu.x = static_cast<uint8_t>(t);
      cpu.p = (cpu.p & ~(FlagZ | FlagN | FlagC)) | ((t & 0x100) ? 0 : FlagC) | zn_table[cpu.x];
    } break;
    OP_READ(0xEB, AdrImm(), Sbc(m))

    OP_READ(0xA3, AdrIndX(), Lax(m))
    OP_READ(0xA7, AdrZp(), Lax(m))
    OP_READ(0xAF, AdrAbs(), Lax(m))
    OP_READ(0xB3, AdrIndYRead(), Lax(m))
    OP_READ(0xB7, AdrZpIdx(cpu.y), Lax(m))
    OP_READ(0xBF, AdrAbsIdxRead(cpu.y), Lax(m))

    OP_STORE(0x83, AdrIndX(), cpu.a & cpu.x)
    OP_STORE_ZP(0x87, AdrZp(), cpu.a & cpu.x)
    OP_STORE(0x8F, AdrAbs(), cpu.a & cpu.x)
    OP_STORE_ZP(0x97, AdrZpIdx(cpu.y), cpu.a & cpu.x)

    RMW_COMBINED_GROUP(0x00, Asl, Ora)
    RMW_COMBINED_GROUP(0x20, Rol, And)
    RMW_COMBINED_GROUP(0x40, Lsr, Eor)
    RMW_COMBINED_GROUP(0x60, Ror, Adc)
    RMW_COMBINED_GROUP(0xC0, Dec, Cmp)
    RMW_COMBINED_GROUP(0xE0, Inc, Sbc)

    case 0x93: {
      uint32_t ea = AdrIndYStore();
      Write(ea, cpu.a & cpu.x & HIGH_PLUS_ONE(ea, cpu.y));
    } break;
    case 0x9F: {
      uint32_t ea = AdrAbsIdxStore(cpu.y);
      Write(ea, cpu.a & cpu.x & HIGH_PLUS_ONE(ea, cpu.y));
    } break;
    case 0x9B: {
      uint32_t ea = AdrAbsIdxStore(cpu.y);
      cpu.s = cpu.a & cpu.x;
      Write(ea, cpu.s & HIGH_PLUS_ONE(ea, cpu.y));
    } break;
    case 0x9C: {
      uint32_t ea = AdrAbsIdxStore(cpu.x);
      Write(ea, cpu.y & HIGH_PLUS_ONE(ea, cpu.x));
    } break;
    case 0x9E: {
      uint32_t ea = AdrAbsIdxStore(cpu.y);
      Write(ea, cpu.x & HIGH_PLUS_ONE(ea, cpu.y));
    } break;
    case 0xBB: {
      uint32_t ea = AdrAbsIdxStore(cpu.y);
      uint8_t m = Read(ea);
      Write(ea, m);
      cpu.s = cpu.a = cpu.x = m & cpu.s;
      SetZN(cpu.a);
      Write(ea, m);
    } break;

    // Operand byte skipped without a read.
    case 0x04: case 0x14: case 0x34: case 0x44: case 0x54: case 0x64: case 0x74:
    case 0x80: case 0x82: case 0x89: case 0xC2: case 0xD4: case 0xE2: case 0xF4:
      cpu.pc++;
      break;
    case 0x0C: Read(AdrAbs()); break;
    case 0x1C: case 0x3C: case 0x5C: case 0x7C: case 0xDC: case 0xFC:
      Read(AdrAbsIdxRead(cpu.x));
      break;

    // Halt: stays on the opcode until reset.
    case 0x02: case 0x12: case 0x22: case 0x32: case 0x42: case 0x52:
    case 0x62: case 0x72: case 0x92: case 0xB2: case 0xD2: case 0xF2:
      Charge(255);
      cpu.jammed = 1;
      cpu.pc--;
      break;
  }
}

#undef OP_READ
#undef OP_STORE
#undef OP_STORE_ZP
#undef OP_MODIFY
#undef OP_MODIFY_ZP
#undef ALU_GROUP
#undef RMW_GROUP
#undef RMW_COMBINED_GROUP
#undef HIGH_PLUS_ONE
#undef CPU_INLINE

// ---- Entry points ----------------------------------------------------------

void CpuInitialize() {
  memset(&cpu, 0, sizeof cpu);
  zn_table[0] = FlagZ;
  for (int i = 1; i < 256; i++) zn_table[i] = static_cast<uint8_t>(i & FlagN);
}

void CpuPower() {
  cpu.pending_cycles = 0;
  cpu.pc = 0;
  cpu.a = cpu.x = cpu.y = cpu.s = cpu.p = 0;
  cpu.p_before = 0;
  cpu.jammed = 0;
  cpu.data_bus = 0;
  cpu.cycle_budget = 0;
  cpu_timestamp = 0;
  cpu.irq_lines = IrqReset;
}

void CpuReset() { cpu.irq_lines = IrqReset; }

void CpuRun(int dots) {
  cpu.cycle_budget += dots * (pal_active ? 15 : 16);
  while (cpu.cycle_budget > 0) {
    if (cpu.irq_lines) {
      CheckInterrupts();
      if (cpu.cycle_budget <= 0) {
        cpu.p_before = cpu.p;
        return;
      }
    }
    if (CpuBreakpointHook) CpuBreakpointHook();
    if (CpuCdlHook) CpuCdlHook();
    if (CpuTraceHook) CpuTraceHook();

    cpu.p_before = cpu.p;
    uint8_t opcode = Read(cpu.pc);
    Charge(cpu_cycle_table[opcode]);
    int cycles = cpu.pending_cycles;
    cpu.pending_cycles = 0;
    if (CpuCycleHook) CpuCycleHook(cycles);
    ApuCpuClock(cycles);
    cpu.pc++;
    Execute(opcode);
  }
}

void CpuIrqRaise(uint32_t bits) { cpu.irq_lines |= bits; }
void CpuIrqClear(uint32_t bits) { cpu.irq_lines &= ~bits; }
void CpuNmi() { cpu.irq_lines |= IrqNmi; }
void CpuNmiDelayed() { cpu.irq_lines |= IrqNmiDelayed; }

uint8_t CpuDmaRead(uint32_t address) {
  Charge(1);
  return Read(address & 0xFFFF);
}

void CpuDmaWrite(uint32_t address, uint8_t value) {
  Charge(1);
  Write(address & 0xFFFF, value);
}

uint8_t CpuBusRead(uint32_t address) { return Read(address & 0xFFFF); }
