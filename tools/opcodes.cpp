// The opcode property tables, built once from the list of documented opcodes.
#include "tools/opcodes.h"

namespace {

// Expands a compact opcode list into 256-entry tables of size, addressing mode, memory access,
// form and name, all worked out at compile time. The constructor of Tables runs each list entry
// through SizeOf, ModeOf and AccessOf, and the macros copy the result into plain arrays that need
// no start-up code. Opcodes absent from the list keep size 0 and a null name. DbgEffectiveAddress
// uses the finished mode table to turn an instruction's bytes and the index registers into an
// address.
struct OpcodeInfo {
  uint8_t code;
  const char* name;
  OpForm form;
};

// clang-format off
constexpr OpcodeInfo kOpcodes[] = {
  {0x00,"BRK",FormImplied},{0x01,"ORA",FormIndirectX},{0x05,"ORA",FormZeroPage},{0x06,"ASL",FormZeroPage},
  {0x08,"PHP",FormImplied},{0x09,"ORA",FormImmediate},{0x0A,"ASL",FormAccumulator},{0x0D,"ORA",FormAbsolute},
  {0x0E,"ASL",FormAbsolute},{0x10,"BPL",FormRelative},{0x11,"ORA",FormIndirectY},{0x15,"ORA",FormZeroPageX},
  {0x16,"ASL",FormZeroPageX},{0x18,"CLC",FormImplied},{0x19,"ORA",FormAbsoluteY},{0x1D,"ORA",FormAbsoluteX},
  {0x1E,"ASL",FormAbsoluteX},{0x20,"JSR",FormAbsolute},{0x21,"AND",FormIndirectX},{0x24,"BIT",FormZeroPage},
  {0x25,"AND",FormZeroPage},{0x26,"ROL",FormZeroPage},{0x28,"PLP",FormImplied},{0x29,"AND",FormImmediate},
  {0x2A,"ROL",FormAccumulator},{0x2C,"BIT",FormAbsolute},{0x2D,"AND",FormAbsolute},{0x2E,"ROL",FormAbsolute},
  {0x30,"BMI",FormRelative},{0x31,"AND",FormIndirectY},{0x35,"AND",FormZeroPageX},{0x36,"ROL",FormZeroPageX},
  {0x38,"SEC",FormImplied},{0x39,"AND",FormAbsoluteY},{0x3D,"AND",FormAbsoluteX},{0x3E,"ROL",FormAbsoluteX},
  {0x40,"RTI",FormImplied},{0x41,"EOR",FormIndirectX},{0x45,"EOR",FormZeroPage},{0x46,"LSR",FormZeroPage},
  {0x48,"PHA",FormImplied},{0x49,"EOR",FormImmediate},{0x4A,"LSR",FormAccumulator},{0x4C,"JMP",FormAbsolute},
  {0x4D,"EOR",FormAbsolute},{0x4E,"LSR",FormAbsolute},{0x50,"BVC",FormRelative},{0x51,"EOR",FormIndirectY},
  {0x55,"EOR",FormZeroPageX},{0x56,"LSR",FormZeroPageX},{0x58,"CLI",FormImplied},{0x59,"EOR",FormAbsoluteY},
  {0x5D,"EOR",FormAbsoluteX},{0x5E,"LSR",FormAbsoluteX},{0x60,"RTS",FormImplied},{0x61,"ADC",FormIndirectX},
  {0x65,"ADC",FormZeroPage},{0x66,"ROR",FormZeroPage},{0x68,"PLA",FormImplied},{0x69,"ADC",FormImmediate},
  {0x6A,"ROR",FormAccumulator},{0x6C,"JMP",FormIndirect},{0x6D,"ADC",FormAbsolute},{0x6E,"ROR",FormAbsolute},
  {0x70,"BVS",FormRelative},{0x71,"ADC",FormIndirectY},{0x75,"ADC",FormZeroPageX},{0x76,"ROR",FormZeroPageX},
  {0x78,"SEI",FormImplied},{0x79,"ADC",FormAbsoluteY},{0x7D,"ADC",FormAbsoluteX},{0x7E,"ROR",FormAbsoluteX},
  {0x81,"STA",FormIndirectX},{0x84,"STY",FormZeroPage},{0x85,"STA",FormZeroPage},{0x86,"STX",FormZeroPage},
  {0x88,"DEY",FormImplied},{0x8A,"TXA",FormImplied},{0x8C,"STY",FormAbsolute},{0x8D,"STA",FormAbsolute},
  {0x8E,"STX",FormAbsolute},{0x90,"BCC",FormRelative},{0x91,"STA",FormIndirectY},{0x94,"STY",FormZeroPageX},
  {0x95,"STA",FormZeroPageX},{0x96,"STX",FormZeroPageY},{0x98,"TYA",FormImplied},{0x99,"STA",FormAbsoluteY},
  {0x9A,"TXS",FormImplied},{0x9D,"STA",FormAbsoluteX},{0xA0,"LDY",FormImmediate},{0xA1,"LDA",FormIndirectX},
  {0xA2,"LDX",FormImmediate},{0xA4,"LDY",FormZeroPage},{0xA5,"LDA",FormZeroPage},{0xA6,"LDX",FormZeroPage},
  {0xA8,"TAY",FormImplied},{0xA9,"LDA",FormImmediate},{0xAA,"TAX",FormImplied},{0xAC,"LDY",FormAbsolute},
  {0xAD,"LDA",FormAbsolute},{0xAE,"LDX",FormAbsolute},{0xB0,"BCS",FormRelative},{0xB1,"LDA",FormIndirectY},
  {0xB4,"LDY",FormZeroPageX},{0xB5,"LDA",FormZeroPageX},{0xB6,"LDX",FormZeroPageY},{0xB8,"CLV",FormImplied},
  {0xB9,"LDA",FormAbsoluteY},{0xBA,"TSX",FormImplied},{0xBC,"LDY",FormAbsoluteX},{0xBD,"LDA",FormAbsoluteX},
  {0xBE,"LDX",FormAbsoluteY},{0xC0,"CPY",FormImmediate},{0xC1,"CMP",FormIndirectX},{0xC4,"CPY",FormZeroPage},
  {0xC5,"CMP",FormZeroPage},{0xC6,"DEC",FormZeroPage},{0xC8,"INY",FormImplied},{0xC9,"CMP",FormImmediate},
  {0xCA,"DEX",FormImplied},{0xCC,"CPY",FormAbsolute},{0xCD,"CMP",FormAbsolute},{0xCE,"DEC",FormAbsolute},
  {0xD0,"BNE",FormRelative},{0xD1,"CMP",FormIndirectY},{0xD5,"CMP",FormZeroPageX},{0xD6,"DEC",FormZeroPageX},
  {0xD8,"CLD",FormImplied},{0xD9,"CMP",FormAbsoluteY},{0xDD,"CMP",FormAbsoluteX},{0xDE,"DEC",FormAbsoluteX},
  {0xE0,"CPX",FormImmediate},{0xE1,"SBC",FormIndirectX},{0xE4,"CPX",FormZeroPage},{0xE5,"SBC",FormZeroPage},
  {0xE6,"INC",FormZeroPage},{0xE8,"INX",FormImplied},{0xE9,"SBC",FormImmediate},{0xEA,"NOP",FormImplied},
  {0xEC,"CPX",FormAbsolute},{0xED,"SBC",FormAbsolute},{0xEE,"INC",FormAbsolute},{0xF0,"BEQ",FormRelative},
  {0xF1,"SBC",FormIndirectY},{0xF5,"SBC",FormZeroPageX},{0xF6,"INC",FormZeroPageX},{0xF8,"SED",FormImplied},
  {0xF9,"SBC",FormAbsoluteY},{0xFD,"SBC",FormAbsoluteX},{0xFE,"INC",FormAbsoluteX},
};
// clang-format on
static_assert(sizeof kOpcodes / sizeof kOpcodes[0] == 151, "151 documented opcodes");

// Compares three characters and nothing after them, so both strings need at least three. It has to
// be constexpr, which strcmp is not, because the tables are built at compile time.
constexpr bool Is(const char* a, const char* b) { return a[0] == b[0] && a[1] == b[1] && a[2] == b[2]; }

// The name alone does not prove a memory read: LDA #$10 is on this list too, and AccessOf rules
// out such forms before it asks.
constexpr bool IsReadMnemonic(const char* n) {
  const char* const kReads[] = {"LDA", "LDX", "LDY", "CMP", "CPX", "CPY", "BIT",
                                "ADC", "SBC", "AND", "ORA", "EOR"};
  for (const char* r : kReads)
    if (Is(n, r)) return true;
  return false;
}
// These read their operand and write it back. The accumulator forms, such as ASL A, are likewise
// ruled out by AccessOf beforehand.
constexpr bool IsShiftOrStep(const char* n) {
  return Is(n, "ASL") || Is(n, "LSR") || Is(n, "ROL") || Is(n, "ROR") || Is(n, "INC") || Is(n, "DEC");
}

// Length in bytes including the opcode, so LDA $1234 takes 3. The default covers forms with a
// one-byte operand, branches and immediates among them; a new form with a two-byte operand must be
// listed by name.
constexpr uint8_t SizeOf(OpForm f) {
  switch (f) {
    case FormNone: return 0;
    case FormImplied: case FormAccumulator: return 1;
    case FormAbsolute: case FormAbsoluteX: case FormAbsoluteY: case FormIndirect: return 3;
    default: return 2;
  }
}
// Immediate, relative, implied and accumulator forms fall to EaNone because they have no memory
// operand. JMP (abs) shares EaAbsolute, so its effective address is that of the pointer, not of
// the jump target.
constexpr uint8_t ModeOf(OpForm f) {
  switch (f) {
    case FormIndirectX: return EaIndirectX;
    case FormZeroPage: return EaZeroPage;
    case FormAbsolute: case FormIndirect: return EaAbsolute;
    case FormIndirectY: return EaIndirectY;
    case FormZeroPageX: return EaZeroPageX;
    case FormAbsoluteY: return EaAbsoluteY;
    case FormAbsoluteX: return EaAbsoluteX;
    case FormZeroPageY: return EaZeroPageY;
    default: return EaNone;
  }
}
// The form is tested before the name because one mnemonic can touch memory or not: ASL $10 gives
// read and write, ASL A gives 0. JMP (abs) needs its own test, since JMP matches none of the name
// lists.
constexpr uint8_t AccessOf(const char* n, OpForm f) {
  bool memory = f != FormImplied && f != FormAccumulator && f != FormImmediate && f != FormRelative;
  if (!memory) return 0;
  if (f == FormIndirect) return AccessRead;   // JMP (abs) reads its pointer
  if (IsReadMnemonic(n)) return AccessRead;
  if (Is(n, "STA") || Is(n, "STX") || Is(n, "STY")) return AccessWrite;
  if (IsShiftOrStep(n)) return AccessRead | AccessWrite;
  return 0;   // JSR, JMP abs
}

// The initialisers zero each array before the constructor fills in the listed codes. A caller that
// steps by size must therefore cope with 0, and one that prints the name with null. Were a code
// listed twice, the later entry would win, and the count assertion alone would not show it.
struct Tables {
  uint8_t size[256] = {}, mode[256] = {}, access[256] = {}, form[256] = {};
  const char* name[256] = {};
  constexpr Tables() {
    for (const OpcodeInfo& o : kOpcodes) {
      size[o.code] = SizeOf(o.form);
      mode[o.code] = ModeOf(o.form);
      access[o.code] = AccessOf(o.name, o.form);
      form[o.code] = o.form;
      name[o.code] = o.name;
    }
  }
};
constexpr Tables kTables;

}  // namespace

// The exported tables are plain arrays, constant-initialised from kTables.
#define E16(f, b)                                                                                  \
  kTables.f[b + 0], kTables.f[b + 1], kTables.f[b + 2], kTables.f[b + 3], kTables.f[b + 4],      \
      kTables.f[b + 5], kTables.f[b + 6], kTables.f[b + 7], kTables.f[b + 8], kTables.f[b + 9],  \
      kTables.f[b + 10], kTables.f[b + 11], kTables.f[b + 12], kTables.f[b + 13],                \
      kTables.f[b + 14], kTables.f[b + 15]
// An array cannot be initialised from another array, so the elements are spelled out, 16 to a row,
// with b as the index of the first in the row.
#define E256(f)                                                                                    \
  E16(f, 0), E16(f, 16), E16(f, 32), E16(f, 48), E16(f, 64), E16(f, 80), E16(f, 96), E16(f, 112), \
      E16(f, 128), E16(f, 144), E16(f, 160), E16(f, 176), E16(f, 192), E16(f, 208), E16(f, 224),  \
      E16(f, 240)

// A const array at namespace scope is local to its source file unless an extern declaration comes
// first, so these definitions need one in order to be seen elsewhere.
const uint8_t opcode_size[256] = {E256(size)};
const uint8_t opcode_mode[256] = {E256(mode)};
const uint8_t opcode_access[256] = {E256(access)};
const uint8_t opcode_form[256] = {E256(form)};
const char* const opcode_name[256] = {E256(name)};

#undef E256
#undef E16

// Gives the address of the memory operand, or -1 when the mode has none. Only the two indirect
// modes call read, to fetch their pointer; the others work from the instruction bytes and
// registers alone.
int DbgEffectiveAddress(const uint8_t* b, uint8_t x, uint8_t y, uint8_t (*read)(uint16_t)) {
  // Both operand bytes are fetched before the mode is known, so b must have three readable bytes
  // even for a one-byte instruction.
  uint32_t word = b[1] | (uint32_t(b[2]) << 8);
  switch (opcode_mode[b[0]]) {
    case EaIndirectX: {
      // X is added before the pointer is fetched, and the sum is cut to page zero: X = F0 with
      // operand 20 makes 110, so the pointer starts at 10.
      uint32_t p = (x + b[1]) & 0xFF;
      return read(uint16_t(p)) | (read(uint16_t(p + 1)) << 8);
    }
    case EaZeroPage: return b[1];
    case EaAbsolute: return int(word);
    case EaIndirectY:
      // Y is added after the fetch, to the pointer's content: a pointer holding 0280 with Y = 10
      // gives 0290.
      return int((read(b[1]) | (read(uint16_t(b[1] + 1)) << 8)) + y) & 0xFFFF;
    case EaZeroPageX: return x + b[1];
    // A sum past FFFF wraps to the bottom of memory: FFF0 + 20 gives 0010.
    case EaAbsoluteY: return int((word + y) & 0xFFFF);
    case EaAbsoluteX: return int((word + x) & 0xFFFF);
    case EaZeroPageY: return y + b[1];
    default: return -1;
  }
}
