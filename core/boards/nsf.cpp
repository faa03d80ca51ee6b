// The NSF music player.
#include "core/boards/nsf.h"
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include "core/bus.h"
#include "core/console.h"
#include "core/cpu.h"
#include "core/files/file.h"
#include "core/files/md5.h"
#include "core/hooks.h"
#include "core/input/input.h"
#include "core/log.h"
#include "core/ppu/video.h"
#include "core/sound/apu.h"
#include "core/sound/sound_chips.h"
#include "core/state/state.h"

// Turns an NSF file into a running program: its data becomes 4 KiB pages in CPU space, and a small
// 6502 program at $3800 calls the song's init and play routines. NsfLoad checks and reads the file
// and hooks up the events, and NsfPower then installs the bus handlers. From there the 6502
// program talks to the emulator through $3FF0-$3FF5, where reads and writes drive reset_pending
// and player_flags. Choosing a song only sets reset_pending, and the 6502 side does the restart.
// NsfDrawFrame draws the screen and polls the pads.
NsfPlayer nsf_player;

namespace {

// The limit follows from the bank registers being one byte wide: 256 banks times 4096 bytes is
// 1048576.
enum : uint32_t { kMaxNsfData = 1u << 20 };   // 256 banks of 4 KiB: all an NSF can address

// Indexed by chip_bit, which NsfParseHeader keeps within 0-5 or sets to -1, so test for -1 before
// indexing.
const char kChipNames[6][15] = {"Konami VRCVI",  "Konami VRCVII", "Nintendo FDS",
                                "Nintendo MMC5", "Namco 106",     "Sunsoft FME-07"};

// The player program at $3800; the two JSR operands are filled in at load.
const uint8_t kPlayerProgram[54] = {
    0x8D, 0xF4, 0x3F,        // STA $3FF4
    0xA2, 0xFF,              // LDX #$FF
    0x9A,                    // TXS
    0xAD, 0xF0, 0x3F,        // LDA $3FF0
    0xF0, 0x09,              // BEQ $3814
    0xAD, 0xF1, 0x3F,        // LDA $3FF1
    0xAE, 0xF3, 0x3F,        // LDX $3FF3
    0x20, 0x00, 0x00,        // JSR init
    0xA9, 0x00,              // LDA #$00
    0xAA,                    // TAX
    0xA8,                    // TAY
    0x20, 0x00, 0x00,        // JSR play
    0x8D, 0xF5, 0x3F,        // STA $3FF5
    0x90, 0xFE,              // BCC $381E
    0x8D, 0xF3, 0x3F,        // STA $3FF3
    0x18,                    // CLC
    0x90, 0xFE,              // BCC $3824
    0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0};
// Offsets into the program and the addresses of its two JSR opcodes. An edit to the bytes above
// that moves either JSR has to move these too: the JSR at offset $11 has its operand at $12 and is
// fetched from $3811.
enum { kInitOperand = 0x12, kPlayOperand = 0x19, kInitCall = 0x3811, kPlayCall = 0x3818 };

// The player program as loaded, and the header's sound chip when it has a
// row (else null).
struct {
  uint8_t program[54];
  const NsfSoundChip* chip;
} player;

// Looks only at the lowest chip bit found in the header, so a file that sets bit 0 as well as bit
// 2 is not treated as a disk-system file.
bool FdsChip() { return nsf_player.header.chip_bit == 2; }
uint16_t Word(const uint8_t* p) { return static_cast<uint16_t>(p[0] | (p[1] << 8)); }

void CopyText(char* out, const uint8_t* in) {
  // The text field is 32 bytes and need not end in a zero. Overwriting its last byte caps the text
  // at 31 characters, which at 8 pixels each still fits the 256-pixel screen.
  memcpy(out, in, 32);
  out[31] = 0;
  out[32] = 0;
}

// ---- Banks ------------------------------------------------------------------

// Slot index 0-7 for $8000-$F000, 8 and 9 for $6000 and $7000.
uint32_t SlotAddress(int slot) { return slot < 8 ? 0x8000u + slot * 0x1000u : 0x6000u + (slot - 8) * 0x1000u; }

void SetBank(int slot, uint32_t bank) {
  // page_mask is a power of two minus one, so the mask wraps any bank number into the allocated
  // pages. With 4 pages the mask is 3 and bank 5 selects page 1.
  bank &= nsf_player.page_mask;
  nsf_player.banks[slot] = static_cast<uint8_t>(bank);
  uint32_t address = SlotAddress(slot);
  if (FdsChip()) {
    // With the disk chip $6000-$FFFF is RAM, so switching a bank copies the page instead of
    // mapping it. Whatever the song wrote in that slot is lost, while the page itself stays as
    // loaded.
    memcpy(nsf_player.extra_ram + (address - 0x6000), nsf_player.pages + bank * 4096, 4096);
  } else if (slot < 8) {
    CartMapPrg4(0, address, bank);
  }
}

void ApplyHeaderBanks() {
  for (int n = 0; n < 8; n++) SetBank(n, nsf_player.header.initial_banks[n]);
  // The header has eight bank bytes but the disk chip has ten slots, so $6000 and $7000 start with
  // the same banks as $E000 and $F000.
  if (FdsChip()) {
    SetBank(8, nsf_player.header.initial_banks[6]);
    SetBank(9, nsf_player.header.initial_banks[7]);
  }
}

void ApplyInitialBanks() {
  if (nsf_player.header.bank_switched) {
    ApplyHeaderBanks();
    return;
  }
  // Page 0 holds the load address; the slots above it follow in order.
  uint32_t first = nsf_player.header.load_address & 0xF000u;
  // A load address of $8080 gives first = $8000, so $8000 gets page 0 and $9000 page 1; slots past
  // the end of the file wrap through page_mask. NsfParseHeader refuses load addresses under $6000,
  // which keeps the slot number for the low range at 8 or 9.
  for (uint32_t s = first; s <= 0xF000; s += 0x1000) {
    uint32_t page = (s - first) >> 12;
    if (s >= 0x8000) SetBank(static_cast<int>((s - 0x8000) >> 12), page);
    else if (FdsChip()) SetBank(static_cast<int>(8 + ((s - 0x6000) >> 12)), page);
  }
}

// ---- Handlers -----------------------------------------------------------------

bool VectorsOverridden() {
  // The player's vectors show until the reset vector has been read, while a restart is pending,
  // and while the program idles after a play call. During init and play with no restart pending,
  // the song sees its own bytes at $FFFA-$FFFD.
  const NsfPlayer& p = nsf_player;
  return !p.player_started || ((p.player_flags & 1) && p.reset_pending) || (p.player_flags & 2);
}

uint8_t VectorRead(uint32_t address) {
  if (VectorsOverridden()) {
    // NMI goes to $3800, the start of the program, and reset to $3820, which stores to $3FF3 and
    // then loops at $3824 waiting for the NMI.
    static const uint8_t vectors[4] = {0x00, 0x38, 0x20, 0x38};
    // Set on the high byte, the second of the two the CPU fetches, so that both halves of the
    // reset vector come from the table.
    if (address == 0xFFFD) nsf_player.player_started = 1;
    return vectors[address - 0xFFFA];
  }
  if (FdsChip()) return nsf_player.extra_ram[address - 0x6000];
  return CartRead(address);
}

uint8_t FdsRamRead(uint32_t address) { return nsf_player.extra_ram[address - 0x6000]; }
void FdsRamWrite(uint32_t address, uint8_t value) { nsf_player.extra_ram[address - 0x6000] = value; }

uint8_t ProgramRead(uint32_t address) {
  // Counts the opcode fetch of each JSR. Any other read of those two addresses through the bus
  // would be counted as well.
  if (address == kInitCall) nsf_player.init_calls++;
  if (address == kPlayCall) nsf_player.play_calls++;
  return player.program[address - 0x3800];
}

// Looks up the handler installed at that moment, so a sound chip that has taken over an address
// receives these writes too.
void BusWriteThrough(uint32_t address, uint8_t value) { BusGetWriter(address)(address, value); }

// The song starts: silence, cleared memory, the header's banks.
uint8_t StartSong() {
  // This wipes the stack page as well, which does no harm: the program has just reset the stack
  // pointer and has not yet made its JSR.
  memset(RAM, 0, 2048);
  BusWriteThrough(0x4015, 0);
  for (uint32_t a = 0x4000; a <= 0x4013; a++) BusWriteThrough(a, 0);
  BusWriteThrough(0x4015, 0x0F);
  if (FdsChip()) {
    BusWriteThrough(0x4017, 0xC0);
    BusWriteThrough(0x4089, 0x80);
    BusWriteThrough(0x408A, 0xE8);
  } else {
    // Done only without the disk chip, because there extra_ram holds the song's own code and
    // clearing it would erase the song.
    memset(nsf_player.extra_ram, 0, nsf_player.extra_ram_size);
    BusWriteThrough(0x4017, 0xC0);
    BusWriteThrough(0x4017, 0xC0);
    BusWriteThrough(0x4017, 0x40);
  }
  if (nsf_player.header.bank_switched) ApplyHeaderBanks();
  // The cleared memory was written without CPU stores: scripts' memory
  // watches look now.
  BusWatch(0x3FF1);
  // The value lands in A through LDA $3FF1, and init expects a song number counted from zero: song
  // 1 is passed as 0.
  return static_cast<uint8_t>(nsf_player.current_song - 1);
}

uint8_t PlayerRead(uint32_t address) {
  switch (address) {
    case 0x3FF0: {
      // Reading clears the request, so a song starts once per request. A nonzero value makes the
      // program's BEQ fall through to init; zero skips straight to play.
      uint8_t v = nsf_player.reset_pending;
      nsf_player.reset_pending = 0;
      return v;
    }
    case 0x3FF1: return StartSong();
    // Loaded into X just before init, which tells the song the video system: 1 for PAL, 0 for
    // NTSC.
    case 0x3FF3: return pal_active ? 1 : 0;
    default: return cpu.data_bus;
  }
}

// Only the address counts, the stored value is ignored. Bit 0 is set by the reset code and stays
// set until the next NsfPower; bit 1 is cleared on entry at $3800 and set again once play has
// returned.
void PlayerWrite(uint32_t address, uint8_t) {
  switch (address) {
    case 0x3FF3: nsf_player.player_flags |= 1; break;
    case 0x3FF4: nsf_player.player_flags &= ~2; break;
    case 0x3FF5: nsf_player.player_flags |= 2; break;
    default: break;
  }
}

void BankWrite(uint32_t address, uint8_t value) {
  if (address >= 0x5FF8) {
    if (nsf_player.header.bank_switched) SetBank(static_cast<int>(address & 7), value);
  } else if (FdsChip()) {
    // $5FF6 selects slot 8 ($6000) and $5FF7 slot 9 ($7000). Unlike $5FF8-$5FFF, these work even
    // when the header's banks are all zero.
    SetBank(static_cast<int>(8 + (address & 1)), value);
  }
}

// The same test as VectorsOverridden without player_started, so whenever this is true the NMI
// vector reads as $3800. Change the two together.
bool NsfFrame() {
  const NsfPlayer& p = nsf_player;
  return ((p.player_flags & 1) && p.reset_pending) || (p.player_flags & 2);
}

void NsfPower() {
  NsfPlayer& p = nsf_player;
  memset(p.extra_ram, 0, p.extra_ram_size);
  if (FdsChip()) {
    // Reads cover all 40 KiB but writes stop at $DFFF, so the song cannot overwrite $E000-$FFFF
    // except by switching banks.
    BusSetReader(0x6000, 0xFFFF, FdsRamRead);
    BusSetWriter(0x6000, 0xDFFF, FdsRamWrite);
  } else {
    CartSetupPrg(0, p.pages, p.page_count * 4096, false);
    CartSetupPrg(1, p.extra_ram, 8192, true);
    CartMapPrg8(1, 0x6000, 0);
    BusSetReader(0x6000, 0xFFFF, CartRead);
    BusSetWriter(0x6000, 0x7FFF, CartWrite);
  }
  // Has to follow the clearing of extra_ram and the CartSetupPrg calls: the disk chip's pages are
  // copied into that RAM, and the other case maps pages of chip 0.
  ApplyInitialBanks();
  // The narrow ranges here and below lie inside wider ones and have to be installed after them, or
  // the wider handler would take their addresses.
  BusSetReader(0xFFFA, 0xFFFD, VectorRead);
  BusSetReader(0x2000, 0x3FFF, BusOpenBusRead);
  BusSetWriter(0x2000, 0x3FFF, BusIgnoreWrite);
  BusSetReader(0x3800, 0x3835, ProgramRead);
  BusSetReader(0x3FF0, 0x3FFF, PlayerRead);
  BusSetWriter(0x3FF0, 0x3FFF, PlayerWrite);
  BusSetWriter(0x5FF6, 0x5FFF, BankWrite);
  if (player.chip) player.chip->nsf_power();
  p.current_song = p.header.starting_song;
  p.reset_pending = 0xFF;
  p.player_flags = 0;
  p.player_started = 0;
  p.play_calls = p.init_calls = 0;
  game_hooks.nsf_frame = NsfFrame;
}

void FreePlayer() {
  free(nsf_player.pages);
  free(nsf_player.extra_ram);
  // Nulling the pointers makes a second call harmless and lets NsfDrawFrame see that no file is
  // loaded.
  nsf_player.pages = nsf_player.extra_ram = nullptr;
  nsf_player.page_count = 0;
}

void NsfGameEvent(GameEvent event) {
  switch (event) {
    case GameEvent::Power:
    case GameEvent::Reset: NsfPower(); break;
    case GameEvent::Close: FreePlayer(); break;
    default: break;
  }
}

// A state brings back the banks the song had switched in.
void NsfRestore(int) {
  if (player.chip && player.chip->restore) player.chip->restore();
  // The disk chip's banks were copied into extra_ram, which the state itself carries. Copying the
  // pages again would undo the song's own writes.
  if (FdsChip()) return;
  for (int n = 0; n < 8; n++) CartMapPrg4(0, SlotAddress(n), nsf_player.banks[n] & nsf_player.page_mask);
}

void RegisterState() {
  // Entries of the previous game have to go first. The new ones hold the address of extra_ram, so
  // this runs after NsfLoad has stored the new buffer.
  StateResetExtra();
  NsfPlayer& p = nsf_player;
  AddExState(p.extra_ram, p.extra_ram_size, 0, "NSFR");
  AddExState(p.banks, sizeof p.banks, 0, "NSFB");
  AddExState(&p.current_song, sizeof p.current_song, 1, "NSFS");
  AddExState(&p.reset_pending, 1, 0, "NSFP");
  AddExState(&p.player_flags, 1, 0, "NSFF");
  AddExState(&p.player_started, 1, 0, "NSFV");
  AddExState(&p.display_mode, 1, 0, "NSFD");
  AddExState(&p.previous_buttons, 1, 0, "NSFK");
  if (player.chip && player.chip->state_fields) AddExStateLink(player.chip->state_fields);
  game_hooks.state_restore = NsfRestore;
}

void PrintInformation() {
  const NsfHeader& h = nsf_player.header;
  EmuPrintf("NSF Loaded.  File information:\n\n");
  EmuPrintf(" Name:       %s\n Artist:     %s\n Copyright:  %s\n\n", h.name, h.artist, h.copyright);
  if (h.chip_bit >= 0) EmuPrintf(" Expansion hardware:  %s\n", kChipNames[h.chip_bit]);
  if (h.bank_switched) EmuPrintf(" Bank-switched.\n");
  EmuPrintf(" Load address:  $%04x\n Init address:  $%04x\n Play address:  $%04x\n", h.load_address,
            h.init_address, h.play_address);
  EmuPrintf(" %s\n", (h.video & 1) ? "PAL" : "NTSC");
  EmuPrintf(" Starting song:  %d / %d\n\n", h.starting_song, h.song_count);
}

}  // namespace

// ---- Header -------------------------------------------------------------------

bool NsfParseHeader(const uint8_t* b, NsfHeader* h, bool* not_nsf, const char** reason) {
  static const uint8_t magic[5] = {'N', 'E', 'S', 'M', 0x1A};
  *not_nsf = memcmp(b, magic, 5) != 0;
  if (*not_nsf) return false;
  memcpy(h->bytes, b, 128);
  h->song_count = b[6];
  h->starting_song = b[7];
  h->load_address = Word(b + 8);
  h->init_address = Word(b + 10);
  h->play_address = Word(b + 12);
  CopyText(h->name, b + 14);
  CopyText(h->artist, b + 46);
  CopyText(h->copyright, b + 78);
  h->bank_switched = false;
  for (int i = 0; i < 8; i++) {
    h->initial_banks[i] = b[112 + i];
    if (b[112 + i]) h->bank_switched = true;
  }
  h->video = b[122];
  h->chip_bit = -1;
  // The lowest set bit wins: a chip byte of $05 gives chip_bit 0, and bit 2 is ignored.
  for (int bit = 0; bit < 6; bit++)
    if (b[123] & (1 << bit)) {
      h->chip_bit = bit;
      break;
    }
  // The player's code sits at $3800 and the console's RAM below $0800; the
  // song's routines have to be in the file's own space or the RAM above $6000.
  if (h->load_address < 0x6000) *reason = "Invalid load address.";
  else if (h->init_address < 0x6000) *reason = "Invalid init address.";
  else if (h->play_address < 0x6000) *reason = "Invalid play address.";
  else if (h->song_count == 0) *reason = "The NSF file holds no songs.";
  else *reason = nullptr;
  if (*reason) return false;
  // An out-of-range starting song is corrected to 1 rather than refused, so current_song starts
  // within 1..song_count.
  if (h->starting_song < 1 || h->starting_song > h->song_count) h->starting_song = 1;
  return true;
}

// ---- Loader -------------------------------------------------------------------

bool NsfLoad(GameFile* file, const char* path) {
  uint8_t bytes[128];
  if (GameFileRead(file, bytes, 128) != 128) return false;
  NsfHeader header;
  bool not_nsf = false;
  const char* reason = nullptr;
  if (!NsfParseHeader(bytes, &header, &not_nsf, &reason)) {
    if (not_nsf) return false;
    EmuPrintError("%s: %s", path ? path : "NSF file", reason);
    return false;
  }
  uint32_t size = file->size > 128 ? file->size - 128 : 0;
  if (size == 0) {
    EmuPrintError("%s: the NSF file holds no music data.", path ? path : "NSF file");
    return false;
  }
  if (size > kMaxNsfData) {
    EmuPrintError("%s: the NSF file's data (%u bytes) is larger than an NSF can address.",
                  path ? path : "NSF file", size);
    return false;
  }
  // The data keeps its place within the first page. Loading 10000 bytes at $8080 gives offset 128
  // and 3 pages, rounded up to 4 so that page_mask can be 3; calloc leaves the gaps zero.
  uint32_t offset = header.load_address & 0xFFF;
  uint32_t pages = (size + offset + 4095) / 4096;
  uint32_t rounded = 1;
  while (rounded < pages) rounded <<= 1;
  uint8_t* data = static_cast<uint8_t*>(calloc(rounded, 4096));
  uint32_t ram_size = header.chip_bit == 2 ? 40960 : 8192;
  uint8_t* ram = static_cast<uint8_t*>(calloc(1, ram_size));
  if (!data || !ram) {
    free(data);
    free(ram);
    EmuPrintError("Error allocating memory!");
    return false;
  }
  size_t got = GameFileRead(file, data + offset, size);
  if (got != size) {
    free(data);
    free(ram);
    EmuPrintError("%s: the NSF file could not be read whole.", path ? path : "NSF file");
    return false;
  }

  // Nothing of the running game is touched before this point, so every failure above leaves it
  // intact. The old buffers must be freed before the memset below wipes their pointers.
  FreePlayer();
  // Slots the file does not fill must not keep the previous game's pages.
  CartResetMapping();
  memset(&nsf_player, 0, sizeof nsf_player);
  nsf_player.header = header;
  nsf_player.pages = data;
  nsf_player.page_count = rounded;
  nsf_player.page_mask = rounded - 1;
  nsf_player.extra_ram = ram;
  nsf_player.extra_ram_size = ram_size;
  nsf_player.current_song = header.starting_song;
  player.chip = header.chip_bit >= 0 ? NsfSoundChipFind(header.chip_bit) : nullptr;

  memcpy(player.program, kPlayerProgram, sizeof player.program);
  player.program[kInitOperand] = static_cast<uint8_t>(header.init_address);
  player.program[kInitOperand + 1] = static_cast<uint8_t>(header.init_address >> 8);
  player.program[kPlayOperand] = static_cast<uint8_t>(header.play_address);
  player.program[kPlayOperand + 1] = static_cast<uint8_t>(header.play_address >> 8);

  game_info->type = GameType::Nsf;
  game_info->input[0] = game_info->input[1] = InputGamepad;
  if (header.video == 0) game_info->video_system = VideoSystem::Ntsc;
  else if (header.video == 1) game_info->video_system = VideoSystem::Pal;
  else game_info->video_system = VideoSystem::UserChoice;
  if (header.name[0]) game_info->name = strdup(header.name);
  // The file's digest names it for movies and states.
  Md5Context md5;
  // Hashes the header and the data as they stand in the file, without the zero padding around
  // them, so the digest does not depend on the page layout.
  Md5Begin(&md5);
  Md5Add(&md5, bytes, 128);
  Md5Add(&md5, data + offset, size);
  Md5End(&md5, game_info->md5);
  game_hooks.event = NsfGameEvent;
  PrintInformation();
  RegisterState();
  return true;
}

// ---- Songs and the screen -------------------------------------------------------

bool NsfSelectSong(int song) {
  if (!game_info || game_info->type != GameType::Nsf) return false;
  if (song < 1 || song > nsf_player.header.song_count) return false;
  nsf_player.current_song = song;
  // Only a request: the song changes when the program next reads $3FF0. NsfFrame and
  // VectorsOverridden also react to it, so a song stuck in its play routine can still be replaced.
  nsf_player.reset_pending = 0xFF;
  return true;
}

static void HandleButtons() {
  NsfPlayer& p = nsf_player;
  uint8_t now = input_state.pads.pad_bits[0] | input_state.pads.pad_bits[1] | input_state.pads.pad_bits[2] |
                input_state.pads.pad_bits[3];
  // Keeps just the buttons that went down since the last drawn frame, so holding one acts once.
  // The four pads are merged, so a button already held on one pad hides a press on another.
  uint8_t pressed = now & ~p.previous_buttons;
  p.previous_buttons = now;
  int count = p.header.song_count;
  int song = p.current_song;
  if (pressed & PadRight) {
    if (song < count) NsfSelectSong(song + 1);
  } else if (pressed & PadLeft) {
    if (song > 1) NsfSelectSong(song - 1);
  } else if (pressed & PadUp) {
    NsfSelectSong(song + 10 > count ? count : song + 10);
  } else if (pressed & PadDown) {
    NsfSelectSong(song - 10 < 1 ? 1 : song - 10);
  } else if (pressed & PadStart) {
    NsfSelectSong(song);
  } else if (pressed & PadA) {
    p.display_mode = static_cast<uint8_t>((p.display_mode + 1) % 3);
  }
}

static void Plot(int x, int y) {
  if (x >= 0 && x < 256 && y >= 0 && y < 240) XBuf[y * 256 + x] = 3;
}

static void DrawWave() {
  const int32_t* samples = ApuSoundBuffer();
  int32_t n = apu_sound.last_sample_count;
  if (n <= 0 || !samples) return;
  int v = emu_settings.sound_volume;
  int mode = nsf_player.display_mode;
  int32_t divisor = v * (mode == 1 ? 8192 : 16384) / 100;
  // Dividing by the volume offsets quieter samples: at volume 100 in mode 0 the scale is 0x1E0000
  // / 16384 = 120, at volume 50 it is 240. Volume 0 would divide by zero, so it gives a flat line
  // instead.
  int32_t scale = divisor > 0 ? 0x1E0000 / divisor : 0;
  const double pi = 3.14159265358979323846;
  for (int i = 0; i < 256; i++) {
    // Spreads n samples over 256 columns. With n = 735 the last column reads sample 255 * 735 >> 8
    // = 732, and the index stays below n for any count.
    int32_t sample = samples[(static_cast<int64_t>(i) * n) >> 8];
    int32_t height = static_cast<int32_t>((static_cast<int64_t>(sample) * scale) >> 14);
    if (mode == 0) {
      Plot(i, 142 + height);
    } else if (mode == 1) {
      double a = i * 2 * pi / 256;
      int x = static_cast<int>(std::cos(a) * height + 128) % 256;
      // The remainder keeps the sign of the dividend, so points off the left or top come out
      // negative and are wrapped below: x = -72 becomes 184.
      int y = static_cast<int>(std::sin(a) * height + 120) % 240;
      Plot(x < 0 ? x + 256 : x, y < 0 ? y + 240 : y);
    } else {
      double dx = i < 128 ? 128 - i : i - 128;
      double radius = std::sqrt(double(height) * height + dx * dx);
      // Turns the wave about the screen's centre in polar form. atan covers only the right
      // half-plane, so the left half adds pi; column 128 has dx = 0 and skips the division.
      double angle = i < 128 ? (dx != 0 ? std::atan(-height / dx) : 0) + pi + nsf_player.rotation
                             : (dx != 0 ? std::atan(height / dx) : 0) + nsf_player.rotation;
      Plot(static_cast<int>(std::cos(angle) * radius + 128), static_cast<int>(std::sin(angle) * radius + 120));
    }
  }
  // One full turn takes 512 drawn frames.
  if (mode == 2) nsf_player.rotation += static_cast<float>(2 * pi / 512);
}

static void DrawCentred(const char* text, int row) {
  int x = 128 - 4 * static_cast<int>(strlen(text));
  if (x < 0) x = 0;
  VideoDrawText(text, XBuf + row * 256 + x, kNsfTextColour);
}

void NsfDrawFrame() {
  if (!XBuf || !game_info || game_info->type != GameType::Nsf || !nsf_player.pages) return;
  memset(XBuf, 0, 256 * 240);
  DrawWave();
  DrawCentred(nsf_player.header.name, 10);
  DrawCentred(nsf_player.header.artist, 26);
  DrawCentred(nsf_player.header.copyright, 42);
  VideoDrawText("Song:", XBuf + 70 * 256 + 108, kNsfTextColour);
  char text[32];
  snprintf(text, sizeof text, "<%d/%d>", nsf_player.current_song, nsf_player.header.song_count);
  DrawCentred(text, 82);
  // Runs after the drawing, so a newly chosen song number appears on the next frame.
  HandleButtons();
}

void NsfInstall() {
  emu_loaders.nsf = NsfLoad;
  video_sources.nsf_draw = NsfDrawFrame;
}
