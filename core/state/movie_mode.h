#pragma once
// A movie's mode and frame, as the units below the movies read them (the
// picture's counter and icons, the choices that cannot change while a movie
// runs); core/state/movie.h holds the rest of the movies.
#include <cstdint>

enum class MovieMode : int { Inactive = 0, Recording = 1, Playing = 2, TasEditor = 3 };

extern MovieMode movie_mode;
extern uint32_t movie_frame_counter;

inline MovieMode MovieGetMode() { return movie_mode; }
inline int MovieCurrentFrame() { return static_cast<int>(movie_frame_counter); }
