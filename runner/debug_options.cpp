// --trace, --trace-lines, --cdl, --break and --dump-ppu for batch use.
#include "runner/debug_options.h"
#include <sys/stat.h>
#include <cctype>
#include <cstdio>
#include <cstring>
#include <string>
#include "core/cpu.h"
#include "core/emu.h"
#include "core/ppu/ppu.h"
#include "tools/cdl.h"
#include "tools/condition.h"
#include "tools/debugger.h"
#include "tools/ppu_viewer.h"
#include "tools/trace.h"

namespace {

// Set at the first hit and cleared only by RunnerDebugBegin; it is what ends the run through
// RunnerDebugFrameEnd.
bool break_hit = false;
int frames_done = 0;

// Accepts a vector name in capitals, or one to four hex digits with an optional "$", with spaces
// around either. "$C000" and "NMI" pass; "$" alone and "12345" do not.
bool IsAddressText(const std::string& s) {
  std::string t = s;
  while (!t.empty() && t.back() == ' ') t.pop_back();
  size_t i = 0;
  while (i < t.size() && t[i] == ' ') i++;
  t = t.substr(i);
  if (t == "NMI" || t == "VBL" || t == "RST" || t == "IRQ" || t == "BRK") return true;
  if (!t.empty() && t[0] == '$') t = t.substr(1);
  if (t.empty() || t.size() > 4) return false;
  for (char c : t)
    if (!isxdigit(static_cast<unsigned char>(c))) return false;
  return true;
}

// Takes text that IsAddressText has accepted and drops the "$" before the debugger's parser sees
// it.
int ParseAddressText(const std::string& s) {
  std::string t = s;
  size_t at = t.find('$');
  if (at != std::string::npos) t.erase(at, 1);
  return DbgParseAddress(0, t.c_str());
}

// At a hit: the registers and the instruction, then the run ends after
// this frame with the tools stopped where the break happened.
void BreakHold() {
  // Nobody can resume a batch run, so the pause is lifted here and the frame runs to its end.
  emu_frame_control.pause_state = 0;
  // Only the first hit is reported.
  if (break_hit) return;
  break_hit = true;
  char line[160];
  TraceFormatLine(line, TraceRegisters | TraceFlags);
  printf("break: %s\n", line);
  // frames_done grows at the end of a frame, so a hit during the first frame prints frame:1.
  printf("registers: PC:%04X A:%02X X:%02X Y:%02X S:%02X P:%02X frame:%d cycle:%llu scanline:%d\n", cpu.pc,
         cpu.a, cpu.x, cpu.y, cpu.s, cpu.p, frames_done + 1,
         (unsigned long long)(cpu_timestamp_base + cpu_timestamp), ppu.scanline);
  fflush(stdout);
  DbgClearBreakpoints();
  // The breaking instruction is the trace's last line.
  if (trace.logging) TraceInstruction();
  // The last line has to be logged before the flush, and logging goes off only after both.
  TraceFlush();
  trace.logging = false;
  CdlPause();
  DbgHooksInstall();
}

bool FileExists(const std::string& path) {
  struct stat st;
  return stat(path.c_str(), &st) == 0;
}

// Without a trace path the lines go to stdout bare; the title line is written only to a file.
bool DumpRing(const RunnerOptions& opts) {
  std::string text;
  for (int i = 0; i < trace.ring_count; i++) text += TraceRingLine(i) + "\n";
  if (opts.trace_path.empty()) {
    fputs(text.c_str(), stdout);
    return true;
  }
  std::string all = "ZORVEN 2.0.3 - Trace Log File\n" + text;
  if (!EmuReplaceFileWithBytes(opts.trace_path.c_str(), all.data(), all.size())) {
    fprintf(stderr, "zorven-run: cannot write the trace log %s\n", opts.trace_path.c_str());
    return false;
  }
  return true;
}

}  // namespace

// Splits the text from the outside in: the condition after the first comma, then the access kind,
// then the range. "rw:$2000-$2007" becomes flags read and write, first 0x2000 and last 0x2007. On
// failure *error holds the reason and the table gets no new entry.
bool RunnerAddBreak(const std::string& breakpoint, std::string* error) {
  uint8_t flags = BreakExecute;
  std::string head = breakpoint, condition;
  size_t comma = breakpoint.find(',');
  if (comma != std::string::npos) {
    head = breakpoint.substr(0, comma);
    condition = breakpoint.substr(comma + 1);
  }
  // An access kind in front: r, w, x or a combination, then ":".
  size_t colon = head.find(':');
  // The prefix counts only if every character before the colon is r, w or x, so any other colon
  // stays in head and fails the address test.
  if (colon != std::string::npos && colon > 0 && head.find_first_not_of("rwx") == colon) {
    flags = 0;
    for (size_t i = 0; i < colon; i++)
      flags |= head[i] == 'r' ? BreakRead : head[i] == 'w' ? BreakWrite : BreakExecute;
    head = head.substr(colon + 1);
  }
  std::string start = head, end;
  size_t dash = head.find('-');
  if (dash != std::string::npos) {
    start = head.substr(0, dash);
    end = head.substr(dash + 1);
  }
  int first = 0, last = 0xFFFF;
  if (IsAddressText(start) && (end.empty() || IsAddressText(end))) {
    first = ParseAddressText(start);
    // A last of -1 stands for a single address; "C000-" has an empty end and is treated the same
    // way.
    last = end.empty() ? -1 : ParseAddressText(end);
    if (last >= 0 && last < first) {
      *error = "the range ends before it starts";
      return false;
    }
  } else if (comma == std::string::npos && colon == std::string::npos) {
    // Here first, last and flags keep their defaults: 0 to 0xFFFF, on execution.
    condition = breakpoint;  // a condition alone, checked before every instruction
  } else {
    *error = "\"" + head + "\" is not an address or range";
    return false;
  }
  std::string why;
  // Parsed ahead of the add because this call gives the reason in words, while DbgAddBreakpoint
  // returns just a status.
  if (!condition.empty() && !DbgParseCondition(condition.c_str(), &why)) {
    *error = "invalid condition \"" + condition + "\": " + why;
    return false;
  }
  int status = DbgAddBreakpoint(first, last, flags, condition.c_str(), nullptr);
  if (status == DbgTableFull) *error = "too many breakpoints (64 at most)";
  if (status == DbgBadCondition) *error = "invalid condition \"" + condition + "\"";
  return status == DbgOk;
}

bool RunnerDebugBegin(const RunnerOptions& opts) {
  break_hit = false;
  frames_done = 0;
  std::string error;
  if (!opts.cdl_path.empty()) {
    if (!CdlOpen(&error)) {
      fprintf(stderr, "zorven-run: --cdl: %s\n", error.c_str());
      return false;
    }
    // A file that does not exist yet is no error: the log starts empty. An existing one is loaded
    // before CdlStart, so logging continues from it.
    if (FileExists(opts.cdl_path) && !CdlLoad(opts.cdl_path.c_str(), &error)) {
      fprintf(stderr, "zorven-run: --cdl: %s\n", error.c_str());
      return false;
    }
    CdlStart();
  }
  // The ring wins over the file trace. With both options given, trace_path is only where
  // RunnerDebugEnd writes the ring.
  if (opts.trace_lines > 0) {
    if (!TraceStartRing(opts.trace_lines, &error)) {
      fprintf(stderr, "zorven-run: --trace-lines: %s\n", error.c_str());
      return false;
    }
  } else if (!opts.trace_path.empty() && !TraceStartFile(opts.trace_path.c_str(), &error)) {
    fprintf(stderr, "zorven-run: --trace: %s\n", error.c_str());
    return false;
  }
  for (const std::string& breakpoint : opts.breaks) {
    if (!RunnerAddBreak(breakpoint, &error)) {
      fprintf(stderr, "zorven-run: --break \"%s\": %s\n", breakpoint.c_str(), error.c_str());
      return false;
    }
  }
  // Installed after all breakpoints parsed, and only when there are some; RunnerDebugEnd takes it
  // out again.
  if (!opts.breaks.empty()) dbg_front_end.hold = BreakHold;
  if (!opts.dump_ppu_dir.empty()) {
    if (!PpuViewerOpen(&error) || !NtViewerOpen(&error)) {
      fprintf(stderr, "zorven-run: --dump-ppu: %s\n", error.c_str());
      return false;
    }
    std::string line = std::to_string(opts.viewer_line);
    PpuViewerSetScanline(line);
    NtViewerSetScanline(line);
  }
  return true;
}

bool RunnerDebugFrameEnd() {
  frames_done++;
  PpuViewerRefresh();
  NtViewerRefresh(false);
  TraceFlush();
  return !break_hit;
}

bool RunnerDebugBreakHit() { return break_hit; }

// A failed step clears ok but does not stop the later ones, so one unwritable file does not cost
// the other outputs.
bool RunnerDebugEnd(const RunnerOptions& opts) {
  bool ok = true;
  std::string error;
  // The ring is read before TraceStop ends the trace. DumpRing stands left of && so that it runs
  // whatever ok holds.
  if (opts.trace_lines > 0) ok = DumpRing(opts) && ok;
  if (!TraceStop(&error)) {
    fprintf(stderr, "zorven-run: %s\n", error.c_str());
    ok = false;
  }
  // The open check matters when RunnerDebugBegin failed before or during CdlOpen.
  if (!opts.cdl_path.empty() && CdlIsOpen()) {
    if (!CdlSave(opts.cdl_path.c_str(), &error)) {
      fprintf(stderr, "zorven-run: --cdl: %s\n", error.c_str());
      ok = false;
    }
    CdlClose();
  }
  // The pictures must be written before the viewers are closed below.
  if (!opts.dump_ppu_dir.empty() && ppu_viewer.open) {
    if (!PpuDumpPictures(opts.dump_ppu_dir.c_str(), &error)) {
      fprintf(stderr, "zorven-run: --dump-ppu: %s\n", error.c_str());
      ok = false;
    }
  }
  PpuViewerClose();
  NtViewerClose();
  DbgClearBreakpoints();
  dbg_front_end.hold = nullptr;
  return ok;
}
