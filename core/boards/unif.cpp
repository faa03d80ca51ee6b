// The UNIF image loader. An image is a 32-byte header ("UNIF", version)
// followed by chunks of a four-byte ID, a 32-bit little-endian length and
// the data. Up to sixteen PRG and sixteen CHR parts are collected, the
// digest is taken over them, and the board is chosen by its name.
#include "core/boards/unif.h"
#include <cstdlib>
#include <cstring>
#include "core/boards/board.h"
#include "core/console.h"
#include "core/files/file.h"
#include "core/files/md5.h"
#include "core/log.h"
#include "core/state/state.h"

// Loads an image in one pass: UnifLoad checks the magic, clears what an earlier load left, and
// ReadChunks hands each known chunk to a handler that fills unif_image. The digest and the board
// lookup wait until the last chunk is in, so parts, mirroring and board name may come in any
// order. unif_image stays live while the game runs, because UnifGameEvent calls its cart callbacks
// and frees its buffers on close. Once the old image has been cleared, failures leave through
// Fail.
UnifImage unif_image;

// ---- Digest ----------------------------------------------------------------

void UnifMd5(const uint8_t* const* parts, const uint32_t* sizes, int count, uint8_t digest[16]) {
  // Empty slots add nothing, so the digest depends on the order of the parts but not on their
  // numbers: the same data in slots 0 and 2 or in 0 and 1 gives the same result.
  Md5Context c;
  Md5Begin(&c);
  for (int i = 0; i < count; i++)
    if (parts[i]) Md5Add(&c, parts[i], sizes[i]);
  Md5End(&c, digest);
}

// ---- Loader state ------------------------------------------------------------

// The file being read and the bytes of the current chunk not yet consumed.
static struct {
  GameFile* file;
  uint32_t chunk_left;
} unif_reader;

// Pointers and sizes are cleared along with the memory, so a second call is harmless; Close and
// the next load may both get here.
static void FreeParts() {
  for (int i = 0; i < kUnifParts; i++) {
    free(unif_image.prg[i]);
    free(unif_image.chr[i]);
    unif_image.prg[i] = unif_image.chr[i] = nullptr;
    unif_image.prg_size[i] = unif_image.chr_size[i] = 0;
  }
  free(unif_image.exnt_ram);
  unif_image.exnt_ram = nullptr;
  unif_image.chr_ram = nullptr;   // owned by the board framework
}

static void ResetLoaderState() {
  // This must come before the memset, which would wipe the only pointers to the previous image's
  // buffers.
  FreeParts();
  memset(&unif_image, 0, sizeof(unif_image));
}

// Reads from the current chunk only; false when the chunk or the file is short.
static bool ChunkRead(void* buffer, uint32_t count) {
  // All or nothing against the chunk: a request that is too long is refused before the file is
  // touched.
  if (count > unif_reader.chunk_left) return false;
  if (GameFileRead(unif_reader.file, buffer, count) != count) return false;
  unif_reader.chunk_left -= count;
  return true;
}

// Reads up to `count` bytes of the chunk, returning how many arrived.
static uint32_t ChunkReadSome(void* buffer, uint32_t count) {
  if (count > unif_reader.chunk_left) count = unif_reader.chunk_left;
  uint32_t got = static_cast<uint32_t>(GameFileRead(unif_reader.file, buffer, count));
  unif_reader.chunk_left -= got;
  return got;
}

// ---- Chunk handlers ------------------------------------------------------

typedef bool (*ChunkHandler)(const uint8_t id[4]);

static bool ChunkCtrl(const uint8_t*) {
  uint8_t b = 0;
  if (!ChunkRead(&b, 1)) return true;   // an empty chunk asks for nothing
  if (game_info) {
    game_info->input[0] = game_info->input[1] = b & 1;
    // Bit 1 overrides the second port only, so 1 gives 1 and 1, 2 gives 0 and 2, and 3 gives 1 and
    // 2.
    if (b & 2) game_info->input[1] = 2;
  }
  return true;
}

static bool ChunkTvci(const uint8_t*) {
  uint8_t b = 0;
  if (!ChunkRead(&b, 1)) return true;
  static const char names[3][13] = {"NTSC", "PAL", "NTSC and PAL"};
  if (b > 2) return true;
  // Value 2 fits both systems and leaves the current video system alone.
  if (game_info && b < 2) game_info->video_system = b ? VideoSystem::Pal : VideoSystem::Ntsc;
  EmuPrintf(" TV Standard Compatibility: %s\n", names[b]);
  return true;
}

static bool ChunkBatr(const uint8_t*) {
  EmuPrintf(" Battery-backed.\n");
  uint8_t b;
  // The byte's value is ignored: the chunk's presence alone, even when empty, marks the battery.
  ChunkReadSome(&b, 1);
  unif_image.cart.battery = 1;
  return true;
}

static bool ChunkMirr(const uint8_t*) {
  uint8_t b = 0;
  if (!ChunkRead(&b, 1)) return true;
  // Stored unchecked; ApplyMirroring sends codes outside 0 to 4 to its fallback.
  unif_image.mirroring = b;
  static const char names[6][30] = {"Horizontal", "Vertical",        "$2000",
                                    "$2400",      "\"Four-screen\"", "Controlled by Mapper Hardware"};
  if (b < 6) EmuPrintf(" Name/Attribute Table Mirroring: %s\n", names[b]);
  return true;
}

static int HexDigit(uint8_t c) {
  if (c >= '0' && c <= '9') return c - '0';
  if (c >= 'A' && c <= 'F') return c - 'A' + 10;
  return -1;
}

static bool LoadPart(bool chr, const uint8_t id[4]) {
  // The fourth ID character is the slot, in upper-case hex: "PRGA" fills slot 10. Any other
  // character refuses the whole image.
  int n = HexDigit(id[3]);
  if (n < 0) return false;
  uint32_t length = unif_reader.chunk_left;
  EmuPrintf(chr ? " CHR ROM %d size: %d" : " PRG ROM %d size: %d", n, static_cast<int>(length));
  uint8_t** slot = chr ? &unif_image.chr[n] : &unif_image.prg[n];
  uint32_t* slot_size = chr ? &unif_image.chr_size[n] : &unif_image.prg_size[n];
  // A repeated chunk replaces the earlier part, and the slot stays empty if the new one fails.
  free(*slot);
  *slot = nullptr;
  *slot_size = 0;
  // Keeps the doubling below within 32 bits; past this limit size would wrap to zero and the loop
  // would never end.
  if (length > 0x80000000u) {
    EmuPrintf("Read Error!\n");
    return false;
  }
  // Rounds up to a power of two from a minimum of 8 KiB CHR or 2 KiB PRG: a 5000-byte PRG chunk
  // gets 8192 bytes, the last 3192 filled with $FF.
  uint32_t size = chr ? 8192 : 2048;
  while (size < length) size <<= 1;
  uint8_t* buffer = static_cast<uint8_t*>(malloc(size));
  if (!buffer) {
    EmuPrintError("Error allocating memory!");
    return false;
  }
  memset(buffer + length, 0xFF, size - length);
  if (!ChunkRead(buffer, length)) {
    free(buffer);
    EmuPrintf("Read Error!\n");
    return false;
  }
  EmuPrintf("\n");
  *slot = buffer;
  *slot_size = size;
  if (chr) CartSetupChr(n, buffer, size, false);
  else {
    CartSetupPrg(n, buffer, size, false);
    CartSetPrgImageSize(n, length);
  }
  return true;
}

static bool ChunkPrg(const uint8_t* id) { return LoadPart(false, id); }
static bool ChunkChr(const uint8_t* id) { return LoadPart(true, id); }

static bool ChunkName(const uint8_t*) {
  char name[100];
  uint32_t kept = 0;
  uint8_t c;
  EmuPrintf(" Name: ");
  // Characters past the 99th are read but dropped; a zero byte or the end of the chunk stops the
  // loop.
  while (ChunkReadSome(&c, 1) == 1 && c != 0)
    if (kept < sizeof(name) - 1) name[kept++] = static_cast<char>(c);
  name[kept] = 0;
  EmuPrintf("%s\n", name);
  // A name that is already set wins over the chunk's.
  if (game_info && !game_info->name) {
    game_info->name = static_cast<char*>(malloc(kept + 1));
    if (game_info->name) memcpy(game_info->name, name, kept + 1);
  }
  return true;
}

static bool ChunkMapr(const uint8_t*) {
  char* name = unif_image.board_name;
  uint32_t kept = 0;
  uint8_t c;
  while (ChunkReadSome(&c, 1) == 1) {
    if (c == 0) break;
    if (kept < sizeof(unif_image.board_name) - 1) name[kept++] = static_cast<char>(c);
  }
  name[kept] = 0;
  EmuPrintf(" Board name: %s\n", name);
  return true;
}

const char* UnifStripBoardPrefix(const char* name) {
  // At most one prefix is removed, and the result points into the caller's string, so it lives
  // only as long as that does.
  static const char prefixes[][5] = {"NES-", "UNL-", "HVC-", "BTL-", "BMC-"};
  for (const char* p : prefixes)
    if (strncmp(name, p, 4) == 0) return name + 4;
  return name;
}

static bool ChunkDinf(const uint8_t*) {
  // Layout: 100 bytes of dumper, day, month, a low-byte-first year, 100 bytes of agent. The zero
  // fill makes a short chunk read as empty text and an unknown month.
  uint8_t data[204];
  memset(data, 0, sizeof(data));
  ChunkReadSome(data, sizeof(data));
  char dumper[101], agent[101];
  memcpy(dumper, data, 100);
  dumper[100] = 0;
  memcpy(agent, data + 104, 100);
  agent[100] = 0;
  int day = data[100], month = data[101], year = data[102] | (data[103] << 8);
  static const char months[12][10] = {"January", "February", "March",     "April",   "May",      "June",
                                      "July",    "August",   "September", "October", "November", "December"};
  const char* month_name = (month >= 1 && month <= 12) ? months[month - 1] : "Unknown month";
  EmuPrintf(" Dumped by: %s\n", dumper);
  EmuPrintf(" Dumped with: %s\n", agent);
  EmuPrintf(" Dumped on: %s %d, %d\n", month_name, day, year);
  return true;
}

struct UnifChunk {
  const char* name;
  ChunkHandler handler;
};

static const UnifChunk unif_chunk_table[] = {
    {"CTRL", ChunkCtrl}, {"TVCI", ChunkTvci}, {"BATR", ChunkBatr}, {"MIRR", ChunkMirr},
    {"PRG", ChunkPrg},   {"CHR", ChunkChr},   {"NAME", ChunkName}, {"MAPR", ChunkMapr},
    {"DINF", ChunkDinf}, {nullptr, nullptr},
};

static const UnifChunk* FindChunk(const uint8_t id[4]) {
  // Only the table name's length is compared, so the three-letter "PRG" and "CHR" match whatever
  // slot digit follows.
  for (const UnifChunk* c = unif_chunk_table; c->name; c++)
    if (memcmp(id, c->name, strlen(c->name)) == 0) return c;
  return nullptr;
}

// ---- Game events -----------------------------------------------------------

static void UnifGameEvent(GameEvent event) {
  CartInfo* cart = &unif_image.cart;
  switch (event) {
    case GameEvent::Reset:
      if (cart->reset) cart->reset();
      break;
    case GameEvent::Power:
      if (cart->power) cart->power();
      // Runs after the board's own power callback, so CHR RAM starts out zeroed at each power-on.
      if (unif_image.chr_ram) memset(unif_image.chr_ram, 0, 8192);
      break;
    case GameEvent::Close:
      // The save and the board's close callback come first, while the memory released below still
      // exists.
      CartSaveBatterySave(cart);
      if (cart->close) cart->close();
      FreeParts();
      BoardFreeGameMemory();
      break;
    case GameEvent::ClearSave:
      CartClearBatterySave(cart);
      break;
  }
}

// ---- Loading ---------------------------------------------------------------

static bool ReadChunks() {
  for (;;) {
    uint8_t id[4];
    size_t got = GameFileRead(unif_reader.file, id, 4);
    // The file may end only between chunks; one to three stray bytes count as a truncated ID.
    if (got == 0) return true;
    if (got < 4) return false;
    uint8_t len[4];
    if (GameFileRead(unif_reader.file, len, 4) != 4) return false;
    uint32_t length = len[0] | (len[1] << 8) | (len[2] << 16) | (static_cast<uint32_t>(len[3]) << 24);
    long start = GameFileTell(unif_reader.file);
    // A chunk that claims more bytes than the file holds is truncated.
    GameFileSeek(unif_reader.file, 0, SeekEnd);
    long end = GameFileTell(unif_reader.file);
    GameFileSeek(unif_reader.file, start, SeekSet);
    if (start < 0 || end < start || static_cast<uint64_t>(end - start) < length) {
      EmuPrintf("Read Error!\n");
      return false;
    }
    unif_reader.chunk_left = length;
    const UnifChunk* chunk = FindChunk(id);
    // Unknown chunks are skipped, while a handler's false aborts the load.
    if (chunk && !chunk->handler(id)) return false;
    // The next chunk starts after this one, whatever its handler consumed.
    GameFileSeek(unif_reader.file, start + static_cast<long>(length), SeekSet);
  }
}

static bool ApplyMirroring(const UnifBoardEntry* entry) {
  int code = unif_image.mirroring;
  // Flag bit 0 of the board entry forces four-screen whatever the image says. The 2 KiB here joins
  // the console's own 2 KiB to make four 1 KiB name tables.
  if ((entry->flags & 1) || code == 4) {
    unif_image.exnt_ram = static_cast<uint8_t*>(calloc(1, 2048));
    if (!unif_image.exnt_ram) {
      EmuPrintError("Error allocating memory!");
      return false;
    }
    CartSetupMirroring(4, true, unif_image.exnt_ram);
    AddExState(unif_image.exnt_ram, 2048, 0, "EXNR");
  } else if (code >= 0 && code <= 3) {
    CartSetupMirroring(code, true, nullptr);
  } else {
    // Code 5 or an unknown one starts horizontal without being fixed, leaving the choice to the
    // board.
    CartSetupMirroring(0, false, nullptr);
  }
  return true;
}

// A refused image leaves no chip pointing at the freed parts.
static bool Fail() {
  FreeParts();
  CartResetMapping();
  return false;
}

bool UnifLoad(GameFile* file, const char* path) {
  (void)path;
  uint8_t magic[4];
  // A file of another format is turned down before any loader state changes.
  if (GameFileRead(file, magic, 4) != 4 || memcmp(magic, "UNIF", 4) != 0) return false;
  // The chip mapping and the extra state entries are reset before ResetLoaderState frees buffers
  // they may refer to.
  CartResetMapping();
  StateResetExtra();
  ResetLoaderState();
  unif_reader.file = file;
  uint8_t version[4];
  if (GameFileRead(file, version, 4) != 4) return Fail();
  // The version is only required to be present; the rest of the 32-byte header is skipped.
  GameFileSeek(file, 32, SeekSet);
  if (!ReadChunks()) return Fail();

  const uint8_t* parts[2 * kUnifParts];
  uint32_t sizes[2 * kUnifParts];
  for (int i = 0; i < kUnifParts; i++) {
    parts[i] = unif_image.prg[i];
    sizes[i] = unif_image.prg_size[i];
    parts[kUnifParts + i] = unif_image.chr[i];
    sizes[kUnifParts + i] = unif_image.chr_size[i];
  }
  // PRG slots come first, then CHR, at their rounded sizes, so the $FF padding is part of the
  // digest.
  UnifMd5(parts, sizes, 2 * kUnifParts, unif_image.cart.md5);
  EmuPrintf(" ROM MD5:  0x");
  for (int i = 0; i < 16; i++) EmuPrintf("%02x", unif_image.cart.md5[i]);
  EmuPrintf("\n");
  if (game_info) memcpy(game_info->md5, unif_image.cart.md5, 16);

  const char* board = UnifStripBoardPrefix(unif_image.board_name);
  const UnifBoardEntry* entry = BoardFindUnif(board);
  if (!entry) {
    EmuPrintError("Board type not supported.");
    return Fail();
  }
  unif_image.cart.mirroring = unif_image.mirroring;
  if (!ApplyMirroring(entry)) return Fail();
  // Only CHR slot 0 counts as having CHR ROM here; a part in a higher slot alone does not.
  if (!BoardSelectUnif(board, &unif_image.cart, unif_image.chr[0] != nullptr, &unif_image.chr_ram))
    return Fail();
  CartLoadBatterySave(&unif_image.cart);
  // Installed last, so a refused image never gets this event handler from its own load.
  game_hooks.event = UnifGameEvent;
  return true;
}

bool UnifLoadedWithoutPrg() {
  // The installed event hook is what identifies a UNIF game. An empty PRG chunk still allocates a
  // padded buffer, so it counts as PRG.
  if (game_hooks.event != UnifGameEvent) return false;
  for (int i = 0; i < kUnifParts; i++)
    if (unif_image.prg[i]) return false;
  return true;
}
