#pragma once
// Save states: field descriptors, the registration of a board's extra
// fields, the file format with its streams, the ten slots and the auto-save
// ring.
#include <cstdint>
#include <cstdio>
#include <string>
#include <vector>
#include "core/hooks.h"
#include "core/state/fields.h"

enum { SFMDATA_SIZE = 64 };

// Appends one extra field (at most SFMDATA_SIZE - 1); tags are copied. A size
// of STATE_LINK with ptr pointing at a field table appends a link.
void AddExState(void* ptr, uint32_t size, int le, const char* tag);
// Appends a whole table as a link entry.
void AddExStateLink(const StateField* table);
// Drops every registered extra field (at each load and power of a board).
void StateResetExtra();
// The same, then installs the pre-save and post-save hooks.
void StateResetExtra(void (*pre_save)(), void (*post_save)());
// game_hooks.state_restore and the pre- and post-save hooks are in core/hooks.h.
struct StateExtra {
  StateField fields[SFMDATA_SIZE];
  int index;  // SFEXINDEX
};
extern StateExtra state_extra;

// ---- File format ---------------------------------------------------------

enum : uint32_t {
  STATE_VERSION = 20003,          // written into every header
  STATE_HEADER_SIZE = 16,
  STATE_STORED = 0xFFFFFFFFu,     // compressed-size field of a stored body
  STATE_PICTURE_SIZE = 65544,     // section 8: bytes of the back buffer
  STATE_MAX_BODY = 64u << 20,     // bodies claiming more are refused
};
enum { STATE_BACKUP = 1 };

// Section types of the body.
enum : uint8_t {
  StateSectionCpu = 1,
  StateSectionCpuTiming = 2,
  StateSectionPpu = 3,
  StateSectionInput = 4,
  StateSectionSound = 5,
  StateSectionMoviePos = 6,
  StateSectionMovie = 7,
  StateSectionPicture = 8,
  StateSectionExact = 9,
  StateSectionExtra = 16,
};

struct StateFlags {
  // While set, states are of the machine alone: saving leaves out the movie
  // sections and loading leaves the movie as it is (the rewind ring, which
  // keeps the frame counter itself).
  bool machine_only;
  // Raised by a failed load command and by a movie whose start state does not
  // load; the host clears it before what it wants to judge (the replay dialog).
  bool load_failed;
};
extern StateFlags state_flags;

// Complete states in memory: save appends to nothing, it replaces *out.
// compression_level: 0 stores the body, -1 is zlib's default, 1-9 levels.
bool StateSaveToMemory(std::vector<uint8_t>* out, int compression_level);
// mode STATE_BACKUP restores the machine when the load fails; 0 does not.
bool StateLoadFromMemory(const uint8_t* data, size_t size, int mode);
// Appends the check trailer that state files end in ("ZCRC" and the CRC-32
// of the state before it); the loaders verify it when it is there.
void StateAppendCheck(std::vector<uint8_t>* state);
// The same over open files (written from / read to the current position);
// files get the check trailer.
bool StateSaveToStream(FILE* out, int compression_level);
bool StateLoadFromStream(FILE* in, int mode);

// Field-table sections, for tools and tests: the byte length of a table's
// chunks (links expanded), its chunks appended to out, and the reader that
// fills a table from a section payload (false when the chunks do not fit).
uint32_t StateFieldsSize(const StateField* table);
void StateWriteFields(std::vector<uint8_t>* out, const StateField* table);
bool StateReadFields(const uint8_t* data, uint32_t length, const StateField* table);

// ---- Slots and files -----------------------------------------------------

struct StateSlots {
  int current = 1;  // 0-9
  bool exists[10];
  int display_frames;  // frames the slot bar is still shown
};
extern StateSlots state_slots;

// path null: the current slot's file. Written through a temporary file.
bool StateSave(const char* path);
bool StateLoad(const char* path);
// Slot commands: save or load that slot's file; current_slot is kept.
bool StateSaveSlot(int slot);
bool StateLoadSlot(int slot);
void StateCheckSlots();
void StateSelectSlot(int slot, bool show);
void StateSelectNextSlot();
void StateSelectPreviousSlot();
std::string StateSlotFileName(int slot);

// Auto-save ring files (the frame loop's ring calls these).
bool StateSaveAutosave(int index);
bool StateLoadAutosave(int index);

// Installs the autosave ring and the slot display's video sources;
// EmuInitialize calls it.
void StateInstallHooks();
