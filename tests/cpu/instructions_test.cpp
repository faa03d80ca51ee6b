// Single instructions against the logging bus: the exact sequence of bus
// accesses (dummy reads, double writes of read-modify-write, stores that go
// straight to RAM), the cycles charged, and the registers and flags left.
#include <ostream>
#include "tests/cpu/cpu_bus.h"

// The case table names only the fields a case needs; the rest keep their defaults.
#pragma GCC diagnostic ignored "-Wmissing-field-initializers"

namespace cpu_test {
namespace {

// Runs a table of one-instruction programs through a parameterized fixture, with separate tests
// for behaviour that spans instructions or happens outside them. For a table case, the runner
// loads the program and memory, sets the registers, takes one Step and compares whatever the case
// specifies. The shared fixture supplies the 64 KiB array, the logging handlers and the
// write-watch hook, so the log shows both handler accesses and stores that bypass them. The later
// tests follow cycles into the hook, and the last byte read through an unmapped address and
// through DMA.
constexpr int kKeep = -1;

// Fields are int so that kKeep, -1, cannot equal a register value of 0 to 255. The same type
// serves as input and as expectation, where kKeep means a default value in one and no check in the
// other.
struct Regs {
  int a = kKeep, x = kKeep, y = kKeep, p = kKeep, s = kKeep;
};

// Written straight into the memory array before the run, or compared straight with it afterwards,
// so it leaves no entry in the access log.
struct Poke {
  uint16_t address;
  uint8_t value;
};

// Designated initializers must follow declaration order in C++, so moving a member breaks the
// table. A case that omits cycles gets 0 there and fails, since an instruction takes at least 2.
struct InstructionCase {
  // Also becomes the GoogleTest name, so it must be unique and made of letters, digits and
  // underscores.
  const char* name;
  // Two branch cases start at 0x10FD so that the next instruction is at 0x10FF, the end of a page:
  // 0x10FF + 1 = 0x1100 crosses and costs 4 cycles, where a taken branch within the page costs 3.
  uint16_t pc = 0x8000;
  std::vector<uint8_t> program;
  Regs before;                 // kKeep: a = x = y = 0, p = I, s = 0xFD
  std::vector<Poke> memory;    // set before the instruction
  // Indexed loads pay one more cycle when the index carries into the high byte: 0x12FF + 1 =
  // 0x1300 makes LDA cost 5 instead of 4. STA indexed the same way costs 5 with or without a
  // carry.
  int cycles;                  // cycles charged, extra ones included
  // A branch offset is signed and counts from the next instruction: with the branch at 0x8000,
  // 0xFC is -4, so 0x8002 - 4 = 0x7FFE.
  int pc_after = kKeep;
  // p is compared as a whole byte, so flags the instruction leaves alone must be included, such as
  // I (0x04) from the default start. In axs_cb_borrow_keeps_v, A & X is 0x0F & 0xF3 = 0x03, and
  // 0x03 - 0x04 = 0xFF borrows: carry clears, N sets and V stays, taking p from 0x41 to 0xC0.
  Regs after;                  // kKeep: not checked
  // sha_9f stores A & X & (high byte of the address + 1): 0xFF & 0x0F & 0x13 = 0x03 at 0x1200.
  // tas_9b_sets_s puts A & X = 0x30 in s and stores 0x30 & 0x13 = 0x10.
  std::vector<Poke> expect;    // memory after
  // Entries stand in the order they happen: R for a read, W with its value for a write through a
  // handler, watch for the hook after a store. INC at 0x2000 thus logs W 2000=05, watch, W
  // 2000=06, watch, whereas INC at 0x10 logs a single watch, because zero-page stores skip the
  // handlers.
  std::vector<std::string> accesses;  // empty: not checked
};

// GoogleTest prints a failing parameter with this; without it the output would be a dump of the
// struct's bytes.
std::ostream& operator<<(std::ostream& out, const InstructionCase& c) { return out << c.name; }

// clang-format off
const InstructionCase kCases[] = {
  // Addressing and dummy reads.
  {.name = "jmp_indirect_takes_high_byte_from_same_page", .program = {0x6C, 0xFF, 0x10},
   .memory = {{0x10FF, 0x34}, {0x1000, 0x12}, {0x1100, 0x56}}, .cycles = 5, .pc_after = 0x1234,
   .accesses = {"R 8000", "R 8001", "R 8002", "R 10FF", "R 1000"}},
  {.name = "lda_abs_x_crossing_reads_unfixed_address_first", .program = {0xBD, 0xFF, 0x12},
   .before = {.x = 1}, .memory = {{0x1300, 0x99}, {0x1200, 0x11}}, .cycles = 5,
   .after = {.a = 0x99, .p = 0x84},
   .accesses = {"R 8000", "R 8001", "R 8002", "R 1200", "R 1300"}},
  {.name = "lda_abs_x_same_page_has_no_dummy_read", .program = {0xBD, 0xFF, 0x12},
   .before = {.x = 0}, .cycles = 4, .after = {.a = 0, .p = 0x06},
   .accesses = {"R 8000", "R 8001", "R 8002", "R 12FF"}},
  // The dummy read is one page below the target, whichever way bit 8 goes.
  {.name = "lda_abs_x_crossing_into_even_page", .program = {0xBD, 0xE0, 0x3F},
   .before = {.x = 0x22}, .memory = {{0x4002, 0x12}}, .cycles = 5, .after = {.a = 0x12},
   .accesses = {"R 8000", "R 8001", "R 8002", "R 3F02", "R 4002"}},
  {.name = "lda_abs_y_wraps_at_top_of_memory", .program = {0xB9, 0xFF, 0xFF},
   .before = {.y = 2}, .memory = {{0x0001, 0x21}}, .cycles = 5, .after = {.a = 0x21},
   .accesses = {"R 8000", "R 8001", "R 8002", "R FF01", "R 0001"}},
  {.name = "lda_ind_y_crossing", .program = {0xB1, 0x80}, .before = {.y = 1},
   .memory = {{0x0080, 0xFF}, {0x0081, 0x12}, {0x1300, 0x7F}}, .cycles = 6,
   .after = {.a = 0x7F, .p = 0x04},
   .accesses = {"R 8000", "R 8001", "R 0080", "R 0081", "R 1200", "R 1300"}},
  {.name = "lda_ind_y_crossing_into_even_page", .program = {0xB1, 0x80}, .before = {.y = 0x10},
   .memory = {{0x0080, 0xF8}, {0x0081, 0x11}, {0x1208, 0x01}}, .cycles = 6, .after = {.a = 0x01},
   .accesses = {"R 8000", "R 8001", "R 0080", "R 0081", "R 1108", "R 1208"}},
  {.name = "lda_ind_y_pointer_wraps_in_zero_page", .program = {0xB1, 0xFF}, .before = {.y = 0},
   .memory = {{0x00FF, 0x34}, {0x0000, 0x12}, {0x1234, 0x55}}, .cycles = 5, .after = {.a = 0x55},
   .accesses = {"R 8000", "R 8001", "R 00FF", "R 0000", "R 1234"}},
  {.name = "lda_ind_x_pointer_wraps_in_zero_page", .program = {0xA1, 0xFE}, .before = {.x = 1},
   .memory = {{0x00FF, 0x00}, {0x0000, 0x20}, {0x2000, 0x42}}, .cycles = 6, .after = {.a = 0x42},
   .accesses = {"R 8000", "R 8001", "R 00FF", "R 0000", "R 2000"}},
  {.name = "lda_zp_x_wraps_in_zero_page", .program = {0xB5, 0xF0}, .before = {.x = 0x20},
   .memory = {{0x0010, 0x80}}, .cycles = 4, .after = {.a = 0x80, .p = 0x84},
   .accesses = {"R 8000", "R 8001", "R 0010"}},
  {.name = "sta_abs_x_always_reads_first", .program = {0x9D, 0x00, 0x12},
   .before = {.a = 0x5A, .x = 0}, .cycles = 5,
   .accesses = {"R 8000", "R 8001", "R 8002", "R 1200", "W 1200=5A", "watch 1200"}},
  {.name = "sta_abs_x_crossing_costs_no_extra_cycle", .program = {0x9D, 0xFF, 0x12},
   .before = {.a = 0x5A, .x = 1}, .cycles = 5,
   .accesses = {"R 8000", "R 8001", "R 8002", "R 1200", "W 1300=5A", "watch 1300"}},
  {.name = "sta_ind_y", .program = {0x91, 0x80}, .before = {.a = 0x77, .y = 1},
   .memory = {{0x0080, 0xFF}, {0x0081, 0x12}}, .cycles = 6,
   .accesses = {"R 8000", "R 8001", "R 0080", "R 0081", "R 1200", "W 1300=77", "watch 1300"}},
  {.name = "sta_zp_goes_straight_to_ram", .program = {0x85, 0x10}, .before = {.a = 0x33},
   .cycles = 3, .expect = {{0x0010, 0x33}}, .accesses = {"R 8000", "R 8001", "watch 0010"}},
  {.name = "stx_zp_y", .program = {0x96, 0xFF}, .before = {.x = 0x44, .y = 0x02},
   .cycles = 4, .expect = {{0x0001, 0x44}}, .accesses = {"R 8000", "R 8001", "watch 0001"}},

  // Read-modify-write.
  {.name = "inc_abs_writes_old_then_new", .program = {0xEE, 0x00, 0x20},
   .memory = {{0x2000, 0x05}}, .cycles = 6, .after = {.p = 0x04},
   .accesses = {"R 8000", "R 8001", "R 8002", "R 2000", "W 2000=05", "watch 2000",
                "W 2000=06", "watch 2000"}},
  {.name = "inc_zp_writes_once", .program = {0xE6, 0x10}, .memory = {{0x0010, 0xFF}},
   .cycles = 5, .after = {.p = 0x06}, .expect = {{0x0010, 0x00}},
   .accesses = {"R 8000", "R 8001", "R 0010", "watch 0010"}},
  {.name = "dec_zp_x_wraps_and_writes_once", .program = {0xD6, 0xF0}, .before = {.x = 0x20},
   .memory = {{0x0010, 0x00}}, .cycles = 6, .after = {.p = 0x84}, .expect = {{0x0010, 0xFF}},
   .accesses = {"R 8000", "R 8001", "R 0010", "watch 0010"}},
  {.name = "asl_abs_x_dummy_read_then_two_writes", .program = {0x1E, 0xFF, 0x12},
   .before = {.x = 1}, .memory = {{0x1300, 0x81}}, .cycles = 7, .after = {.p = 0x05},
   .accesses = {"R 8000", "R 8001", "R 8002", "R 1200", "R 1300", "W 1300=81", "watch 1300",
                "W 1300=02", "watch 1300"}},
  {.name = "ror_accumulator_takes_carry_in", .program = {0x6A}, .before = {.a = 0x02, .p = 0x01},
   .cycles = 2, .after = {.a = 0x81, .p = 0x80}, .accesses = {"R 8000"}},

  // Branches.
  {.name = "branch_taken_across_page", .pc = 0x10FD, .program = {0xD0, 0x01},
   .before = {.p = 0x04}, .cycles = 4, .pc_after = 0x1100, .accesses = {"R 10FD", "R 10FE"}},
  {.name = "branch_not_taken_skips_operand_unread", .pc = 0x10FD, .program = {0xD0, 0x01},
   .before = {.p = 0x06}, .cycles = 2, .pc_after = 0x10FF, .accesses = {"R 10FD"}},
  {.name = "branch_taken_same_page", .program = {0xF0, 0x02}, .before = {.p = 0x06},
   .cycles = 3, .pc_after = 0x8004},
  {.name = "branch_backwards_across_page", .program = {0x10, 0xFC}, .cycles = 4,
   .pc_after = 0x7FFE},

  // Stack, calls and flags.
  {.name = "jsr_pushes_address_of_its_last_byte", .program = {0x20, 0x34, 0x12}, .cycles = 6,
   .pc_after = 0x1234, .after = {.s = 0xFB}, .expect = {{0x01FD, 0x80}, {0x01FC, 0x02}},
   .accesses = {"R 8000", "R 8001", "watch 01FD", "watch 01FC", "R 8002"}},
  {.name = "rts_pulls_through_the_bus", .program = {0x60}, .before = {.s = 0xFB},
   .memory = {{0x01FC, 0x02}, {0x01FD, 0x80}}, .cycles = 6, .pc_after = 0x8003,
   .after = {.s = 0xFD}, .accesses = {"R 8000", "R 01FC", "R 01FD"}},
  {.name = "rti_restores_all_of_p", .program = {0x40}, .before = {.s = 0xFA},
   .memory = {{0x01FB, 0xC3}, {0x01FC, 0x34}, {0x01FD, 0x12}}, .cycles = 6, .pc_after = 0x1234,
   .after = {.p = 0xC3, .s = 0xFD}},
  {.name = "brk_skips_a_byte_and_pushes_b", .program = {0x00}, .before = {.p = 0x01},
   .cycles = 7, .pc_after = 0x9000, .after = {.p = 0x05, .s = 0xFA},
   .expect = {{0x01FD, 0x80}, {0x01FC, 0x02}, {0x01FB, 0x31}},
   .accesses = {"R 8000", "watch 01FD", "watch 01FC", "watch 01FB", "R FFFE", "R FFFF"}},
  {.name = "php_sets_b_and_bit_5", .program = {0x08}, .before = {.p = 0x00}, .cycles = 3,
   .after = {.p = 0x00, .s = 0xFC}, .expect = {{0x01FD, 0x30}}},
  {.name = "plp_takes_all_eight_bits", .program = {0x28}, .before = {.s = 0xFC},
   .memory = {{0x01FD, 0xFF}}, .cycles = 4, .after = {.p = 0xFF, .s = 0xFD},
   .accesses = {"R 8000", "R 01FD"}},
  {.name = "pha_with_s_zero_writes_0100_and_wraps", .program = {0x48},
   .before = {.a = 0x66, .s = 0x00}, .cycles = 3, .after = {.s = 0xFF},
   .expect = {{0x0100, 0x66}}, .accesses = {"R 8000", "watch 0100"}},
  {.name = "txs_leaves_flags", .program = {0x9A}, .before = {.x = 0, .p = 0x00}, .cycles = 2,
   .after = {.p = 0x00, .s = 0x00}},
  {.name = "bit_copies_n_v_and_sets_z", .program = {0x24, 0x10}, .before = {.a = 0, .p = 0x01},
   .memory = {{0x0010, 0xC0}}, .cycles = 3, .after = {.p = 0xC3}},

  // Arithmetic.
  {.name = "adc_signed_overflow", .program = {0x69, 0x01}, .before = {.a = 0x7F, .p = 0x00},
   .cycles = 2, .after = {.a = 0x80, .p = 0xC0}},
  {.name = "adc_carry_out_and_zero", .program = {0x69, 0x01}, .before = {.a = 0xFF, .p = 0x00},
   .cycles = 2, .after = {.a = 0x00, .p = 0x03}},
  {.name = "adc_ignores_decimal_flag", .program = {0x69, 0x01}, .before = {.a = 0x09, .p = 0x08},
   .cycles = 2, .after = {.a = 0x0A, .p = 0x08}},
  {.name = "sbc_overflow_without_borrow", .program = {0xE9, 0x01}, .before = {.a = 0x80, .p = 0x01},
   .cycles = 2, .after = {.a = 0x7F, .p = 0x41}},
  {.name = "sbc_borrow_in", .program = {0xE9, 0x01}, .before = {.a = 0x01, .p = 0x00},
   .cycles = 2, .after = {.a = 0xFF, .p = 0x80}},
  {.name = "cmp_borrow", .program = {0xC9, 0x10}, .before = {.a = 0x0F, .p = 0x00}, .cycles = 2,
   .after = {.a = 0x0F, .p = 0x80}},
  {.name = "cpx_equal", .program = {0xE0, 0x10}, .before = {.x = 0x10, .p = 0x00}, .cycles = 2,
   .after = {.p = 0x03}},

  // Undocumented immediates.
  {.name = "anc_0b", .program = {0x0B, 0x80}, .before = {.a = 0xFF, .p = 0}, .cycles = 2,
   .after = {.a = 0x80, .p = 0x81}},
  {.name = "anc_2b", .program = {0x2B, 0x7F}, .before = {.a = 0xFF, .p = 1}, .cycles = 2,
   .after = {.a = 0x7F, .p = 0x00}},
  {.name = "alr_4b", .program = {0x4B, 0x03}, .before = {.a = 0xFF, .p = 0}, .cycles = 2,
   .after = {.a = 0x01, .p = 0x01}},
  {.name = "arr_6b_carry_from_bit_7", .program = {0x6B, 0xFF}, .before = {.a = 0xC0, .p = 0x01},
   .cycles = 2, .after = {.a = 0xE0, .p = 0x81}},
  {.name = "arr_6b_overflow_from_bits_6_and_5", .program = {0x6B, 0xFF},
   .before = {.a = 0x40, .p = 0x00}, .cycles = 2, .after = {.a = 0x20, .p = 0x40}},
  {.name = "xaa_8b", .program = {0x8B, 0x0F}, .before = {.a = 0x11, .x = 0xFF, .p = 0},
   .cycles = 2, .after = {.a = 0x0F, .p = 0x00}},
  {.name = "xaa_8b_zero", .program = {0x8B, 0x0F}, .before = {.a = 0x11, .x = 0x10, .p = 0},
   .cycles = 2, .after = {.a = 0x00, .p = 0x02}},
  {.name = "lxa_ab", .program = {0xAB, 0x55}, .before = {.a = 0x00, .p = 0}, .cycles = 2,
   .after = {.a = 0x44, .x = 0x44, .p = 0x00}},
  {.name = "axs_cb_borrow_keeps_v", .program = {0xCB, 0x04},
   .before = {.a = 0x0F, .x = 0xF3, .p = 0x41}, .cycles = 2,
   .after = {.a = 0x0F, .x = 0xFF, .p = 0xC0}},
  {.name = "axs_cb_no_borrow", .program = {0xCB, 0x03}, .before = {.a = 0x0F, .x = 0xF3, .p = 0},
   .cycles = 2, .after = {.x = 0x00, .p = 0x03}},
  {.name = "sbc_eb", .program = {0xEB, 0x01}, .before = {.a = 0x05, .p = 0x01}, .cycles = 2,
   .after = {.a = 0x04, .p = 0x01}},

  // Undocumented memory forms.
  {.name = "lax_zp_y", .program = {0xB7, 0xF0}, .before = {.y = 0x20},
   .memory = {{0x0010, 0x80}}, .cycles = 4, .after = {.a = 0x80, .x = 0x80, .p = 0x84}},
  {.name = "sax_zp_to_ram", .program = {0x87, 0x10}, .before = {.a = 0xF0, .x = 0x3C},
   .cycles = 3, .expect = {{0x0010, 0x30}}, .accesses = {"R 8000", "R 8001", "watch 0010"}},
  {.name = "dcp_abs_writes_twice_then_compares", .program = {0xCF, 0x00, 0x20},
   .before = {.a = 0x05}, .memory = {{0x2000, 0x06}}, .cycles = 6, .after = {.p = 0x07},
   .accesses = {"R 8000", "R 8001", "R 8002", "R 2000", "W 2000=06", "watch 2000",
                "W 2000=05", "watch 2000"}},
  {.name = "isb_zp", .program = {0xE7, 0x10}, .before = {.a = 0x10, .p = 0x01},
   .memory = {{0x0010, 0x0F}}, .cycles = 5, .after = {.a = 0x00, .p = 0x03},
   .expect = {{0x0010, 0x10}}},
  {.name = "rra_zp_adds_with_carry_from_rotate", .program = {0x67, 0x10},
   .before = {.a = 0x01, .p = 0x01}, .memory = {{0x0010, 0x02}}, .cycles = 5,
   .after = {.a = 0x82, .p = 0x80}, .expect = {{0x0010, 0x81}}},
  {.name = "slo_zp", .program = {0x07, 0x10}, .before = {.a = 0x01, .p = 0},
   .memory = {{0x0010, 0x80}}, .cycles = 5, .after = {.a = 0x01, .p = 0x01},
   .expect = {{0x0010, 0x00}}},
  {.name = "sre_ind_y_always_dummy_reads", .program = {0x53, 0x80}, .before = {.a = 0x0F, .y = 0},
   .memory = {{0x0080, 0x00}, {0x0081, 0x20}, {0x2000, 0x03}}, .cycles = 8,
   .after = {.a = 0x0E, .p = 0x05},
   .accesses = {"R 8000", "R 8001", "R 0080", "R 0081", "R 2000", "R 2000", "W 2000=03",
                "watch 2000", "W 2000=01", "watch 2000"}},
  {.name = "shx_9e_ands_high_byte_plus_one", .program = {0x9E, 0xFF, 0x12},
   .before = {.x = 0xFF, .y = 1}, .cycles = 5,
   .accesses = {"R 8000", "R 8001", "R 8002", "R 1200", "W 1300=13", "watch 1300"}},
  {.name = "shy_9c", .program = {0x9C, 0xFF, 0x12}, .before = {.x = 1, .y = 0xFF}, .cycles = 5,
   .expect = {{0x1300, 0x13}}},
  {.name = "sha_9f", .program = {0x9F, 0x00, 0x12}, .before = {.a = 0xFF, .x = 0x0F, .y = 0},
   .cycles = 5, .expect = {{0x1200, 0x03}}},
  {.name = "sha_93", .program = {0x93, 0x80}, .before = {.a = 0xFF, .x = 0xFF, .y = 1},
   .memory = {{0x0080, 0xFF}, {0x0081, 0x12}}, .cycles = 6,
   .accesses = {"R 8000", "R 8001", "R 0080", "R 0081", "R 1200", "W 1300=13", "watch 1300"}},
  {.name = "tas_9b_sets_s", .program = {0x9B, 0x00, 0x12}, .before = {.a = 0xF0, .x = 0x3F, .y = 0},
   .cycles = 5, .after = {.s = 0x30}, .expect = {{0x1200, 0x10}}},
  {.name = "las_bb_reads_writes_back_twice", .program = {0xBB, 0x00, 0x12},
   .before = {.y = 0, .s = 0x3F}, .memory = {{0x1200, 0xF3}}, .cycles = 4,
   .after = {.a = 0x33, .x = 0x33, .p = 0x04, .s = 0x33},
   .accesses = {"R 8000", "R 8001", "R 8002", "R 1200", "R 1200", "W 1200=F3", "watch 1200",
                "W 1200=F3", "watch 1200"}},

  // Undocumented no-operations.
  {.name = "nop_zp_skips_operand_unread", .program = {0x04, 0x10}, .cycles = 3, .pc_after = 0x8002,
   .accesses = {"R 8000"}},
  {.name = "nop_e2_costs_three", .program = {0xE2, 0x10}, .cycles = 3, .pc_after = 0x8002,
   .accesses = {"R 8000"}},
  {.name = "nop_abs_reads_target", .program = {0x0C, 0x00, 0x20}, .cycles = 4, .pc_after = 0x8003,
   .accesses = {"R 8000", "R 8001", "R 8002", "R 2000"}},
  {.name = "nop_abs_x_crossing", .program = {0x1C, 0xFF, 0x20}, .before = {.x = 1}, .cycles = 5,
   .accesses = {"R 8000", "R 8001", "R 8002", "R 2000", "R 2100"}},
  {.name = "nop_implied_1a", .program = {0x1A}, .cycles = 2, .pc_after = 0x8001,
   .after = {.a = 0, .x = 0, .y = 0, .p = 0x04, .s = 0xFD}, .accesses = {"R 8000"}},
};
// clang-format on

class Instruction : public CpuBusTest, public ::testing::WithParamInterface<InstructionCase> {};

// The register is promoted to int for the comparison, so expected values must be given as 0 to
// 255: 0xFF, not -1, which would switch the check off.
void ExpectReg(const char* what, int expected, uint8_t actual) {
  if (expected != kKeep) {
    EXPECT_EQ(actual, expected) << what;
  }
}

TEST_P(Instruction, AccessesCyclesAndResult) {
  const InstructionCase& c = GetParam();
  Load(c.pc, c.program);
  // Applied after the program, so the case's list wins where the two overlap. Unqualified memory
  // is the 64 KiB array, while c.memory is the list.
  for (const Poke& poke : c.memory) memory[poke.address] = poke.value;
  // StartAt clears irq_lines, dropping the reset that power-up left pending; otherwise Step would
  // begin with the reset sequence and its vector reads. It also sets p and s, so it must come
  // before the overrides below.
  StartAt(c.pc);
  cpu.a = c.before.a == kKeep ? 0 : c.before.a;
  cpu.x = c.before.x == kKeep ? 0 : c.before.x;
  cpu.y = c.before.y == kKeep ? 0 : c.before.y;
  if (c.before.p != kKeep) cpu.p = cpu.p_before = c.before.p;
  if (c.before.s != kKeep) cpu.s = c.before.s;
  access_log.clear();
  uint32_t start = cpu_timestamp;

  // Step gives the CPU 16 budget units, and even a 2-cycle instruction spends 96, so the budget is
  // below zero after one instruction and a second does not start.
  Step();

  // Taking the difference makes the case independent of where the counter stood, and unsigned
  // arithmetic keeps it right across a wrap.
  EXPECT_EQ(cpu_timestamp - start, static_cast<uint32_t>(c.cycles));
  if (c.pc_after != kKeep) {
    EXPECT_EQ(cpu.pc, c.pc_after);
  }
  ExpectReg("a", c.after.a, cpu.a);
  ExpectReg("x", c.after.x, cpu.x);
  ExpectReg("y", c.after.y, cpu.y);
  ExpectReg("p", c.after.p, cpu.p);
  ExpectReg("s", c.after.s, cpu.s);
  for (const Poke& poke : c.expect) EXPECT_EQ(memory[poke.address], poke.value) << Hex(poke.address, 4);
  // An instruction reads at least its opcode, so an empty list cannot be a real expectation and is
  // free to mean no check.
  if (!c.accesses.empty()) {
    EXPECT_EQ(access_log, c.accesses);
  }
}

INSTANTIATE_TEST_SUITE_P(Table, Instruction, ::testing::ValuesIn(kCases),
                         [](const auto& info) { return std::string(info.param.name); });

// The cycles charged inside an instruction (page crossing, taken branches)
// reach the hooks with the next opcode fetch, added to its base cycles.
TEST_F(CpuBusTest, ExtraCyclesReachTheHooksAtTheNextFetch) {
  // Static so that a lambda without captures can reach it, and cleared because a static outlives
  // one run of the test.
  static std::vector<int> seen;
  seen.clear();
  game_hooks.cpu_cycle = [](int cycles) { seen.push_back(cycles); };
  // StartAt leaves Z clear, so the branch is taken, and 0x80FF + 1 = 0x8100 lies on another page:
  // 2 base cycles, 1 for taking it and 1 for the crossing.
  Load(0x80FD, {0xD0, 0x01, 0xEA, 0xEA});  // BNE to 0x8100 (4 cycles), then NOP
  Load(0x8100, {0xEA});
  StartAt(0x80FD);
  Step();
  Step();
  // BNE's own fetch reports its base 2. The 2 extra cycles wait in pending_cycles and arrive
  // together with NOP's 2.
  EXPECT_EQ(seen, (std::vector<int>{2, 2 + 2}));
  EXPECT_EQ(cpu.pending_cycles, 0);
}

// An address nobody serves reads the last byte the CPU read, here the high
// byte of the instruction's own operand.
TEST_F(CpuBusTest, UnmappedReadGivesTheLastByteRead) {
  // The logging handler would give 0 from the cleared array. The operand bytes, 0x00 and 0x50,
  // differ as well, so the result shows that the later one stayed on the bus.
  bus_readers[0x5000] = BusOpenBusRead;
  Load(0x8000, {0xAD, 0x00, 0x50});  // LDA $5000
  StartAt(0x8000);
  Step();
  EXPECT_EQ(cpu.a, 0x50);
  EXPECT_EQ(cpu.data_bus, 0x50);
}

// Makes three kinds of access outside an instruction. CpuBusRead updates data_bus and takes no
// time; CpuDmaRead also updates it, CpuDmaWrite does not, and the two together take two cycles.
TEST_F(CpuBusTest, BusReadAndDmaKeepTheDataLatch) {
  memory[0x1234] = 0xAB;
  EXPECT_EQ(CpuBusRead(0x1234), 0xAB);
  EXPECT_EQ(cpu.data_bus, 0xAB);
  EXPECT_EQ(cpu_timestamp, 0u);  // no cycles for a tool's read
  memory[0x4321] = 0xCD;
  EXPECT_EQ(CpuDmaRead(0x4321), 0xCD);
  EXPECT_EQ(cpu.data_bus, 0xCD);
  CpuDmaWrite(0x2004, 0x11);
  EXPECT_EQ(cpu.data_bus, 0xCD);  // writes leave the latch alone
  EXPECT_EQ(memory[0x2004], 0x11);
  EXPECT_EQ(cpu_timestamp, 2u);
  // Held for the next opcode fetch, which passes them to the cycle hook.
  EXPECT_EQ(cpu.pending_cycles, 2);
  // The budget counts 48 units for a CPU cycle here, so two DMA cycles take it from 0 to -96.
  EXPECT_EQ(cpu.cycle_budget, -96);
  // The watch hook runs after the store, so its entry follows W 2004=11.
  EXPECT_EQ(access_log.back(), "watch 2004");
}

}  // namespace
}  // namespace cpu_test
