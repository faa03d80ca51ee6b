// One instruction to text and one line of text to an instruction.
#include "tools/disasm.h"
#include <cctype>
#include <cstring>
#include "core/cpu.h"
#include "tools/debugger.h"
#include "tools/opcodes.h"
#include "tools/symbols.h"
#include "tools/text_out.h"

namespace {

// " = #$xx" with the value at address.
void Value(TextOut& o, uint32_t address) {
  o.Text(" = #$");
  o.Hex2(DbgGetMem(uint16_t(address)));
}

// " @ $xxxx = #$xx"
void At(TextOut& o, uint32_t address) {
  o.Text(" @ $");
  o.Hex4(address);
  Value(o, address);
}

// Absent bytes are padded with three blanks each, so the mnemonic starts in the same column for
// every size.
void Bytes(TextOut& o, const uint8_t* bytes, int size) {
  for (int i = 0; i < 3; i++) {
    if (i < size) {
      o.Hex2(bytes[i]);
      o.Char(' ');
    } else {
      o.Spaces(3);
    }
  }
}

// "%02X:%04X:" with the bank field 00, or "  :%04X:" below 0x8000.
void Prefix(TextOut& o, uint16_t address, bool pane) {
  if (pane && address < 0x8000) o.Text("  ");
  else o.Text("00");
  o.Char(':');
  o.Hex4(address);
  o.Char(':');
}

}  // namespace

// Operand values and indexed addresses reflect memory and registers at the time of the call. b
// must hold three readable bytes, because both operand bytes are fetched whatever the
// instruction's size.
int DbgDisassemble(char* out, uint16_t next_address, const uint8_t* b) {
  TextOut o{out};
  const char* name = opcode_name[b[0]];
  if (!name) {
    o.Text("ERROR");
    *o.at = 0;
    return int(o.at - out);
  }
  uint32_t op = b[1], word = b[1] | (uint32_t(b[2]) << 8);
  o.Text(name);
  switch (opcode_form[b[0]]) {
    case FormImmediate:
      o.Text(" #$");
      o.Hex2(op);
      break;
    case FormZeroPage:
      o.Text(" $");
      // Printed with four digits; the assembler goes by the value, so "$0012" can still select a
      // zero-page form.
      o.Hex4(op);
      Value(o, op);
      break;
    case FormAbsolute:
      o.Text(" $");
      o.Hex4(word);
      // For JSR (20) and JMP (4C) the operand is a jump target, not data, so no value is shown.
      if (b[0] != 0x20 && b[0] != 0x4C) Value(o, word);
      break;
    case FormIndirect:
      o.Text(" ($");
      o.Hex4(word);
      o.Text(") = $");
      o.Hex4(DbgGetMem(uint16_t(word)) | (DbgGetMem(uint16_t(word + 1)) << 8));
      break;
    case FormRelative:
      o.Text(" $");
      // The offset is signed and counts from the following instruction: with next_address C002 and
      // operand FC, the target is C002 - 4 = BFFE.
      o.Hex4((next_address + int8_t(op)) & 0xFFFF);
      break;
    case FormIndirectX: {
      // The indexed pointer address wraps inside page zero: X = 10 and operand F8 give 08, not
      // 108.
      uint32_t p = (cpu.x + op) & 0xFF;
      o.Text(" ($");
      o.Hex2(op);
      o.Text(",X)");
      At(o, DbgGetMem(uint16_t(p)) | (DbgGetMem(uint16_t(p + 1)) << 8));
      break;
    }
    case FormIndirectY:
      o.Text(" ($");
      o.Hex2(op);
      o.Text("),Y");
      // Y is added to the pointer read from page zero, not to the operand, and the sum wraps at
      // FFFF.
      At(o, ((DbgGetMem(uint16_t(op)) | (DbgGetMem(uint16_t(op + 1)) << 8)) + cpu.y) & 0xFFFF);
      break;
    case FormZeroPageX:
      o.Text(" $");
      o.Hex2(op);
      o.Text(",X");
      At(o, cpu.x + op);
      break;
    case FormZeroPageY:
      o.Text(" $");
      o.Hex4(op);
      o.Text(",Y");
      At(o, cpu.y + op);
      break;
    case FormAbsoluteX:
    case FormAbsoluteY: {
      bool x = opcode_form[b[0]] == FormAbsoluteX;
      o.Text(" $");
      o.Hex4(word);
      o.Text(x ? ",X" : ",Y");
      At(o, (word + (x ? cpu.x : cpu.y)) & 0xFFFF);
      break;
    }
    default: break;   // implied, accumulator
  }
  *o.at = 0;
  return int(o.at - out);
}

std::string DbgDisassembleText(uint16_t next_address, const uint8_t* bytes) {
  char text[48];
  int n = DbgDisassemble(text, next_address, bytes);
  return std::string(text, size_t(n));
}

std::string DbgInstructionText(uint16_t next_address, const uint8_t* bytes) {
  std::string text = DbgDisassembleText(next_address, bytes);
  // Drops the notes that depend on the current state. "LDA $1234,X @ $1244 = #$00" loses its value
  // here and its address at the next cut, leaving "LDA $1234,X".
  size_t cut = text.find(" =");
  if (cut != std::string::npos) text.resize(cut);
  cut = text.find(" @");
  if (cut != std::string::npos) text.resize(cut);
  return text;
}

std::string DbgDisassemblyLine(uint16_t address, uint32_t* next, bool symbolic) {
  std::string line;
  if (symbolic) line = NlLinesFor(address);
  char buffer[96];
  TextOut o{buffer};
  Prefix(o, address, true);
  // The opcode is read alone first, as its size decides whether the operand bytes exist.
  uint8_t b[3] = {DbgGetMem(address), 0, 0};
  int size = opcode_size[b[0]];
  if (size == 0) {
    o.Hex2(b[0]);
    o.Text("        UNDEFINED");
    *next = address + 1u;
    return line + std::string(buffer, size_t(o.at - buffer));
  }
  // An instruction may end exactly at FFFF: two bytes at FFFE fit, three do not. The loop counter
  // is 32 bits wide because a 16-bit one would wrap to 0 and never pass FFFF.
  if (address + size > 0x10000) {
    // One line per byte up to FFFF; only the first carries the prefix.
    for (uint32_t a = address; a <= 0xFFFF; a++) {
      if (a != address) o.Text("\r\n");
      o.Hex2(DbgGetMem(uint16_t(a)));
      o.Text("        OVERFLOW");
    }
    *next = 0x10000;
    return line + std::string(buffer, size_t(o.at - buffer));
  }
  for (int k = 1; k < size; k++) b[k] = DbgGetMem(uint16_t(address + k));
  Bytes(o, b, size);
  o.Char(' ');
  std::string text = DbgDisassembleText(uint16_t(address + size), b);
  // Names are replaced in the instruction text alone, so the address and byte columns stay
  // numeric.
  if (symbolic) text = NlReplaceNames(text);
  *next = address + uint32_t(size);
  return line + std::string(buffer, size_t(o.at - buffer)) + text;
}

std::string DbgShortLine(uint16_t address) {
  char buffer[64];
  TextOut o{buffer};
  Prefix(o, address, false);
  uint8_t b[3] = {DbgGetMem(address), 0, 0};
  int size = opcode_size[b[0]];
  // Unlike DbgDisassemblyLine, an instruction running past FFFF gives a single line with just its
  // first byte.
  if (size == 0 || address + size > 0x10000) {
    o.Hex2(b[0]);
    o.Text(size == 0 ? "        UNDEFINED" : "        OVERFLOW");
    return std::string(buffer, size_t(o.at - buffer));
  }
  for (int k = 1; k < size; k++) b[k] = DbgGetMem(uint16_t(address + k));
  Bytes(o, b, size);
  o.Char(' ');
  return std::string(buffer, size_t(o.at - buffer)) + DbgInstructionText(uint16_t(address + size), b);
}

// ---- The assembler -----------------------------------------------------------------

namespace {

// The opcode of a mnemonic in an addressing form, or -1 when it has none.
int OpcodeFor(const char* name, OpForm form) {
  // If several opcodes share a name and form, the lowest one is chosen.
  for (int code = 0; code < 256; code++)
    if (opcode_name[code] && opcode_form[code] == form && strcmp(opcode_name[code], name) == 0) return code;
  return -1;
}

bool IsBranch(const char* name) { return OpcodeFor(name, FormRelative) >= 0; }

// "$" then 1..max_digits hex digits; returns the characters read or 0.
size_t ReadHexOperand(const std::string& s, size_t at, size_t max_digits, uint32_t* value) {
  if (at >= s.size() || s[at] != '$') return 0;
  size_t i = at + 1;
  uint32_t v = 0;
  // Letters must already be upper case for the conversion below. Surplus digits stay unread, so
  // the caller notices them: "#$123" takes "$12" and leaves a "3", which refuses the operand.
  while (i < s.size() && isxdigit(static_cast<unsigned char>(s[i])) && i - at - 1 < max_digits) {
    v = v * 16 + uint32_t(isdigit(static_cast<unsigned char>(s[i])) ? s[i] - '0' : s[i] - 'A' + 10);
    i++;
  }
  if (i == at + 1) return 0;
  *value = v;
  return i - at;
}

// The form an operand text asks for, with its value; FormNone when the
// text is none of the operand forms.
OpForm ParseOperand(const std::string& operand, const char* name, uint32_t* v) {
  size_t n;
  if (operand[0] == '#') {
    n = ReadHexOperand(operand, 1, 2, v);
    return n && 1 + n == operand.size() ? FormImmediate : FormNone;
  }
  if (operand[0] == '(') {
    n = ReadHexOperand(operand, 1, 4, v);
    if (!n) return FormNone;
    std::string rest = operand.substr(1 + n);
    // Tested before the zero-page limit, since plain indirect takes a full 16-bit pointer while
    // the indexed forms need one below 100 hex.
    if (rest == ")") return FormIndirect;
    if (*v >= 0x100) return FormNone;
    if (rest == ",X)") return FormIndirectX;
    if (rest == "),Y") return FormIndirectY;
    return FormNone;
  }
  n = ReadHexOperand(operand, 0, 4, v);
  if (!n) return FormNone;
  std::string rest = operand.substr(n);
  bool zero_page = *v < 0x100;
  if (rest.empty()) {
    // A branch operand is the target address; DbgAssemble turns it into an offset.
    if (IsBranch(name)) return FormRelative;
    // The short form is used when the value fits and the mnemonic has it. "JMP $0010" has none and
    // becomes absolute. Whether the returned form exists for the mnemonic is left for the caller
    // to check.
    if (zero_page && OpcodeFor(name, FormZeroPage) >= 0) return FormZeroPage;
    return FormAbsolute;
  }
  if (rest == ",X") {
    if (zero_page && OpcodeFor(name, FormZeroPageX) >= 0) return FormZeroPageX;
    return FormAbsoluteX;
  }
  if (rest == ",Y") {
    // Zero page by Y exists for LDX and STX only; an absolute,Y operand
    // must be written above FF.
    if (zero_page) return OpcodeFor(name, FormZeroPageY) >= 0 ? FormZeroPageY : FormNone;
    return FormAbsoluteY;
  }
  return FormNone;
}

}  // namespace

int DbgAssemble(uint8_t out[3], uint16_t address, const char* text) {
  // Returns 0 on success and 1 on failure. Use out on success alone: a branch out of reach fails
  // after its opcode has been stored.
  out[0] = out[1] = out[2] = 0;
  size_t length = text ? strlen(text) : 0;
  if (length == 0 || length > 295) return 1;
  std::string line(text);
  // Upper case throughout lets mnemonics, hex digits and index suffixes be compared directly. The
  // cast keeps negative char values out of toupper.
  for (char& c : line) c = char(toupper(static_cast<unsigned char>(c)));
  size_t at = 0;
  while (at < line.size() && (line[at] == ' ' || line[at] == '\t')) at++;
  if (at + 3 > line.size()) return 1;
  char name[4] = {line[at], line[at + 1], line[at + 2], 0};
  for (int i = 0; i < 3; i++)
    if (name[i] < 'A' || name[i] > 'Z') return 1;
  at += 3;
  // The mnemonic must be followed by a blank or the end of the line, so "LDA#$10" is refused.
  if (at < line.size() && !strchr(" \t\r\n", line[at])) return 1;

  // The operand: blanks removed, brackets made parentheses, comment cut, "0X" as "$".
  std::string operand;
  for (size_t i = at; i < line.size(); i++) {
    char c = line[i];
    if (c == ';') break;
    // With blanks gone, "( $12 ) , Y" and "($12),Y" reach ParseOperand as the same text.
    if (strchr(" \t\r\n", c)) continue;
    if (c == '[' || c == '{') c = '(';
    if (c == ']' || c == '}') c = ')';
    operand += c;
  }
  for (size_t p; (p = operand.find("0X")) != std::string::npos;) operand.replace(p, 2, "$");

  if (operand.empty()) {
    int code = OpcodeFor(name, FormImplied);
    // Accumulator instructions are written without an operand, as the disassembler prints them:
    // "ASL" has no implied form and is found here.
    if (code < 0) code = OpcodeFor(name, FormAccumulator);
    if (code < 0) return 1;
    out[0] = uint8_t(code);
    return 0;
  }
  uint32_t v = 0;
  OpForm form = ParseOperand(operand, name, &v);
  int code = form == FormNone ? -1 : OpcodeFor(name, form);
  if (code < 0) return 1;
  out[0] = uint8_t(code);
  if (form == FormRelative) {
    int distance = int(v) - int(address);
    // The distance is from the branch itself, while the stored offset counts from two bytes later,
    // so -126..129 becomes -128..127. From C000 to C010 the distance is 16 and the stored byte 0E.
    if (distance < -126 || distance > 129) return 1;
    out[1] = uint8_t(distance - 2);
    return 0;
  }
  out[1] = uint8_t(v);
  // The low byte comes first: "JMP $C010" stores 10, then C0.
  if (opcode_size[code] == 3) out[2] = uint8_t(v >> 8);
  return 0;
}
