#pragma once
// Messages and errors for the user, handed to the front-end's driver.
#include <cstdio>

void EmuPrintError(const char* format, ...) __attribute__((format(printf, 1, 2)));
void EmuPrintf(const char* format, ...) __attribute__((format(printf, 1, 2)));
// Errors reported so far (a refused load tells whether a loader said why).
int EmuErrorCount();
