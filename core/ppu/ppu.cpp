// The picture processor's registers, memories and the classic frame routine.
#include "core/ppu/ppu.h"
#include <cstring>
#include "core/bus.h"
#include "core/cpu.h"
#include "core/emu.h"
#include "core/exact/exact.h"
#include "core/ppu/cycle_render.h"
#include "core/ppu/palette.h"
#include "core/ppu/render.h"
#include "core/ppu/video.h"
#include "core/state/movie.h"

uint8_t ppu_ctrl, ppu_mask, ppu_status, oam_addr, oam_write_count;
uint16_t vram_addr, vram_temp;
uint8_t fine_x, write_toggle, read_buffer, io_latch;
uint8_t palette_ram[32];
uint8_t oam[256];
uint8_t odd_frame;
int warmup_frames = 1;   // the first frame after the program starts shows no picture
int scanline;
int sprite_limit = 8;
bool show_background = true, show_sprites = true;
uint8_t background_fill_color = 255;
int new_ppu;
bool mmc5_special_mode;
int line_emphasis;
int emphasis_counts[8];

uint8_t mmc5_last_chr_set;
bool mmc5_extended_attributes;
bool mmc5_board_tiles;

// ---- Save-state images ---------------------------------------------------

static uint8_t state_regs[4];   // ppu_ctrl, ppu_mask, ppu_status, oam_addr
static uint16_t state_vram_addr, state_vram_temp;
// The renderer the state was saved under (1 cycle-stepped); kNoRenderer
// between a load and the next save tells that a state did not carry it.
enum : uint8_t { kNoRenderer = 0xFF };
static uint8_t state_renderer = kNoRenderer;

const StateField ppu_state_fields[] = {
    {nt_ram, 2048, "NTAR"},
    {palette_ram, 32, "PRAM"},
    {oam, 256, "SPRA"},
    {state_regs, 4, "PPUR"},
    {&odd_frame, 1, "KOOK"},
    {&warmup_frames, 4 | STATE_LE, "DEAD"},
    {&oam_write_count, 1, "PSPL"},
    {&fine_x, 1, "XOFF"},
    {&write_toggle, 1, "VTOG"},
    {&state_vram_addr, 2 | STATE_LE, "RADD"},
    {&state_vram_temp, 2 | STATE_LE, "TADD"},
    {&read_buffer, 1, "VBUF"},
    {&io_latch, 1, "PGEN"},
    {&state_renderer, 1, "NPPU"},
    {nullptr, 0, nullptr},
};

void PpuStatePreSave() {
  state_regs[0] = ppu_ctrl;
  state_regs[1] = ppu_mask;
  state_regs[2] = ppu_status;
  state_regs[3] = oam_addr;
  state_vram_addr = vram_addr;
  state_vram_temp = vram_temp;
  state_renderer = new_ppu ? 1 : 0;
}

void PpuStatePostLoad() {
  ppu_ctrl = state_regs[0];
  ppu_mask = state_regs[1];
  ppu_status = state_regs[2] & 0xE0;
  oam_addr = state_regs[3];
  vram_addr = state_vram_addr;
  vram_temp = state_vram_temp;
  fine_x &= 7;
  write_toggle &= 1;
  if (warmup_frames < 0) warmup_frames = 0;
  if (warmup_frames > 2) warmup_frames = 2;
  // The two renderers place the frame's start one line apart, so a state
  // runs on under the renderer it was saved with (states from before the
  // cycle-stepped renderer existed are classic ones).
  int saved = state_renderer == kNoRenderer ? 0 : (state_renderer ? 1 : 0);
  state_renderer = kNoRenderer;
  if ((new_ppu != 0) != (saved != 0)) {
    EmuPrintf("The state was saved under the %s renderer; it runs on under that one.\n",
              saved ? "cycle-stepped" : "classic");
    new_ppu = saved;
  }
  PpuRenderReset();
  PpuCycleReset();
}

bool PpuSelectRenderer(bool cycle_stepped) {
  if ((new_ppu != 0) == cycle_stepped) return true;
  MovieMode mode = MovieGetMode();
  if (mode == MovieMode::Recording || mode == MovieMode::Playing) {
    VideoShowMessage("The renderer cannot change while a movie is active.");
    return false;
  }
  new_ppu = cycle_stepped ? 1 : 0;
  PpuRenderReset();
  PpuCycleReset();
  return true;
}

// ---- PPU memory ----------------------------------------------------------

static inline void AddressHook(uint32_t address) {
  if (game_hooks.ppu_address) game_hooks.ppu_address(address);
}

static uint8_t PpuMemoryRead(uint32_t t) {
  if (new_ppu && game_hooks.ppu_read) return game_hooks.ppu_read(t);
  if (t < 0x2000) return chr_pages[t >> 10][t];
  return nt_pages[(t >> 10) & 3][t & 0x3FF];
}

static void PaletteStore(uint32_t t, uint8_t v) {
  v &= 0x3F;
  if ((t & 0xF) == 0) {
    palette_ram[0x00] = palette_ram[0x04] = palette_ram[0x08] = palette_ram[0x0C] = v;
  } else if (t & 3) {
    palette_ram[t & 0x1F] = v;
  }
  // 0x3F04, 0x3F08, 0x3F0C and their 0x3F1x mirrors store nothing.
}

static void PpuMemoryWrite(uint32_t t, uint8_t v) {
  if (new_ppu && game_hooks.ppu_write && t < 0x3F00) {
    game_hooks.ppu_write(t, v);
    return;
  }
  if (t < 0x2000) {
    // The Game Genie's screen shows its own pattern ROM.
    if ((chr_page_is_ram & (1u << (t >> 10))) && genie_stage != 1) chr_pages[t >> 10][t] = v;
  } else if (t < 0x3F00) {
    uint32_t slot = (t >> 10) & 3;
    if (nt_page_is_ram & (1u << slot)) nt_pages[slot][t & 0x3FF] = v;
  } else {
    PaletteStore(t, v);
  }
}

static inline void VramIncrement() {
  vram_addr = static_cast<uint16_t>((vram_addr + ((ppu_ctrl & 0x04) ? 32 : 1)) & 0x7FFF);
}

// ---- Register handlers ---------------------------------------------------

static uint8_t ReadLatch(uint32_t) {
  PpuLineUpdate();
  return io_latch;
}

static uint8_t ReadStatus(uint32_t) {
  PpuLineUpdate();
  uint8_t value = static_cast<uint8_t>((io_latch & 0x1F) | ppu_status);
  ppu_status &= static_cast<uint8_t>(~PpuStatusVBlank);
  write_toggle = 0;
  io_latch = value;
  return value;
}

static uint8_t ReadData(uint32_t) {
  PpuLineUpdate();
  uint8_t value = read_buffer;
  uint32_t t = vram_addr & 0x3FFF;
  AddressHook(t);
  io_latch = read_buffer;
  read_buffer = PpuMemoryRead(t);
  VramIncrement();
  AddressHook(vram_addr & 0x3FFF);
  return value;
}

static void WriteControl(uint32_t, uint8_t v) {
  PpuLineUpdate();
  io_latch = v;
  if (!(ppu_ctrl & 0x80) && (v & 0x80) && (ppu_status & PpuStatusVBlank)) CpuIrqRaise(IrqNmiDelayed);
  ppu_ctrl = v;
  vram_temp = static_cast<uint16_t>((vram_temp & 0xF3FF) | ((v & 3) << 10));
}

static void WriteMask(uint32_t, uint8_t v) {
  PpuLineUpdate();
  io_latch = v;
  ppu_mask = v;
  if (v & 0xE0) line_emphasis = v >> 5;
}

static void WriteStatus(uint32_t, uint8_t v) { io_latch = v; }

static void WriteOamAddress(uint32_t, uint8_t v) {
  io_latch = v;
  oam_addr = v;
  oam_write_count = v & 7;
}

static void WriteOamData(uint32_t, uint8_t v) {
  io_latch = v;
  if (oam_write_count < 8) {
    oam[oam_write_count] = v;
  } else if (oam_addr > 7) {
    oam[oam_addr] = v;
  }
  oam_addr++;
  oam_write_count++;
}

static void WriteScroll(uint32_t, uint8_t v) {
  PpuLineUpdate();
  io_latch = v;
  if (!write_toggle) {
    vram_temp = static_cast<uint16_t>((vram_temp & 0xFFE0) | (v >> 3));
    fine_x = v & 7;
  } else {
    vram_temp = static_cast<uint16_t>((vram_temp & 0x8C1F) | ((v & 0xF8) << 2) | ((v & 7) << 12));
  }
  write_toggle ^= 1;
}

static void WriteAddress(uint32_t, uint8_t v) {
  // The cycle-stepped renderer is always up to date within a tile.
  if (!new_ppu) PpuLineUpdate();
  io_latch = v;
  if (!write_toggle) {
    vram_temp = static_cast<uint16_t>((vram_temp & 0x00FF) | ((v & 0x3F) << 8));
  } else {
    vram_temp = static_cast<uint16_t>((vram_temp & 0xFF00) | v);
    vram_addr = vram_temp;
    AddressHook(vram_addr);
  }
  write_toggle ^= 1;
}

static void WriteData(uint32_t, uint8_t v) {
  io_latch = v;
  PpuMemoryWrite(vram_addr & 0x3FFF, v);
  VramIncrement();
  AddressHook(vram_addr & 0x3FFF);
}

static const BusReader register_readers[8] = {ReadLatch, ReadLatch, ReadStatus, ReadLatch,
                                              ReadLatch, ReadLatch, ReadLatch, ReadData};
static const BusWriter register_writers[8] = {WriteControl, WriteMask,   WriteStatus,  WriteOamAddress,
                                              WriteOamData, WriteScroll, WriteAddress, WriteData};

uint8_t ExactPpuRegisterRead(uint32_t address);
void ExactPpuRegisterWrite(uint32_t address, uint8_t value);

uint8_t PpuReadRegister(uint32_t address) {
  if (exact_mode) return ExactPpuRegisterRead(address);
  return register_readers[address & 7](address);
}
void PpuWriteRegister(uint32_t address, uint8_t value) {
  if (exact_mode) {
    ExactPpuRegisterWrite(address, value);
    return;
  }
  register_writers[address & 7](address, value);
}

void PpuSpriteDma(uint32_t, uint8_t v) {
  uint32_t base = static_cast<uint32_t>(v) << 8;
  for (uint32_t i = 0; i < 256; i++) {
    uint8_t byte = CpuDmaRead(base + i);
    CpuDmaWrite(0x2004, byte);
  }
}

// ---- Lifecycle -----------------------------------------------------------

static void ClearRegisters() {
  ppu_ctrl = ppu_mask = ppu_status = oam_addr = 0;
  read_buffer = 0;
  oam_write_count = 0;
  io_latch = 0;
  vram_temp = vram_addr = 0;
  fine_x = 0;
  write_toggle = 0;
  odd_frame = 0;
  warmup_frames = 2;
  PpuRenderReset();
  PpuCycleReset();
}

void PpuPower() {
  memset(nt_ram, 0, sizeof nt_ram);
  memset(palette_ram, 0, sizeof palette_ram);
  memset(oam, 0, sizeof oam);
  ClearRegisters();
  for (uint32_t a = 0x2000; a < 0x4000; a++) {
    bus_readers[a] = register_readers[a & 7];
    bus_writers[a] = register_writers[a & 7];
  }
  bus_writers[0x4014] = PpuSpriteDma;
  if (exact_mode) ExactPpuInstallHandlers();
}

void PpuReset() { ClearRegisters(); }

void PpuSetSpriteLimit(bool off) { sprite_limit = off ? 64 : 8; }

void PpuSetRenderPlanes(bool sprites, bool background) {
  show_sprites = sprites;
  show_background = background;
}

void PpuGetRenderPlanes(bool* sprites, bool* background) {
  if (sprites) *sprites = show_sprites;
  if (background) *background = show_background;
}

// ---- Frame ---------------------------------------------------------------

static inline bool Rendering() { return (ppu_mask & 0x18) != 0; }
static inline bool ScanlineHookWanted() { return (ppu_ctrl & 0x38) != 0x18; }
static inline bool IsNsf() { return game_info && game_info->type == GameType::Nsf; }

static void WarmupFrame() {
  memset(XBuf, 0x80, 256 * 240);
  CpuRun(scanlines_per_frame * 341);
  warmup_frames--;
  VideoFinishFrame();
}

static void PreRenderLine() {
  ppu_status &= static_cast<uint8_t>(~(PpuStatusVBlank | PpuStatusSprite0 | PpuStatusOverflow));
  CpuRun(256);
  if (Rendering()) {
    if (game_hooks.scanline && ScanlineHookWanted()) game_hooks.scanline();
    if (game_hooks.ppu_address) {
      for (int i = 0; i < 42; i++) {
        game_hooks.ppu_address(0x2000);
        game_hooks.ppu_address(0x0000);
      }
    }
    if (game_hooks.scanline_end) game_hooks.scanline_end();
  }
  CpuRun(69);
  if (Rendering()) {
    vram_addr = vram_temp;
    AddressHook(vram_addr & 0x3FFF);
  }
}

static int ChooseEmphasis() {
  int best = 0, most = 0;
  for (int e = 1; e <= 6; e++) {
    if (emphasis_counts[e] > most) {
      most = emphasis_counts[e];
      best = e;
    }
  }
  for (int e = 0; e < 8; e++) emphasis_counts[e] = 0;
  return best;
}

static void VisibleLines() {
  line_emphasis = ppu_mask >> 5;
  scanline = 0;
  for (int i = 0; i < 240; i++) {
    emphasis_counts[line_emphasis & 7]++;
    if (PpuViewerLineHook) PpuViewerLineHook(scanline, 1);
    PpuScanline();
  }
  if (mmc5_special_mode && Rendering()) {
    if (game_hooks.mmc5_line_step) game_hooks.mmc5_line_step();
    if (game_hooks.mmc5_frame_reset) game_hooks.mmc5_frame_reset();
  }
  PaletteSetEmphasis(ChooseEmphasis(), false);
}

void PpuFrame() {
  if (exact_mode) {
    ExactFrame();
    return;
  }
  // NSF music has no picture of its own: it keeps the classic timing.
  if (new_ppu && !IsNsf()) {
    PpuCycleFrame();
    return;
  }
  if (warmup_frames > 0) {
    WarmupFrame();
    return;
  }
  CpuRun(341 * post_render_lines);
  ppu_status |= PpuStatusVBlank;
  oam_addr = 0;
  oam_write_count = 0;
  CpuRun(12);
  if (IsNsf()) {
    if (game_hooks.nsf_frame && game_hooks.nsf_frame()) CpuIrqRaise(IrqNmi);
  } else if (ppu_ctrl & 0x80) {
    CpuIrqRaise(IrqNmi);
  }
  CpuRun((scanlines_per_frame - 241 - post_render_lines) * 341 - 12);
  PreRenderLine();
  PpuClearSprites();
  bool nsf = IsNsf();
  if (!nsf) {
    scanline = 0;
    PpuLineStart(XBuf);
  }
  CpuRun(16 - odd_frame);
  odd_frame ^= 1;
  if (nsf) {
    CpuRun(81840);
  } else {
    VisibleLines();
  }
  VideoFinishFrame();
}
