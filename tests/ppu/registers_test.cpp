// The CPU-visible registers 0x2000-0x2007 and 0x4014 as seen through the bus.
#include <gtest/gtest.h>
#include <cstring>
#include <vector>
#include "core/bus.h"
#include "core/cpu.h"
#include "core/emu.h"
#include "core/ppu/ppu.h"
#include "core/ppu/render.h"
#include "tests/ppu/ppu_fixture.h"

namespace {

uint8_t Read(uint32_t address) { return bus_readers[address](address); }
void Write(uint32_t address, uint8_t value) { bus_writers[address](address, value); }
// The status read clears the write toggle, so the first 0x2006 write is taken as the high byte
// whatever came before. It also clears VBlank and changes the I/O latch, so tests that watch those
// must set them afterwards.
void SetAddress(uint16_t address) {
  Read(0x2002);
  Write(0x2006, address >> 8);
  Write(0x2006, address & 0xFF);
}

class PpuRegisters : public ::testing::Test {
 protected:
  void SetUp() override {
    PpuTestReset();
  }
};

TEST_F(PpuRegisters, HandlersCoverEveryMirror) {
  // 0x3FFE is a mirror of 0x2006, 0x3FFF of 0x2007.
  Write(0x3FFE, 0x21);
  // The two writes form address 0x2108, which is offset 0x108 of the first name table.
  Write(0x3FFE, 0x08);
  Write(0x3FFF, 0x5A);
  EXPECT_EQ(nt_ram[0x108], 0x5A);
  // 0x3FFA reads the status like 0x2002: VBlank seen, then cleared.
  ppu.status = 0x80;
  EXPECT_EQ(Read(0x3FFA) & 0x80, 0x80);
  EXPECT_EQ(ppu.status & 0x80, 0);
  EXPECT_EQ(Read(0x2002) & 0x80, 0);
}

// The expected byte is the top three status bits joined to the low five bits of the last written
// value: status 0x80 after writing 0x35 gives 0x80 | 0x15 = 0x95.
TEST_F(PpuRegisters, StatusLowBitsComeFromTheLastWrite) {
  struct Case {
    uint32_t address;
    uint8_t value;
    uint8_t status;
    uint8_t expected;
  } cases[] = {
      {0x2003, 0xFF, 0x00, 0x1F}, {0x2002, 0x35, 0x80, 0x95}, {0x2005, 0xE0, 0x40, 0x40},
      {0x2001, 0x0B, 0xE0, 0xEB}, {0x3FFB, 0x12, 0x20, 0x32},
  };
  for (const Case& c : cases) {
    Write(c.address, c.value);
    ppu.write_toggle = 0;
    ppu.status = c.status;
    EXPECT_EQ(Read(0x2002), c.expected) << std::hex << c.address << " " << int(c.value);
    EXPECT_EQ(ppu.status, c.status & 0x7F) << "VBlank cleared by the read";
    // The latch takes the byte as it was returned, with the VBlank bit still set, although the
    // status itself has lost it.
    EXPECT_EQ(ppu.io_latch, c.expected);
  }
}

TEST_F(PpuRegisters, WriteOnlyRegistersReadTheLatch) {
  Write(0x2001, 0x5C);
  // 0x2002 and 0x2007 are left out because they return data of their own. The repeated 0x5C also
  // shows that these reads leave the latch alone.
  for (uint32_t a : {0x2000u, 0x2001u, 0x2003u, 0x2004u, 0x2005u, 0x2006u, 0x3FF8u})
    EXPECT_EQ(Read(a), 0x5C) << std::hex << a;
}

TEST_F(PpuRegisters, StatusReadResetsTheWriteToggle) {
  Write(0x2006, 0x23);
  // Without this read 0x21 would count as the low byte, giving address 0x2321, and 0x40 would
  // start a new pair.
  Read(0x2002);
  Write(0x2006, 0x21);
  Write(0x2006, 0x40);
  EXPECT_EQ(ppu.vram_addr, 0x2140);
}

TEST_F(PpuRegisters, ScrollAndAddressFillTheTemporaryAddress) {
  Write(0x2000, 0x02);
  EXPECT_EQ(ppu.vram_temp, 0x0800);
  Write(0x2005, 0x7D);  // coarse X 15, fine X 5
  EXPECT_EQ(ppu.fine_x, 5);
  EXPECT_EQ(ppu.vram_temp, 0x080F);
  Write(0x2005, 0x5E);  // coarse Y 11, fine Y 6
  // Fine Y 6 goes to bits 12-14 and coarse Y 11 to bits 5-9, beside the table bit and coarse X
  // already there, for 0x696F in total.
  EXPECT_EQ(ppu.vram_temp, 0x6800 | (11 << 5) | 0x0F);
  EXPECT_EQ(ppu.vram_addr, 0) << "0x2005 does not touch the current address";
  Write(0x2006, 0xFF);  // only the low 6 bits reach bits 8-13; bit 14 is cleared
  EXPECT_EQ(ppu.vram_temp, 0x3F00 | ((11 << 5) & 0xFF) | 0x0F);
  Write(0x2006, 0x9C);
  // The second write replaces the low byte 0x6F and only then copies the temporary address to the
  // current one.
  EXPECT_EQ(ppu.vram_addr, 0x3F9C);
  EXPECT_EQ(ppu.write_toggle, 0);
}

// A write to entry 0x00 or 0x10 sets entries 0, 4, 8 and 0x0C together, while entry 0x10 itself
// stays as it was. Writes to the other multiples of four tried here are dropped, and the remaining
// cases change one entry, chosen by the low five address bits.
TEST_F(PpuRegisters, PaletteWritesFollowTheMirrorRules) {
  struct Case {
    uint16_t address;
    uint8_t value;
    std::vector<int> changed;  // entries that take value & 0x3F
  } cases[] = {
      {0x3F10, 0x2A, {0x00, 0x04, 0x08, 0x0C}},
      {0x3F00, 0x11, {0x00, 0x04, 0x08, 0x0C}},
      {0x3F14, 0x30, {}},
      {0x3F04, 0x30, {}},
      {0x3F1C, 0x30, {}},
      {0x3F11, 0xFF, {0x11}},
      {0x3F0B, 0x16, {0x0B}},
      {0x3FE5, 0x07, {0x05}},  // 0x3F20-0x3FFF mirror 0x3F00-0x3F1F
  };
  for (const Case& c : cases) {
    uint8_t before[32];
    // The snapshot is taken anew for each case because earlier cases leave their colours behind.
    memcpy(before, ppu.palette_ram, 32);
    SetAddress(c.address);
    Write(0x2007, c.value);
    for (int i = 0; i < 32; i++) {
      bool changed = false;
      for (int e : c.changed) changed |= e == i;
      EXPECT_EQ(ppu.palette_ram[i], changed ? (c.value & 0x3F) : before[i])
          << std::hex << "write to " << c.address << ", entry " << i;
    }
  }
}

TEST_F(PpuRegisters, DataReadsAreBufferedEvenForThePalette) {
  nt_ram[0x700] = 0x55;  // 0x2F00 with vertical mirroring, under 0x3F00
  nt_ram[0x701] = 0x66;
  ppu.read_buffer = 0x99;
  SetAddress(0x3F00);
  // Each read returns the old buffer, refills it from the name table under the palette and then
  // increments the address, so the data lags one read behind.
  EXPECT_EQ(Read(0x2007), 0x99);
  EXPECT_EQ(ppu.read_buffer, 0x55);
  EXPECT_EQ(Read(0x2007), 0x55);
  EXPECT_EQ(Read(0x2007), 0x66);
  EXPECT_EQ(ppu.vram_addr, 0x3F03);
}

TEST_F(PpuRegisters, DataAccessIncrementsByOneOrThirtyTwo) {
  SetAddress(0x2000);
  Write(0x2007, 1);
  // Bit 2 selects the step of 32. This changes no current address, so the next writes go to 0x2001
  // and 0x2021 and leave 0x2041.
  Write(0x2000, 0x04);
  Write(0x2007, 2);
  Write(0x2007, 3);
  EXPECT_EQ(nt_ram[0], 1);
  EXPECT_EQ(nt_ram[1], 2);
  EXPECT_EQ(nt_ram[33], 3);
  EXPECT_EQ(ppu.vram_addr, 0x2041);
  Read(0x2007);
  EXPECT_EQ(ppu.vram_addr, 0x2061);
}

TEST_F(PpuRegisters, PatternWritesNeedChrRam) {
  SetAddress(0x0010);
  Write(0x2007, 0xAB);
  EXPECT_EQ(test_chr[0x10], 0xFF) << "CHR ROM is read-only";
  // The same array now counts as writable, and bank 1 is mapped so that address 0x0010 reaches
  // offset 0x2010. The next PpuTestReset rebuilds the array.
  CartSetupChr(0, test_chr, sizeof test_chr, true);
  CartMapChr8(0, 1);
  SetAddress(0x0010);
  Write(0x2007, 0xAB);
  EXPECT_EQ(test_chr[0x2010], 0xAB);
  SetAddress(0x0010);
  // This read only fills the buffer; the stored byte arrives with the next one.
  Read(0x2007);
  EXPECT_EQ(Read(0x2007), 0xAB);
}

TEST_F(PpuRegisters, NameTableWritesFollowMirroringAndWritability) {
  CartSetMirroring(0);  // horizontal: 0x2400 shows page A
  SetAddress(0x2405);
  Write(0x2007, 0x77);
  EXPECT_EQ(nt_ram[0x005], 0x77);
  SetAddress(0x3C06);  // 0x3000-0x3EFF mirrors 0x2000-0x2EFF
  Write(0x2007, 0x78);
  EXPECT_EQ(nt_ram[0x406], 0x78);
  // Each bit makes one of the four name-table slots writable. 0x0E clears bit 0, so the write to
  // 0x2007 in the first slot is dropped.
  nt_page_is_ram = 0x0E;
  SetAddress(0x2007);
  Write(0x2007, 0x79);
  EXPECT_EQ(nt_ram[0x007], 0x00);
}

TEST_F(PpuRegisters, OamWritesAfterAnAddressWrite) {
  // The first eight writes after 0x2003 land in entries (value & 7) .. 7.
  ppu.oam[0x25] = 0x11;
  // The count starts at 0x25 & 7 = 5 while the address starts at 0x25, and both advance with each
  // write. Until the count reaches 8 it picks the entry; after that the address does.
  Write(0x2003, 0x25);
  for (uint8_t v : {0xA1, 0xA2, 0xA3, 0xA4}) Write(0x2004, v);
  EXPECT_EQ(ppu.oam[5], 0xA1);
  EXPECT_EQ(ppu.oam[6], 0xA2);
  EXPECT_EQ(ppu.oam[7], 0xA3);
  EXPECT_EQ(ppu.oam[0x28], 0xA4) << "fourth write: count is 8, address 0x28";
  EXPECT_EQ(ppu.oam[0x25], 0x11) << "the address's high bits do not matter";
  EXPECT_EQ(ppu.oam_addr, 0x29);

  // Once past the first eight, addresses 0-7 are not reachable.
  uint8_t low_entries[8];
  memcpy(low_entries, ppu.oam, 8);
  // The count starts at 6, so two writes land in entries 6 and 7 while the address wraps to 0. The
  // next eight, 0xB2 to 0xB9, meet addresses 0-7 and are dropped though the address still moves,
  // and 0xBA lands in entry 8.
  Write(0x2003, 0xFE);
  for (int i = 0; i < 12; i++) Write(0x2004, static_cast<uint8_t>(0xB0 + i));
  EXPECT_EQ(ppu.oam[6], 0xB0);
  EXPECT_EQ(ppu.oam[7], 0xB1);
  for (int i = 0; i < 6; i++) EXPECT_EQ(ppu.oam[i], low_entries[i]) << "entry " << i;
  EXPECT_EQ(ppu.oam[8], 0xBA);
  EXPECT_EQ(ppu.oam[9], 0xBB);
  EXPECT_EQ(ppu.oam_addr, 0x0A);

  // From 0, 256 writes fill the whole memory in order.
  Write(0x2003, 0x00);
  for (int i = 0; i < 256; i++) Write(0x2004, static_cast<uint8_t>(i ^ 0x5A));
  for (int i = 0; i < 256; i++) ASSERT_EQ(ppu.oam[i], i ^ 0x5A) << i;
  EXPECT_EQ(Read(0x2004), 0xFF ^ 0x5A) << "0x2004 reads return the latch";
}

TEST_F(PpuRegisters, MaskWriteKeepsTheLastEmphasis) {
  ppu.line_emphasis = 0;
  Write(0x2001, 0x4A);
  // Emphasis is the top three mask bits, 0x4A >> 5 = 2; a zero result is not stored.
  EXPECT_EQ(ppu.line_emphasis, 2);
  Write(0x2001, 0x0A);
  EXPECT_EQ(ppu.line_emphasis, 2) << "no emphasis bits: unchanged";
  Write(0x2001, 0xE0);
  EXPECT_EQ(ppu.line_emphasis, 7);
}

// Only bit 7 going from 0 to 1 while the VBlank flag is set raises the request, and it uses the
// delayed line, not the immediate one.
TEST_F(PpuRegisters, NmiEnableDuringVBlankIsDelayed) {
  struct Case {
    uint8_t ctrl_before, write, status;
    bool raises;
  } cases[] = {
      {0x00, 0x80, 0x80, true},
      {0x80, 0x80, 0x80, false},  // already on
      {0x00, 0x80, 0x00, false},  // outside VBlank
      {0x00, 0x7F, 0x80, false},
  };
  for (const Case& c : cases) {
    cpu.irq_lines = 0;
    // Setting the fields directly keeps the setup from raising a request itself.
    ppu.ctrl = c.ctrl_before;
    ppu.status = c.status;
    Write(0x2000, c.write);
    EXPECT_EQ((cpu.irq_lines & IrqNmiDelayed) != 0, c.raises) << int(c.ctrl_before) << " " << int(c.write);
    EXPECT_EQ(cpu.irq_lines & IrqNmi, 0u);
  }
}

TEST_F(PpuRegisters, SpriteDmaCopiesAPageThroughTheOamPort) {
  for (int i = 0; i < 256; i++) RAM[0x200 + i] = static_cast<uint8_t>(255 - i);
  // The copy goes through the OAM port, so the address must be 0 for byte i of the page to land in
  // entry i.
  Write(0x2003, 0x00);
  // The port is 0x4014 alone: the same write one address up is the sound
  // unit's and copies nothing.
  memset(ppu.oam, 0xEE, 256);
  uint32_t before = cpu_timestamp;
  Write(0x4015, 0x02);
  EXPECT_EQ(cpu_timestamp, before);
  EXPECT_EQ(ppu.oam[0], 0xEE);
  Write(0x4015, 0x00);
  Write(0x4014, 0x02);
  // 512 cycles are two for each of the 256 bytes. The 0x4015 writes are included in the span, so
  // they must take no time.
  EXPECT_EQ(cpu_timestamp - before, 512u);
  for (int i = 0; i < 256; i++) ASSERT_EQ(ppu.oam[i], 255 - i) << i;
}

TEST_F(PpuRegisters, ResetKeepsMemoriesAndPowerClearsThem) {
  nt_ram[3] = 9;
  ppu.palette_ram[1] = 9;
  ppu.oam[7] = 9;
  ppu.ctrl = 0x80;
  ppu.vram_addr = 0x1234;
  // Zero first, so that the 2 expected below can only come from the reset.
  ppu.warmup_frames = 0;
  PpuReset();
  EXPECT_EQ(nt_ram[3], 9);
  EXPECT_EQ(ppu.palette_ram[1], 9);
  EXPECT_EQ(ppu.oam[7], 9);
  EXPECT_EQ(ppu.ctrl, 0);
  EXPECT_EQ(ppu.vram_addr, 0);
  EXPECT_EQ(ppu.warmup_frames, 2);
  PpuPower();
  EXPECT_EQ(nt_ram[3], 0);
  EXPECT_EQ(ppu.palette_ram[1], 0);
  EXPECT_EQ(ppu.oam[7], 0);
}

TEST_F(PpuRegisters, StateImagesRoundTrip) {
  ppu.ctrl = 0x91;
  ppu.mask = 0x1E;
  ppu.status = 0xC0;
  ppu.oam_addr = 0x44;
  ppu.vram_addr = 0x2ABC;
  ppu.vram_temp = 0x1DEF;
  PpuStatePreSave();
  // Wiping the live fields after the save step proves that the load step brings the values back
  // from the saved images.
  ppu.ctrl = ppu.mask = ppu.status = ppu.oam_addr = 0;
  ppu.vram_addr = ppu.vram_temp = 0;
  PpuStatePostLoad();
  EXPECT_EQ(ppu.ctrl, 0x91);
  EXPECT_EQ(ppu.mask, 0x1E);
  EXPECT_EQ(ppu.status, 0xC0);
  EXPECT_EQ(ppu.oam_addr, 0x44);
  EXPECT_EQ(ppu.vram_addr, 0x2ABC);
  EXPECT_EQ(ppu.vram_temp, 0x1DEF);

  const char* tags[] = {"NTAR", "PRAM", "SPRA", "PPUR", "KOOK", "DEAD", "PSPL",
                        "XOFF", "VTOG", "RADD", "TADD", "VBUF", "PGEN", "NPPU"};
  int n = 0;
  for (const StateField* f = ppu_state_fields; f->ptr; f++, n++) {
    // Stops before tags is indexed past its end if the field list grows; the count after the loop
    // catches a list that is too short.
    ASSERT_LT(n, 14);
    EXPECT_STREQ(f->tag, tags[n]);
  }
  EXPECT_EQ(n, 14);
}

}  // namespace
