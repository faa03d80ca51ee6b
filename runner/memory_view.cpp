// Side-effect-free views of console memory (see memory_view.h).
#include <cstdio>
#include "runner/memory_view.h"
#include "core/bus.h"
#include "core/cpu.h"
#include "core/emu.h"

namespace {

// A page that maps nothing points at blank_memory (pre-offset).
bool PageIsBlank(uint32_t page) {
  uintptr_t base = (uintptr_t)prg_pages[page] + ((uintptr_t)page << 11);
  return base == (uintptr_t)blank_memory;
}

}  // namespace

bool RunnerPeek(uint32_t address, uint8_t* value) {
  address &= 0xFFFF;
  if (address < 0x2000) {
    if (!RAM) return false;
    *value = RAM[address & 0x7FF];
    return true;
  }
  if (address < 0x4020) return false;   // PPU, sound and controller registers
  uint32_t page = address >> 11;
  if (prg_pages[page] && !PageIsBlank(page)) {
    *value = prg_pages[page][address];
    return true;
  }
  // Work RAM that a board serves through its own handler instead of the
  // page table: reads there are plain memory reads on every board, unlike
  // the registers at $4020-$5FFF, which are left alone.
  if (address >= 0x6000 && address < 0x8000) {
    BusReader reader = BusGetReader(address);
    if (!reader || reader == BusOpenBusRead || reader == CartRead) return false;
    uint8_t bus = cpu.data_bus;
    *value = reader(address);
    cpu.data_bus = bus;
    return true;
  }
  return false;
}

std::string RunnerPeekText(uint32_t address, size_t max) {
  std::string text;
  for (size_t i = 0; i < max; i++) {
    uint8_t c;
    if (!RunnerPeek(address + (uint32_t)i, &c) || c == 0) break;
    text.push_back((char)c);
  }
  return text;
}

std::vector<std::string> RunnerScreenRows(int offset) {
  std::vector<std::string> rows;
  // The first name table ($2000): where test cartridges print, and the
  // top left of the usual screen.
  const uint8_t* table = nt_pages[0];
  for (int y = 0; y < 30; y++) {
    std::string row;
    for (int x = 0; x < 32; x++) {
      int c = (table ? table[y * 32 + x] : 0) + offset;
      row.push_back(c >= 0x20 && c < 0x7F ? (char)c : ' ');
    }
    while (!row.empty() && row.back() == ' ') row.pop_back();
    rows.push_back(row);
  }
  return rows;
}

std::string RunnerScreenText(int offset) {
  std::vector<std::string> rows = RunnerScreenRows(offset);
  while (!rows.empty() && rows.back().empty()) rows.pop_back();
  std::string text;
  for (const std::string& row : rows) text += row + "\n";
  return text;
}

void RunnerPrintMemory(FILE* out, uint32_t address, uint32_t length) {
  for (uint32_t i = 0; i < length; i += 16) {
    fprintf(out, "%04X:", (address + i) & 0xFFFF);
    for (uint32_t j = i; j < i + 16 && j < length; j++) {
      uint8_t v;
      if (RunnerPeek(address + j, &v)) fprintf(out, " %02X", v);
      else fputs(" --", out);
    }
    fputc('\n', out);
  }
}
