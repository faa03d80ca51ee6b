// Game data of the iNES loader: wanted input devices, header corrections,
// games that need a battery and known bad dumps.
#include "core/ines.h"

// Holds the lookup data that the loader applies to a freshly hashed image. ApplyInputTable and
// CheckHeader scan the tables from the top and stop at the first match, so a new row must go
// before the end row. Input devices and corrections are keyed by CRC32, batteries and bad dumps by
// the last eight MD5 bytes.
const InesInputEntry ines_input_table[] = {
    {0x3A1694F9, 1, 1, 3},
    {0x24598791, -1, 2, 0},
    {0, -1, -1, -1},
};

// The row with 0x833 selects mapper 51 and drops the CHR ROM. Mirroring 20 is 0x14, which
// SetupMirroring treats as a one-screen code.
const InesCorrection ines_correction_table[] = {
    {0x9CBADC25, 5, 8},
    {0xA912B064, 0x833, -1},
    {0x243A8735, 32, 20},
    {0xA5E6BAF9, 4, 5},
    {0x404B2E8B, 4, 2},
    {0xAF5D7AA2, -1, 0},
    {0xE62E3382, 71, -1},
    {0, -1, -1},
};

// A match sets bit 1 of header byte 6 if it is clear. Zero ends the scan, so it cannot serve as a
// key.
const uint64_t ines_battery_keys[] = {
    0x498c10dc463cfe95ull, 0x6917ffcaca2d8466ull, 0xd63dcc68c2b20adcull,
    0x1b084107d0878bd0ull, 0x836c0ff4f3e06e45ull, 0,
};

// A match only prints the title in an error message; loading goes on. Titles may repeat, since
// each key stands for one particular dump.
const InesBadDump ines_bad_dumps[] = {
    {0xecf78d8a13a030a6ull, "Ai Sensei no Oshiete"},
    {0x10f90ba5bd55c22eull, "Alien Syndrome"},
    {0x4712856d3e12f21full, "Akumajou Densetsu"},
    {0x0d69ab3ad28ad1c2ull, "Banana"},
    {0x85d2c348a161cdbfull, "Bio Senshi Dan"},
    {0x18fdb7c16aa8cb5cull, "Bucky O'Hare"},
    {0xe27c48302108d11bull, "Chibi Maruko Chan"},
    {0x9d1f505c6ba507bfull, "Contra"},
    {0x60936436d3ea0ab6ull, "Crisis Force"},
    {0xcf31097ddbb03c5dull, "Crystalis (Prototype)"},
    {0x92080a8ce94200eaull, "Digital Devil Story II"},
    {0x97f133d8bc1c28dbull, "Dragon Ball"},
    {0x6c2a2f95c2fe4b6eull, "Dragon Ball"},
    {0x767aaff62963c58full, "Dragon Ball"},
    {0x500b267abb323005ull, "Dragon Warrior 4"},
    {0x02bdcf375704784bull, "Erika to Satoru no Yume Bouken"},
    {0xd4fea9d2633b9186ull, "Famista 91"},
    {0xfdf8c812839b61f0ull, "Famista 92"},
    {0xb5bb1d0fb47d0850ull, "Famista 93"},
    {0x30471e773f7cdc89ull, "Famista 94"},
    {0x76c5c44ffb4a0bd7ull, "Fantasy Zone"},
    {0x27da2b0c500dc346ull, "Fire Emblem"},
    {0xb470bfb90e2b1049ull, "Fire Emblem Gaiden"},
    {0x23214fe456fba2ceull, "Ganbare Goemon 2"},
    {0xbf8b22524e8329d9ull, "Ganbare Goemon Gaiden"},
    {0xa97041c3da0134e3ull, "Gegege no Kitarou 2"},
    {0x805db49a86db5449ull, "Goonies"},
    {0xc5abdaa65ac49b6bull, "Gradius 2"},
    {0x04afae4ad480c11cull, "Gradius 2"},
    {0x9b4bad37b5498992ull, "Gradius 2"},
    {0xb068d4ac10ef848eull, "Highway Star"},
    {0xbf5175271e5019c3ull, "Kaiketsu Yanchamaru 3"},
    {0xfb4b508a236bbba3ull, "Salamander"},
    {0x3716c4bebf885344ull, "Super Mario Bros."},
    {0x1895afc6eef26c7dull, "Super Mario Bros."},
    {0x103fc85d978b861bull, "Sweet Home"},
    {0xfffda4407d80885aull, "Sweet Home"},
    {0, nullptr},
};
