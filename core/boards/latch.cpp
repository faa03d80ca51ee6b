// Discrete-logic boards: NROM, the 8-bit data-latch boards and the
// multicarts that latch the address of a write.
#include <cstdint>
#include <cstdlib>
#include "core/boards/board.h"
#include "core/boards/families.h"
#include "core/bus.h"
#include "core/state/state.h"

// ---- NROM ----------------------------------------------------------------

// A battery-backed NROM has 8 KiB of work RAM at $6000-$7FFF, kept in the
// battery file; without the battery nothing answers there.
enum : int { kNromWramChip = 0x10 };
// The buffer is owned here and stays null without a battery; NromPower tests the pointer to decide
// whether $6000-$7FFF is mapped at all.
static struct { uint8_t* wram; } nrom;

static void NromPower() {
  CartMapPrg16(0x8000, 0);
  // The all-ones bank number stands for the last 16 KiB, whatever the image size, so the CPU
  // vectors at the top of memory come from the end of the ROM.
  CartMapPrg16(0xC000, 0xFFFFFFFFu);
  CartMapChr8(0);
  BusSetReader(0x8000, 0xFFFF, CartRead);
  if (nrom.wram) {
    CartMapPrg8(kNromWramChip, 0x6000, 0);
    BusSetReader(0x6000, 0x7FFF, CartRead);
    BusSetWriter(0x6000, 0x7FFF, CartWrite);
  }
}

static void NromClose() {
  free(nrom.wram);
  nrom.wram = nullptr;
}

void NromInit(CartInfo* info) {
  info->power = NromPower;
  // The pointer is cleared even for a cartridge without a battery, because NromPower would
  // otherwise map a buffer left from an earlier load.
  free(nrom.wram);
  nrom.wram = nullptr;
  if (!info->battery) return;
  nrom.wram = BoardAlloc(8192);
  CartSetupPrg(kNromWramChip, nrom.wram, 8192, true);
  AddExState(nrom.wram, 8192, 0, "WRAM");
  info->save_area[0] = nrom.wram;
  info->save_size[0] = 8192;
  info->close = NromClose;
}

// ---- Data latch ----------------------------------------------------------

typedef void (*LatchMap)(uint32_t latch);

// One board's wiring. The map function derives the whole banking from the latch alone, so the same
// call serves power-on, each write and a state load.
struct LatchBoard {
  uint8_t initial;
  // Both ends are inclusive CPU addresses.
  uint16_t write_start, write_end;
  LatchMap map;
  bool address_latch;   // latches the written address instead of the value
};

// The loaded board's wiring and its latch.
static struct {
  LatchBoard board;
  // Sixteen bits wide to hold an address; a data latch fills only the low byte.
  uint16_t value;
  uint8_t dip;  // board 60's DIP value
} latch;

static void LastBankAtC000() { CartMapPrg16(0xC000, 0xFFFFFFFFu); }

static void Map2(uint32_t l) { CartMapPrg16(0x8000, l); LastBankAtC000(); CartMapChr8(0); }
static void Map3(uint32_t l) { CartMapChr8(l); CartMapPrg16(0x8000, 0); CartMapPrg16(0xC000, 1); }
// Mirroring modes 2 and 3 show one name-table page everywhere, the first or the second, while 0 is
// horizontal and 1 vertical. A latch of $13 gives PRG bank 3 and the second page.
static void Map7(uint32_t l) { CartMapPrg32(0x8000, l & 0xF); CartSetMirroring((l & 0x10) ? 3 : 2); CartMapChr8(0); }
static void Map11(uint32_t l) { CartMapPrg32(0x8000, l & 0xF); CartMapChr8(l >> 4); }
static void Map13(uint32_t l) { CartMapChr4(0x0000, 0); CartMapChr4(0x1000, l & 3); CartMapPrg16(0x8000, 0); CartMapPrg16(0xC000, 1); }
static void Map66(uint32_t l) { CartMapPrg32(0x8000, (l >> 4) & 0xF); CartMapChr8(l & 0xF); }
static void Map70(uint32_t l) { CartMapPrg16(0x8000, (l >> 4) & 0xF); LastBankAtC000(); CartMapChr8(l & 0xF); }
static void Map78(uint32_t l) { CartMapPrg16(0x8000, l & 7); LastBankAtC000(); CartMapChr8((l >> 4) & 0xF); CartSetMirroring((l & 8) ? 3 : 2); }
// 78.3 (Holy Diver): the latch's bit 3 picks horizontal or vertical mirroring.
static void Map78Hv(uint32_t l) {
  CartMapPrg16(0x8000, l & 7);
  LastBankAtC000();
  CartMapChr8((l >> 4) & 0xF);
  CartSetMirroring((l & 8) ? 1 : 0);
}
static void Map87(uint32_t l) { CartMapChr8((l & 0xFF) >> 1); CartMapPrg16(0x8000, 0); CartMapPrg16(0xC000, 1); }
static void Map93(uint32_t l) { CartMapPrg16(0x8000, (l >> 4) & 0xF); LastBankAtC000(); CartMapChr8(0); }
static void Map94(uint32_t l) { CartMapPrg16(0x8000, (l >> 2) & 0x3F); LastBankAtC000(); CartMapChr8(0); }
// Bits 1-2 feed both selections: a latch of 5 gives PRG bank 2 and CHR bank 5.
static void Map107(uint32_t l) { CartMapPrg32(0x8000, ((l & 0xFF) >> 1) & 3); CartMapChr8(l & 7); }
// Latch bit 6 is moved down to become CHR bank bit 3. A latch of $4A gives PRG bank 1 and CHR bank
// 8 | 2 = 10.
static void Map113(uint32_t l) { CartMapPrg32(0x8000, (l >> 3) & 7); CartMapChr8(((l >> 3) & 8) | (l & 7)); }
static void Map152(uint32_t l) { CartMapPrg16(0x8000, (l >> 4) & 7); LastBankAtC000(); CartMapChr8(l & 0xF); CartSetMirroring((l & 0x80) ? 3 : 2); }
// The reverse of Map2: the first bank stays at $8000 and the upper half switches.
static void Map180(uint32_t l) { CartMapPrg16(0x8000, 0); CartMapPrg16(0xC000, l & 0xFF); CartMapChr8(0); }
static void Map184(uint32_t l) { CartMapChr4(0x0000, l & 0xF); CartMapChr4(0x1000, (l >> 4) & 0xF); CartMapPrg16(0x8000, 0); CartMapPrg16(0xC000, 1); }

// Bit 6 chooses one 32 KiB bank or a switched 16 KiB bank below the last bank of its 128 KiB
// block. Bit 7 chooses which bit sets the mirroring: bit 5 for a single page, bit 3 for horizontal
// or vertical.
static void MapA65as(uint32_t l) {
  if (l & 0x40) {
    CartMapPrg32(0x8000, (l >> 1) & 0xF);
  } else {
    // Latch bits 4-5 become bank bits 3-4. A latch of $1A gives outer 8, so $8000 shows bank 10
    // and $C000 bank 15.
    uint32_t outer = (l >> 1) & 0x18;
    CartMapPrg16(0x8000, outer | (l & 7));
    CartMapPrg16(0xC000, outer | 7);
  }
  CartMapChr8(0);
  if (l & 0x80) CartSetMirroring((l & 0x20) ? 3 : 2);
  else CartSetMirroring((l & 8) ? 0 : 1);
}

// Address-latch multicarts: L is the latched address.
static void Map200(uint32_t l) {
  CartMapPrg16(0x8000, l & 7);
  CartMapPrg16(0xC000, l & 7);
  CartMapChr8(l & 7);
  CartSetMirroring((l >> 3) & 1);
}

// With A6 set one 16 KiB bank fills both halves; otherwise A2-A1 pick 32 KiB and A0 is ignored. A
// write to $80CB shows PRG bank 3 twice, CHR bank 1 and horizontal mirroring.
static void Map58(uint32_t l) {
  if (l & 0x40) {
    CartMapPrg16(0x8000, l & 7);
    CartMapPrg16(0xC000, l & 7);
  } else {
    CartMapPrg32(0x8000, (l >> 1) & 3);
  }
  CartMapChr8((l >> 3) & 7);
  CartSetMirroring((l & 0x80) ? 0 : 1);
}

static uint8_t Board60DipRead(uint32_t) { return latch.dip; }

static void Map60(uint32_t l) {
  if (l & 0x80) {
    CartMapPrg16(0x8000, (l >> 4) & 7);
    CartMapPrg16(0xC000, (l >> 4) & 7);
  } else {
    CartMapPrg32(0x8000, (l >> 5) & 3);
  }
  CartMapChr8(l & 7);
  CartSetMirroring((l & 8) ? 0 : 1);
  // The reader is set on every call, so a later latch with A8 clear brings the ROM back. While A8
  // is set, the DIP value answers over the whole of $8000-$FFFF.
  BusSetReader(0x8000, 0xFFFF, (l & 0x100) ? Board60DipRead : CartRead);
}

// 201 as a UNIF board: A7..A0 pick the 32 KiB PRG and 8 KiB CHR bank together.
static void MapNovel(uint32_t l) {
  CartMapPrg32(0x8000, l & 0xFF);
  CartMapChr8(l & 0xFF);
}

// 216 (RCM Group): A0 the 32 KiB PRG bank, A3..A1 the 8 KiB CHR bank; the
// protection port at $5000 reads 0.
// Unverified: the port value 0.
static uint8_t Board216PortRead(uint32_t) { return 0; }
// Unverified: A0 the PRG bank, A3..A1 the CHR bank.
static void Map216(uint32_t l) {
  CartMapPrg32(0x8000, l & 1);
  CartMapChr8((l >> 1) & 7);
  // Installed from the map function because LatchPower sets no reader below $8000; repeating it on
  // later writes changes nothing.
  BusSetReader(0x5000, 0x5000, Board216PortRead);
}

static void MapCc21(uint32_t l) {
  CartMapPrg32(0x8000, 0);
  CartMapChr8(l & 1);
  CartSetMirroring((l & 2) ? 3 : 2);
}

// An address is stored whole, so a write to $8005 latches $8005 and the map functions must mask
// off the high bits. A data value is taken as written, without combining it with the ROM byte at
// that address.
static void LatchWrite(uint32_t address, uint8_t value) {
  latch.value = latch.board.address_latch ? static_cast<uint16_t>(address) : value;
  latch.board.map(latch.value);
}

static void LatchPower() {
  latch.value = latch.board.initial;
  BusSetReader(0x8000, 0xFFFF, CartRead);
  BusSetWriter(latch.board.write_start, latch.board.write_end, LatchWrite);
  // Mapping comes last: it needs the initial latch value, and Map60 may replace the $8000 reader
  // set above.
  latch.board.map(latch.value);
}

// The banks themselves are not saved by this code; they are rebuilt from the loaded latch.
static void LatchRestore(int) { latch.board.map(latch.value); }

// Each reset steps the DIP value through 0-3 and back to 0, while the latch keeps its value.
static void Board60Reset() {
  latch.dip = (latch.dip + 1) & 3;
  latch.board.map(latch.value);
}

// There is a single shared latch, so attaching a board replaces the previous wiring. The saved
// latch is two bytes for an address and one for data.
static void AttachLatch(const LatchBoard& board, CartInfo* info) {
  latch.board = board;
  info->power = LatchPower;
  AddExState(&latch.value, board.address_latch ? 2 : 1, board.address_latch, "LATC");
  game_hooks.state_restore = LatchRestore;
}

#define LATCH_BOARD(name, initial, start, end, map, addr) \
  void name(CartInfo* info) { AttachLatch({initial, start, end, map, addr}, info); }

// Boards with the same bit layout share a map function and differ in their write range: 66, 140
// and 240 all use Map66. Board 144 starts at $8001, so a write to $8000 leaves its latch alone. An
// initial 255 starts board 107 in PRG bank 3 and CHR bank 7.
LATCH_BOARD(Latch2Init, 0, 0x8000, 0xFFFF, Map2, false)
LATCH_BOARD(Latch3Init, 0, 0x8000, 0xFFFF, Map3, false)
LATCH_BOARD(Latch7Init, 0, 0x8000, 0xFFFF, Map7, false)
LATCH_BOARD(Latch11Init, 0, 0x8000, 0xFFFF, Map11, false)
LATCH_BOARD(Latch13Init, 0, 0x8000, 0xFFFF, Map13, false)
LATCH_BOARD(Latch66Init, 0, 0x8000, 0xFFFF, Map66, false)
LATCH_BOARD(Latch70Init, 0, 0x8000, 0xFFFF, Map70, false)
LATCH_BOARD(Latch78Init, 0, 0x8000, 0xFFFF, Map78, false)
LATCH_BOARD(Latch78HolyDiverInit, 0, 0x8000, 0xFFFF, Map78Hv, false)
LATCH_BOARD(Latch87Init, 255, 0x6000, 0xFFFF, Map87, false)
LATCH_BOARD(Latch93Init, 0, 0x8000, 0xFFFF, Map93, false)
LATCH_BOARD(Latch94Init, 0, 0x8000, 0xFFFF, Map94, false)
LATCH_BOARD(Latch107Init, 255, 0x8000, 0xFFFF, Map107, false)
LATCH_BOARD(Latch113Init, 0, 0x4100, 0x7FFF, Map113, false)
LATCH_BOARD(Latch140Init, 0, 0x6000, 0x7FFF, Map66, false)
LATCH_BOARD(Latch144Init, 0, 0x8001, 0xFFFF, Map11, false)
LATCH_BOARD(Latch152Init, 0, 0x8000, 0xFFFF, Map152, false)
LATCH_BOARD(Latch180Init, 0, 0x8000, 0xFFFF, Map180, false)
LATCH_BOARD(Latch184Init, 0, 0x6000, 0x7FFF, Map184, false)
LATCH_BOARD(Latch240Init, 0, 0x4020, 0x5FFF, Map66, false)
LATCH_BOARD(LatchA65asInit, 0, 0x8000, 0xFFFF, MapA65as, false)
LATCH_BOARD(AddrLatch58Init, 0, 0x8000, 0xFFFF, Map58, true)
LATCH_BOARD(AddrLatch200Init, 255, 0x8000, 0xFFFF, Map200, true)
LATCH_BOARD(AddrLatchNovelInit, 0, 0x8000, 0xFFFF, MapNovel, true)
LATCH_BOARD(AddrLatchCc21Init, 0, 0x8000, 0xFFFF, MapCc21, true)
// Unverified: the latch bits and the $5000 port, from knowledge of the hardware without a document.
// Unverified: power-on banks 0.
LATCH_BOARD(AddrLatch216Init, 0, 0x8000, 0xFFFF, Map216, true)

void AddrLatch60Init(CartInfo* info) {
  AttachLatch({0, 0x8000, 0xFFFF, Map60, true}, info);
  // Cleared at load only; LatchPower leaves the DIP value as the resets have set it.
  latch.dip = 0;
  info->reset = Board60Reset;
  AddExState(&latch.dip, 1, 0, "DIPSW");
}
