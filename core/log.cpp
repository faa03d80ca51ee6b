// Messages and errors for the user, handed to the front-end's driver.
#include "core/log.h"
#include <cstdarg>
#include "core/host.h"

static int error_count;

int EmuErrorCount() { return error_count; }

void EmuPrintError(const char* format, ...) {
  error_count++;
  char text[2048];
  va_list ap;
  va_start(ap, format);
  vsnprintf(text, sizeof text, format, ap);
  va_end(ap);
  HostPrintError(text);
}

void EmuPrintf(const char* format, ...) {
  char text[2048];
  va_list ap;
  va_start(ap, format);
  vsnprintf(text, sizeof text, format, ap);
  va_end(ap);
  HostMessage(text);
}
