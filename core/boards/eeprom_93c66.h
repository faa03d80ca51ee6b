#pragma once
// A 93C66 serial EEPROM in its 8-bit organisation: 512 bytes behind a
// chip select, a clock and a data line. A command is a start bit, two
// opcode bits and nine address bits clocked in on rising clock edges while
// the chip is selected; READ then shifts out a 0 and the addressed bytes
// (the address steps on), WRITE takes eight data bits, ERASE sets a byte to
// $FF, and the four extended commands (opcode 00 with the top address bits
// 11, 00, 10, 01) enable writes, disable them, erase everything and write
// one byte everywhere. Writes and erases need the enable; power leaves the
// chip write-disabled. Dropping the chip select ends any command.
#include <cstdint>

struct Eeprom93c66 {
  uint8_t data[512];
  uint8_t cs, clk;          // pin levels seen last
  uint8_t phase;            // what the next clock edges feed (Eeprom93c66Phase)
  uint8_t bits;             // bits taken in (or shifted out) in this phase
  uint16_t shift;           // the bits taken in
  uint16_t address;
  uint8_t out;              // the data-out pin
  uint8_t out_byte;         // the byte a read is shifting out
  uint8_t write_enabled;
};

enum Eeprom93c66Phase : uint8_t {
  kEepromIdle,        // waiting for a start bit
  kEepromCommand,     // opcode and address
  kEepromRead,
  kEepromWrite,
  kEepromWriteAll,
  kEepromDone,        // command finished: clocks ignored until deselected
};

// Pins low, idle, writes disabled; the contents stay.
void Eeprom93c66Reset(Eeprom93c66* e);
// New pin levels: a rising clock while selected takes `di`.
void Eeprom93c66Pins(Eeprom93c66* e, bool cs, bool clk, bool di);
inline bool Eeprom93c66Out(const Eeprom93c66* e) { return e->out != 0; }
// Registers the contents ("EEPR") and the protocol state with the save state.
void Eeprom93c66AddState(Eeprom93c66* e);
// Brings a loaded state's protocol fields back into range.
void Eeprom93c66Sanitize(Eeprom93c66* e);
