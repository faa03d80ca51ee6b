#pragma once
// Movie mode and the few entry points the frame loop needs.
#include <cstdint>

enum class MovieMode : int { Inactive = 0, Recording = 1, Playing = 2, TasEditor = 3 };
enum : uint8_t { MovieCmdReset = 1, MovieCmdPower = 2 };

extern MovieMode movie_mode;
MovieMode MovieGetMode();
int MovieCurrentFrame();
void MovieAddCommand(uint8_t command);   // into the current frame's command bits
void MovieStop();
