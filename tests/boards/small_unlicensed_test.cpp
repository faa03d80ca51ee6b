// The Dreamtech board (DREAMTECH01) and the CNROM protection of 181: one
// row per sequence of writes with the banks each selects on BoardTest's
// tagged image.
// Boards: Dreamtech01Init Cnrom181Init.
#include "core/boards/families.h"
#include "tests/boards/bank_table.h"
#include "tests/boards/cart_image.h"

namespace {

#define CHR_RAM {kRam, kRam, kRam, kRam, kRam, kRam, kRam, kRam}
#define CHR_OFF {0xFFFF, 0xFFFF, 0xFFFF, 0xFFFF, 0xFFFF, 0xFFFF, 0xFFFF, 0xFFFF}

const BankCase kSmallUnlicensed[] = {
    // $C000 holds the image's last 16 KiB; the register takes four bits and answers wherever
    // A15-A12 and A5-A4 read $5020 ($5030 and $5010 are other addresses).
    {"dreamtech_power", Dreamtech01Init, {}, {0, 1, 30, 31}, CHR_RAM, NT_ANY, 256, 0},
    {"dreamtech_bank", Dreamtech01Init, {{0x5020, 0x0B}}, {22, 23, 30, 31}, CHR_RAM, NT_ANY, 256, 0},
    {"dreamtech_mirror_address",
     Dreamtech01Init,
     {{0x5F2D, 0x05}},
     {10, 11, 30, 31},
     CHR_RAM,
     NT_ANY,
     256,
     0},
    {"dreamtech_other_address",
     Dreamtech01Init,
     {{0x5030, 3}, {0x5010, 3}, {0x8000, 3}},
     {0, 1, 30, 31},
     CHR_RAM,
     NT_ANY,
     256,
     0},
    {"dreamtech_128k_wraps", Dreamtech01Init, {{0x5020, 0x0B}}, {6, 7, 14, 15}, CHR_RAM, NT_ANY, 128, 0},
    // 181: bus conflicts with the tagged bytes ($C000 reads 126 on 1 MiB).
    {"b181_power_disabled", Cnrom181Init, {}, {0, 1, 126, 127}, CHR_OFF},
    {"b181_key_enables", Cnrom181Init, {{0xE000, 0x01}}, {0, 1, 126, 127}, CHR_DEFAULT},
    {"b181_other_value_disables", Cnrom181Init, {{0xE000, 0x01}, {0xE000, 0x0F}}, {0, 1, 126, 127}, CHR_OFF},
    {"b181_bus_conflict", Cnrom181Init, {{0xC000, 0x01}}, {0, 1, 126, 127}, CHR_OFF},
};
BANK_TABLE_TEST(SmallUnlicensedBanks, kSmallUnlicensed);

// The Korean Igo image is 144 KiB (eight switchable banks and the fixed
// one): through either header, bank 8 stays at $C000 and is also bank 8.
class DreamtechImage : public CartImageTest {};

TEST_F(DreamtechImage, GameSizedImageKeepsBankEightFixed) {
  std::vector<uint8_t> nes2 = Ines(521 & 0xFF, 144, 0, 0, 0);
  nes2[8] |= 521 >> 8;
  const std::vector<uint8_t> images[] = {nes2, Unif("DREAMTECH01", 144, 0)};
  for (const std::vector<uint8_t>& image : images) {
    Load(image, image[0] == 'U' ? "igo.unf" : "igo.nes");
    EXPECT_EQ(Prg(0x8000), 0);
    EXPECT_EQ(Prg(0xC000), 16);
    EXPECT_EQ(Prg(0xE000), 17);
    Write(0x5020, 7);
    EXPECT_EQ(Prg(0x8000), 14);
    Write(0x5020, 8);
    EXPECT_EQ(Prg(0x8000), 16);
    EXPECT_EQ(Prg(0xC000), 16);
  }
}

}  // namespace
