// The expansion sound chips NSF files may name.
#include "core/sound/sound_chips.h"
#include <cstdint>
#include <cstring>
#include "core/bus.h"
#include "core/cpu.h"
#include "core/sound/fds_sound.h"
#include "core/sound/mmc5_sound.h"
#include "core/sound/namco163_sound.h"
#include "core/sound/sunsoft5b.h"
#include "core/sound/vrc6_sound.h"
#include "core/sound/vrc7_sound.h"
#include "core/state/fields.h"

// The registers and memory the NSF player gives the chips that have no
// board around them.
struct NsfChipMemory {
  // Three registers per channel, in the order pulse 1, pulse 2, sawtooth, which is the index order
  // Vrc6SoundWrite stores by.
  uint8_t vrc6_regs[9];
  // The handlers cover $5C00-$5FEF, so the program reaches offsets 0 to 1007; power-on clears and
  // the save state holds all 1024 bytes.
  uint8_t mmc5_exram[1024];
  uint8_t mmc5_factors[2];
  uint8_t n163_ram[128];
  uint8_t n163_port;  // bit 7 auto-increment, bits 0-6 address
  uint8_t fme7_regs[16];
  uint8_t fme7_select;
};
static NsfChipMemory nsf_chip;

// ---- VRC6 -----------------------------------------------------------------

static void NsfVrc6Write(uint32_t address, uint8_t value) { Vrc6SoundWrite(address & 0xF003, value); }

// Init must come before Reset: it hands over vrc6_regs, and Reset clears whatever block the chip
// currently points at. In the other order the private block would be cleared and old bytes would
// stay in vrc6_regs.
static void NsfVrc6Power() {
  Vrc6SoundInit(nsf_chip.vrc6_regs);
  Vrc6SoundReset();
  BusSetWriter(0x8000, 0xBFFF, NsfVrc6Write);
}

// Registers alone are saved. The renderers read them afresh on every run, so loaded bytes take
// effect without a restore function; the channels' timers and steps are not part of the state.
static const StateField nsf_vrc6_fields[] = {{nsf_chip.vrc6_regs, sizeof nsf_chip.vrc6_regs, "VRC6"},
                                             {nullptr, 0, nullptr}};

// ---- VRC7 -----------------------------------------------------------------

static void NsfVrc7Select(uint32_t, uint8_t value) { Vrc7SoundSelect(value); }
static void NsfVrc7Data(uint32_t, uint8_t value) { Vrc7SoundData(value); }

// Init also marks the chip as not started, so its renderer goes in with the first accepted data
// write, not here.
static void NsfVrc7Power() {
  Vrc7SoundInit();
  BusSetWriter(0x9010, 0x901F, NsfVrc7Select);
  BusSetWriter(0x9030, 0x903F, NsfVrc7Data);
}

// The register file; the chip's channels follow it after a load.
static const StateField nsf_vrc7_fields[] = {{vrc7_opll.regs, sizeof vrc7_opll.regs, "VC7R"},
                                             {&vrc7_opll.address, 1, "VC7A"},
                                             {nullptr, 0, nullptr}};

// ---- MMC5: two pulses and PCM, with the expansion RAM and the multiplier ----

static void NsfMmc5Write(uint32_t address, uint8_t value) {
  // The tests run from low to high and rely on the ranges installed in NsfMmc5Power. Those end at
  // $5FEF, which keeps the last index inside mmc5_exram.
  if (address <= 0x5015) Mmc5SoundWrite(address, value);
  else if (address == 0x5205 || address == 0x5206) nsf_chip.mmc5_factors[address - 0x5205] = value;
  else if (address >= 0x5C00) nsf_chip.mmc5_exram[address - 0x5C00] = value;
}

// The product is worked out on every read from the two stored factors, so it needs no state of its
// own. Factors 200 and 100 give 20000, or $4E20: $5205 returns $20 and $5206 returns $4E. The
// largest product, 255 x 255 = 65025, still fits the two bytes.
static uint8_t NsfMmc5Read(uint32_t address) {
  unsigned product = unsigned(nsf_chip.mmc5_factors[0]) * nsf_chip.mmc5_factors[1];
  switch (address) {
    case 0x5010:
    case 0x5015: return Mmc5SoundRead(address);
    case 0x5205: return static_cast<uint8_t>(product);
    case 0x5206: return static_cast<uint8_t>(product >> 8);
    default: return address >= 0x5C00 ? nsf_chip.mmc5_exram[address - 0x5C00] : cpu.data_bus;
  }
}

// The expansion RAM and the factors belong to this player, so they are cleared here and not left
// to Mmc5SoundInit. Both handlers serve several ranges and tell them apart by address, so a range
// added here needs a matching case in them.
static void NsfMmc5Power() {
  memset(nsf_chip.mmc5_exram, 0, sizeof nsf_chip.mmc5_exram);
  memset(nsf_chip.mmc5_factors, 0, sizeof nsf_chip.mmc5_factors);
  Mmc5SoundInit();
  BusSetWriter(0x5000, 0x5015, NsfMmc5Write);
  BusSetReader(0x5010, 0x5010, NsfMmc5Read);
  BusSetReader(0x5015, 0x5015, NsfMmc5Read);
  BusSetWriter(0x5205, 0x5206, NsfMmc5Write);
  BusSetReader(0x5205, 0x5206, NsfMmc5Read);
  BusSetWriter(0x5C00, 0x5FEF, NsfMmc5Write);
  BusSetReader(0x5C00, 0x5FEF, NsfMmc5Read);
}

// The table draws on two owners: the sound registers live in mmc5_sound, the RAM and factors in
// nsf_chip. Mmc5SoundRestore runs after a load for what these fields do not hold.
static const StateField nsf_mmc5_fields[] = {{&mmc5_sound.period[0], 2 | STATE_LE, "SDW0"},
                                             {&mmc5_sound.period[1], 2 | STATE_LE, "SDW1"},
                                             {mmc5_sound.control, 2, "SDEV"},
                                             {&mmc5_sound.enable, 1, "SDEN"},
                                             {&mmc5_sound.running, 1, "SDRU"},
                                             {&mmc5_sound.pcm_raw, 1, "SDRW"},
                                             {&mmc5_sound.pcm_control, 1, "SDRC"},
                                             {mmc5_sound.length, 2, "SDLN"},
                                             {nsf_chip.mmc5_exram, sizeof nsf_chip.mmc5_exram, "ERAM"},
                                             {nsf_chip.mmc5_factors, 2, "MULT"},
                                             {nullptr, 0, nullptr}};

// ---- Namco 163: wavetable channels in the chip's 128-byte RAM ----------------

static void NsfN163Step(uint8_t a) {
  // With bit 7 set the address moves on by one and wraps within 7 bits while bit 7 is kept: port
  // $FF becomes $80, not $00. With bit 7 clear the port stays as it is, so repeated accesses hit
  // the same byte.
  if (nsf_chip.n163_port & 0x80) nsf_chip.n163_port = static_cast<uint8_t>(0x80 | ((a + 1) & 0x7F));
}

static void NsfN163Data(uint32_t, uint8_t value) {
  const uint8_t a = nsf_chip.n163_port & 0x7F;
  // Addresses $40-$7F also go to the sound code. The call comes before the store below, so at that
  // moment n163_ram, which the chip was given at power-on, still holds the old byte.
  if (a >= 0x40) Namco163SoundWrite(a, value);
  nsf_chip.n163_ram[a] = value;
  NsfN163Step(a);
}

// Reading has a side effect: it advances the port just as a write does. With port $85 it returns
// byte 5 and leaves the port at $86, so the byte is fetched before the step.
static uint8_t NsfN163Read(uint32_t) {
  const uint8_t a = nsf_chip.n163_port & 0x7F;
  const uint8_t value = nsf_chip.n163_ram[a];
  NsfN163Step(a);
  return value;
}

static void NsfN163Port(uint32_t, uint8_t value) { nsf_chip.n163_port = value; }

// A port of 0 means address 0 with auto-increment off, until the program writes $F800-$FFFF.
static void NsfN163Power() {
  memset(nsf_chip.n163_ram, 0, sizeof nsf_chip.n163_ram);
  nsf_chip.n163_port = 0;
  Namco163SoundInit(nsf_chip.n163_ram);
  BusSetWriter(0x4800, 0x4FFF, NsfN163Data);
  BusSetReader(0x4800, 0x4FFF, NsfN163Read);
  BusSetWriter(0xF800, 0xFFFF, NsfN163Port);
}

// The port is saved with the RAM because it holds the current address and the auto-increment bit;
// without it a transfer interrupted by a save would go on at the wrong byte.
static const StateField nsf_n163_fields[] = {{nsf_chip.n163_ram, sizeof nsf_chip.n163_ram, "N16R"},
                                             {&nsf_chip.n163_port, 1, "N16P"},
                                             {nullptr, 0, nullptr}};

// ---- Sunsoft 5B (FME-07) -------------------------------------------------------

static void Nsf5bSelect(uint32_t, uint8_t value) { nsf_chip.fme7_select = value; }
// The select byte is kept as written and reduced here, so the register is always 0 to 13: a select
// of 13 reaches the envelope shape, and 16 reaches register 2.
static void Nsf5bData(uint32_t, uint8_t value) { Sunsoft5bWrite(nsf_chip.fme7_select % 14, value); }

// As with the VRC6, Init has to set the register pointer before Reset clears the 16 bytes behind
// it and starts the generators from them.
static void Nsf5bPower() {
  nsf_chip.fme7_select = 0;
  Sunsoft5bInit(nsf_chip.fme7_regs);
  Sunsoft5bReset();
  BusSetWriter(0xC000, 0xDFFF, Nsf5bSelect);
  BusSetWriter(0xE000, 0xFFFF, Nsf5bData);
}

// Timers and envelope position are not saved; Sunsoft5bRestore restarts them from these registers.
// The select byte is saved so that a data write right after a load reaches the intended register.
static const StateField nsf_5b_fields[] = {{nsf_chip.fme7_regs, sizeof nsf_chip.fme7_regs, "5BRG"},
                                           {&nsf_chip.fme7_select, 1, "5BSL"},
                                           {nullptr, 0, nullptr}};

// ---- The list ---------------------------------------------------------------

const NsfSoundChip nsf_sound_chips[] = {
    {0, NsfVrc6Power, nsf_vrc6_fields, nullptr},
    {1, NsfVrc7Power, nsf_vrc7_fields, Vrc7SoundRestore},
    {2, FdsSoundPower, fds_sound_state_fields, nullptr},
    {3, NsfMmc5Power, nsf_mmc5_fields, Mmc5SoundRestore},
    {4, NsfN163Power, nsf_n163_fields, Namco163SoundRestore},
    {5, Nsf5bPower, nsf_5b_fields, Sunsoft5bRestore},
    {0, nullptr, nullptr, nullptr},
};

// The loop stops at the null nsf_power, not at a header bit, because the end row's bit is 0, the
// same as the VRC6's. A bit with no row, such as 6, gives null.
const NsfSoundChip* NsfSoundChipFind(int bit) {
  for (const NsfSoundChip* chip = nsf_sound_chips; chip->nsf_power; chip++)
    if (chip->header_bit == bit) return chip;
  return nullptr;
}
