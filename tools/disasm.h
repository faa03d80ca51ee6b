#pragma once
// The disassembler (one instruction to text, with its effective address and
// the value there) and the assembler (one line of text to bytes).
#include <cstdint>
#include <string>

// Text of the instruction whose bytes are given (the opcode first);
// next_address is the address after it (for branch targets). Memory
// operands are read with DbgGetMem and the CPU's X and Y. Writes at most
// 40 characters and a terminating zero into out; returns the length.
int DbgDisassemble(char* out, uint16_t next_address, const uint8_t* bytes);
std::string DbgDisassembleText(uint16_t next_address, const uint8_t* bytes);
// The same text cut to the instruction alone, without the " = value" and
// " @ address" notes.
std::string DbgInstructionText(uint16_t next_address, const uint8_t* bytes);

// One line of the debugger pane at address ("00:C000:A9 10     LDA #$10"),
// without its line end. *next receives the address of the following line
// (0x10000 after an overflowing instruction, whose lines run to FFFF).
// symbolic: names and comments from the symbol lists (tools/symbols.h).
std::string DbgDisassemblyLine(uint16_t address, uint32_t* next, bool symbolic);
// The short form of the assembler and patcher views ("00:C000:A9 10  LDA #$10").
std::string DbgShortLine(uint16_t address);

// Assembles one instruction for address into out (zeros first); 0 on
// success, 1 on a syntax error.
int DbgAssemble(uint8_t out[3], uint16_t address, const char* text);
