#pragma once
// Verdicts of test cartridges.
//
// Newer tests keep a status byte at $6000 ($80 running, $81 "press reset",
// otherwise the result code, 0 = passed) once the bytes DE B0 61 stand at
// $6001-$6003, with their text from $6004. Older tests and tests on boards
// without RAM there print their result on screen ("$01" or "PASSED" for a
// pass, another code for the first failing sub-test), some as a list of
// sub-tests marked "O" (passed) or "X" (failed) at the start of their rows.
#include <string>

enum class Verdict { Running, Passed, Failed };

struct VerdictWatch {
  bool protocol_seen = false;
  int request_frames = 0;      // frames the reset request has stood
  int picture_off_frames = 0;  // of those, the last ones with the picture off
  bool awaiting_effect = false;  // reset pressed, request not gone yet
  int vanished_frames = -1;    // frames since an unanswered request went away
  int frames_since_reset = 0;
  int resets_pressed = 0;
  int resets_ignored = 0;      // presses after which the request still stood
  std::string screen;          // screen text of the previous frame
  int screen_stable = 0;       // frames the screen text has not changed
  int result_code = -1;
  std::string text;            // the test's result text
};

// A test's request for the reset button is answered kResetDelayFrames after
// it appears ($6000 protocol), after the picture went off under it or the
// request went from the screen (the older tests say "press reset after this
// message disappears"), and in any case once it has stood on screen for
// kRequestStandFrames, whatever the picture does. A request still standing
// kResetRepeatFrames after the press means the press did nothing: it is
// counted and the button pressed again.
enum {
  kResetDelayFrames = 10,
  kRequestStandFrames = 180,
  kResetRepeatFrames = 120,
  kScreenStableFrames = 30,
};

// Looks at the console after one more frame; presses reset when asked.
Verdict VerdictStep(VerdictWatch* watch);
// Reads a verdict from screen text alone (for older tests); Running when the
// text names none. *code gets the failing sub-test's number, or -1.
Verdict VerdictFromScreenText(const std::string& text, int* code);
// True when the screen asks for the reset button.
bool ScreenAsksForReset(const std::string& text);
