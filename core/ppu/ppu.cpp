// The picture processor's registers, memories and the classic frame routine.
#include "core/ppu/ppu.h"
#include <cstring>
#include "core/bus.h"
#include "core/console.h"
#include "core/cpu.h"
#include "core/exact/exact.h"
#include "core/log.h"
#include "core/ppu/cycle_render.h"
#include "core/ppu/palette.h"
#include "core/ppu/render.h"
#include "core/ppu/video.h"
#include "core/state/movie_mode.h"

// Holds the PPU's state and advances it one frame per PpuFrame call, which passes the frame on
// when the exact or cycle-stepped mode is chosen. The classic path runs the CPU in counted
// stretches of dots; register accesses made meanwhile arrive at the handlers here, several of
// which first call PpuLineUpdate so that pixels already passed are drawn with the old values. The
// scroll, address and data handlers share vram_addr, vram_temp and write_toggle with each other
// and the first two with the renderer. Save states pass through state_image, filled before a save
// and spread out again after a load.
Ppu ppu;

// ---- Save-state images ---------------------------------------------------

// The renderer the state was saved under (1 cycle-stepped); kNoRenderer
// between a load and the next save tells that a state did not carry it.
enum : uint8_t { kNoRenderer = 0xFF };
struct PpuStateImage {
  uint8_t regs[4];  // ppu_ctrl, ppu_mask, ppu_status, oam_addr
  uint16_t vram_addr, vram_temp;
  uint8_t renderer = kNoRenderer;
};
static PpuStateImage state_image;

const StateField ppu_state_fields[] = {
    {nt_ram, 2048, "NTAR"},
    {ppu.palette_ram, 32, "PRAM"},
    {ppu.oam, 256, "SPRA"},
    {state_image.regs, 4, "PPUR"},
    {&ppu.odd_frame, 1, "KOOK"},
    {&ppu.warmup_frames, 4 | STATE_LE, "DEAD"},
    {&ppu.oam_write_count, 1, "PSPL"},
    {&ppu.fine_x, 1, "XOFF"},
    {&ppu.write_toggle, 1, "VTOG"},
    {&state_image.vram_addr, 2 | STATE_LE, "RADD"},
    {&state_image.vram_temp, 2 | STATE_LE, "TADD"},
    {&ppu.read_buffer, 1, "VBUF"},
    {&ppu.io_latch, 1, "PGEN"},
    {&state_image.renderer, 1, "NPPU"},
    {nullptr, 0, nullptr},
};

void PpuStatePreSave() {
  state_image.regs[0] = ppu.ctrl;
  state_image.regs[1] = ppu.mask;
  state_image.regs[2] = ppu.status;
  state_image.regs[3] = ppu.oam_addr;
  state_image.vram_addr = ppu.vram_addr;
  state_image.vram_temp = ppu.vram_temp;
  // Stored as 0 or 1, so it cannot be mistaken for kNoRenderer.
  state_image.renderer = ppu.new_ppu ? 1 : 0;
}

void PpuStatePostLoad() {
  ppu.ctrl = state_image.regs[0];
  ppu.mask = state_image.regs[1];
  // ReadStatus ORs these flags with the latch's low five bits, so stray low bits from a state
  // would show in every read.
  ppu.status = state_image.regs[2] & 0xE0;
  ppu.oam_addr = state_image.regs[3];
  ppu.vram_addr = state_image.vram_addr;
  ppu.vram_temp = state_image.vram_temp;
  ppu.fine_x &= 7;
  ppu.write_toggle &= 1;
  // A larger count from a state would keep the classic renderer on blank frames for that long.
  if (ppu.warmup_frames < 0) ppu.warmup_frames = 0;
  if (ppu.warmup_frames > 2) ppu.warmup_frames = 2;
  // The two renderers place the frame's start one line apart, so a state
  // runs on under the renderer it was saved with (states from before the
  // cycle-stepped renderer existed are classic ones).
  int saved = state_image.renderer == kNoRenderer ? 0 : (state_image.renderer ? 1 : 0);
  // Put back so that a later state without this field is not taken for one saved under this
  // renderer.
  state_image.renderer = kNoRenderer;
  if ((ppu.new_ppu != 0) != (saved != 0)) {
    EmuPrintf("The state was saved under the %s renderer; it runs on under that one.\n",
              saved ? "cycle-stepped" : "classic");
    ppu.new_ppu = saved;
  }
  // Drops the line in progress: with line_buffer null, the classic renderer draws nothing until
  // the next PpuLineStart.
  PpuRenderReset();
  PpuCycleReset();
}

// Returns whether the wanted renderer is in use afterwards. Asking for the current one succeeds
// even during a movie, because that test comes first.
bool PpuSelectRenderer(bool cycle_stepped) {
  if ((ppu.new_ppu != 0) == cycle_stepped) return true;
  MovieMode mode = MovieGetMode();
  if (mode == MovieMode::Recording || mode == MovieMode::Playing) {
    VideoShowMessage("The renderer cannot change while a movie is active.");
    return false;
  }
  ppu.new_ppu = cycle_stepped ? 1 : 0;
  PpuRenderReset();
  PpuCycleReset();
  return true;
}

// ---- PPU memory ----------------------------------------------------------

static inline void AddressHook(uint32_t address) {
  if (game_hooks.ppu_address) game_hooks.ppu_address(address);
}

static uint8_t PpuMemoryRead(uint32_t t) {
  if (ppu.new_ppu && game_hooks.ppu_read) return game_hooks.ppu_read(t);
  // The page is indexed with the whole address, so its pointer must be set back by the page's
  // start: 0x1234 reads chr_pages[4][0x1234], whose data begins at index 0x1000.
  if (t < 0x2000) return chr_pages[t >> 10][t];
  return nt_pages[(t >> 10) & 3][t & 0x3FF];
}

static void PaletteStore(uint32_t t, uint8_t v) {
  v &= 0x3F;
  // 0x3F00 and 0x3F10 share one colour, copied to entry 0 of all four background palettes so that
  // the renderer can look up 4p + v for v = 0 too.
  if ((t & 0xF) == 0) {
    ppu.palette_ram[0x00] = ppu.palette_ram[0x04] = ppu.palette_ram[0x08] = ppu.palette_ram[0x0C] = v;
  } else if (t & 3) {
    ppu.palette_ram[t & 0x1F] = v;
  }
  // 0x3F04, 0x3F08, 0x3F0C and their 0x3F1x mirrors store nothing.
}

static void PpuMemoryWrite(uint32_t t, uint8_t v) {
  // The board's override takes pattern and name-table writes, while palette writes stay with
  // PaletteStore.
  if (ppu.new_ppu && game_hooks.ppu_write && t < 0x3F00) {
    game_hooks.ppu_write(t, v);
    return;
  }
  if (t < 0x2000) {
    // The Game Genie's screen shows its own pattern ROM.
    if ((chr_page_is_ram & (1u << (t >> 10))) && genie_stage != 1) chr_pages[t >> 10][t] = v;
  } else if (t < 0x3F00) {
    uint32_t slot = (t >> 10) & 3;
    // Writes to a page without its RAM bit are dropped.
    if (nt_page_is_ram & (1u << slot)) nt_pages[slot][t & 0x3FF] = v;
  } else {
    PaletteStore(t, v);
  }
}

// Bit 2 of ctrl picks the step: 1 goes along a name-table row, 32 goes one row down.
static inline void VramIncrement() {
  ppu.vram_addr = static_cast<uint16_t>((ppu.vram_addr + ((ppu.ctrl & 0x04) ? 32 : 1)) & 0x7FFF);
}

// ---- Register handlers ---------------------------------------------------

static uint8_t ReadLatch(uint32_t) {
  PpuLineUpdate();
  return ppu.io_latch;
}

static uint8_t ReadStatus(uint32_t) {
  // Drawing up to the current dot may set the sprite 0 flag, so it has to happen before the status
  // is read.
  PpuLineUpdate();
  // Flags on top, old latch bits below: status 0x80 with latch 0x25 reads as 0x85.
  uint8_t value = static_cast<uint8_t>((ppu.io_latch & 0x1F) | ppu.status);
  ppu.status &= static_cast<uint8_t>(~PpuStatusVBlank);
  // The next scroll or address write counts as the first of its pair again.
  ppu.write_toggle = 0;
  ppu.io_latch = value;
  return value;
}

static uint8_t ReadData(uint32_t) {
  PpuLineUpdate();
  uint8_t value = ppu.read_buffer;
  uint32_t t = ppu.vram_addr & 0x3FFF;
  // The board hears the address before the memory is read, as it may switch banks on it.
  AddressHook(t);
  ppu.io_latch = ppu.read_buffer;
  ppu.read_buffer = PpuMemoryRead(t);
  VramIncrement();
  AddressHook(ppu.vram_addr & 0x3FFF);
  return value;
}

static void WriteControl(uint32_t, uint8_t v) {
  PpuLineUpdate();
  ppu.io_latch = v;
  // Enabling the NMI while the vblank flag is still set raises one right away. The test needs the
  // old ctrl, so it comes before the store.
  if (!(ppu.ctrl & 0x80) && (v & 0x80) && (ppu.status & PpuStatusVBlank)) CpuIrqRaise(IrqNmiDelayed);
  ppu.ctrl = v;
  ppu.vram_temp = static_cast<uint16_t>((ppu.vram_temp & 0xF3FF) | ((v & 3) << 10));
}

static void WriteMask(uint32_t, uint8_t v) {
  PpuLineUpdate();
  ppu.io_latch = v;
  ppu.mask = v;
  // A write without emphasis bits leaves the value counted for later lines as it was.
  if (v & 0xE0) ppu.line_emphasis = v >> 5;
}

static void WriteStatus(uint32_t, uint8_t v) { ppu.io_latch = v; }

static void WriteOamAddress(uint32_t, uint8_t v) {
  ppu.io_latch = v;
  ppu.oam_addr = v;
  ppu.oam_write_count = v & 7;
}

// Until the count reaches 8, bytes go to the entry the count names, not to oam_addr. After address
// 0x0A the count is 2, so six bytes fill oam[2..7] and the next goes to oam[0x10]. Later bytes are
// dropped while oam_addr is below 8.
static void WriteOamData(uint32_t, uint8_t v) {
  ppu.io_latch = v;
  if (ppu.oam_write_count < 8) {
    ppu.oam[ppu.oam_write_count] = v;
  } else if (ppu.oam_addr > 7) {
    ppu.oam[ppu.oam_addr] = v;
  }
  ppu.oam_addr++;
  ppu.oam_write_count++;
}

static void WriteScroll(uint32_t, uint8_t v) {
  PpuLineUpdate();
  ppu.io_latch = v;
  if (!ppu.write_toggle) {
    // The first write sets X: 125 gives tile column 15 and fine X 5.
    ppu.vram_temp = static_cast<uint16_t>((ppu.vram_temp & 0xFFE0) | (v >> 3));
    ppu.fine_x = v & 7;
  } else {
    // The second write sets Y: its upper five bits go to bits 5-9, the fine three to bits 12-14.
    ppu.vram_temp = static_cast<uint16_t>((ppu.vram_temp & 0x8C1F) | ((v & 0xF8) << 2) | ((v & 7) << 12));
  }
  ppu.write_toggle ^= 1;
}

static void WriteAddress(uint32_t, uint8_t v) {
  // The cycle-stepped renderer is always up to date within a tile.
  if (!ppu.new_ppu) PpuLineUpdate();
  ppu.io_latch = v;
  // The first write only prepares vram_temp; the second makes the whole address take effect, so
  // 0x21 then 0x08 gives 0x2108.
  if (!ppu.write_toggle) {
    ppu.vram_temp = static_cast<uint16_t>((ppu.vram_temp & 0x00FF) | ((v & 0x3F) << 8));
  } else {
    ppu.vram_temp = static_cast<uint16_t>((ppu.vram_temp & 0xFF00) | v);
    ppu.vram_addr = ppu.vram_temp;
    AddressHook(ppu.vram_addr);
  }
  ppu.write_toggle ^= 1;
}

static void WriteData(uint32_t, uint8_t v) {
  ppu.io_latch = v;
  PpuMemoryWrite(ppu.vram_addr & 0x3FFF, v);
  VramIncrement();
  AddressHook(ppu.vram_addr & 0x3FFF);
}

static const BusReader register_readers[8] = {ReadLatch, ReadLatch, ReadStatus, ReadLatch,
                                              ReadLatch, ReadLatch, ReadLatch, ReadData};
static const BusWriter register_writers[8] = {WriteControl, WriteMask,   WriteStatus,  WriteOamAddress,
                                              WriteOamData, WriteScroll, WriteAddress, WriteData};

uint8_t ExactPpuRegisterRead(uint32_t address);
void ExactPpuRegisterWrite(uint32_t address, uint8_t value);

uint8_t PpuReadRegister(uint32_t address) {
  if (exact_mode) return ExactPpuRegisterRead(address);
  // The eight registers repeat, so 0x3FFA reaches ReadStatus.
  return register_readers[address & 7](address);
}
void PpuWriteRegister(uint32_t address, uint8_t value) {
  if (exact_mode) {
    ExactPpuRegisterWrite(address, value);
    return;
  }
  register_writers[address & 7](address, value);
}

// Page v goes through the OAM data register, so the copy starts from the current oam_addr. After
// 256 writes both 8-bit counters are back where they began.
void PpuSpriteDma(uint32_t, uint8_t v) {
  uint32_t base = static_cast<uint32_t>(v) << 8;
  for (uint32_t i = 0; i < 256; i++) {
    uint8_t byte = CpuDmaRead(base + i);
    CpuDmaWrite(0x2004, byte);
  }
}

// ---- Lifecycle -----------------------------------------------------------

static void ClearRegisters() {
  ppu.ctrl = ppu.mask = ppu.status = ppu.oam_addr = 0;
  ppu.read_buffer = 0;
  ppu.oam_write_count = 0;
  ppu.io_latch = 0;
  ppu.vram_temp = ppu.vram_addr = 0;
  ppu.fine_x = 0;
  ppu.write_toggle = 0;
  ppu.odd_frame = 0;
  ppu.warmup_frames = 2;
  PpuRenderReset();
  PpuCycleReset();
}

void PpuPower() {
  memset(nt_ram, 0, sizeof nt_ram);
  memset(ppu.palette_ram, 0, sizeof ppu.palette_ram);
  memset(ppu.oam, 0, sizeof ppu.oam);
  ClearRegisters();
  for (uint32_t a = 0x2000; a < 0x4000; a++) {
    bus_readers[a] = register_readers[a & 7];
    bus_writers[a] = register_writers[a & 7];
  }
  bus_writers[0x4014] = PpuSpriteDma;
  bus_table_generation++;
  if (exact_mode) ExactPpuInstallHandlers();
}

// Name tables, palette and OAM survive a reset; PpuPower clears them.
void PpuReset() { ClearRegisters(); }

// 64 is the number of OAM entries, so FindSprites then never stops early.
void PpuSetSpriteLimit(bool off) { ppu.sprite_limit = off ? 64 : 8; }

void PpuSetRenderPlanes(bool sprites, bool background) {
  ppu.show_sprites = sprites;
  ppu.show_background = background;
}

// Either pointer may be null when that value is not wanted.
void PpuGetRenderPlanes(bool* sprites, bool* background) {
  if (sprites) *sprites = ppu.show_sprites;
  if (background) *background = ppu.show_background;
}

// ---- Frame ---------------------------------------------------------------

static inline bool Rendering() { return (ppu.mask & 0x18) != 0; }
// False only with both pattern tables at 0x1000 and 8-pixel sprites.
static inline bool ScanlineHookWanted() { return (ppu.ctrl & 0x38) != 0x18; }
static inline bool IsNsf() { return game_info && game_info->type == GameType::Nsf; }

// The CPU gets a full frame, but no vblank flag is set and no NMI raised here.
static void WarmupFrame() {
  memset(XBuf, 0x80, 256 * 240);
  CpuRun(scanlines_per_frame * 341);
  ppu.warmup_frames--;
  VideoFinishFrame();
}

// Runs 256 + 69 dots; the last 16, or 15 on odd frames, follow in PpuFrame.
static void PreRenderLine() {
  ppu.status &= static_cast<uint8_t>(~(PpuStatusVBlank | PpuStatusSprite0 | PpuStatusOverflow));
  CpuRun(256);
  if (Rendering()) {
    if (game_hooks.scanline && ScanlineHookWanted()) game_hooks.scanline();
    if (game_hooks.ppu_address && game_hooks.ppu_address_rendering) {
      game_hooks.ppu_address_rendering(0x0000);
    } else if (game_hooks.ppu_address) {
      for (int i = 0; i < 42; i++) {
        game_hooks.ppu_address(0x2000);
        game_hooks.ppu_address(0x0000);
      }
    }
    if (game_hooks.scanline_end) game_hooks.scanline_end();
  }
  CpuRun(69);
  // Asked again because the CPU may have changed the mask during the last 69 dots.
  if (Rendering()) {
    ppu.vram_addr = ppu.vram_temp;
    AddressHook(ppu.vram_addr & 0x3FFF);
  }
}

// Values 0 and 7 are not candidates: 200 plain lines and 40 with value 2 still give 2. A tie goes
// to the lower value, and 0 means none was seen.
int PpuChooseEmphasis() {
  int best = 0, most = 0;
  for (int e = 1; e <= 6; e++) {
    if (ppu.emphasis_counts[e] > most) {
      most = ppu.emphasis_counts[e];
      best = e;
    }
  }
  for (int e = 0; e < 8; e++) ppu.emphasis_counts[e] = 0;
  return best;
}

static void VisibleLines() {
  ppu.line_emphasis = ppu.mask >> 5;
  ppu.scanline = 0;
  for (int i = 0; i < 240; i++) {
    // Counted before the line runs, so a mask write during it counts from the next line on.
    ppu.emphasis_counts[ppu.line_emphasis & 7]++;
    if (PpuViewerLineHook) PpuViewerLineHook(ppu.scanline, 1);
    // Also advances ppu.scanline, which is why the loop does not.
    PpuScanline();
  }
  if (mmc5_ppu.special_mode && Rendering()) {
    if (game_hooks.mmc5_line_step) game_hooks.mmc5_line_step();
    if (game_hooks.mmc5_frame_reset) game_hooks.mmc5_frame_reset();
  }
  PaletteSetEmphasis(PpuChooseEmphasis(), false);
}

// The classic frame starts below the picture: post-render lines, vblank, the pre-render line, then
// the 240 visible ones.
void PpuFrame() {
  if (exact_mode) {
    ExactFrame();
    return;
  }
  // NSF music has no picture of its own: it keeps the classic timing.
  if (ppu.new_ppu && !IsNsf()) {
    PpuCycleFrame();
    return;
  }
  if (ppu.warmup_frames > 0) {
    WarmupFrame();
    return;
  }
  CpuRun(341 * post_render_lines);
  ppu.status |= PpuStatusVBlank;
  ppu.oam_addr = 0;
  ppu.oam_write_count = 0;
  CpuRun(12);
  if (IsNsf()) {
    if (game_hooks.nsf_frame && game_hooks.nsf_frame()) CpuIrqRaise(IrqNmi);
  } else if (ppu.ctrl & 0x80) {
    CpuIrqRaise(IrqNmi);
  }
  // The 241 lines left out are the pre-render and visible ones, and the 12 dots have already run.
  CpuRun((scanlines_per_frame - 241 - post_render_lines) * 341 - 12);
  PreRenderLine();
  PpuClearSprites();
  bool nsf = IsNsf();
  if (!nsf) {
    ppu.scanline = 0;
    // The line starts 16 dots early because its first two tiles are fetched in them.
    PpuLineStart(XBuf);
  }
  CpuRun(16 - ppu.odd_frame);
  ppu.odd_frame ^= 1;
  if (nsf) {
    // 240 lines of 341 dots, the same time as the visible picture.
    CpuRun(81840);
  } else {
    VisibleLines();
  }
  VideoFinishFrame();
}
