#pragma once
// The trace logger: one text line per instruction about to execute, into a
// file or into a ring of the last lines.
#include <cstdint>
#include <cstdio>
#include <string>

enum : int {
  TraceRegisters = 1,   // "A:%02X X:%02X Y:%02X"
  TraceFlags = 2,       // "P:NVUBDIZC", lower case when clear
  TraceNewCode = 4,     // only newly logged code
  TraceNewData = 8,     // only code that touched newly logged data
};

enum : int { kTraceLineSlot = 80 };   // ring slot: a line and "\r\n" must fit below this

struct TraceState {
  bool logging;
  bool to_file;
  int options;
  FILE* file;
  std::string path;
  bool write_failed;
  char* ring;               // ring_capacity slots of kTraceLineSlot bytes
  int ring_capacity, ring_count, ring_next;
  uint32_t last_code_count, last_data_count;
  int skipped_lines;
};
extern TraceState trace;

// The ring capacities the trace window offers, largest first.
extern const int trace_ring_sizes[10];

// Formats the line of the instruction at the CPU's PC with the given
// options into out (at least 128 bytes); returns its length.
int TraceFormatLine(char* out, int options);

// Starts logging into a file ("ZORVEN 2.0.3 - Trace Log File" first) or
// into a ring of the given capacity; false with *error when the file
// cannot be created or memory runs out.
bool TraceStartFile(const char* path, std::string* error);
bool TraceStartRing(int capacity, std::string* error);
// Stops; a file is closed (false with *error when a write had failed).
bool TraceStop(std::string* error);
// Writes buffered file output; called at each frame end (a tool hook) and
// at a break, so the file is complete up to the last finished frame.
void TraceFlush();
// The hook run before every instruction.
void TraceInstruction();
// Ring line i, 0 the oldest held ("" past the end), without its line end.
std::string TraceRingLine(int i);
