// A movie's mode and frame, defined below the movies so that the picture and
// the console model read them without reaching up.
#include "core/state/movie_mode.h"

MovieMode movie_mode = MovieMode::Inactive;
uint32_t movie_frame_counter;
