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
void Mmc3HkromInit(CartInfo* info);
void Mmc3TsromInit(CartInfo* info);
void Mmc3TkromInit(CartInfo* info);
void Mmc3TlromInit(CartInfo* info);
void Mmc3Ines118Init(CartInfo* info);
void Mmc3TlsromInit(CartInfo* info);
void Mmc3Ines250Init(CartInfo* info);
