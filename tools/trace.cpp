// Trace lines: the filter on newly logged code and data, the formatting and
// the two destinations. File output goes through a buffer that is written
// at each frame end and at every break, so a line costs no system call.
#include "tools/trace.h"
#include <cerrno>
#include <cstdlib>
#include <cstring>
#include "core/cpu.h"
#include "core/emu.h"
#include "tools/cdl.h"
#include "tools/debugger.h"
#include "tools/disasm.h"
#include "tools/opcodes.h"
#include "tools/text_out.h"

// Writes one text line per traced instruction, either to a file or to a ring of fixed-size slots
// in memory. A start routine chooses the destination, takes the current code and data counts as
// the baseline and turns logging on; TraceInstruction then filters, formats and outputs. The
// destinations share the global trace state, so each start first stops a running trace. File text
// gathers in a buffer until TraceFlush, and a write error is remembered there and reported only by
// TraceStop. Stopping also frees the ring, so its lines must be read before that.
TraceState trace = {false, false, TraceRegisters | TraceFlags, nullptr, "", false, nullptr, 0, 0, 0, 0, 0, 0};
const int trace_ring_sizes[10] = {10000, 8000, 6000, 4000, 2000, 1000, 700, 400, 200, 100};

namespace {

constexpr size_t kFileBufferSize = 1 << 20;
// Allocated by the first TraceStartFile and kept across stops for the next one.
char* file_buffer;
size_t file_buffered;

void WriteFileText(const char* text, size_t length) {
  // Makes room first, so a text must be no longer than the whole buffer. TraceFlush empties the
  // buffer even when the write fails, so the copy below still fits.
  if (file_buffered + length > kFileBufferSize) TraceFlush();
  memcpy(file_buffer + file_buffered, text, length);
  file_buffered += length;
}

void Output(const char* line, int length) {
  if (trace.to_file) {
    // The newline overwrites the terminating zero in the caller's array, so line must point to
    // writable memory with room at index length.
    char* end = const_cast<char*>(line) + length;
    *end = '\n';
    WriteFileText(line, size_t(length) + 1);
    return;
  }
  // A slot must also hold CR, LF and the zero that the 3-byte copy below brings along; a line that
  // does not fit is dropped.
  if (length + 2 >= kTraceLineSlot) return;
  char* slot = trace.ring + size_t(trace.ring_next) * kTraceLineSlot;
  memcpy(slot, line, size_t(length));
  memcpy(slot + length, "\r\n", 3);
  if (trace.ring_count < trace.ring_capacity) trace.ring_count++;
  trace.ring_next = (trace.ring_next + 1) % trace.ring_capacity;
}

void TakeCounts() {
  trace.last_code_count = cdl.code_count;
  trace.last_data_count = cdl.data_count;
  trace.skipped_lines = 0;
}

}  // namespace

int TraceFormatLine(char* out, int options) {
  TextOut o{out};
  uint16_t pc = cpu.pc;
  o.Text("$");
  o.Hex4(pc);
  o.Char(':');
  uint8_t b[3] = {DbgGetMem(pc), 0, 0};
  int size = opcode_size[b[0]];
  char* text = o.at;
  // An undefined opcode has size 0 and counts as one byte here. At $FFFE a two-byte instruction
  // still fits, while a three-byte one would end at 0x10001 and is marked instead of reading
  // operands past the address space.
  if (pc + (size ? size : 1) > 0x10000) {
    // Two digits and eight spaces fill the same 10 columns as the normal bytes field, so the word
    // lines up with the disassembly.
    o.Hex2(b[0]);
    o.Text("        OVERFLOW");
  } else if (size == 0) {
    o.Hex2(b[0]);
    o.Text("        UNDEFINED");
  } else {
    for (int k = 1; k < size; k++) b[k] = DbgGetMem(uint16_t(pc + k));
    for (int k = 0; k < 3; k++) {
      if (k < size) {
        o.Hex2(b[k]);
        o.Char(' ');
      } else {
        o.Spaces(3);
      }
    }
    o.Char(' ');   // the bytes field is 10 characters wide
    o.at += DbgDisassemble(o.at, uint16_t(pc + size), b);
  }
  // Only the text after the bytes field is padded or cut.
  char* start = text + 10;
  if (options & (TraceRegisters | TraceFlags)) {
    // Fixing the text at 27 characters puts the registers at column 43 of every line: 6 for the
    // address, 10 for the bytes, 27 for the text. Longer text is cut by moving the write position
    // back.
    int length = int(o.at - start);
    if (length < 27) o.Spaces(27 - length);
    else o.at = start + 27;
  }
  if (options & TraceRegisters) {
    o.Text("A:");
    o.Hex2(cpu.a);
    o.Text(" X:");
    o.Hex2(cpu.x);
    o.Text(" Y:");
    o.Hex2(cpu.y);
  }
  if (options & TraceFlags) {
    if (options & TraceRegisters) o.Char(' ');
    o.Text("P:");
    static const char kLetters[] = "NVUBDIZC";
    // Bit 7 comes first, and a set flag is shown in upper case: P = 0x24 prints as nvUbdIzc.
    for (int bit = 7; bit >= 0; bit--) {
      char c = kLetters[7 - bit];
      o.Char((cpu.p >> bit) & 1 ? c : char(c + ('a' - 'A')));
    }
  }
  *o.at = 0;
  return int(o.at - out);
}

void TraceInstruction() {
  if (!trace.logging) return;
  char line[160];
  int options = trace.options;
  if (options & (TraceNewCode | TraceNewData)) {
    // Only the counts whose option is on are compared. Any change since the last logged line makes
    // the instruction worth logging.
    bool fresh = ((options & TraceNewCode) && cdl.code_count != trace.last_code_count) ||
                 ((options & TraceNewData) && cdl.data_count != trace.last_data_count);
    if (!fresh) {
      if (cdl.logging) trace.skipped_lines++;
      return;
    }
    // Saved before TakeCounts resets it. The notice goes out ahead of the new line, so it stands
    // where the gap is.
    int skipped = trace.skipped_lines;
    TakeCounts();
    if (skipped > 0) Output(line, snprintf(line, sizeof line, "(%d lines skipped)", skipped));
  }
  Output(line, TraceFormatLine(line, options));
}

bool TraceStartFile(const char* path, std::string* error) {
  // Comes before the path is checked, so even a refused start ends the trace that was running.
  if (trace.logging) TraceStop(nullptr);
  if (!path || !*path) {
    *error = "Error Opening File (no file chosen)";
    return false;
  }
  if (!file_buffer) file_buffer = static_cast<char*>(malloc(kFileBufferSize));
  FILE* fp = file_buffer ? fopen(path, "w") : nullptr;
  if (!fp) {
    *error = std::string("Error Opening File ") + path + (file_buffer ? ": " + std::string(strerror(errno)) : "");
    return false;
  }
  trace.file = fp;
  trace.path = path;
  trace.to_file = true;
  // Clears the error of an earlier file, which would otherwise make the next TraceStop fail.
  trace.write_failed = false;
  file_buffered = 0;
  static const char kHeader[] = "ZORVEN 2.0.3 - Trace Log File\n";
  WriteFileText(kHeader, sizeof kHeader - 1);
  TakeCounts();
  trace.logging = true;
  DbgHooksInstall();
  return true;
}

bool TraceStartRing(int capacity, std::string* error) {
  if (trace.logging) TraceStop(nullptr);
  if (capacity <= 0) capacity = trace_ring_sizes[0];
  // The zeroed memory means a slot not yet written reads as an empty string.
  char* ring = static_cast<char*>(calloc(size_t(capacity), kTraceLineSlot));
  if (!ring) {
    *error = "Error allocating memory!";
    return false;
  }
  trace.ring = ring;
  trace.ring_capacity = capacity;
  trace.ring_count = trace.ring_next = 0;
  trace.to_file = false;
  TakeCounts();
  trace.logging = true;
  DbgHooksInstall();
  return true;
}

void TraceFlush() {
  if (!trace.file || file_buffered == 0) return;
  if (fwrite(file_buffer, 1, file_buffered, trace.file) != file_buffered || fflush(trace.file) != 0)
    trace.write_failed = true;
  // Dropped even after a failed write; the text is lost, but write_failed stays set until the next
  // file is started.
  file_buffered = 0;
}

bool TraceStop(std::string* error) {
  bool ok = true;
  if (trace.file) {
    TraceFlush();
    // Closing can fail as well, so it counts as a write error. The teardown below runs either way,
    // and only the return value and the message differ.
    if (fclose(trace.file) != 0) trace.write_failed = true;
    trace.file = nullptr;
    if (trace.write_failed) {
      ok = false;
      if (error) *error = "Error writing the trace log " + trace.path;
    }
  }
  free(trace.ring);
  trace.ring = nullptr;
  trace.ring_capacity = trace.ring_count = trace.ring_next = 0;
  trace.logging = false;
  DbgHooksInstall();
  return ok;
}

std::string TraceRingLine(int i) {
  if (!trace.ring || i < 0 || i >= trace.ring_count) return "";
  // Index 0 is the oldest line. Once the ring is full, ring_next points at the oldest slot: with
  // capacity 4 and 6 lines written it is 2, so index 0 gives the third line and index 3 wraps to
  // slot 1, the sixth.
  int slot = trace.ring_count == trace.ring_capacity ? (trace.ring_next + i) % trace.ring_capacity : i;
  const char* text = trace.ring + size_t(slot) * kTraceLineSlot;
  size_t length = strnlen(text, kTraceLineSlot);
  if (length >= 2 && text[length - 2] == '\r') length -= 2;
  return std::string(text, length);
}
