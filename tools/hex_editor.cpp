// The hex editor's model: views, editing, undo, find, tables, bookmarks.
#include "tools/hex_editor.h"
#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include "core/bus.h"
#include "core/cheats/cheat.h"
#include "core/emu.h"
#include "core/ines.h"
#include "core/ppu/ppu.h"
#include "tools/cdl.h"
#include "tools/debugger.h"

// Shows and edits game bytes in three views that share one state object, so the cursor, the
// selection and the scroll position are offsets into whichever view is current. Reads and writes
// branch on the view: CPU bytes go through the debugger's memory view and the bus handlers, PPU
// bytes through the mapped pages, ROM bytes into the loaded image. Typed or pasted text becomes
// bytes first, and in the ROM view the old bytes go on the undo stack before the write. A
// selection runs from the cursor to selection_end, both included; -1 means there is none.
HexEditorState hex;

namespace {

int HexDigit(char c) {
  if (c >= '0' && c <= '9') return c - '0';
  if (c >= 'A' && c <= 'F') return c - 'A' + 10;
  if (c >= 'a' && c <= 'f') return c - 'a' + 10;
  return -1;
}

// The first table index showing the character, or -1.
int TableIndex(char c) {
  // When several bytes show the same character the lowest one wins. With the default table '.'
  // gives 0, because the bytes below 32 show as dots too.
  for (int i = 0; i < 256; i++)
    if (hex.char_table[i] == c) return i;
  return -1;
}

uint8_t PpuRead(uint32_t p) {
  p &= 0x3FFF;
  // A pattern page pointer is indexed with the whole PPU address, not with the offset inside its 1
  // KiB page. Name-table pages below are indexed by the offset alone, so the two forms must not be
  // mixed.
  if (p < 0x2000) return chr_pages[p >> 10] ? chr_pages[p >> 10][p] : 0;
  if (p < 0x3F00) {
    // Masking with 3 also folds 0x3000-0x3EFF onto the four name tables: 0x3005 reads byte 5 of
    // table 0.
    uint8_t* page = nt_pages[(p >> 10) & 3];
    return page ? page[p & 0x3FF] : 0;
  }
  // The 32 palette bytes repeat up to 0x3FFF, so 0x3F25 reads entry 5.
  return ppu.palette_ram[p & 0x1F];
}

// Mirrors the address split of PpuRead and stores in place, without going through the PPU's
// registers. An address with no page mapped is ignored.
void PpuWrite(uint32_t p, uint8_t value) {
  p &= 0x3FFF;
  if (p < 0x2000) {
    if (chr_pages[p >> 10]) chr_pages[p >> 10][p] = value;
  } else if (p < 0x3F00) {
    uint8_t* page = nt_pages[(p >> 10) & 3];
    if (page) page[p & 0x3FF] = value;
  } else {
    ppu.palette_ram[p & 0x1F] = value;
  }
}

// Image byte at a ROM-file offset past the header (null beyond the image).
uint8_t* ImageByte(uint32_t offset) {
  // PRG follows the 16 header bytes and CHR follows PRG. With 0x8000 bytes of PRG, offset 0x8010
  // becomes 0x8000, fails the PRG test, and then becomes 0 in VROM. Callers deal with offsets
  // below 16 first, since the unsigned subtraction would wrap.
  offset -= 16;
  if (ROM && offset < ROM_size) return ROM + offset;
  offset -= ROM_size;
  if (VROM && offset < VROM_size) return VROM + offset;
  return nullptr;
}

// Writes bytes into the ROM image (header offsets refused).
void RomWriteBytes(uint32_t offset, const uint8_t* bytes, size_t n) {
  bool prg_changed = false;
  for (size_t i = 0; i < n; i++) {
    uint32_t o = offset + uint32_t(i);
    if (o < 16) {
      hex.messages.push_back("Sorry");
      continue;
    }
    uint8_t* at = ImageByte(o);
    if (!at) continue;
    *at = bytes[i];
    // Only PRG bytes set the flag, so an edit confined to CHR leaves the logger's shortcuts alone.
    // The call after the loop then runs once per edit, not once per byte.
    if (o - 16 < ROM_size) prg_changed = true;
  }
  if (prg_changed) CdlForgetShortcuts();
}

bool WriteBytes(const char* path, const std::vector<uint8_t>& bytes, std::string* error) {
  // A null or empty path is turned down here, before the file-replacing routine sees it.
  if (!path || !path[0] || !EmuReplaceFileWithBytes(path, bytes.data(), bytes.size())) {
    if (error) *error = std::string("Saving failed: ") + (path ? path : "");
    return false;
  }
  return true;
}

bool Covered(uint32_t offset) {
  // A record covers as many bytes as it saved, starting at its offset. Overlapping records are
  // fine, as one hit is enough.
  for (const RomEditRecord& r : hex.rom_edits)
    if (offset >= r.offset && offset < r.offset + r.old_bytes.size()) return true;
  return false;
}

}  // namespace

void HexDefaultTable() {
  for (int i = 0; i < 256; i++) hex.char_table[i] = (i >= 32 && i <= 126) ? char(i) : '.';
  hex.table_loaded = false;
}

void HexEditorOpenReset() {
  hex.view = HexViewCpu;
  hex.first_row = 0;
  hex.text_side = false;
  hex.pending_digit = -1;
  HexDefaultTable();
  // The cursor survives reopening if it fits the CPU view; one left at 0x12000 by the ROM view
  // goes back to 0.
  if (hex.cursor >= int(HexViewSize(hex.view))) hex.cursor = 0;
}

uint32_t HexViewSize(int view) {
  switch (view) {
    case HexViewCpu: return 0x10000;
    case HexViewPpu: return 0x4000;
    // Other view numbers count as the ROM view: header, PRG, then CHR. 32 KiB of PRG and 8 KiB of
    // CHR give 16 + 32768 + 8192 = 40976.
    default: return 16 + (ROM ? ROM_size : 0) + (VROM ? VROM_size : 0);
  }
}

const char* HexViewTitleName(int view) {
  static const char* const names[3] = {"RAM", "PPU Memory", "ROM"};
  return view >= 0 && view < 3 ? names[view] : "";
}

uint8_t HexRead(int view, uint32_t offset) {
  if (!game_info) return 0;
  switch (view) {
    case HexViewCpu: return DbgGetMem(uint16_t(offset));
    case HexViewPpu: return PpuRead(offset);
    default: {
      // The header is kept apart from the PRG and CHR buffers, so its bytes come from ines_header.
      if (offset < 16) return ines_header[offset];
      uint8_t* at = ImageByte(offset);
      return at ? *at : 0;
    }
  }
}

bool HexWrite(int view, uint32_t offset, uint8_t value) {
  if (!game_info || offset >= HexViewSize(view)) return false;
  switch (view) {
    // The byte goes to the handler in charge of the address, so the effect is whatever that
    // handler does; reading the address back need not give the value written.
    case HexViewCpu: bus_writers[offset & 0xFFFF](offset & 0xFFFF, value); return true;
    case HexViewPpu: PpuWrite(offset, value); return true;
    default:
      if (offset < 16) {
        hex.messages.push_back("Sorry");
        return false;
      }
      // No undo record is made on this path. HexInput makes its own and calls RomWriteBytes
      // directly.
      RomWriteBytes(offset, &value, 1);
      return true;
  }
}

void HexSwitchView(int view) {
  if (view < 0 || view > 2) return;
  hex.view = view;
  int size = int(HexViewSize(view));
  // Pulls the first row back so that the rows still fill the window. Coming from row 0x8000 to the
  // 0x4000-byte PPU view with 256 bytes shown, it becomes 0x3F00.
  if (size < hex.first_row + hex.shown_count) hex.first_row = std::max(0, size - hex.shown_count);
  if (hex.selection_end >= size) hex.selection_end = -1;
  if (hex.cursor >= size) hex.cursor = size - 1;
  // Drops a half-typed byte, so that its second digit cannot complete it in another view.
  hex.pending_digit = -1;
}

void HexGoto(int view, int first, int last) {
  // The switch comes before the range check, so a refused range still leaves the new view showing.
  if (view != hex.view) HexSwitchView(view);
  int low = (last == -1) ? first : std::min(first, last);
  int size = int(HexViewSize(view));
  if (low < 0 || low >= size || (last != -1 && std::max(first, last) >= size)) return;
  if (last == -1 || last == first) {
    hex.cursor = first;
    hex.selection_end = -1;
  } else {
    // Whichever way round the ends are given, the cursor takes the lower one; copy, freeze and
    // breakpoints rely on that order.
    hex.cursor = low;
    hex.selection_end = std::max(first, last);
  }
  // Scrolls just far enough to show the row of first, the end named first by the caller. From row
  // 0 with 256 bytes shown, 0x1234 gives 0x1230 - 0x100 + 0x10 = 0x1140, which makes 0x1230 the
  // bottom row.
  if (first < hex.first_row) hex.first_row = first & ~15;
  else if (first >= hex.first_row + hex.shown_count)
    hex.first_row = std::max(0, (first & ~15) - hex.shown_count + 16);
}

std::string HexTitle() {
  char text[160];
  const char* name = HexViewTitleName(hex.view);
  if (hex.selection_end == -1)
    snprintf(text, sizeof text, "Hex Editor - Editing %s Offset 0x%06x", name, hex.cursor);
  else
    snprintf(text, sizeof text, "Hex Editor - Editing %s Offset 0x%06x - 0x%06x, 0x%x bytes selected ", name,
             hex.cursor, hex.selection_end, hex.selection_end - hex.cursor + 1);
  return text;
}

int HexInput(const std::string& text) {
  // A lone hex digit waits in pending_digit between calls, so typing A and then 9 returns 0 the
  // first time and writes A9 the second. Characters that are not digits, or on the text side not
  // in the table, are skipped, which lets spaced hex be pasted.
  std::vector<uint8_t> bytes;
  for (char c : text) {
    if (hex.text_side) {
      int i = TableIndex(c);
      if (i >= 0) bytes.push_back(uint8_t(i));
      continue;
    }
    int d = HexDigit(c);
    if (d < 0) continue;
    if (hex.pending_digit < 0) {
      hex.pending_digit = d;
    } else {
      bytes.push_back(uint8_t(hex.pending_digit * 16 + d));
      hex.pending_digit = -1;
    }
  }
  int size = int(HexViewSize(hex.view));
  int n = int(bytes.size());
  // Input running over the end of the view is cut, not wrapped to the start.
  if (hex.cursor + n >= size) n = size - hex.cursor;
  if (n <= 0) return 0;
  if (hex.view == HexViewRom) {
    // One record holds the whole input, so a paste is undone in a single step. It has to be filled
    // before the write, while the old bytes are still there.
    RomEditRecord record{uint32_t(hex.cursor), {}};
    for (int i = 0; i < n; i++) {
      uint32_t o = uint32_t(hex.cursor + i);
      uint8_t* at = o < 16 ? nullptr : ImageByte(o);
      // Header bytes are recorded although their write is refused, which keeps old_bytes[i] lined
      // up with offset + i.
      record.old_bytes.push_back(o < 16 ? ines_header[o] : at ? *at : 255);
    }
    hex.rom_edits.push_back(record);
    RomWriteBytes(uint32_t(hex.cursor), bytes.data(), size_t(n));
  } else {
    for (int i = 0; i < n; i++) HexWrite(hex.view, uint32_t(hex.cursor + i), bytes[size_t(i)]);
  }
  hex.selection_end = -1;
  // The cursor moves past the written bytes but stops on the last byte of the view.
  hex.cursor = std::min(hex.cursor + n, size - 1);
  HexGoto(hex.view, hex.cursor, -1);
  return n;
}

std::string HexCopy() {
  // Without a selection the byte under the cursor is copied. Hex output has no separators, so A9
  // 10 becomes "A910", a form HexInput takes back.
  int last = hex.selection_end == -1 ? hex.cursor : hex.selection_end;
  std::string out;
  char two[4];
  for (int o = hex.cursor; o <= last; o++) {
    uint8_t v = HexRead(hex.view, uint32_t(o));
    if (hex.text_side) {
      out += hex.char_table[v];
    } else {
      snprintf(two, sizeof two, "%02X", v);
      out += two;
    }
  }
  return out;
}

bool HexUndo() {
  if (hex.rom_edits.empty()) return false;
  RomEditRecord record = hex.rom_edits.back();
  hex.rom_edits.pop_back();
  // The old bytes go straight to the image without a new record, so an undo cannot itself be
  // undone. Taking the newest record first is what restores overlapping edits correctly.
  RomWriteBytes(record.offset, record.old_bytes.data(), record.old_bytes.size());
  HexGoto(HexViewRom, int(record.offset), -1);
  return true;
}

bool HexSaveRom(const char* path, std::string* error) {
  if (!InesSave(path)) {
    if (error) *error = std::string("Saving failed: ") + (path && path[0] ? path : ines_image.rom_path);
    return false;
  }
  // Dropping the records also ends the red colouring of the edited bytes, which HexColours derives
  // from them.
  hex.rom_edits.clear();
  return true;
}

std::vector<uint8_t> HexFindPattern(const std::string& text, bool as_text) {
  std::vector<uint8_t> pattern;
  // The half-byte is kept locally, so building a pattern does not disturb a digit typed in the
  // editor. An unpaired last digit is dropped: "A9 1" searches for A9 alone.
  int pending = -1;
  for (char c : text.substr(0, kHexFindChars)) {
    if (as_text) {
      int i = TableIndex(c);
      if (i >= 0) pattern.push_back(uint8_t(i));
      continue;
    }
    int d = HexDigit(c);
    if (d < 0) continue;
    if (pending < 0) pending = d;
    else {
      pattern.push_back(uint8_t(pending * 16 + d));
      pending = -1;
    }
  }
  return pattern;
}

int HexFind(std::string* error) {
  std::vector<uint8_t> pattern = HexFindPattern(hex.find_text, hex.find_as_text);
  if (pattern.empty()) {
    if (error) *error = "Invalid String";
    return -1;
  }
  int len = int(pattern.size());
  int size = int(HexViewSize(hex.view));
  auto matches = [&](int p) {
    // The cursor's own position never matches. Repeating a search therefore moves on to the next
    // hit, and a pattern found nowhere but at the cursor is reported as not found.
    if (p < 0 || p + len > size || p == hex.cursor) return false;
    for (int i = 0; i < len; i++)
      if (HexRead(hex.view, uint32_t(p + i)) != pattern[size_t(i)]) return false;
    return true;
  };
  int found = -1;
  if (!hex.find_upward) {
    // Searches from just after the cursor to the end, then wraps to the start and stops before the
    // cursor. The upward branch does the same in reverse.
    for (int p = hex.cursor + 1; p <= size - len && found < 0; p++)
      if (matches(p)) found = p;
    for (int p = 0; p < hex.cursor && found < 0; p++)
      if (matches(p)) found = p;
  } else {
    for (int p = hex.cursor - 1; p >= 0 && found < 0; p--)
      if (matches(p)) found = p;
    for (int p = size - len; p > hex.cursor && found < 0; p--)
      if (matches(p)) found = p;
  }
  if (found < 0) {
    if (error) *error = "String Not Found";
    return -1;
  }
  HexGoto(hex.view, found, found + len - 1);
  return found;
}

bool HexLoadTableText(const std::string& text, int* bad_line) {
  // Lines are parsed into a local table, so hex.char_table is replaced in one go after the last
  // line passes. Bytes the text does not list are left as character 0.
  char table[256] = {};
  int line_number = 0;
  size_t at = 0;
  while (at < text.size()) {
    // Lines are read 44 characters at a time, as a fixed buffer would.
    size_t end = text.find('\n', at);
    size_t stop = end == std::string::npos ? text.size() : end + 1;
    // The rest of a longer line is then parsed as a line of its own and counts in the reported
    // line number.
    if (stop - at > 44) stop = at + 44;
    std::string line = text.substr(at, stop - at);
    at = stop;
    line_number++;
    // The length includes the line end, so blank lines are skipped here instead of failing.
    if (line.size() < 3) continue;
    int high = HexDigit(line[0]);
    size_t eq = line.find('=');
    if (high < 0 || eq == std::string::npos || eq + 1 >= line.size()) {
      HexDefaultTable();
      if (bad_line) *bad_line = line_number;
      return false;
    }
    int low = HexDigit(line[1]);
    // One or two digits may name the byte: "41=A" sets entry 0x41, and "A=x" sets entry 10 because
    // '=' is no digit.
    int index = low >= 0 ? high * 16 + low : high;
    char value = line[eq + 1];
    // The value "ret" in either case stands for a carriage return, character 13. The size test
    // makes sure three characters follow the '='.
    if (line.size() >= eq + 4 && strncasecmp(line.c_str() + eq + 1, "ret", 3) == 0) value = 13;
    table[index] = value;
  }
  memcpy(hex.char_table, table, sizeof table);
  hex.table_loaded = true;
  return true;
}

bool HexLoadTableFile(const char* path, std::string* error) {
  FILE* fp = fopen(path, "rb");
  if (!fp) {
    if (error) *error = std::string(path) + ": " + strerror(errno);
    return false;
  }
  std::string text;
  char buffer[4096];
  size_t got;
  while ((got = fread(buffer, 1, sizeof buffer, fp)) > 0 && text.size() < (1u << 20)) text.append(buffer, got);
  // The loop gives up at 1 MiB, and a text that long counts as a failure. ferror has to be asked
  // before fclose ends the stream.
  bool failed = ferror(fp) != 0 || text.size() >= (1u << 20);
  fclose(fp);
  if (failed) {
    if (error) *error = std::string(path) + ": could not be read as a table file";
    return false;
  }
  int bad_line = 0;
  if (!HexLoadTableText(text, &bad_line)) {
    if (error) *error = std::string(path) + ": Error Loading Table File At Line " + std::to_string(bad_line);
    return false;
  }
  return true;
}

int HexFindBookmark(int address) {
  // A bookmark is a bare number without its view, so one at 0x0200 is found in each of the three
  // views.
  if (address < 0 || address >= 0x10000) return -1;
  for (size_t i = 0; i < hex.bookmarks.size(); i++)
    if (hex.bookmarks[i].address == address) return int(i);
  return -1;
}

int HexToggleBookmark(const std::string& name) {
  int found = HexFindBookmark(hex.cursor);
  if (found >= 0) {
    // Later bookmarks move down by one, and their CTRL digits in the menu with them. Removal comes
    // before the size check, so it also works when the list is full.
    hex.bookmarks.erase(hex.bookmarks.begin() + found);
    return 0;
  }
  if (int(hex.bookmarks.size()) >= kHexMaxBookmarks) return -1;
  hex.bookmarks.push_back(HexBookmark{hex.cursor, name.substr(0, kHexBookmarkNameChars)});
  return 1;
}

std::string HexBookmarkMenuText(int index) {
  if (index < 0 || index >= int(hex.bookmarks.size())) return "";
  char text[96];
  const HexBookmark& b = hex.bookmarks[size_t(index)];
  if (index < 10) snprintf(text, sizeof text, "$%04X - %s\tCTRL-%d", b.address, b.name.c_str(), index);
  else snprintf(text, sizeof text, "$%04X - %s", b.address, b.name.c_str());
  return text;
}

void HexBookmarkShow(int index) {
  if (index < 0 || index >= int(hex.bookmarks.size())) return;
  int address = hex.bookmarks[size_t(index)].address;
  // The current view is kept, so a bookmark beyond its end does nothing: 0x8000 cannot be shown in
  // the 0x4000-byte PPU view.
  if (address >= int(HexViewSize(hex.view))) return;
  hex.first_row = address & ~15;
  hex.cursor = address;
  hex.selection_end = -1;
}

bool HexDumpRam(const char* path, std::string* error) {
  std::vector<uint8_t> bytes(0x800);
  for (uint32_t i = 0; i < bytes.size(); i++) bytes[i] = DbgGetMem(uint16_t(i));
  return WriteBytes(path, bytes, error);
}

bool HexDumpPpu(const char* path, std::string* error) {
  std::vector<uint8_t> bytes(0x4000);
  for (uint32_t i = 0; i < bytes.size(); i++) bytes[i] = PpuRead(i);
  return WriteBytes(path, bytes, error);
}

namespace {

bool Freezable(uint32_t a) { return a < 0x2000 || (a >= 0x6000 && a < 0x8000); }

// The first cheat in list order on the address, or -1.
int CheatAt(uint32_t address) {
  CheatInfo info;
  for (int i = 0; CheatGet(i, &info); i++)
    if (info.addr == address) return i;
  return -1;
}

void Unfreeze(uint32_t address) {
  int i = CheatAt(address);
  if (i >= 0) CheatDelete(i);
}

void Freeze(uint32_t address) { CheatAdd("", address, DbgGetMem(uint16_t(address)), -1, CheatReadSubstitute); }

}  // namespace

bool HexIsFrozen(uint32_t address) { return CheatAt(address) >= 0; }

void HexFreeze(int mode) {
  if (hex.view != HexViewCpu || !game_info) return;
  int last = hex.selection_end == -1 ? hex.cursor : hex.selection_end;
  // Each address is decided separately, so toggling a mixed selection frees the frozen bytes and
  // freezes the others.
  for (int o = hex.cursor; o <= last; o++) {
    uint32_t a = uint32_t(o);
    if (!Freezable(a)) continue;
    bool frozen = HexIsFrozen(a);
    if (mode == HexFreezeToggle) {
      if (frozen) Unfreeze(a);
      else Freeze(a);
    } else {
      // Removing the old entry first keeps a repeated freeze from piling a second cheat onto the
      // address.
      Unfreeze(a);
      if (mode == HexFreezeOn) Freeze(a);
    }
  }
}

bool HexFreezeToggleAt(uint32_t address) {
  if (hex.view != HexViewCpu || !game_info || !Freezable(address)) return false;
  if (HexIsFrozen(address)) Unfreeze(address);
  else Freeze(address);
  return true;
}

std::string HexGenieCode(int offset) {
  if (!game_info || offset < 0x8000 || offset > 0xFFFF) return "";
  char code[9];
  if (!CheatEncodeGameGenie(offset, DbgGetMem(uint16_t(offset)), -1, code)) return "";
  return code;
}

void HexUnfreezeAll() {
  // Runs from the last entry down, so a deletion does not shift the entries still to be visited.
  // Cheats made elsewhere go too if their address is in a freezable range.
  for (int i = CheatCount() - 1; i >= 0; i--) {
    CheatInfo info;
    if (CheatGet(i, &info) && Freezable(info.addr)) CheatDelete(i);
  }
}

bool HexAddBreakpoint(int offset, uint8_t kind_flags) {
  int start = offset, end = 0;
  // An offset inside the selection stands for the whole of it: with 0x10-0x1F selected, 0x15 sets
  // a breakpoint on that range. Otherwise end stays 0, which means a single address.
  if (hex.selection_end != -1 && offset >= hex.cursor && offset <= hex.selection_end) {
    start = hex.cursor;
    end = hex.selection_end;
  }
  uint8_t flags = kind_flags;
  // Execution happens at CPU addresses, so an execute breakpoint does not get the PPU flag even in
  // the PPU view.
  if (hex.view == HexViewPpu && !(kind_flags & BreakExecute)) flags |= BreakPpuMem;
  bool added = DbgAddBreakpoint(start, end, flags, nullptr, nullptr) == DbgOk;
  // The new entry is checked only once the breakpoint hook is in, so the hooks are brought up to
  // date here.
  if (added) DbgHooksInstall();
  return added;
}

void HexColours(uint32_t offset, HexColour* text, HexColour* background) {
  // The text colour is overwritten step by step, so the last rule that applies wins: selection,
  // enabled cheat, bookmark, code/data log, unsaved edit. The background depends on the selection
  // alone, so a selected byte stays recognisable.
  bool selected = hex.selection_end != -1 && int(offset) >= hex.cursor && int(offset) <= hex.selection_end;
  *text = selected ? HexColour{255, 255, 255} : HexColour{0, 0, 0};
  *background = selected ? HexColour{0, 0, 0} : HexColour{255, 255, 255};
  if (hex.view == HexViewCpu) {
    CheatInfo info;
    for (int i = 0; CheatGet(i, &info); i++)
      if (info.status && info.addr == offset) *text = HexColour{0, 0, 255};
  }
  for (const HexBookmark& b : hex.bookmarks)
    if (uint32_t(b.address) == offset) *text = HexColour{0, 204, 0};
  if (hex.view != HexViewRom) return;
  // The log is indexed by PRG offset, without the 16 header bytes. Testing offset >= 16 first
  // keeps the unsigned subtraction from wrapping, and CHR bytes fail the ROM_size test.
  if (cdl.log && offset >= 16 && offset - 16 < cdl.size && ROM && offset - 16 < ROM_size) {
    switch (cdl.log[offset - 16] & 3) {
      case 3: *text = HexColour{0, 192, 0}; break;
      case 1: *text = HexColour{192, 192, 0}; break;
      case 2: *text = HexColour{0, 0, 192}; break;
      default: break;
    }
  }
  if (Covered(offset)) *text = HexColour{255, 0, 0};
}
