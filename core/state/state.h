#pragma once
// Save-state field descriptors and the registration of a board's extra fields.
#include <cstdint>

enum : uint32_t {
  STATE_LE = 0x80000000u,        // multi-byte integer kept little-endian in the file
  STATE_INDIRECT = 0x40000000u,  // ptr points at a pointer to the data
  STATE_LINK = 0xFFFFFFFFu,      // ptr is another field table
  STATE_SIZE_MASK = 0x3FFFFFFFu,
};

struct StateField {
  void* ptr;
  uint32_t size;
  const char* tag;
};

enum { SFMDATA_SIZE = 64 };

// Appends one extra field (at most SFMDATA_SIZE - 1); tags are copied.
void AddExState(void* ptr, uint32_t size, int le, const char* tag);
// Appends a whole table as a link entry.
void AddExStateLink(const StateField* table);
// Drops every registered extra field and the hooks (at each load).
void StateResetExtra();
extern void (*state_restore_hook)(int version);   // StateRestoreHook
extern void (*state_pre_save_hook)();
extern void (*state_post_save_hook)();
extern StateField state_extra_fields[SFMDATA_SIZE];
extern int state_extra_index;                      // SFEXINDEX
