#pragma once
// The auto-save ring: every 256 frames a state into the next of four
// files, and a rewind to the newest of them.

// The ring writes and reads its files through save and load (installed by
// save states; null: the ring keeps nothing).
struct AutoSaveRing {
  bool enabled;
  int counter;
  int index;
  bool valid[4];
  bool (*save)(int index);
  bool (*load)(int index);
};
extern AutoSaveRing autosave_ring;

// Once per frame.
void EmuAutoSaveTick();
void EmuRewindToAutoSave();
