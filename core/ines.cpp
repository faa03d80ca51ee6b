// The iNES image loader: header cleaning, the ROM memories, checksums, the
// header corrections, mirroring, board selection and the game events; the
// write-back of the loaded image; the old-style banking helpers.
#include "core/ines.h"
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fcntl.h>
#include <string>
#include <sys/stat.h>
#include <unistd.h>
#include <zlib.h>
#include "core/boards/board.h"
#include "core/console.h"
#include "core/cpu.h"
#include "core/files/file.h"
#include "core/files/md5.h"
#include "core/files/replace.h"
#include "core/hooks.h"
#include "core/input/input.h"
#include "core/log.h"
#include "core/nes20.h"
#include "core/ppu/ppu.h"
#include "core/shm.h"
#include "core/state/state.h"

// Turns an iNES or NES 2.0 file into a mapped cartridge and later tears it down. InesLoad fills
// the globals below from the header and the file, hashes the memories, corrects mapper and
// mirroring by those hashes, and only then sets up the board, so each step relies on what the
// earlier ones left. InesGameEvent, installed once a load has succeeded, serves reset, power and
// close. InesSave writes the same globals back, and the OldMap functions record each bank switch
// in the latches of old_style.
uint8_t ines_header[16];
// Starts as the header's number; CheckHeader and Route220 may replace it before the board is
// chosen.
int ines_mapper;
// 0 is horizontal, 1 vertical, 2 four-screen; 4 may be added to 0 or 1, and 0x10 or 0x11 select a
// single screen.
int ines_mirroring;
uint8_t* ROM;
uint8_t* VROM;
// Sizes of the allocated memories, rounded up to a power of two banks; the lengths the header
// gives are in ines_image.prg_bytes and chr_bytes.
uint32_t ROM_size, VROM_size;
uint8_t* trainer;
InesImage ines_image;
InesHooks ines_hooks;

namespace {

// Header garbage left by old dumping tools in bytes 7-15.
const char kToolSignature8[] = "DiskDude";
const char kToolSignature9[] = "demiforce";

void CleanHeader(uint8_t* h) {
  // The eight letters fill bytes 7-14, but nine bytes are cleared so that byte 15 goes too. With
  // byte 7 zero, the mapper number keeps only its low nibble from byte 6.
  if (memcmp(h + 7, kToolSignature8, 8) == 0) memset(h + 7, 0, 9);
  if (memcmp(h + 7, kToolSignature9, 9) == 0) memset(h + 7, 0, 9);
  // With this tag at byte 10, bytes 7-9 may still be real fields. They are cleared only if they
  // start the first signature; otherwise byte 7 keeps its mapper nibble and just bytes 10-15 go.
  if (memcmp(h + 10, "Ni03", 4) == 0) {
    if (memcmp(h + 7, kToolSignature8, 3) == 0) memset(h + 7, 0, 9);
    else memset(h + 10, 0, 6);
  }
}

// 3 gives 4 and 4 stays 4, but 0 gives 1, which is why the CHR counts are tested for zero before
// the call.
uint32_t RoundUpToPowerOfTwo(uint32_t n) {
  uint32_t p = 1;
  while (p < n) p <<= 1;
  return p;
}

void ReleaseRom() {
  ShmRelease(&ines_image.rom_block);
  ShmRelease(&ines_image.vrom_block);
  ROM = VROM = nullptr;
  ROM_size = VROM_size = 0;
}

// The pointer doubles as the sign that a trainer exists, for power-up, TrainerRead and WriteImage,
// so it must be null once the memory is freed.
void FreeTrainer() {
  free(trainer);
  trainer = nullptr;
}

// Allocates ROM and VROM filled with 0xFF. ShmAcquire falls back to private
// memory by itself, so a null result means even that failed.
bool AllocateRom() {
  // The block handles in ines_image are reused, so the previous image has to be let go first.
  ReleaseRom();
  ROM_size = ines_image.prg_banks * 16384;
  ROM = ShmAcquire(&ines_image.rom_block, "zorv.ROM", ROM_size);
  if (!ROM) {
    EmuPrintError("Error allocating memory!");
    ROM_size = 0;
    return false;
  }
  // The fill also covers the padding from rounding up, and the padding is hashed: an image of 3
  // banks is hashed as 64 KiB whose last 16 KiB are 0xFF. Another fill value would break every
  // table lookup for such images.
  memset(ROM, 0xFF, ROM_size);
  if (ines_image.chr_banks) {
    VROM_size = ines_image.chr_banks * 8192;
    VROM = ShmAcquire(&ines_image.vrom_block, "zorv.VROM", VROM_size);
    if (!VROM) {
      EmuPrintError("Error allocating memory!");
      ReleaseRom();
      return false;
    }
    memset(VROM, 0xFF, VROM_size);
  }
  return true;
}

// chr_bytes keeps its value on purpose of the check in InesSave, which compares it with VROM to
// see that the image is no longer whole. The zero chr_banks makes InesLoad skip the CHR mapping
// and tells the board there is no CHR ROM.
void DropChrRom() {
  ShmRelease(&ines_image.vrom_block);
  VROM = nullptr;
  VROM_size = 0;
  ines_image.chr_banks = 0;
}

// Packs digest bytes 8-15 with byte 8 uppermost; the keys in the bad dump and battery tables must
// be built the same way.
uint64_t DigestKey(const uint8_t* md5) {
  uint64_t key = 0;
  for (int i = 8; i < 16; i++) key = (key << 8) | md5[i];
  return key;
}

const char* MirroringName(int code) {
  static constexpr char names[4][12] = {"Horizontal", "Vertical", "Four-screen", "Four-screen"};
  // The mask keeps any code inside the table, so 5 still prints as "Vertical".
  return names[code & 3];
}

void ApplyInputTable() {
  // The list ends at the entry whose three devices are all negative, so a real entry must name at
  // least one. The first matching checksum wins.
  for (const InesInputEntry* e = ines_input_table; e->port1 >= 0 || e->port2 >= 0 || e->expansion >= 0; e++) {
    if (e->crc32 != ines_image.crc32) continue;
    if (game_info) {
      game_info->input[0] = e->port1;
      game_info->input[1] = e->port2;
      game_info->expansion_input = e->expansion;
    }
    return;
  }
}

// Checks the header against the game databases and corrects it in memory.
void CheckHeader(const uint8_t* md5, bool correct) {
  uint64_t key = DigestKey(md5);
  // This check only warns and lets the load go on; it runs for NES 2.0 images too, as it comes
  // before the test of correct.
  for (const InesBadDump* b = ines_bad_dumps; b->title; b++) {
    if (b->key != key) continue;
    EmuPrintError("The copy game you have loaded, \"%s\", is bad, and will not work properly on Zorvia.",
                  b->title);
    break;
  }

  bool mapper_flag = false, mirroring_flag = false, battery_flag = false, chr_flag = false;
  if (!correct) return;
  // A negative mapper or mirroring leaves that field alone; both negative end the table.
  for (const InesCorrection* c = ines_correction_table; c->mapper >= 0 || c->mirroring >= 0; c++) {
    if (c->crc32 != ines_image.crc32) continue;
    if (c->mapper >= 0) {
      // Bit 0x800 is a flag beside the number: 0x804 drops the CHR ROM and selects mapper 4. The
      // low eight bits are the mapper, so a correction can only name 0-255.
      if ((c->mapper & 0x800) && ines_image.chr_banks) {
        DropChrRom();
        chr_flag = true;
      }
      if ((c->mapper & 0xFF) != ines_mapper) {
        ines_mapper = c->mapper & 0xFF;
        mapper_flag = true;
      }
    }
    if (c->mirroring >= 0) {
      int w = c->mirroring;
      // 8 is an instruction, not a mirroring code: it turns four-screen into horizontal and leaves
      // other settings as they are.
      if (w == 8) {
        if (ines_mirroring == 2) {
          ines_mirroring = 0;
          mirroring_flag = true;
        }
      } else if (w != ines_mirroring) {
        // Every differing value is stored, but only a change of the basic mode is reported. With 1
        // in the header, 5 is stored silently because 5 without its 4 is 1, while 0 is stored and
        // reported.
        if ((w & ~4) != ines_mirroring && (w & ~4) <= 2) mirroring_flag = true;
        ines_mirroring = w;
      }
    }
    break;
  }

  // The list ends at a zero key. The bit is set in ines_header itself, since InesLoad later
  // derives cart.battery from it and InesSave writes it out.
  for (const uint64_t* k = ines_battery_keys; *k; k++) {
    if (*k != key) continue;
    if (!(ines_header[6] & 2)) {
      ines_header[6] |= 2;
      battery_flag = true;
    }
    break;
  }

  // These boards control their name tables themselves. The test follows the correction table so
  // that it also catches a four-screen value set there.
  if ((ines_mapper == 24 || ines_mapper == 26 || ines_mapper == 118) && ines_mirroring == 2) {
    ines_mirroring = 0;
    mirroring_flag = true;
  }
  // Forced without setting a flag, so this change alone prints no message.
  if (ines_mapper == 99) ines_mirroring = 2;

  if (!(mapper_flag || mirroring_flag || battery_flag || chr_flag)) return;
  std::string text =
      "The iNES header contains incorrect information.  For now, the information will be "
      "corrected in RAM.  ";
  char part[128];
  if (mapper_flag) {
    snprintf(part, sizeof part, "The mapper number should be set to %d.  ", ines_mapper);
    text += part;
  }
  if (mirroring_flag) {
    snprintf(part, sizeof part, "Mirroring should be set to \"%s\".  ", MirroringName(ines_mirroring));
    text += part;
  }
  if (battery_flag) text += "The battery-backed bit should be set.  ";
  if (chr_flag) text += "This game should not have any CHR ROM.  ";
  text += "\n";
  EmuPrintf("%s", text.c_str());
}

// Called before CheckHeader, so the mapper and mirroring shown are those of the header, not the
// corrected ones.
void PrintInfo(const uint8_t* md5, int header_mirroring) {
  EmuPrintf(" PRG ROM:  %3d x 16KiB\n CHR ROM:  %3d x  8KiB\n ROM CRC32:  0x%08lx\n", ines_header[4],
            ines_header[5], static_cast<unsigned long>(ines_image.crc32));
  char digest[33];
  // Each step writes two digits and a terminator that the next step overwrites; the last
  // terminator lands in digest[32].
  for (int i = 0; i < 16; i++) snprintf(digest + i * 2, 3, "%02x", md5[i]);
  EmuPrintf(" ROM MD5:  0x%s\n", digest);
  const char* mirroring = header_mirroring == 2   ? "None(Four-screen)"
                          : header_mirroring == 0 ? "Horizontal"
                                                  : "Vertical";
  EmuPrintf(" Mapper:  %d\n Mirroring: %s\n", ines_mapper, mirroring);
  if (ines_header[6] & 2) EmuPrintf(" Battery-backed.\n");
  if (ines_header[6] & 4) EmuPrintf(" Trained.\n");
  if (!ines_nes2.present) return;
  static constexpr char consoles[3][14] = {"NES/Famicom", "VS System", "PlayChoice-10"};
  EmuPrintf(" NES 2.0:  mapper %d.%d, %s timing, %s\n", ines_nes2.mapper, ines_nes2.submapper,
            Nes2TimingName(ines_nes2.timing), consoles[ines_nes2.console_type % 3]);
  EmuPrintf(" ROM bytes:  PRG %lu, CHR %lu\n", static_cast<unsigned long>(ines_image.prg_bytes),
            static_cast<unsigned long>(ines_image.chr_bytes));
  EmuPrintf(" RAM bytes:  PRG %u + %u battery, CHR %u + %u battery\n", ines_nes2.prg_ram, ines_nes2.prg_nvram,
            ines_nes2.chr_ram, ines_nes2.chr_nvram);
  if (ines_nes2.console_type == Nes2ConsoleVs)
    EmuPrintf(" VS System:  picture chip type %d, hardware type %d\n", ines_nes2.vs_ppu,
              ines_nes2.vs_hardware);
  if (ines_nes2.expansion) EmuPrintf(" Expansion device:  %d\n", ines_nes2.expansion);
  if (ines_nes2.misc_roms)
    EmuPrintf(" Miscellaneous ROMs:  %d (kept in the file, not used)\n", ines_nes2.misc_roms);
}

// Expansion devices of byte 15 the input system has, as (port 1, port 2,
// expansion) wishes like the input table's; -1 = no preference.
struct Nes2Device {
  int code, port1, port2, expansion;
};
const Nes2Device kNes2Devices[] = {
    {0x01, InputGamepad, InputGamepad, InputFcNone},
    {0x03, InputGamepad, InputGamepad, InputFcFourPlayer},
    {0x07, InputZapper, InputGamepad, InputFcNone},
    {0x08, InputGamepad, InputZapper, InputFcNone},
    {0x09, InputZapper, InputZapper, InputFcNone},
    {0x0A, InputGamepad, InputGamepad, InputFcShadow},
    {0x0B, InputGamepad, InputPowerPadA, InputFcNone},
    {0x0C, InputGamepad, InputPowerPadB, InputFcNone},
    {0x0D, InputGamepad, InputGamepad, InputFcFamilyTrainerA},
    {0x0E, InputGamepad, InputGamepad, InputFcFamilyTrainerB},
    {0x0F, InputGamepad, InputArkanoid, InputFcNone},
    {0x10, InputGamepad, InputGamepad, InputFcArkanoid},
    {0x12, InputGamepad, InputGamepad, InputFcHyperShot},
    {0x15, InputGamepad, InputGamepad, InputFcMahjong},
    {0x17, InputGamepad, InputGamepad, InputFcOekaKids},
    {0x18, InputGamepad, InputGamepad, InputFcBarcodeWorld},
    {0x1B, InputGamepad, InputGamepad, InputFcTopRider},
    {0x23, InputGamepad, InputGamepad, InputFcFamilyKeyboard},
    {0x26, InputGamepad, InputGamepad, InputFcSuborKeyboard},
};

// What an NES 2.0 header says beyond the iNES fields: the wanted input and
// the battery implied by battery-backed RAM.
void ApplyNes2Fields() {
  // Runs after ApplyInputTable, so a device listed above replaces what the checksum table chose.
  if (ines_nes2.expansion && game_info) {
    const Nes2Device* found = nullptr;
    for (const Nes2Device& d : kNes2Devices)
      if (d.code == ines_nes2.expansion) found = &d;
    if (found) {
      game_info->input[0] = found->port1;
      game_info->input[1] = found->port2;
      game_info->expansion_input = found->expansion;
    } else {
      EmuPrintf(
          " The NES 2.0 default expansion device (byte 15) %d is not emulated; standard pads are used.\n",
          ines_nes2.expansion);
    }
  }
  // Must happen before InesLoad sets cart.battery from this bit, or the RAM would not count as
  // battery-backed.
  if ((ines_nes2.prg_nvram || ines_nes2.chr_nvram) && !(ines_header[6] & 2)) {
    EmuPrintf(
        " The NES 2.0 header gives battery-backed RAM (bytes 10-11) without the battery bit; it is kept.\n");
    ines_header[6] |= 2;
  }
}

// Translates the stored code for CartSetupMirroring. 2 becomes 4 with name table memory at
// GameMemBlock + 0xC000, 0x10 and 0x11 become 2 and 3, and the rest pass bit 0 as the mode and bit
// 2 as the flag, so 5 gives 1 and true.
void SetupMirroring() {
  if (ines_mirroring == 2) {
    CartSetupMirroring(4, true, GameMemBlock + 0xC000);
  } else if (ines_mirroring >= 0x10) {
    CartSetupMirroring(2 + (ines_mirroring & 1), true, nullptr);
  } else {
    CartSetupMirroring(ines_mirroring & 1, ((ines_mirroring >> 2) & 1) != 0, nullptr);
  }
}

// The whole path is searched, so a mark in a directory name counts as well.
bool PathSuggestsPal(const char* path) {
  static constexpr char marks[][4] = {"(E)", "(e)", "(F)", "(f)", "(G)", "(g)", "(I)", "(i)"};
  for (const char* m : marks)
    if (strstr(path, m)) return true;
  return false;
}

uint8_t TrainerRead(uint32_t address) {
  // The mask folds the address onto the 512 bytes: 0x7123 reads trainer[0x123].
  return trainer ? trainer[address & 0x1FF] : BusOpenBusRead(address);
}

void InesGameEvent(GameEvent event) {
  switch (event) {
    case GameEvent::Reset:
      if (game_hooks.mapper_reset) game_hooks.mapper_reset();
      if (ines_image.cart.reset) ines_image.cart.reset();
      break;
    case GameEvent::Power:
      // The board powers up first, so that the trainer is copied into whatever it has mapped at
      // 0x7000.
      if (ines_image.cart.power) ines_image.cart.power();
      if (trainer) {
        for (uint32_t i = 0; i < 512; i++) {
          CpuDmaWrite(0x7000 + i, trainer[i]);
          // Reading each byte back shows whether writable memory is there. At the first mismatch
          // the copy stops and TrainerRead serves the whole range straight from the trainer.
          if (CpuDmaRead(0x7000 + i) != trainer[i]) {
            BusSetReader(0x7000, 0x71FF, TrainerRead);
            break;
          }
        }
      }
      break;
    case GameEvent::Close:
      // The save is written before the board closes and before any memory is released, while its
      // contents still exist.
      CartSaveBatterySave(&ines_image.cart);
      if (ines_image.cart.close) ines_image.cart.close();
      // Nothing may keep pointing into the memories freed below.
      CartResetMapping();
      ReleaseRom();
      BoardFreeGameMemory();
      FreeTrainer();
      // From here on InesSave refuses to write.
      ines_image.loaded = false;
      ines_nes2 = Nes2Info{};  // the next game (of any kind) starts without NES 2.0 fields
      break;
    case GameEvent::ClearSave: CartClearBatterySave(&ines_image.cart); break;
  }
}

// Images labelled 220 are other boards. The Disk System conversion of
// Gyruss (KS-7057, NES 2.0 302) is 128 KiB of PRG with CHR RAM; the KOF97
// games (NES 2.0 263) carry CHR ROM beside 256 KiB or more of PRG. True when
// the image is one of them, with ines_mapper set to its real number.
// Unverified: the images are told by their layout, not by a table of checksums of the known dumps.
bool Route220() {
  // Compares the lengths the header gives, not the padded sizes, so 128 KiB has to match exactly.
  if (ines_image.prg_bytes == 128 * 1024 && ines_image.chr_bytes == 0) {
    ines_mapper = 302;
  } else if (ines_image.prg_bytes >= 256 * 1024 && ines_image.chr_bytes >= 128 * 1024) {
    ines_mapper = 263;
  } else {
    return false;
  }
  EmuPrintf(" Mapper 220 is no real board; this image runs as NES 2.0 mapper %d.\n", ines_mapper);
  // InesLoad has already stored 220 here, so the new number must be copied again.
  if (game_info) game_info->mapper_number = ines_mapper;
  return true;
}

// Undoes a load that is refused after mapping has begun. InesLoad installs InesGameEvent only
// after the last refusal, so the Close event cannot be left to do this. The mapping is reset
// before the ROM it points into is released.
void FailLoad() {
  ines_nes2 = Nes2Info{};
  CartResetMapping();
  ReleaseRom();
  FreeTrainer();
}

}  // namespace

bool InesLoad(GameFile* file, const char* path) {
  uint8_t header[16];
  // PRG chip 1 and the four-screen name tables are parts of this block, so it has to exist before
  // a load.
  if (!GameMemBlock) return false;
  GameFileSeek(file, 0, SeekSet);
  if (GameFileRead(file, header, 16) != 16 || memcmp(header, "NES\x1A", 4) != 0) return false;
  // An NES 2.0 header is read whole; any other is an iNES header, cleaned of
  // the junk old tools left in bytes 7-15.
  GameFileSeek(file, 0, SeekEnd);
  long file_size = GameFileTell(file);
  // The trainer, PRG and CHR are read one after another from here without further seeks, so the
  // position must be put back after measuring the size.
  GameFileSeek(file, 16, SeekSet);
  Nes2Info nes2{};
  // A failed tell is negative and is passed on as 0, instead of wrapping to a huge unsigned size.
  if (Nes2Recognise(header, file_size > 0 ? static_cast<uint64_t>(file_size) : 0)) {
    char error[256];
    if (!Nes2Read(header, &nes2, error, sizeof error)) {
      EmuPrintError("%s: %s.", path ? path : "the image", error);
      return false;
    }
  } else {
    CleanHeader(header);
  }
  // For a plain iNES file nes2 is still all zero, which clears the fields left by an earlier NES
  // 2.0 game.
  ines_nes2 = nes2;
  memcpy(ines_header, header, 16);
  // Removes the previous board's callbacks and save data before BoardSelectInes receives the
  // structure.
  memset(&ines_image.cart, 0, sizeof ines_image.cart);
  ines_image.loaded = false;

  if (nes2.present) {
    ines_image.prg_bytes = static_cast<uint32_t>(nes2.prg_bytes);
    ines_image.chr_bytes = static_cast<uint32_t>(nes2.chr_bytes);
    // Rounds up twice, first to whole banks and then to a power of two: 40 KiB gives 3 banks, then
    // 4.
    ines_image.prg_banks = RoundUpToPowerOfTwo((ines_image.prg_bytes + 16383) / 16384);
    ines_image.chr_banks =
        ines_image.chr_bytes ? RoundUpToPowerOfTwo((ines_image.chr_bytes + 8191) / 8192) : 0;
    ines_mapper = nes2.mapper;
  } else {
    ines_image.prg_bytes = static_cast<uint32_t>(ines_header[4]) * 16384;
    ines_image.chr_bytes = static_cast<uint32_t>(ines_header[5]) * 8192;
    ines_image.prg_banks = RoundUpToPowerOfTwo(ines_header[4] ? ines_header[4] : 256);
    ines_image.chr_banks = ines_header[5] ? RoundUpToPowerOfTwo(ines_header[5]) : 0;
    // Byte 7 supplies the high nibble and byte 6 the low one: 0x10 and 0x41 give 0x14, mapper 20.
    ines_mapper = (ines_header[7] & 0xF0) | (ines_header[6] >> 4);
  }
  // The four-screen bit wins over the direction bit, so flags of 9 give 2.
  ines_mirroring = (ines_header[6] & 8) ? 2 : (ines_header[6] & 1);
  const int header_mirroring = ines_mirroring;

  FreeTrainer();
  if (!AllocateRom()) return false;
  size_t got_bytes = 0;
  // Summed as size_t, and used only to decide on the warning below; a short file still loads.
  size_t want_bytes =
      static_cast<size_t>(ines_image.prg_bytes) + ines_image.chr_bytes + ((ines_header[6] & 4) ? 512 : 0);
  // The trainer lies between the header and the PRG, so it must be read first or the PRG would
  // start 512 bytes early. A trainer cut short keeps the zeros of calloc.
  if (ines_header[6] & 4) {
    trainer = static_cast<uint8_t*>(calloc(1, 512));
    if (!trainer) {
      EmuPrintError("Error allocating memory!  Doing a hard exit.");
      exit(1);
    }
    got_bytes += GameFileRead(file, trainer, 512);
  }

  CartResetMapping();
  StateResetExtra();
  CartSetupPrg(0, ROM, ROM_size, false);
  // Passes the size before padding: for 3 banks this is 49152, while ROM_size is 65536.
  if (ines_header[4]) CartSetPrgImageSize(0, static_cast<uint32_t>(ines_header[4]) * 16384);
  CartSetupPrg(1, GameMemBlock, 8192, true);

  // A short file leaves the rest at the 0xFF fill.
  got_bytes += GameFileRead(file, ROM, ines_image.prg_bytes);
  if (ines_image.chr_banks) got_bytes += GameFileRead(file, VROM, ines_image.chr_bytes);
  if (got_bytes < want_bytes)
    EmuPrintf(
        "warning: %s: the file is shorter than its header says: %zu of %zu bytes; the rest reads as $FF\n",
        path ? path : "the image", got_bytes, want_bytes);

  // The hashes must be taken before CheckHeader, which looks the image up by them and may then
  // drop VROM.
  Md5Context md5;
  Md5Begin(&md5);
  Md5Add(&md5, ROM, ROM_size);
  if (VROM) Md5Add(&md5, VROM, VROM_size);
  uint8_t digest[16];
  Md5End(&md5, digest);
  uLong crc = crc32(0L, Z_NULL, 0);
  // ROM and VROM are chained into one checksum, equal to that of the two memories laid end to end.
  crc = crc32(crc, ROM, ROM_size);
  if (VROM) crc = crc32(crc, VROM, VROM_size);
  ines_image.crc32 = static_cast<uint32_t>(crc);
  memcpy(ines_image.cart.md5, digest, 16);
  ines_image.cart.crc32 = ines_image.crc32;
  if (game_info) memcpy(game_info->md5, digest, 16);

  PrintInfo(digest, header_mirroring);
  ApplyInputTable();
  // An NES 2.0 header says itself what the databases would correct.
  CheckHeader(digest, !nes2.present);
  if (nes2.present) ApplyNes2Fields();

  // An NES 2.0 header names the VS hardware itself, so its values go along with the digest; an
  // iNES image can only be told by the digest.
  if (nes2.present) {
    if (nes2.console_type == Nes2ConsoleVs && ines_hooks.vs_header) {
      // Digest bytes 0-3 form high and 4-7 form low, first byte uppermost: 12 34 56 78 gives
      // 0x12345678. This is the half that DigestKey leaves out.
      uint32_t high = 0, low = 0;
      for (int i = 0; i < 4; i++) {
        high = (high << 8) | digest[i];
        low = (low << 8) | digest[i + 4];
      }
      ines_hooks.vs_header(high, low, nes2.vs_ppu, nes2.vs_hardware);
    }
  } else if (ines_hooks.vs_identify) {
    uint32_t high = 0, low = 0;
    for (int i = 0; i < 4; i++) {
      high = (high << 8) | digest[i];
      low = (low << 8) | digest[i + 4];
    }
    ines_hooks.vs_identify(high, low);
  }

  // Tests chr_banks only now because CheckHeader may have dropped the CHR ROM.
  if (ines_image.chr_banks) CartSetupChr(0, VROM, VROM_size, false);
  SetupMirroring();
  ines_image.cart.battery = (ines_header[6] & 2) ? 1 : 0;
  ines_image.cart.mirroring = ines_mirroring;
  if (game_info) game_info->mapper_number = ines_mapper;

  // Comes before the refusal test and the board selection, since Route220 replaces the mapper
  // number that both of them use.
  if (ines_mapper == 220 && !Route220()) {
    EmuPrintError(
        "%s: iNES mapper 220 names no real board; the image is none of the KS-7057 (NES 2.0 302) or KOF97 "
        "(NES 2.0 263) games known under that number, so its board cannot be told.",
        path ? path : "the image");
    FailLoad();
    return false;
  }
  // A non-null result is the reason for the refusal, worded to complete the sentence printed here.
  if (const char* why = BoardNes2Refusal(ines_mapper, InesSubmapper())) {
    EmuPrintError("%s: NES 2.0 mapper %d submapper %d %s.", path ? path : "the image", ines_mapper,
                  InesSubmapper(), why);
    FailLoad();
    return false;
  }
  bool four_screen = ines_mirroring == 2;
  bool vs = game_info && game_info->type == GameType::VsSystem;
  if (!BoardSelectInes(ines_mapper, &ines_image.cart, ines_image.chr_banks != 0, four_screen, vs)) {
    FailLoad();
    return false;
  }
  // The framework may keep the extra name tables (and save them as "EXNR") in
  // memory of its own; the name tables then live there.
  if (four_screen && board_memory.exnt_ram && board_memory.exnt_ram != GameMemBlock + 0xC000) {
    // Only name tables 2 and 3 move, as two pages of 1 KiB; 0 and 1 stay as they were.
    CartSetNameTable(board_memory.exnt_ram, true, 2);
    CartSetNameTable(board_memory.exnt_ram + 0x400, true, 3);
  }
  // Waits until BoardSelectInes has had the cart structure to fill in.
  CartLoadBatterySave(&ines_image.cart);

  snprintf(ines_image.rom_path, sizeof ines_image.rom_path, "%s", path ? path : "");
  // Set only after the last possible refusal, so events reach this image only when it is complete.
  game_hooks.event = InesGameEvent;
  ines_image.loaded = true;
  EmuPrintf("\n");

  emu_settings.pal = PathSuggestsPal(ines_image.rom_path) ? 1 : 0;
  // The header's timing overrides the guess from the path, except for multi-region images, where
  // the guess stands. Dendy is stored as 2; other timings are stored unchanged.
  if (nes2.present && nes2.timing != Nes2TimingMulti)
    emu_settings.pal = nes2.timing == Nes2TimingDendy ? 2 : nes2.timing;
  if (lifecycle_hooks.set_video_system) lifecycle_hooks.set_video_system(emu_settings.pal);
  return true;
}

// Returns null when the stored path has no slash, even for a plain "game.nes". The result points
// into rom_path, so the next load changes it.
const char* InesRomFileName() {
  const char* slash = strrchr(ines_image.rom_path, '/');
  return slash ? slash + 1 : nullptr;
}

static bool WriteAll(FILE* fp, const void* data, size_t size) {
  return size == 0 || fwrite(data, 1, size, fp) == size;
}

// Writes the lengths from the header, not the padded sizes, so no fill is added at the end of
// either ROM. The header goes out as cleaned and with any added battery bit; corrected mapper and
// mirroring values live in their own globals and are not in it.
static bool WriteImage(FILE* fp, void*) {
  size_t prg_bytes = ines_image.prg_bytes;
  size_t chr_bytes = ines_image.chr_bytes;
  bool ok = WriteAll(fp, ines_header, 16);
  if (ok && (ines_header[6] & 4) && trainer) ok = WriteAll(fp, trainer, 512);
  if (ok) ok = WriteAll(fp, ROM, prg_bytes);
  if (ok && chr_bytes) ok = WriteAll(fp, VROM, chr_bytes);
  return ok;
}

bool InesSave(const char* path) {
  if (!ines_image.loaded || !game_info || !ROM) return false;
  std::string target = (path && path[0]) ? path : ines_image.rom_path;
  if (target.empty()) return false;
  // The comparison is case-sensitive, so "game" becomes "game.nes" and "GAME.NES" becomes
  // "GAME.NES.nes".
  if (target.size() < 4 || target.compare(target.size() - 4, 4, ".nes") != 0) target += ".nes";
  size_t prg_bytes = ines_image.prg_bytes;
  size_t chr_bytes = ines_image.chr_bytes;
  // The header promises more than memory holds (a correction dropped the
  // CHR): the image cannot be written back whole.
  if (prg_bytes > ROM_size || (chr_bytes && (!VROM || chr_bytes > VROM_size))) return false;
  return EmuReplaceFile(target.c_str(), WriteImage, nullptr);
}

// ---- Old-style banking ----------------------------------------------------

void OldMapPrg32(uint32_t bank) {
  CartMapPrg32(0, 0x8000, bank);
  // The PRG latches count in 8 KiB banks whatever the size switched: 32 KiB bank 3 is recorded as
  // 12-15.
  for (int i = 0; i < 4; i++) old_style.prg_bank_latch[i] = static_cast<uint8_t>(bank * 4 + i);
}

void OldMapPrg16(uint32_t address, uint32_t bank) {
  CartMapPrg16(0, address, bank);
  // The four latches cover 0x8000-0xFFFF only; a bank mapped lower is switched but not recorded.
  if (address < 0x8000) return;
  // Gives 0 for 0x8000 and 2 for 0xC000, so bank 5 at 0xC000 puts 10 and 11 into latches 2 and 3.
  uint32_t slot = ((address - 0x8000) >> 13) & 2;
  old_style.prg_bank_latch[slot] = static_cast<uint8_t>(bank * 2);
  old_style.prg_bank_latch[slot + 1] = static_cast<uint8_t>(bank * 2 + 1);
}

void OldMapPrg8(uint32_t address, uint32_t bank) {
  CartMapPrg8(0, address, bank);
  if (address >= 0x8000)
    old_style.prg_bank_latch[((address - 0x8000) >> 13) & 3] = static_cast<uint8_t>(bank);
}

void OldMapChr8(uint32_t bank) {
  CartMapChr8(0, bank);
  // The CHR latches count in 1 KiB banks: 8 KiB bank 2 is recorded as 16-23.
  for (int i = 0; i < 8; i++) old_style.chr_bank_latch[i] = static_cast<uint16_t>(bank * 8 + i);
}

void OldMapChr4(uint32_t address, uint32_t bank) {
  CartMapChr4(0, address, bank);
  // Picks the half of the pattern tables: 0x1000 gives 4, so bank 3 there fills latches 4-7 with
  // 12-15.
  uint32_t first = (address >> 10) & 4;
  for (uint32_t i = 0; i < 4; i++) old_style.chr_bank_latch[first + i] = static_cast<uint16_t>(bank * 4 + i);
}

void OldMapChr2(uint32_t address, uint32_t bank) {
  CartMapChr2(address, bank);
  // The mask drops the lowest page bit, so the pair starts on an even latch: 0x1800 gives 6.
  uint32_t first = (address >> 10) & 6;
  old_style.chr_bank_latch[first] = static_cast<uint16_t>(bank * 2);
  old_style.chr_bank_latch[first + 1] = static_cast<uint16_t>(bank * 2 + 1);
}

void OldMapChr1(uint32_t address, uint32_t bank) {
  CartMapChr1(0, address, bank);
  old_style.chr_bank_latch[(address >> 10) & 7] = static_cast<uint16_t>(bank);
}

void OldMapChrRam1(uint32_t address, uint32_t bank) {
  // Comes before the page tables change, so that it still works with the old bank.
  PpuLineUpdate();
  uint32_t page = (address >> 10) & 7;
  // The CHR RAM here is 8 KiB, or eight banks; higher numbers wrap, so 9 selects bank 1.
  bank &= 7;
  // The page's own offset is subtracted so that the pointer can be indexed with the full PPU
  // address. For page 5 and bank 2, address 0x1400 cancels the offset and lands on 0xA800 in the
  // block.
  chr_pages_active[page] = GameMemBlock + 0xA000 + bank * 1024 - page * 1024;
  chr_page_is_ram |= static_cast<uint8_t>(1u << page);
  old_style.chr_bank_latch[page] = static_cast<uint16_t>(bank);
}

void OldSetMirroringCode(int code) {
  // Four-screen carts ignore later mirroring switches; their name tables stay as they were set at
  // load.
  if (ines_mirroring == 2) return;
  ines_mirroring = code;
  old_style.mirroring = static_cast<uint8_t>(code);
  // Single-screen codes 0x10 and 0x11 become 2 and 3; the others pass unchanged.
  CartSetMirroring(code >= 0x10 ? 2 + (code & 1) : code);
}

void OldSetMirroring(int mode) { OldSetMirroringCode(mode); }

// Flipping bit 0 swaps horizontal and vertical, for boards whose register bit has the opposite
// sense.
void OldSetMirroringInverted(int mode) { OldSetMirroringCode(mode ^ 1); }

// Clamps instead of masking, so 7 selects screen 1 and is stored as 0x11.
void OldSetSingleScreen(int screen) {
  if (screen > 1) screen = 1;
  if (screen < 0) screen = 0;
  OldSetMirroringCode(0x10 | screen);
}
