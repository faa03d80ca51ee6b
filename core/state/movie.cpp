// Movies (being written): the entry points the rest of the core calls.
#include "core/state/movie.h"
#include "core/state/state.h"
MovieMode movie_mode = MovieMode::Inactive;
MovieData movie_data;
uint32_t movie_frame_counter;
const StateField movie_state_fields[] = {{&movie_frame_counter, 4 | STATE_LE, "FCNT"}, {nullptr, 0, nullptr}};
MovieMode MovieGetMode() { return movie_mode; }
int MovieCurrentFrame() { return static_cast<int>(movie_frame_counter); }
void MovieAddCommand(uint8_t) {}
void MovieStop() {}
void MovieInputStep() { movie_frame_counter++; }
uint32_t MovieWriteState(std::vector<uint8_t>*) { return 0; }
bool MovieReadState(const uint8_t*, uint32_t, bool) { return true; }
void MovieStateLoadBegin() {}
bool MovieStateLoadFinish() { return true; }
