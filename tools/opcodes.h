#pragma once
// Properties of the 151 documented 6502 opcodes, shared by the debugger,
// the disassembler, the assembler and the code/data logger. Every other
// opcode has size 0 (undefined).
#include <cstdint>

// Addressing forms as the disassembler and assembler see them.
enum OpForm : uint8_t {
  FormNone = 0,   // undefined opcode
  FormImplied, FormAccumulator, FormImmediate, FormZeroPage, FormZeroPageX, FormZeroPageY,
  FormAbsolute, FormAbsoluteX, FormAbsoluteY, FormIndirect, FormIndirectX, FormIndirectY,
  FormRelative,
};

// Effective-address modes: 0 none, 1 (zp,X), 2 zp, 3 abs (JSR, JMP abs and
// JMP (abs) included), 4 (zp),Y, 5 zp,X, 6 abs,Y, 7 abs,X, 8 zp,Y.
enum : uint8_t {
  EaNone = 0, EaIndirectX = 1, EaZeroPage = 2, EaAbsolute = 3, EaIndirectY = 4, EaZeroPageX = 5,
  EaAbsoluteY = 6, EaAbsoluteX = 7, EaZeroPageY = 8,
};

// Memory access of an instruction: read 4, write 2, both 6, none 0.
enum : uint8_t { AccessWrite = 2, AccessRead = 4 };

extern const uint8_t opcode_size[256];
extern const uint8_t opcode_mode[256];
extern const uint8_t opcode_access[256];
extern const uint8_t opcode_form[256];
extern const char* const opcode_name[256];   // null for undefined opcodes

// The effective address of the instruction at pc (bytes[0] the opcode, then
// its operands) by opcode_mode, reading pointers with read(); -1 for modes
// without a memory operand. Indexed zero-page forms are not wrapped to page
// zero and neither is the second pointer byte (as the debugger shows them).
int DbgEffectiveAddress(const uint8_t* bytes, uint8_t x, uint8_t y, uint8_t (*read)(uint16_t));
