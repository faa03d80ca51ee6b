// The Dreamtech board (DREAMTECH01) and the CNROM protection of 181: one
// row per sequence of writes with the banks each selects on BoardTest's
// tagged image.
// Boards: Dreamtech01Init Cnrom181Init.
#include "tests/boards/bank_table.h"
#include "core/boards/families.h"

namespace {

#define CHR_RAM {kRam, kRam, kRam, kRam, kRam, kRam, kRam, kRam}
#define CHR_OFF {0xFFFF, 0xFFFF, 0xFFFF, 0xFFFF, 0xFFFF, 0xFFFF, 0xFFFF, 0xFFFF}

const BankCase kSmallUnlicensed[] = {
    {"dreamtech_power", Dreamtech01Init, {}, {0, 1, 16, 17}, CHR_RAM, NT_ANY, 256, 0},
    {"dreamtech_bank", Dreamtech01Init, {{0x5020, 0x0B}}, {6, 7, 16, 17}, CHR_RAM, NT_ANY, 256, 0},
    {"dreamtech_other_address", Dreamtech01Init, {{0x5021, 3}, {0x8000, 3}}, {0, 1, 16, 17}, CHR_RAM, NT_ANY, 256,
     0},
    // 181: bus conflicts with the tagged bytes ($C000 reads 126 on 1 MiB).
    {"b181_power_disabled", Cnrom181Init, {}, {0, 1, 126, 127}, CHR_OFF},
    {"b181_key_enables", Cnrom181Init, {{0xE000, 0x01}}, {0, 1, 126, 127}, CHR_DEFAULT},
    {"b181_other_value_disables", Cnrom181Init, {{0xE000, 0x01}, {0xE000, 0x0F}}, {0, 1, 126, 127}, CHR_OFF},
    {"b181_bus_conflict", Cnrom181Init, {{0xC000, 0x01}}, {0, 1, 126, 127}, CHR_OFF},
};
BANK_TABLE_TEST(SmallUnlicensedBanks, kSmallUnlicensed);

}  // namespace
