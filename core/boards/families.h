#pragma once
// Board inits of every family, as the selection tables name them.
#include "core/bus.h"

// No latch.
void NromInit(CartInfo* info);

// Data-latch boards.
void Latch2Init(CartInfo* info);
void Latch3Init(CartInfo* info);
void Latch7Init(CartInfo* info);
void Latch11Init(CartInfo* info);
void Latch13Init(CartInfo* info);
void Latch66Init(CartInfo* info);
void Latch70Init(CartInfo* info);
void Latch78Init(CartInfo* info);
void Latch78HolyDiverInit(CartInfo* info);
void Latch87Init(CartInfo* info);
void Latch93Init(CartInfo* info);
void Latch94Init(CartInfo* info);
void Latch107Init(CartInfo* info);
void Latch113Init(CartInfo* info);
void Latch140Init(CartInfo* info);
void Latch144Init(CartInfo* info);
void Latch152Init(CartInfo* info);
void Latch180Init(CartInfo* info);
void Latch184Init(CartInfo* info);
void Latch240Init(CartInfo* info);
void LatchA65asInit(CartInfo* info);

// Address-latch multicarts.
void AddrLatch58Init(CartInfo* info);
void AddrLatch60Init(CartInfo* info);
void AddrLatch200Init(CartInfo* info);
void AddrLatchCc21Init(CartInfo* info);
void AddrLatch216Init(CartInfo* info);
void AddrLatchNovelInit(CartInfo* info);

// MMC1 family.
void Mmc1InesInit(CartInfo* info);
void Mmc1Ines105Init(CartInfo* info);
void Mmc1Ines155Init(CartInfo* info);
void Mmc1SaromInit(CartInfo* info);
void Mmc1SbromInit(CartInfo* info);
void Mmc1ScromInit(CartInfo* info);
void Mmc1SeromInit(CartInfo* info);
void Mmc1SgromInit(CartInfo* info);
void Mmc1SkromInit(CartInfo* info);
void Mmc1SlromInit(CartInfo* info);
void Mmc1Sl1romInit(CartInfo* info);
void Mmc1SnromInit(CartInfo* info);
void Mmc1SoromInit(CartInfo* info);

// MMC3 family.
void Mmc3InesInit(CartInfo* info);
void Mmc3InesNecInit(CartInfo* info);
void Mmc3InesAccInit(CartInfo* info);
void Mmc3InesHardWiredInit(CartInfo* info);
void Mmc3HkromInit(CartInfo* info);
void Mmc3TsromInit(CartInfo* info);
void Mmc3TkromInit(CartInfo* info);
void Mmc3TlromInit(CartInfo* info);
void Mmc3Ines118Init(CartInfo* info);
void Mmc3TlsromInit(CartInfo* info);
void Mmc3Ines250Init(CartInfo* info);
void Mmc3Ines12Init(CartInfo* info);
void Mmc3Ines37Init(CartInfo* info);
void Mmc3Ines44Init(CartInfo* info);
void Mmc3Ines45Init(CartInfo* info);
void Mmc3Ines47Init(CartInfo* info);
void Mmc3Ines49Init(CartInfo* info);
void Mmc3Ines52Init(CartInfo* info);
void Mmc3Ines74Init(CartInfo* info);
void Mmc3Ines191Init(CartInfo* info);
void Mmc3Ines192Init(CartInfo* info);
void Mmc3Ines194Init(CartInfo* info);
void Mmc3Ines195Init(CartInfo* info);
void Mmc3Ines114Init(CartInfo* info);
void Mmc3Ines182Init(CartInfo* info);
void Mmc3Ines115Init(CartInfo* info);
void Mmc3Ines116Init(CartInfo* info);
void Mmc3Ines119Init(CartInfo* info);
void Mmc3Ines165Init(CartInfo* info);
void Mmc3Ines187Init(CartInfo* info);
void Mmc3Ines189Init(CartInfo* info);
void Mmc3Ines198Init(CartInfo* info);
void Mmc3Ines199Init(CartInfo* info);
void Mmc3Ines205Init(CartInfo* info);
void Mmc3Ines208Init(CartInfo* info);
void Mmc3Ines215Init(CartInfo* info);
void Mmc3Ines217Init(CartInfo* info);
void Mmc3Ines218Init(CartInfo* info);
void Mmc3Ines219Init(CartInfo* info);
void Mmc3Ines221Init(CartInfo* info);
void Mmc3Ines245Init(CartInfo* info);
void Mmc3Ines249Init(CartInfo* info);
void Mmc3Ines254Init(CartInfo* info);
void Mmc3H2288Init(CartInfo* info);
void Mmc3Kof97Init(CartInfo* info);
void Mmc3SheroInit(CartInfo* info);
void Mmc36035052Init(CartInfo* info);
void Mmc3Super24in1Init(CartInfo* info);

// Konami VRC boards (old-style: parameterless, run at every power-on).
void Vrc1Ines75Init();
void Vrc1Ines151Init();
void Vrc2Ines22Init();
void Vrc4Ines21Init();
void Vrc4Ines23Init();
void Vrc4Ines25Init();
void Vrc4Ines27Init();
// 183 is a board-list board on the same code.
void Vrc4Ines183Init(CartInfo* info);
void Vrc3Ines73Init();
void Vrc6Ines24Init();
void Vrc6Ines26Init();
void Vrc7Ines85Init();

// MMC5.
void Mmc5InesInit(CartInfo* info);
void Mmc5EkromInit(CartInfo* info);
void Mmc5ElromInit(CartInfo* info);
void Mmc5EtromInit(CartInfo* info);
void Mmc5EwromInit(CartInfo* info);

// Namco 163 family.
void Namco163Ines19Init(CartInfo* info);
void Namco163Ines210Init(CartInfo* info);

// Sunsoft boards (old-style: parameterless, run at every power-on).
void Sunsoft3Ines67Init();
void Sunsoft4Ines68Init();
void SunsoftFme7Ines69Init();
void Sunsoft2Ines89Init();

// The select/data register pair boards.
void Namco88Init(CartInfo* info);
void Namco95Init(CartInfo* info);
void Namco154Init(CartInfo* info);
void Namco206Init(CartInfo* info);

// The 90 family (90, 160, 209, 211, "TEK90").
void Jy90Init(CartInfo* info);
void Jy160Init(CartInfo* info);
void Jy209Init(CartInfo* info);
void Jy211Init(CartInfo* info);
void Jy295Init(CartInfo* info);

// Old-style mappers (rows of old_style_table), run at every power-on.
// MMC2 and MMC4.
void Mapper9Init();
void Mapper10Init();
// Cycle-counter boards.
void Mapper16Init();
void Mapper17Init();
void Mapper18Init();
void Mapper153Init();
void Mapper157Init();
// Register-file boards.
void Mapper32Init();
void Mapper33Init();
void Mapper40Init();
void Mapper48Init();
void Mapper65Init();
void Mapper80Init();
void Mapper82Init();
void Mapper97Init();
void Mapper207Init();
// Board 64.
void Mapper64Init();
// Small boards.
void Mapper8Init();
void Mapper15Init();
void Mapper34Init();
void Mapper46Init();
void Mapper71Init();
void Mapper72Init();
void Mapper76Init();
void Mapper77Init();
void Mapper79Init();
void Mapper86Init();
void Mapper92Init();
void Mapper156Init();
// Discrete-logic multicarts (old-style).
void Multicart41Init();
void Multicart51Init();
void Multicart59Init();
void Multicart61Init();
void Multicart201Init();
void Multicart202Init();
void Multicart203Init();
void Multicart204Init();
void Multicart212Init();
void Multicart214Init();
void Multicart225Init();
void Multicart227Init();
void Multicart228Init();
void Multicart229Init();
void Multicart230Init();
void Multicart231Init();
void Multicart232Init();
void Multicart234Init();
void Multicart241Init();
void Multicart242Init();
void Multicart255Init();

// Unlicensed bank-register boards (old-style).
void Pirate193Init();
void Pirate246Init();
void Subor166Init();
void Subor167Init();
void Fds42Init();
void Fds50Init();

// Sachen latch-and-command boards.
void Sachen133Init(CartInfo* info);
void Sachen137Init(CartInfo* info);
void Sachen138Init(CartInfo* info);
void Sachen139Init(CartInfo* info);
void Sachen141Init(CartInfo* info);
void Sachen143Init(CartInfo* info);
void Sachen145Init(CartInfo* info);
void Sachen146Init(CartInfo* info);
void Sachen147Init(CartInfo* info);
void Sachen148Init(CartInfo* info);
void Sachen149Init(CartInfo* info);
void Sachen150Init(CartInfo* info);
void Sachen243Init(CartInfo* info);

// Multicarts with two latches or a lock.
void Multi57Init(CartInfo* info);
void Multi226Init(CartInfo* info);
void Multi235Init(CartInfo* info);
void Multi236Init(CartInfo* info);
void MultiT262Init(CartInfo* info);
void Multi8157Init(CartInfo* info);
void MultiEdu2000Init(CartInfo* info);

// Unlicensed single-game boards with a small register set.
void Pirate112Init(CartInfo* info);
void Txc132Init(CartInfo* info);
void Karaoke188Init(CartInfo* info);
void Mario1Malee2Init(CartInfo* info);
void Cnrom185Init(CartInfo* info);
void FutureMedia117Init(CartInfo* info);

// Bandai Oeka Kids (old-style).
void Oeka96Init();

// The disk-image copier (old-style).
void Copier6Init();

// The Vs. System default board (old-style).
void Vs99Init();

// The SMB2J conversion.
void Smb2j43Init(CartInfo* info);

// The Nanjing FC-001.
void Nanjing163Init(CartInfo* info);

// Old-style boards banked by the written address (62, 213, 244).
void Multicart62Init();
void Multicart213Init();
void Decathlon244Init();

// Multicarts whose menu returns on a soft reset.
void MenuSupervisionInit(CartInfo* info);
void Menu42in1Init(CartInfo* info);

// The Dreamtech Korean Igo board and the second CNROM protection key (181).
void Dreamtech01Init(CartInfo* info);
// Homebrew boards (core/boards/homebrew.cpp)
void Homebrew28Init(CartInfo* info);
void Homebrew30Init(CartInfo* info);
void Homebrew31Init(CartInfo* info);
void Homebrew111Init(CartInfo* info);
// Kaiser KS-7057 (core/boards/kaiser7057.cpp)
void Kaiser7057Init(CartInfo* info);
// PB011003-3x1 multicart (core/boards/nrom_unrom_multicart.cpp)
void Bmc64in1NoRepeatInit(CartInfo* info);
void Cnrom181Init(CartInfo* info);

// The Dongda/Yancheng board with its EEPROM.
void Dongda164Init(CartInfo* info);

// The fighting-game ASICs (old-style): Cony/Yoko 83, J.Y. Company 91.
void Cony83Init();
void Jy91Init();
// The Fukutake Study Box BIOS board.
void StudyBox186Init(CartInfo* info);

// The pirate VRC2-like board with a scanline counter.
void Pirate222Init(CartInfo* info);

// The Konami QTa adapter (VRC5).
void KonamiQtaInit(CartInfo* info);
