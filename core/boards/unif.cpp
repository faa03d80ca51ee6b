// STUB: replaced by the UNIF loader.
#include "core/boards/unif.h"
bool UnifLoad(GameFile*, const char*) { return false; }
