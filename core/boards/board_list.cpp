// The selection tables: iNES numbers and UNIF names to board inits. These
// are the only list of boards; the bounds sweep, the board fuzzer and
// docs/boards.md (scripts/boards_doc.py) all read them. Keep each family's
// rows together under its comment; a row is {number, init} or
// {"NAME", init, flags}.
#include "core/boards/board.h"
#include "core/boards/families.h"

const BoardListEntry board_list[] = {
    // NROM (no latch)
    {0, NromInit},
    // Data-latch boards
    {2, Latch2Init},
    {3, Latch3Init},
    {7, Latch7Init},
    {11, Latch11Init},
    {13, Latch13Init},
    {66, Latch66Init},
    {70, Latch70Init},
    {78, Latch78Init},
    {87, Latch87Init},
    {93, Latch93Init},
    {94, Latch94Init},
    {107, Latch107Init},
    {113, Latch113Init},
    {140, Latch140Init},
    {144, Latch144Init},
    {152, Latch152Init},
    {180, Latch180Init},
    {184, Latch184Init},
    {240, Latch240Init},
    // Address-latch multicarts
    {58, AddrLatch58Init},
    {60, AddrLatch60Init},
    {200, AddrLatch200Init},
    // Address-latch board with a protection port
    {216, AddrLatch216Init},
    // Multicarts with two latches or a lock
    {57, Multi57Init},
    {226, Multi226Init},
    {235, Multi235Init},
    // Sachen latch-and-command boards
    {133, Sachen133Init},
    {137, Sachen137Init},
    {138, Sachen138Init},
    {139, Sachen139Init},
    {141, Sachen141Init},
    {143, Sachen143Init},
    {145, Sachen145Init},
    {146, Sachen146Init},
    {147, Sachen147Init},
    {148, Sachen148Init},
    {149, Sachen149Init},
    {150, Sachen150Init},
    {243, Sachen243Init},
    // Unlicensed single-game boards
    {112, Pirate112Init},
    {117, FutureMedia117Init},
    {132, Txc132Init},
    {185, Cnrom185Init},
    {188, Karaoke188Init},
    // SMB2J conversion
    {43, Smb2j43Init},
    // Nanjing FC-001
    {163, Nanjing163Init},
    // MMC1 family
    {1, Mmc1InesInit},
    {105, Mmc1Ines105Init},
    {155, Mmc1Ines155Init},
    // MMC3 family
    {4, Mmc3InesInit},
    {12, Mmc3Ines12Init},
    {37, Mmc3Ines37Init},
    {44, Mmc3Ines44Init},
    {45, Mmc3Ines45Init},
    {47, Mmc3Ines47Init},
    {49, Mmc3Ines49Init},
    {52, Mmc3Ines52Init},
    {74, Mmc3Ines74Init},
    {114, Mmc3Ines114Init},
    {115, Mmc3Ines115Init},
    {116, Mmc3Ines116Init},
    {118, Mmc3Ines118Init},
    {119, Mmc3Ines119Init},
    {165, Mmc3Ines165Init},
    {182, Mmc3Ines182Init},
    {187, Mmc3Ines187Init},
    {189, Mmc3Ines189Init},
    {191, Mmc3Ines191Init},
    {192, Mmc3Ines192Init},
    {194, Mmc3Ines194Init},
    {195, Mmc3Ines195Init},
    {198, Mmc3Ines198Init},
    {199, Mmc3Ines199Init},
    {205, Mmc3Ines205Init},
    {208, Mmc3Ines208Init},
    {215, Mmc3Ines215Init},
    {217, Mmc3Ines217Init},
    {218, Mmc3Ines218Init},
    {219, Mmc3Ines219Init},
    {221, Mmc3Ines221Init},
    {245, Mmc3Ines245Init},
    {249, Mmc3Ines249Init},
    {250, Mmc3Ines250Init},
    {254, Mmc3Ines254Init},
    // MMC5
    {5, Mmc5InesInit},
    // Namco 163 family
    {19, Namco163Ines19Init},
    {210, Namco163Ines210Init},
    // Select/data register pair boards
    {88, Namco88Init},
    {95, Namco95Init},
    {154, Namco154Init},
    {206, Namco206Init},
    // 90 family
    {90, Jy90Init},
    {160, Jy160Init},
    {209, Jy209Init},
    {211, Jy211Init},
    // CNROM protection with another key
    {181, Cnrom181Init},
    // VRC4-compatible pirate board
    {183, Vrc4Ines183Init},
    // Dongda/Yancheng with a serial EEPROM
    {164, Dongda164Init},
    // Fukutake Study Box
    {186, StudyBox186Init},
    // Pirate VRC2-like board
    {222, Pirate222Init},
    // Homebrew boards
    {28, Homebrew28Init},
    {30, Homebrew30Init},
    {31, Homebrew31Init},
    {111, Homebrew111Init},
    // Multicarts known by their UNIF names
    {53, MenuSupervisionInit},
    {233, Menu42in1Init},
    {236, Multi236Init},
    {-1, nullptr},
};

const UnifBoardEntry unif_board_list[] = {
    // NROM (no latch)
    {"NROM", NromInit, 0},
    {"NROM-128", NromInit, 0},
    {"NROM-256", NromInit, 0},
    {"RROM", NromInit, 0},
    {"RROM-128", NromInit, 0},
    // Data-latch boards
    {"ANROM", Latch7Init, 0},
    {"CPROM", Latch13Init, 2},
    {"CNROM", Latch3Init, 0},
    {"MHROM", Latch66Init, 0},
    {"UNROM", Latch2Init, 0},
    {"SUNSOFT_UNROM", Latch93Init, 0},
    {"A65AS", LatchA65asInit, 0},
    // Address-latch multicarts
    {"GK-192", AddrLatch58Init, 0},
    {"D1038", AddrLatch60Init, 0},
    {"CC-21", AddrLatchCc21Init, 0},
    {"NovelDiamond9999999in1", AddrLatchNovelInit, 0},
    // Multicarts with two latches or a lock
    {"70in1", Multi236Init, 0},
    {"70in1B", Multi236Init, 0},
    {"T-262", MultiT262Init, 0},
    {"8157", Multi8157Init, 0},
    {"EDU2000", MultiEdu2000Init, 0},
    // Sachen latch-and-command boards
    {"TC-U01-1.5M", Sachen147Init, 0},
    {"Sachen-8259A", Sachen141Init, 0},
    {"Sachen-8259B", Sachen138Init, 0},
    {"Sachen-8259C", Sachen139Init, 0},
    {"Sachen-8259D", Sachen137Init, 0},
    {"Sachen-74LS374N", Sachen150Init, 0},
    {"Sachen-74LS374NA", Sachen243Init, 0},
    {"SA-016-1M", Sachen146Init, 0},
    {"SA-72007", Sachen145Init, 0},
    {"SA-72008", Sachen133Init, 0},
    {"SA-0036", Sachen149Init, 0},
    {"SA-0037", Sachen148Init, 0},
    {"SA-NROM", Sachen143Init, 0},
    // Unlicensed single-game boards
    {"22211", Txc132Init, 0},
    {"MARIO1-MALEE2", Mario1Malee2Init, 0},
    // MMC1 family
    {"SAROM", Mmc1SaromInit, 0},
    {"SBROM", Mmc1SbromInit, 0},
    {"SCROM", Mmc1ScromInit, 0},
    {"SEROM", Mmc1SeromInit, 0},
    {"SGROM", Mmc1SgromInit, 0},
    {"SKROM", Mmc1SkromInit, 0},
    {"SLROM", Mmc1SlromInit, 0},
    {"SL1ROM", Mmc1Sl1romInit, 0},
    {"SNROM", Mmc1SnromInit, 0},
    {"SOROM", Mmc1SoromInit, 0},
    // MMC3 family
    {"HKROM", Mmc3HkromInit, 0},
    {"TKSROM", Mmc3Ines118Init, 0},
    {"TLSROM", Mmc3TlsromInit, 0},
    {"TSROM", Mmc3TsromInit, 0},
    {"TKROM", Mmc3TkromInit, 0},
    {"TLROM", Mmc3TlromInit, 0},
    {"TVROM", Mmc3TlromInit, 1},
    {"TGROM", Mmc3TlromInit, 0},
    {"TR1ROM", Mmc3TlromInit, 1},
    {"TFROM", Mmc3TlromInit, 0},
    {"TEROM", Mmc3TlromInit, 0},
    {"TQROM", Mmc3Ines119Init, 0},
    {"H2288", Mmc3H2288Init, 0},
    {"KOF97", Mmc3Kof97Init, 0},
    {"SL1632", Mmc3Ines219Init, 0},
    {"SHERO", Mmc3SheroInit, 0},
    {"8237", Mmc3Ines215Init, 0},
    {"FK23C", Mmc3Ines221Init, 0},
    {"603-5052", Mmc36035052Init, 0},
    {"SuperHIK8in1", Mmc3Ines45Init, 0},
    {"Super24in1SC03", Mmc3Super24in1Init, 0},
    // MMC5
    {"EKROM", Mmc5EkromInit, 0},
    {"ELROM", Mmc5ElromInit, 0},
    {"ETROM", Mmc5EtromInit, 0},
    {"EWROM", Mmc5EwromInit, 0},
    // 90 family
    {"TEK90", Jy90Init, 0},
    {"13in1JY110", Jy295Init, 0},
    // Multicarts whose menu returns on reset
    {"Supervision16in1", MenuSupervisionInit, 0},
    {"42in1ResetSwitch", Menu42in1Init, 0},
    // Dreamtech
    {"DREAMTECH01", Dreamtech01Init, 0},
    // Konami QTa adapter (VRC5)
    {"KONAMI-QTAI", KonamiQtaInit, 0},
    // Kaiser KS-7057
    {"KS7057", Kaiser7057Init, 0},
    // PB011003-3x1 multicart
    {"64in1NoRepeat", Bmc64in1NoRepeatInit, 0},
    {nullptr, nullptr, 0},
};

// clang-format off
// NES 2.0: numbers above 255 and submappers that choose another init than
// the number's row; a row is {number, submapper, init, flags}, submapper -1
// for every submapper without a row of its own.
const Nes2BoardEntry nes2_board_list[] = {
    // NES 2.0 numbers of boards known by their UNIF names
    {263, -1, Mmc3Kof97Init, 0}, {265, -1, MultiT262Init, 0}, {295, -1, Jy295Init, 0},
    {301, -1, Multi8157Init, 0}, {302, -1, Kaiser7057Init, 0}, {314, -1, Bmc64in1NoRepeatInit, 0},
    {329, -1, MultiEdu2000Init, 0}, {521, -1, Dreamtech01Init, 0}, {547, -1, KonamiQtaInit, 0},
    // MMC1 variants
    {1, 3, Mmc1Ines155Init, 0}, {1, 5, Mmc1SeromInit, 0},
    // MMC3 variants
    {4, 1, Mmc3HkromInit, 0}, {4, 2, Mmc3InesHardWiredInit, 0}, {4, 3, Mmc3InesAccInit, 0}, {4, 4, Mmc3InesNecInit, 0},
    // Data-latch variants
    {78, 3, Latch78HolyDiverInit, 0},
    {-1, -1, nullptr, 0},
};

// Submappers the boards tell apart themselves, or that by definition act
// as submapper 0 (the deprecated MMC1 board names, told by the sizes).
const Nes2Submapper nes2_submappers[] = {
    {1, 1, 2}, {1, 4, 4}, {16, 4, 5}, {19, 1, 5}, {21, 1, 2}, {23, 1, 3}, {25, 1, 3}, {30, 1, 4}, {32, 1, 1}, {34, 1, 2},
    {68, 1, 1}, {71, 1, 1}, {78, 1, 1}, {91, 1, 1}, {185, 4, 7}, {210, 1, 2},
    {-1, 0, 0},
};

// Submappers that are old names of other boards, and those no board here can run.
const Nes2Renumber nes2_renumbered[] = {
    {1, 6, -1, 0, "is the 2ME card of the Famicom Network System, which is not emulated: its games need the network adapter, and how the card's EEPROM is driven through the MMC1's CHR lines is not described well enough to build it"},
    {16, 1, 16, 5, "is the old name of mapper 159 (LZ93D50 with a 24C01 EEPROM); the EEPROM is not emulated, so it runs as the LZ93D50 alone (16.5) and the game's EEPROM saves are not kept"},
    {16, 2, 157, 0, "is the old name of mapper 157 (Datach)"},
    {16, 3, 153, 0, "is the old name of mapper 153 (LZ93D50 with 8 KiB of work RAM)"},
    {-1, 0, 0, 0, nullptr},
};
// clang-format on

// Old-style mappers, set up by the framework's old-style power-on.
const OldStyleEntry old_style_table[] = {
    // Konami VRC
    {21, Vrc4Ines21Init}, {22, Vrc2Ines22Init}, {23, Vrc4Ines23Init}, {25, Vrc4Ines25Init}, {27, Vrc4Ines27Init},
    {24, Vrc6Ines24Init}, {26, Vrc6Ines26Init}, {73, Vrc3Ines73Init}, {75, Vrc1Ines75Init},
    {85, Vrc7Ines85Init}, {151, Vrc1Ines151Init},
    // Sunsoft
    {67, Sunsoft3Ines67Init}, {68, Sunsoft4Ines68Init}, {69, SunsoftFme7Ines69Init}, {89, Sunsoft2Ines89Init},
    // MMC2 and MMC4
    {9, Mapper9Init}, {10, Mapper10Init},
    // Cycle-counter boards
    {16, Mapper16Init}, {17, Mapper17Init}, {18, Mapper18Init}, {153, Mapper153Init}, {157, Mapper157Init},
    // Register-file boards
    {32, Mapper32Init}, {33, Mapper33Init}, {40, Mapper40Init}, {48, Mapper48Init}, {65, Mapper65Init},
    {80, Mapper80Init}, {82, Mapper82Init}, {97, Mapper97Init}, {207, Mapper207Init},
    // Board 64
    {64, Mapper64Init},
    // Small old-style boards
    {8, Mapper8Init}, {15, Mapper15Init}, {34, Mapper34Init}, {46, Mapper46Init}, {71, Mapper71Init},
    {72, Mapper72Init}, {76, Mapper76Init}, {77, Mapper77Init}, {79, Mapper79Init}, {86, Mapper86Init},
    {92, Mapper92Init}, {156, Mapper156Init},
    // Discrete-logic multicarts
    {41, Multicart41Init}, {51, Multicart51Init}, {59, Multicart59Init}, {61, Multicart61Init},
    {201, Multicart201Init}, {202, Multicart202Init}, {203, Multicart203Init}, {204, Multicart204Init},
    {212, Multicart212Init}, {214, Multicart214Init}, {225, Multicart225Init}, {227, Multicart227Init},
    {228, Multicart228Init}, {229, Multicart229Init}, {230, Multicart230Init}, {231, Multicart231Init},
    {232, Multicart232Init}, {234, Multicart234Init}, {241, Multicart241Init}, {242, Multicart242Init},
    {255, Multicart255Init},
    // Unlicensed bank-register boards
    {193, Pirate193Init}, {246, Pirate246Init}, {166, Subor166Init}, {167, Subor167Init},
    {42, Fds42Init}, {50, Fds50Init},
    // Bandai Oeka Kids
    {96, Oeka96Init},
    // Disk-image copier
    {6, Copier6Init},
    // Vs. System default board
    {99, Vs99Init},
    // Boards banked by the written address
    {62, Multicart62Init}, {213, Multicart213Init}, {244, Decathlon244Init},
    // Fighting-game ASICs
    {83, Cony83Init}, {91, Jy91Init},
    {-1, nullptr},
};
