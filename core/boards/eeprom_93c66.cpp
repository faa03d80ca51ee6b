// The 93C66 serial EEPROM (512 x 8 bits); see eeprom_93c66.h.
#include "core/boards/eeprom_93c66.h"
#include <cstring>
#include "core/state/state.h"

namespace {

// Turns chip-select, clock and data levels into EEPROM commands, one bit per rising clock edge.
// Eeprom93c66Pins detects the edge and Clock advances the phase; after eleven command bits, Decode
// either completes the command or sets up a data phase. Erases and writes change the contents on
// the edge that brings their last bit, with no busy time.
constexpr uint16_t kAddressMask = 0x1FF;
constexpr int kCommandBits = 11;   // two opcode bits, nine address bits

void Finish(Eeprom93c66* e) {
  e->phase = kEepromDone;
  e->out = 1;   // ready
}

void Decode(Eeprom93c66* e) {
  // A READ of address 5 arrives as 10 000000101, or $405, which splits into opcode 2 and address
  // 5.
  uint16_t opcode = (e->shift >> 9) & 3, address = e->shift & kAddressMask;
  e->address = address;
  e->bits = 0;
  e->shift = 0;
  switch (opcode) {
    case 2:   // READ: a dummy 0, then the bytes
      e->phase = kEepromRead;
      e->out_byte = e->data[address];
      e->out = 0;
      return;
    case 1:   // WRITE
      e->phase = kEepromWrite;
      return;
    case 3:   // ERASE
      if (e->write_enabled) e->data[address] = 0xFF;
      Finish(e);
      return;
    default:
      break;
  }
  switch (address >> 7) {
    case 3: e->write_enabled = 1; break;   // EWEN
    case 0: e->write_enabled = 0; break;   // EWDS
    case 2:                                // ERAL
      if (e->write_enabled) memset(e->data, 0xFF, sizeof e->data);
      break;
    default:                               // WRAL: eight data bits follow
      e->phase = kEepromWriteAll;
      return;
  }
  Finish(e);
}

void Clock(Eeprom93c66* e, bool di) {
  switch (e->phase) {
    case kEepromIdle:
      // Low bits ahead of the start bit are skipped, and the start bit is not one of the eleven
      // counted.
      if (di) {
        e->phase = kEepromCommand;
        e->bits = 0;
        e->shift = 0;
      }
      break;
    case kEepromCommand:
      e->shift = static_cast<uint16_t>((e->shift << 1) | di);
      if (++e->bits == kCommandBits) Decode(e);
      break;
    case kEepromRead:
      // The first edge after the dummy 0 gives bit 7. The ninth gives bit 7 of the next byte with
      // no dummy between, and address 511 wraps to 0.
      if (e->bits >= 8) {   // sequential read: on to the next byte
        e->address = (e->address + 1) & kAddressMask;
        e->out_byte = e->data[e->address];
        e->bits = 0;
      }
      e->out = (e->out_byte >> (7 - e->bits)) & 1;
      e->bits++;
      break;
    case kEepromWrite:
    case kEepromWriteAll:
      e->shift = static_cast<uint16_t>((e->shift << 1) | di);
      if (++e->bits < 8) break;
      // A write-disabled chip still takes all eight bits and finishes; only the store is skipped.
      if (e->write_enabled) {
        if (e->phase == kEepromWrite) e->data[e->address] = static_cast<uint8_t>(e->shift);
        else memset(e->data, static_cast<uint8_t>(e->shift), sizeof e->data);
      }
      Finish(e);
      break;
    default:
      break;
  }
}

}  // namespace

void Eeprom93c66Reset(Eeprom93c66* e) {
  e->cs = e->clk = 0;
  e->phase = kEepromIdle;
  e->bits = 0;
  e->shift = 0;
  e->address = 0;
  e->out = 1;
  e->out_byte = 0;
  e->write_enabled = 0;
}

void Eeprom93c66Pins(Eeprom93c66* e, bool cs, bool clk, bool di) {
  bool rising = clk && !e->clk;
  // Recorded even while deselected, so selecting the chip with the clock already high does not
  // count as an edge.
  e->clk = clk;
  if (!cs) {
    e->cs = 0;
    e->phase = kEepromIdle;
    e->out = 1;
    return;
  }
  e->cs = 1;
  if (rising) Clock(e, di);
}

void Eeprom93c66AddState(Eeprom93c66* e) {
  AddExState(e->data, sizeof e->data, 0, "EEPR");
  AddExState(&e->cs, 1, 0, "EECS");
  AddExState(&e->clk, 1, 0, "EECK");
  AddExState(&e->phase, 1, 0, "EEPH");
  AddExState(&e->bits, 1, 0, "EEBT");
  AddExState(&e->shift, 2, 1, "EESH");
  AddExState(&e->address, 2, 1, "EEAD");
  AddExState(&e->out, 1, 0, "EEDO");
  AddExState(&e->out_byte, 1, 0, "EEOB");
  AddExState(&e->write_enabled, 1, 0, "EEWE");
}

void Eeprom93c66Sanitize(Eeprom93c66* e) {
  if (e->phase > kEepromDone) e->phase = kEepromIdle;
  // Clock tests for exactly eleven command bits, so a larger count would run past the test.
  if (e->bits > kCommandBits) e->bits = 0;
  e->address &= kAddressMask;
  e->cs = e->cs ? 1 : 0;
  e->clk = e->clk ? 1 : 0;
  e->out = e->out ? 1 : 0;
}
