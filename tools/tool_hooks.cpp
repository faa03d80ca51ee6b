// The one place the debugging tools install and remove their CPU hooks:
// one record each for the breakpoint check, the code/data logger and the
// trace logger, installed exactly while that tool is active.
#include "core/hooks.h"
#include "tools/cdl.h"
#include "tools/debugger.h"
#include "tools/trace.h"

namespace {

ToolHooks breakpoint_hooks, cdl_hooks, trace_hooks;

void Set(const ToolHooks* set, bool active) {
  if (active) ToolHooksInstall(set);
  else ToolHooksRemove(set);
}

}  // namespace

void DbgHooksInstall() {
  breakpoint_hooks.cpu_breakpoint = DbgBreakpointCheck;
  cdl_hooks.cpu_cdl = CdlLogInstruction;
  cdl_hooks.cpu_cdl_vector = CdlLogVector;
  trace_hooks.cpu_trace = TraceInstruction;
  trace_hooks.frame_end = TraceFlush;
  Set(&breakpoint_hooks, DbgBreakpointsActive());
  Set(&cdl_hooks, cdl.logging && cdl.log);
  Set(&trace_hooks, trace.logging);
}

void DbgHooksRemove() {
  ToolHooksRemove(&breakpoint_hooks);
  ToolHooksRemove(&cdl_hooks);
  ToolHooksRemove(&trace_hooks);
}

void DbgToolsShutdown() {
  DbgClearBreakpoints();
  DbgSetBreakOnBadOpcode(false);
  TraceStop(nullptr);
  CdlClose();
  DbgHooksRemove();
  dbg_front_end = DbgFrontEnd{};
}
