#pragma once
// The expansion sound chips the NSF player can put beside the console's own
// sound, one row per chip, listed once in sound_chips.cpp. The player looks a
// file's chip up here by the bit its header sets; a chip without a row plays
// silently (its writes are ignored).
#include <cstdint>

struct StateField;

struct NsfSoundChip {
  int header_bit;        // bit of the NSF header's chip byte (0 VRC6 .. 5 FME-07)
  // Power-on for an NSF game: clear the chip, install its register handlers
  // and the game_hooks.sound record.
  void (*nsf_power)();
  // The chip's save-state fields (null-terminated table), or null.
  const StateField* state_fields;
  // After a state was loaded: rebuild what the fields do not hold (or null).
  void (*restore)();
};

// Ended by a row with a null nsf_power.
extern const NsfSoundChip nsf_sound_chips[];
// The row of the chip named by header bit `bit`, or null.
const NsfSoundChip* NsfSoundChipFind(int bit);
