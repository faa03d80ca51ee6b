// STUB: replaced by the movie implementation.
#include "core/state/movie.h"
MovieMode movie_mode = MovieMode::Inactive;
MovieMode MovieGetMode() { return movie_mode; }
int MovieCurrentFrame() { return 0; }
void MovieAddCommand(uint8_t) {}
void MovieStop() {}
