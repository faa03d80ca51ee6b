// The expansion sound chips NSF files may name.
#include "core/sound/sound_chips.h"
#include <cstdint>
#include "core/bus.h"
#include "core/sound/fds_sound.h"
#include "core/sound/vrc6.h"
#include "core/sound/vrc7.h"
#include "core/state/state.h"

// ---- VRC6 -----------------------------------------------------------------

static uint8_t nsf_vrc6_regs[9];

static void NsfVrc6Write(uint32_t address, uint8_t value) { Vrc6SoundWrite(address & 0xF003, value); }

static void NsfVrc6Power() {
  Vrc6SoundInit(nsf_vrc6_regs);
  Vrc6SoundReset();
  BusSetWriter(0x8000, 0xBFFF, NsfVrc6Write);
}

static const StateField nsf_vrc6_fields[] = {{nsf_vrc6_regs, sizeof nsf_vrc6_regs, "VRC6"}, {nullptr, 0, nullptr}};

// ---- VRC7 -----------------------------------------------------------------

static void NsfVrc7Select(uint32_t, uint8_t value) { Vrc7SoundSelect(value); }
static void NsfVrc7Data(uint32_t, uint8_t value) { Vrc7SoundData(value); }

static void NsfVrc7Power() {
  Vrc7SoundInit();
  BusSetWriter(0x9010, 0x901F, NsfVrc7Select);
  BusSetWriter(0x9030, 0x903F, NsfVrc7Data);
}

// The register file; the chip's channels follow it after a load.
static const StateField nsf_vrc7_fields[] = {{vrc7_opll.regs, sizeof vrc7_opll.regs, "VC7R"},
                                             {&vrc7_opll.address, 1, "VC7A"},
                                             {nullptr, 0, nullptr}};

// ---- The list ---------------------------------------------------------------

const NsfSoundChip nsf_sound_chips[] = {
    {0, NsfVrc6Power, nsf_vrc6_fields, nullptr},
    {1, NsfVrc7Power, nsf_vrc7_fields, Vrc7SoundRestore},
    {2, FdsSoundPower, fds_sound_state_fields, nullptr},
    {0, nullptr, nullptr, nullptr},
};

const NsfSoundChip* NsfSoundChipFind(int bit) {
  for (const NsfSoundChip* chip = nsf_sound_chips; chip->nsf_power; chip++)
    if (chip->header_bit == bit) return chip;
  return nullptr;
}
