#pragma once
// Verdicts of test cartridges.
//
// Newer tests keep a status byte at $6000 ($80 running, $81 "press reset",
// otherwise the result code, 0 = passed) once the bytes DE B0 61 stand at
// $6001-$6003, with their text from $6004. Older tests and tests on boards
// without RAM there print their result on screen ("$01" or "PASSED" for a
// pass, another code for the first failing sub-test).
#include <string>

enum class Verdict { Running, Passed, Failed };

struct VerdictWatch {
  bool protocol_seen = false;
  int reset_delay = -1;        // frames until the requested reset, -1 none
  int frames_since_reset = 1 << 30;
  std::string screen;          // screen text of the previous frame
  int screen_stable = 0;       // frames the screen text has not changed
  int result_code = -1;
  std::string text;            // the test's result text
};

// Frames to wait before pressing reset when a test asks for it.
enum { kResetDelayFrames = 10, kScreenStableFrames = 30 };

// Looks at the console after one more frame; presses reset when asked.
Verdict VerdictStep(VerdictWatch* watch);
// Reads a verdict from screen text alone (for older tests); Running when the
// text names none. *code gets the failing sub-test's number, or -1.
Verdict VerdictFromScreenText(const std::string& text, int* code);
// True when the screen asks for the reset button.
bool ScreenAsksForReset(const std::string& text);
