// The selection tables: iNES numbers and UNIF names to board inits.
#include "core/boards/board.h"
#include "core/boards/families.h"

const BoardListEntry board_list[] = {
    {0, NromInit},
    {2, Latch2Init}, {3, Latch3Init}, {7, Latch7Init}, {11, Latch11Init}, {13, Latch13Init},
    {58, AddrLatch58Init}, {60, AddrLatch60Init},
    {66, Latch66Init}, {70, Latch70Init}, {78, Latch78Init}, {87, Latch87Init},
    {93, Latch93Init}, {94, Latch94Init}, {107, Latch107Init}, {113, Latch113Init},
    {140, Latch140Init}, {144, Latch144Init}, {152, Latch152Init}, {180, Latch180Init},
    {184, Latch184Init}, {200, AddrLatch200Init}, {240, Latch240Init},
    // MMC1 family
    {1, Mmc1InesInit}, {105, Mmc1Ines105Init}, {155, Mmc1Ines155Init},
    // MMC3 family
    {4, Mmc3InesInit}, {118, Mmc3Ines118Init}, {250, Mmc3Ines250Init},
    {-1, nullptr},
};

const UnifBoardEntry unif_board_list[] = {
    {"NROM", NromInit, 0}, {"NROM-128", NromInit, 0}, {"NROM-256", NromInit, 0},
    {"RROM", NromInit, 0}, {"RROM-128", NromInit, 0},
    {"ANROM", Latch7Init, 0}, {"CPROM", Latch13Init, 2}, {"CNROM", Latch3Init, 0},
    {"MHROM", Latch66Init, 0}, {"UNROM", Latch2Init, 0}, {"SUNSOFT_UNROM", Latch93Init, 0},
    {"A65AS", LatchA65asInit, 0}, {"GK-192", AddrLatch58Init, 0}, {"D1038", AddrLatch60Init, 0},
    {"CC-21", AddrLatchCc21Init, 0},
    // MMC1 family
    {"SAROM", Mmc1SaromInit, 0}, {"SBROM", Mmc1SbromInit, 0}, {"SCROM", Mmc1ScromInit, 0},
    {"SEROM", Mmc1SeromInit, 0}, {"SGROM", Mmc1SgromInit, 0}, {"SKROM", Mmc1SkromInit, 0},
    {"SLROM", Mmc1SlromInit, 0}, {"SL1ROM", Mmc1Sl1romInit, 0}, {"SNROM", Mmc1SnromInit, 0},
    {"SOROM", Mmc1SoromInit, 0},
    // MMC3 family
    {"HKROM", Mmc3HkromInit, 0}, {"TKSROM", Mmc3Ines118Init, 0}, {"TLSROM", Mmc3TlsromInit, 0},
    {"TSROM", Mmc3TsromInit, 0}, {"TKROM", Mmc3TkromInit, 0}, {"TLROM", Mmc3TlromInit, 0},
    {"TVROM", Mmc3TlromInit, 1}, {"TGROM", Mmc3TlromInit, 0}, {"TR1ROM", Mmc3TlromInit, 1},
    {"TFROM", Mmc3TlromInit, 0}, {"TEROM", Mmc3TlromInit, 0},
    {nullptr, nullptr, 0},
};
