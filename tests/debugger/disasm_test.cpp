// The disassembler's texts, the assembler (every addressing mode round
// trip and the special cases), the inline assembler's apply/undo and the
// ROM data editor, and writing the patched image back.
#include <cstdio>
#include <fstream>
#include <iterator>
#include "core/ines.h"
#include "tests/debugger/debugger_fixture.h"
#include "tools/disasm.h"
#include "tools/opcodes.h"
#include "tools/patcher.h"

namespace dbg_test {
namespace {

// Checks the path from opcode bytes to text and back, and the two editors that write into the
// loaded PRG. Each test starts from a fresh NOP-filled cartridge with BNE $C000 at $C000, so
// patches made by one test don't reach the next. Tests set RAM, ROM and the CPU registers
// directly, because the texts show live addresses and values. ROM offsets are the CPU address
// minus $8000, and file offsets add 16 for the header: $C000 is ROM 0x4000 and file 0x4010.
class DisasmTest : public DebuggerTest {
 protected:
  void SetUp() override {
    DebuggerTest::SetUp();
    Load({{0xC000, {0xD0, 0xFE}}});
  }
};

TEST_F(DisasmTest, InstructionTextsShowAddressesAndValues) {
  RAM[0x10] = 0x05;
  RAM[0x11] = 0x06;
  RAM[0x101] = 0x77;
  RAM[0x2FF] = 0x34;
  RAM[0x300] = 0x12;   // JMP ($02FF) takes its high byte from $0300
  RAM[0x20] = 0x10;
  RAM[0x21] = 0x00;
  // The indexed cases depend on these: ($1E,X) reads its pointer at $20 and reaches $0010, and
  // ($20),Y adds 1 to that pointer and reaches $0011.
  cpu.x = 2;
  cpu.y = 1;
  struct Case {
    std::vector<uint8_t> bytes;
    // Address after the instruction, from which a branch counts: 0xC002 plus the offset 0xFE,
    // which is -2, gives $C000. The cases without a branch leave it 0.
    uint16_t next;
    const char* text;
  };
  const Case cases[] = {
      {{0xA9, 0x10}, 0, "LDA #$10"},
      {{0xA5, 0x10}, 0, "LDA $0010 = #$05"},
      {{0xB5, 0xFF}, 0, "LDA $FF,X @ $0101 = #$77"},
      {{0xB6, 0x10}, 0, "LDX $0010,Y @ $0011 = #$06"},
      {{0x6C, 0xFF, 0x02}, 0, "JMP ($02FF) = $1234"},
      {{0xD0, 0xFE}, 0xC002, "BNE $C000"},
      {{0x0A}, 0, "ASL"},
      {{0x20, 0x00, 0xC0}, 0, "JSR $C000"},
      {{0x4C, 0x34, 0x12}, 0, "JMP $1234"},
      {{0xAD, 0x01, 0x01}, 0, "LDA $0101 = #$77"},
      {{0xBD, 0xFF, 0x00}, 0, "LDA $00FF,X @ $0101 = #$77"},
      {{0x99, 0x00, 0x01}, 0, "STA $0100,Y @ $0101 = #$77"},
      {{0xA1, 0x1E}, 0, "LDA ($1E,X) @ $0010 = #$05"},
      {{0xB1, 0x20}, 0, "LDA ($20),Y @ $0011 = #$06"},
      {{0x02}, 0, "ERROR"},
  };
  for (const Case& c : cases) {
    uint8_t bytes[3] = {};   // the disassembler always gets three bytes
    std::copy(c.bytes.begin(), c.bytes.end(), bytes);
    EXPECT_EQ(DbgDisassembleText(c.next, bytes), c.text);
  }
}

TEST_F(DisasmTest, PaneLinesCarryTheAddressBytesAndMarkers) {
  // Needs more than 16 bits, since an instruction at the end of memory gives 0x10000.
  uint32_t next;
  EXPECT_EQ(DbgDisassemblyLine(0xC000, &next, false), "00:C000:D0 FE     BNE $C000");
  EXPECT_EQ(next, 0xC002u);
  // An undefined opcode takes one byte, so the listing goes on at the next address; the bank
  // column is blank for RAM.
  RAM[0x400] = 0x02;
  EXPECT_EQ(DbgDisassemblyLine(0x0400, &next, false), "  :0400:02        UNDEFINED");
  EXPECT_EQ(next, 0x401u);
  ROM[0x7FFE] = 0x20;   // a JSR at $FFFE runs past $FFFF
  // Two of the three JSR bytes fit, and each gets a line of its own. The 80 is the high byte of
  // the IRQ vector that the image sets to $8000.
  EXPECT_EQ(DbgDisassemblyLine(0xFFFE, &next, false), "00:FFFE:20        OVERFLOW\r\n80        OVERFLOW");
  EXPECT_EQ(next, 0x10000u);
  EXPECT_EQ(DbgShortLine(0xC000), "00:C000:D0 FE     BNE $C000");
  RAM[0x500] = 0xBD;
  RAM[0x501] = 0x00;
  RAM[0x502] = 0x03;
  // The short form leaves out the effective address and the value that the full text adds after
  // the operand.
  EXPECT_EQ(DbgShortLine(0x0500), "00:0500:BD 00 03  LDA $0300,X");
}

TEST_F(DisasmTest, EveryDocumentedOpcodeAssemblesBackFromItsText) {
  int checked = 0;
  for (int op = 0; op < 256; op++) {
    // A size of 0 marks an opcode without a documented instruction.
    if (!opcode_size[op]) continue;
    // The high byte must not be 0: the assembler picks zero page by value, so an absolute operand
    // below $0100 would come back as a different opcode.
    uint8_t bytes[3] = {uint8_t(op), 0x34, 0x12};
    uint16_t address = 0xC000;
    std::string text = DbgDisassembleText(uint16_t(address + opcode_size[op]), bytes);
    // The live address and value are no assembler syntax. Cutting at the equals sign first still
    // leaves the effective address of an indexed mode, which the second cut removes.
    for (const char* cut : {" =", " @"}) {
      size_t at = text.find(cut);
      if (at != std::string::npos) text.resize(at);
    }
    uint8_t out[3];
    ASSERT_EQ(DbgAssemble(out, address, text.c_str()), 0) << std::hex << op << " " << text;
    EXPECT_EQ(out[0], op) << text;
    for (int k = 1; k < opcode_size[op]; k++) EXPECT_EQ(out[k], bytes[k]) << text;
    checked++;
  }
  // The 6502 has 151 documented opcodes; the count shows that the skip above dropped no others.
  EXPECT_EQ(checked, 151);
}

TEST_F(DisasmTest, AssemblerSpecialCasesAndErrors) {
  struct Case {
    const char* text;
    std::vector<uint8_t> want;   // empty: an error
  };
  // Branches count from $C002: $C081 is +127 and $BF82 is -128, the last targets in reach, while
  // $C082 is one too far. LDA $10,Y is refused because LDA has no zero page,Y mode and the
  // assembler does not widen the operand, whereas JSR $10 gets a full two-byte address.
  const Case cases[] = {
      {"lda #$10", {0xA9, 0x10}},
      {"LDA $10", {0xA5, 0x10}},
      {"LDA $0010", {0xA5, 0x10}},   // zero page chosen by value
      {"LDA $1234,X", {0xBD, 0x34, 0x12}},
      {"LDA $10,Y", {}},
      {"LDX $1234,Y", {0xBE, 0x34, 0x12}},
      {"LDX $10,Y", {0xB6, 0x10}},
      {"JMP [$1234]", {0x6C, 0x34, 0x12}},
      {"BNE $C000", {0xD0, 0xFE}},
      {"BNE $C081", {0xD0, 0x7F}},
      {"BNE $C082", {}},
      {"BNE $BF82", {0xD0, 0x80}},
      {"BNE $C100", {}},
      {"sta ($20),y ; store", {0x91, 0x20}},
      {"LDA #$123", {}},
      {"LDA 0x10", {0xA5, 0x10}},
      {"  rts", {0x60}},
      {"ASL", {0x0A}},
      {"ASL $10", {0x06, 0x10}},
      {"STY $1234,X", {}},
      {"STX $1234,Y", {}},
      {"BIT $10,X", {}},
      {"JSR $10", {0x20, 0x10, 0x00}},
      {"LDA ($1234,X)", {}},
      {"LDAX #$10", {}},
      {"XYZ", {}},
      {"LDA", {}},
      {"", {}},
      {"STA #$10", {}},
  };
  for (const Case& c : cases) {
    uint8_t out[3];
    int status = DbgAssemble(out, 0xC000, c.text);
    if (c.want.empty()) {
      EXPECT_EQ(status, 1) << c.text;
      continue;
    }
    ASSERT_EQ(status, 0) << c.text;
    for (size_t i = 0; i < c.want.size(); i++) EXPECT_EQ(out[i], c.want[i]) << c.text << " byte " << i;
  }
  std::string long_text(300, ' ');
  uint8_t out[3];
  // NOP alone would assemble; the text is refused for its length of 303 characters.
  EXPECT_EQ(DbgAssemble(out, 0xC000, ("NOP" + long_text).c_str()), 1);
}

TEST_F(DisasmTest, ApplyUndoApplyKeepsTheFirstSavedBytes) {
  AsmOpen(0xC000);
  ASSERT_EQ(AsmEnter("LDA #$10"), AsmAdded);
  ASSERT_EQ(AsmEnter("STA $0300"), AsmAdded);
  EXPECT_EQ(AsmEnter("LDA $10,Y"), AsmSyntaxError);
  // 2 + 3 bytes after $C000: the refused line took no space in the patch.
  EXPECT_EQ(AsmNextAddress(), 0xC005u);
  EXPECT_EQ(AsmPatchLine(1), "00:C002:8D 00 03  STA $0300");
  ASSERT_TRUE(AsmApply());
  EXPECT_EQ(ROM[0x4000], 0xA9);
  EXPECT_EQ(ROM[0x4002], 0x8D);
  EXPECT_TRUE(AsmApply());   // again: the saved bytes stay the original ones
  // Undo works from the last line backwards and restores the bytes saved by the first apply; had
  // the second apply saved again, the STA would come back instead of the NOP.
  ASSERT_TRUE(AsmUndo());    // the STA goes, its bytes come back
  EXPECT_EQ(ROM[0x4002], 0xEA);
  EXPECT_EQ(ROM[0x4000], 0xA9);
  EXPECT_EQ(asm_state.undo_count, 2);
  ASSERT_TRUE(AsmUndo());
  EXPECT_EQ(ROM[0x4000], 0xD0);
  EXPECT_EQ(ROM[0x4001], 0xFE);
  EXPECT_FALSE(AsmUndo());
  EXPECT_EQ(AsmSaveQuestion(), "Undo all previously applied patches?");
  AsmOpen(0xFFFE);
  // Three bytes from $FFFE would end beyond $FFFF. The refused line is not kept, so the NOP takes
  // the same address and the question names a single byte, 0x7FFE + 16 = 0x800E.
  EXPECT_EQ(AsmEnter("JMP $1234"), AsmPastEnd);
  EXPECT_EQ(AsmEnter("NOP"), AsmAdded);
  EXPECT_EQ(AsmSaveQuestion(), "Write patch data to file at addresses 0x00800E - 0x00800E?");
}

TEST_F(DisasmTest, RomDataEditorSelectsOffsetsAndWritesHexDigits) {
  std::string error;
  // The flag chooses how the text is read: true for a file offset, false for a CPU address.
  // Offsets below 16 are in the header, and 0x8010 is the first byte after PRG.
  EXPECT_EQ(PatcherSelect("8", true, &error), -1);
  EXPECT_EQ(error, "Sorry, iNes Header editing isn't supported");
  EXPECT_EQ(PatcherSelect("8010", true, &error), -1);
  EXPECT_EQ(error, "Error: .Nes offset outside of PRG rom");
  EXPECT_EQ(PatcherSelect("C000", false, &error), 0x4010);
  EXPECT_EQ(PatcherCpuAddress(0x4010), 0xC000);
  EXPECT_EQ(PatcherDataText(0x4010), "D0 FE EA EA EA EA EA EA");
  EXPECT_EQ(PatcherApply(0x4010, "A9 10"), 2);
  EXPECT_EQ(PatcherDataText(0x4010), "A9 10 EA EA EA EA EA EA");
  // An odd number of digits is padded with a leading zero, so 123 becomes 01 23. The result is the
  // number of bytes written.
  EXPECT_EQ(PatcherApply(0x4010, "123"), 2);
  EXPECT_EQ(PatcherDataText(0x4010), "01 23 EA EA EA EA EA EA");
  EXPECT_EQ(PatcherApply(0x800F, "AABBCC"), 1);   // only the last PRG byte
  EXPECT_EQ(ROM[0x7FFF], 0xAA);
}

TEST_F(DisasmTest, PatchedImageIsWrittenBackWhole) {
  std::string path = ::testing::TempDir() + "patched_image.nes";
  // Removes a file left by an earlier run, so that the content checked below can only come from
  // this save.
  remove(path.c_str());
  ROM[0x10] = 0x42;
  ASSERT_TRUE(InesSave(path.c_str()));
  std::ifstream in(path, std::ios::binary);
  std::vector<uint8_t> file((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
  ASSERT_EQ(file.size(), image_.size());
  EXPECT_EQ(file[16 + 0x10], 0x42);
  // The header must come back unchanged, and the size check above covers the CHR part behind PRG.
  EXPECT_TRUE(std::equal(file.begin(), file.begin() + 16, image_.begin()));
  // An unwritable target fails and leaves nothing behind.
  EXPECT_FALSE(InesSave("/dev/null/x.nes"));
  remove(path.c_str());
}

}  // namespace
}  // namespace dbg_test
