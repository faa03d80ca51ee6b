// Registration of extra save-state fields (the file format lives beside it).
#include "core/state/state.h"
#include <cstring>
#include "core/emu.h"

StateField state_extra_fields[SFMDATA_SIZE];
int state_extra_index;
void (*state_restore_hook)(int version);
void (*state_pre_save_hook)();
void (*state_post_save_hook)();
static char extra_tags[SFMDATA_SIZE][5];

void AddExState(void* ptr, uint32_t size, int le, const char* tag) {
  if (state_extra_index >= SFMDATA_SIZE - 1) {
    EmuPrintError("Error in AddExState: SFEXINDEX overflow.\nSomebody made SFMDATA_SIZE too small.");
    return;
  }
  StateField& f = state_extra_fields[state_extra_index];
  if (tag) {
    memset(extra_tags[state_extra_index], 0, 5);
    strncpy(extra_tags[state_extra_index], tag, 4);
    f.tag = extra_tags[state_extra_index];
  } else {
    f.tag = nullptr;
  }
  f.ptr = ptr;
  f.size = size | (le ? STATE_LE : 0);
  state_extra_index++;
  state_extra_fields[state_extra_index] = {nullptr, 0, nullptr};
}

void AddExStateLink(const StateField* table) {
  if (state_extra_index >= SFMDATA_SIZE - 1) {
    EmuPrintError("Error in AddExState: SFEXINDEX overflow.\nSomebody made SFMDATA_SIZE too small.");
    return;
  }
  state_extra_fields[state_extra_index] = {const_cast<StateField*>(table), STATE_LINK, nullptr};
  state_extra_index++;
  state_extra_fields[state_extra_index] = {nullptr, 0, nullptr};
}

void StateResetExtra() {
  state_extra_index = 0;
  state_extra_fields[0] = {nullptr, 0, nullptr};
  state_restore_hook = nullptr;
  state_pre_save_hook = nullptr;
  state_post_save_hook = nullptr;
}
