// The save-state reader on the cycle-exact console, whose states carry one
// more section: the same target, with the seed states made in that mode.
#define ZORVEN_FUZZ_EXACT 1
#include "fuzz/fuzz_state.cpp"
