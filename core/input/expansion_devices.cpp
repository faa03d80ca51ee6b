// The Famicom expansion-port devices (the four-player adapter lives in
// input.cpp). Each one is a small shift register over host buttons; they
// share one state record and are listed once, in the device table at the
// end, which the factory searches.
#include <cstring>
#include "core/input/devices.h"
#include "core/ppu/ppu.h"

namespace {

// The state every expansion device works with; each uses the fields it needs.
struct Expansion {
  uint32_t host;        // host word or byte taken in Update
  uint32_t latch;       // the register being shifted out
  uint32_t count;       // bits shifted out since the latch was loaded
  uint8_t last_write;   // the last value written to $4016 (bits 0-2)
  uint8_t row, column;  // keyboards
  uint8_t button;       // paddle, light gun trigger
  uint8_t position;     // paddle
  bool fill_101;        // Quiz King: bit 2 was written set
  // Light gun.
  InputMouse mouse;
  uint8_t hold;
  int scan_position;
  uint64_t hit_time;
  // Keyboards: the key states of the frame.
  uint8_t keys[kSuborKeyboardKeys];
  // Barcode World: the code being sent.
  uint8_t code[kBarcodeBytes];
};
Expansion ex;

// ---- Famicom paddle (code 1) ------------------------------------------------

void PaddleUpdate(void* data, int) {
  if (!data) return;
  const InputMouse& m = *static_cast<const InputMouse*>(data);
  ex.position = InputPaddlePosition(m.x);
  ex.button = m.buttons ? 1 : 0;
}

void PaddleStrobe() {
  ex.latch = ex.position;
  ex.count = 0;
}

uint8_t PaddleRead(int port, uint8_t value) {
  if (port == 0) return static_cast<uint8_t>((value & ~2) | (ex.button << 1));
  uint8_t bit = 1;
  if (ex.count < 8) bit = (ex.latch >> (7 - ex.count++)) & 1;
  return static_cast<uint8_t>((value & ~2) | (bit << 1));
}

// ---- Famicom light gun (code 2) ---------------------------------------------

enum : int { kGunLightCycles = 10, kGunHoldFrames = 5 };

void GunUpdate(void* data, int) {
  if (ex.hold) ex.hold--;
  if (!data) return;
  const InputMouse& m = *static_cast<const InputMouse*>(data);
  if ((m.buttons & 1) && !(ex.mouse.buttons & 1)) ex.hold = kGunHoldFrames;
  ex.mouse = m;
  ex.mouse.buttons &= 1;
}

void GunScanline(uint8_t* bg, uint8_t* spr, uint32_t start, int final_x) {
  InputSenseLight(&ex.scan_position, &ex.hit_time, ex.mouse.x, ex.mouse.y, bg, spr, start, final_x);
}

uint8_t GunRead(int port, uint8_t value) {
  if (port == 0) return static_cast<uint8_t>((value & ~2) | ((value & 1) << 1));
  value &= static_cast<uint8_t>(~0x18);
  if (ex.hold) value |= 0x10;
  if (!InputLightSeen(ex.hit_time, kGunLightCycles)) value |= 0x08;
  return value;
}

void GunDraw(uint8_t* frame, int) {
  if (frame) InputDrawSight(frame, ex.mouse.x, ex.mouse.y);
}

// ---- Family Keyboard (code 4) and Subor keyboard (code 5) --------------------
// $4016 bit 2 enables the keyboard, bit 0 returns to row 0, and bit 1 picks
// the column half; the row advances each time bit 1 goes from 1 to 0. $4017
// bits 1-4 then give the half's four keys, 0 while pressed; past the last row
// all four read 1.

void KeyboardUpdate(void* data, int) {
  if (data) memcpy(ex.keys, data, sizeof ex.keys);
}
void FamilyKeyboardUpdate(void* data, int) {
  if (!data) return;
  memset(ex.keys, 0, sizeof ex.keys);
  memcpy(ex.keys, data, kFamilyKeyboardKeys);
}

void KeyboardWrite(uint8_t v) {
  if (v & 1) {
    ex.row = 0;
    ex.column = 0;
  } else {
    const uint8_t column = (v >> 1) & 1;
    if (ex.column && !column && ex.row < 255) ex.row++;
    ex.column = column;
  }
  ex.last_write = v;
}

uint8_t KeyboardReadRows(int port, uint8_t value, int rows) {
  if (port != 1 || !(ex.last_write & 4)) return value;
  uint8_t bits = 0x1E;
  if (ex.row < rows) {
    const uint8_t* k = ex.keys + 8 * ex.row + 4 * ex.column;
    for (int i = 0; i < 4; i++)
      if (k[i]) bits = static_cast<uint8_t>(bits & ~(2 << i));
  }
  return static_cast<uint8_t>((value & ~0x1E) | bits);
}
uint8_t FamilyKeyboardRead(int port, uint8_t value) { return KeyboardReadRows(port, value, kFamilyKeyboardRows); }
uint8_t SuborKeyboardRead(int port, uint8_t value) { return KeyboardReadRows(port, value, kSuborKeyboardRows); }

// ---- HyperShot pads (code 6) ---------------------------------------------------
// Host byte: bits 0-3 the four buttons (player 1 run, jump, player 2 run, jump).

void ByteUpdate(void* data, int) {
  if (data) ex.host = *static_cast<const uint8_t*>(data);
}
void WordUpdate(void* data, int) {
  if (data) ex.host = *static_cast<const uint32_t*>(data);
}

void HyperShotStrobe() { ex.latch = (ex.host & 0x0F) << 1; }
uint8_t HyperShotRead(int port, uint8_t value) {
  if (port != 1) return value;
  return static_cast<uint8_t>((value & ~0x1E) | (ex.latch & 0x1E));
}

// ---- Mahjong controller (code 7) -----------------------------------------------
// Write bits 1-2 pick the group latched: 1 the host word's bits 14-20, 2 bits
// 0-7, 3 bits 8-13. The latch is read as 8 bits, most significant first.

void MahjongWrite(uint8_t v) {
  switch ((v >> 1) & 3) {
    case 1: ex.latch = (ex.host >> 14) & 0x7F; break;
    case 2: ex.latch = ex.host & 0xFF; break;
    case 3: ex.latch = (ex.host >> 8) & 0x3F; break;
    default: ex.latch = 0; break;
  }
  ex.count = 0;
}

uint8_t MahjongRead(int port, uint8_t value) {
  if (port != 1) return value;
  uint8_t bit = 0;
  if (ex.count < 8) bit = (ex.latch >> (7 - ex.count++)) & 1;
  return static_cast<uint8_t>((value & ~2) | (bit << 1));
}

// ---- Quiz King buzzers (code 8) ------------------------------------------------

void QuizKingWrite(uint8_t v) { ex.fill_101 = (v & 4) != 0; }
void QuizKingStrobe() { ex.latch = ex.host & 0xFF; }
uint8_t QuizKingRead(int port, uint8_t value) {
  if (port != 1) return value;
  const uint8_t bits = static_cast<uint8_t>((ex.latch & 7) << 2);
  ex.latch = ((ex.latch >> 3) | ((ex.fill_101 ? 5u : 7u) << 5)) & 0xFF;
  return static_cast<uint8_t>((value & ~0x1C) | bits);
}

// ---- Family Trainer mat, sides A and B (codes 9, 10) ---------------------------
// Host word: the 12 buttons in three rows of four, bit 4r + c. A write with
// bit n of bits 0-2 clear selects row n; its four buttons read on $4017 bits
// 1-4, 0 while pressed. Side B is the mat turned over: each row's buttons
// come in the opposite order.

void TrainerWrite(uint8_t v) {
  ex.last_write = v;
}

uint8_t TrainerReadSide(int port, uint8_t value, bool side_b) {
  if (port != 1) return value;
  int row = -1;
  for (int n = 0; n < 3; n++) {
    if (!(ex.last_write & (1 << n))) {
      row = n;
      break;
    }
  }
  uint8_t bits = 0x1E;
  if (row >= 0) {
    for (int c = 0; c < 4; c++) {
      const int button = 4 * row + (side_b ? 3 - c : c);
      if (ex.host & (1u << button)) bits = static_cast<uint8_t>(bits & ~(2 << c));
    }
  }
  return static_cast<uint8_t>((value & ~0x1E) | bits);
}
uint8_t TrainerReadA(int port, uint8_t value) { return TrainerReadSide(port, value, false); }
uint8_t TrainerReadB(int port, uint8_t value) { return TrainerReadSide(port, value, true); }

// ---- Oeka Kids tablet (code 11) ----------------------------------------------
// An 18-bit report: pen y (8 bits), pen x (8 bits), touch (2 bits: 3 while
// the pen is down). Writing bit 0 clear reloads the report; with bit 0 set,
// each rise of bit 1 shifts out the next bit, most significant first. $4017
// bit 2 reads 1 while the tablet waits (bit 0 clear); while it sends, bit 3
// gives the current report bit, inverted.

void TabletUpdate(void* data, int) {
  if (!data) return;
  const InputMouse& m = *static_cast<const InputMouse*>(data);
  const uint32_t x = m.x < 0 ? 0 : m.x > 255 ? 255 : static_cast<uint32_t>(m.x);
  const uint32_t y = m.y < 0 ? 0 : m.y > 239 ? 239 : static_cast<uint32_t>(m.y);
  ex.host = (y << 10) | (x << 2) | ((m.buttons & 1) ? 3 : 0);
}

void TabletWrite(uint8_t v) {
  if (!(v & 1)) {
    ex.latch = ex.host;
    ex.count = 0;
    ex.button = 0;
  } else if ((v & 2) && !(ex.last_write & 2)) {
    ex.button = ex.count < 18 ? (ex.latch >> (17 - ex.count)) & 1 : 0;
    ex.count++;
  }
  ex.last_write = v;
}

uint8_t TabletRead(int port, uint8_t value) {
  if (port != 1) return value;
  value &= static_cast<uint8_t>(~0x0C);
  if (!(ex.last_write & 1)) return static_cast<uint8_t>(value | 0x04);
  return static_cast<uint8_t>(value | (ex.button ? 0 : 0x08));
}

void TabletDraw(uint8_t* frame, int) {
  if (frame) InputDrawSight(frame, static_cast<int>((ex.host >> 2) & 0xFF), static_cast<int>(ex.host >> 10));
}

// ---- Barcode World (code 12) ----------------------------------------------------
// The host's buffer: a first byte that is non-zero when a new code is handed
// over, then the code's digits. The code's 20 bytes (short codes padded with
// zeros) go out on $4017 bit 2, eight bits per byte, least significant first.

void BarcodeUpdate(void* data, int) {
  if (!data) return;
  uint8_t* buffer = static_cast<uint8_t*>(data);
  if (!buffer[0]) return;
  memset(ex.code, 0, sizeof ex.code);
  for (int i = 0; i < kBarcodeBytes && buffer[1 + i]; i++) ex.code[i] = buffer[1 + i];
  buffer[0] = 0;
  ex.count = 0;
  ex.button = 1;   // sending
}

uint8_t BarcodeRead(int port, uint8_t value) {
  if (port != 1) return value;
  value &= static_cast<uint8_t>(~0x04);
  if (!ex.button) return value;
  const uint32_t n = ex.count++;
  if (n + 1 >= 8 * kBarcodeBytes) ex.button = 0;
  return static_cast<uint8_t>(value | (((ex.code[n / 8] >> (n % 8)) & 1) << 2));
}

// ---- Top Rider (code 13) ---------------------------------------------------------
// The host byte is repeated into a 24-bit word; a write with bit 0 set latches
// it, and reads give its bits on $4017 bit 3, least significant first.

void TopRiderWrite(uint8_t v) {
  if (v & 1) {
    const uint32_t b = ex.host & 0xFF;
    ex.latch = b | b << 8 | b << 16;
    ex.count = 0;
  }
}

uint8_t TopRiderRead(int port, uint8_t value) {
  if (port != 1) return value;
  uint8_t bit = 0;
  if (ex.count < 24) bit = (ex.latch >> ex.count++) & 1;
  return static_cast<uint8_t>((value & ~0x08) | (bit << 3));
}

// ---- The table ----------------------------------------------------------------

struct ExpansionDevice {
  int code;
  InputDriverFc driver;
};

// Read, Write, Strobe, Update, SlHook, Draw, Log, Load.
const ExpansionDevice devices[] = {
    {InputFcArkanoid, {PaddleRead, nullptr, PaddleStrobe, PaddleUpdate, nullptr, nullptr, nullptr, nullptr}},
    {InputFcShadow, {GunRead, nullptr, nullptr, GunUpdate, GunScanline, GunDraw, nullptr, nullptr}},
    {InputFcFamilyKeyboard,
     {FamilyKeyboardRead, KeyboardWrite, nullptr, FamilyKeyboardUpdate, nullptr, nullptr, nullptr, nullptr}},
    {InputFcSuborKeyboard,
     {SuborKeyboardRead, KeyboardWrite, nullptr, KeyboardUpdate, nullptr, nullptr, nullptr, nullptr}},
    {InputFcHyperShot, {HyperShotRead, nullptr, HyperShotStrobe, ByteUpdate, nullptr, nullptr, nullptr, nullptr}},
    {InputFcMahjong, {MahjongRead, MahjongWrite, nullptr, WordUpdate, nullptr, nullptr, nullptr, nullptr}},
    {InputFcQuizKing, {QuizKingRead, QuizKingWrite, QuizKingStrobe, ByteUpdate, nullptr, nullptr, nullptr, nullptr}},
    {InputFcFamilyTrainerA, {TrainerReadA, TrainerWrite, nullptr, WordUpdate, nullptr, nullptr, nullptr, nullptr}},
    {InputFcFamilyTrainerB, {TrainerReadB, TrainerWrite, nullptr, WordUpdate, nullptr, nullptr, nullptr, nullptr}},
    {InputFcOekaKids, {TabletRead, TabletWrite, nullptr, TabletUpdate, nullptr, TabletDraw, nullptr, nullptr}},
    {InputFcBarcodeWorld, {BarcodeRead, nullptr, nullptr, BarcodeUpdate, nullptr, nullptr, nullptr, nullptr}},
    {InputFcTopRider, {TopRiderRead, TopRiderWrite, nullptr, ByteUpdate, nullptr, nullptr, nullptr, nullptr}},
};

}  // namespace

void InputExpansionDevicesReset() {
  ex = Expansion{};
  ex.position = 98;
  ex.last_write = 0x07;   // no Family Trainer row selected
}

InputDataKind InputExpansionDataKind(int type) {
  switch (type) {
    case InputFcArkanoid:
    case InputFcShadow:
    case InputFcOekaKids: return InputDataKind::kMouse;
    case InputFcFamilyKeyboard:
    case InputFcSuborKeyboard: return InputDataKind::kKeys;
    case InputFcHyperShot:
    case InputFcQuizKing:
    case InputFcTopRider: return InputDataKind::kByte;
    case InputFcMahjong:
    case InputFcFamilyTrainerA:
    case InputFcFamilyTrainerB: return InputDataKind::kWord;
    case InputFcBarcodeWorld: return InputDataKind::kBarcode;
  }
  return InputDataKind::kNone;
}

const InputDriverFc* InputCreateExpansionDevice(int type) {
  for (const ExpansionDevice& d : devices) {
    if (d.code == type) {
      InputExpansionDevicesReset();
      return &d.driver;
    }
  }
  return nullptr;
}
