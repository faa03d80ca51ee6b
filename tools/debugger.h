#pragma once
// The debugger core: the breakpoint table and its check before every
// instruction, stepping, the side-effect-free memory view all debugging
// tools read through, and the CPU-address to PRG/file offset conversions.
// Display-free: a front-end shows breaks and holds the CPU through
// dbg_front_end.
#include <cstdint>

struct ConditionNode;

enum : uint8_t {
  BreakEnabled = 0x01,
  BreakWrite = 0x02,
  BreakRead = 0x04,
  BreakExecute = 0x08,
  BreakForbid = 0x10,
  BreakPpuMem = 0x20,
  BreakSpriteMem = 0x40,
};

struct Breakpoint {
  uint16_t address;
  uint16_t end_address;         // 0: a single address
  uint8_t flags;
  ConditionNode* condition;     // null: always true
  char* condition_text;         // kept only when it parsed
  char* name;                   // null: none ("" is a name)
};

enum : int { kMaxBreakpoints = 64, kStepOverEntry = 64 };

struct DbgState {
  Breakpoint breakpoints[kMaxBreakpoints + 1];   // the last one: the step-over target
  int breakpoint_count;
  bool step;
  bool step_out;
  int jsr_count;
  bool break_on_bad_opcode;
  uint32_t breaks;             // breaks so far (front-ends and tests watch it)
};
extern DbgState dbg;

// What a front-end supplies: show the state at a break, and hold the CPU
// until pause_state loses PauseStatePaused or gains PauseStateStep. Both
// may be null (a break then only sets pause_state, so the next frame is
// paused).
struct DbgFrontEnd {
  void (*show_break)();
  void (*hold)();
};
extern DbgFrontEnd dbg_front_end;

// Statuses of DbgSetBreakpoint and DbgAddBreakpoint.
enum : int { DbgOk = 0, DbgTableFull = 1, DbgBadCondition = 2 };

uint8_t DbgGetMem(uint16_t address);
// The PRG image the logs and patches refer to (the iNES PRG, else chip 0).
uint8_t* DbgPrgImage(uint32_t* size);
int DbgPrgAddress(uint32_t address);
int DbgNesFileAddress(uint32_t address);
// Hex text (or a vector name such as "RST") to an address; -1 for no text.
int DbgParseAddress(uint8_t flags, const char* text);
int DbgSetBreakpoint(int index, int start, int end, uint8_t flags, const char* condition_text,
                     const char* name, bool enabled);
// Appends an enabled entry unless the table is full or the condition bad
// (then nothing is added).
int DbgAddBreakpoint(int start, int end, uint8_t flags, const char* condition_text, const char* name);
void DbgDeleteBreakpoint(int index);
void DbgToggleBreakpoint(int index);
// Empties the table and stops every kind of stepping.
void DbgClearBreakpoints();
// The breakpoint list's text of entry i ("$C000-$C0FF: EC-W-- : init").
void DbgDescribeBreakpoint(int index, char* out, int size);

void DbgBreakHit(bool force);
// The check the CPU runs before an instruction while any trigger is set.
void DbgBreakpointCheck();

// The stepping commands; each resumes a held CPU.
void DbgRun();
void DbgStepInto();
bool DbgStepOverActive();
void DbgStepOver();
void DbgStepOut();
void DbgSetBreakOnBadOpcode(bool on);
// True while any trigger of the breakpoint check is set.
bool DbgBreakpointsActive();

// NSF header addresses for the names "LOAD", "INIT", "PLAY"; installed by
// the NSF player (null: those names are not known).
extern bool (*dbg_nsf_addresses)(uint16_t* load, uint16_t* init, uint16_t* play);

// Installs exactly the CPU hooks the active tools need (breakpoints and
// stepping, code/data log, trace log) and removes the others; called after
// every change of those tools. DbgHooksRemove takes all of them out.
void DbgHooksInstall();
void DbgHooksRemove();
// Everything the debugging tools armed, undone: breakpoints cleared, the
// bad-opcode break off, the trace and code/data logs closed, their hooks
// out and the front end's callbacks cleared.
void DbgToolsShutdown();
