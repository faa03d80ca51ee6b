// Verdicts of test cartridges (see verdict.h).
#include "runner/verdict.h"
#include <cctype>
#include <cstdlib>
#include "core/emu.h"
#include "core/ppu/ppu.h"
#include "runner/memory_view.h"

namespace {

enum : uint8_t { kStatusRunning = 0x80, kStatusNeedsReset = 0x81 };
constexpr int kShiftedFontOffset = 32;

bool ProtocolPresent() {
  uint8_t a, b, c;
  return RunnerPeek(0x6001, &a) && RunnerPeek(0x6002, &b) && RunnerPeek(0x6003, &c) &&
         a == 0xDE && b == 0xB0 && c == 0x61;
}

std::string Lower(const std::string& s) {
  std::string out(s);
  for (char& ch : out) ch = (char)tolower((unsigned char)ch);
  return out;
}

// A word starting at pos (not part of a longer word on the left).
bool WordAt(const std::string& s, size_t pos) {
  return pos == 0 || !isalnum((unsigned char)s[pos - 1]);
}

void PressReset(VerdictWatch* w) {
  EmuReset();
  w->resets_pressed++;
  w->awaiting_effect = true;
  w->frames_since_reset = 0;
  w->request_frames = w->picture_off_frames = 0;
  w->vanished_frames = -1;
}

// One frame of the reset request (see verdict.h). `asks`: the request
// stands; `due`: it has stood long enough for the button.
void ResetRequestStep(VerdictWatch* w, bool asks, bool due) {
  w->frames_since_reset++;
  if (!asks) {
    if (w->awaiting_effect) {
      w->awaiting_effect = false;   // the request went away: the press worked
    } else if (w->request_frames > 0) {
      w->vanished_frames = 0;       // "press reset after this message disappears"
    } else if (w->vanished_frames >= 0 && ++w->vanished_frames >= kResetDelayFrames) {
      PressReset(w);
      return;
    }
    w->request_frames = w->picture_off_frames = 0;
    return;
  }
  w->vanished_frames = -1;
  if (w->awaiting_effect) {
    if (w->frames_since_reset < kResetRepeatFrames) return;
    w->awaiting_effect = false;
    w->resets_ignored++;
    w->request_frames = w->picture_off_frames = 0;
    return;
  }
  if (due) PressReset(w);
}

Verdict ProtocolStep(VerdictWatch* w) {
  uint8_t status = 0;
  RunnerPeek(0x6000, &status);
  if (status == kStatusRunning || status == kStatusNeedsReset) {
    bool asks = status == kStatusNeedsReset;
    if (asks) w->request_frames++;
    ResetRequestStep(w, asks, w->request_frames >= kResetDelayFrames);
    return Verdict::Running;
  }
  w->result_code = status;
  w->text = RunnerPeekText(0x6004, 4096);
  return status == 0 ? Verdict::Passed : Verdict::Failed;
}

// Finds word (lower case) at the start of a word of s, or npos.
size_t FindWord(const std::string& s, const char* word, size_t from = 0) {
  for (size_t at = s.find(word, from); at != std::string::npos; at = s.find(word, at + 1))
    if (WordAt(s, at)) return at;
  return std::string::npos;
}

// The number after a failure word: "failed #3", "failed: #2", "error 3".
int NumberAfter(const std::string& s, size_t at) {
  size_t i = at;
  while (i < s.size() && isalpha((unsigned char)s[i])) i++;
  while (i < s.size() && (s[i] == ' ' || s[i] == ':' || s[i] == '#')) i++;
  if (i >= s.size() || !isdigit((unsigned char)s[i])) return -1;
  return atoi(s.c_str() + i);
}

// The last "$NN" on the screen: the result code of the older tests, which
// print it after whatever values they show.
bool LastHexCode(const std::string& s, int* code) {
  bool found = false;
  for (size_t i = s.find('$'); i != std::string::npos; i = s.find('$', i + 1)) {
    // A token of its own: "$NN" between spaces or line ends.
    bool starts = i == 0 || isspace((unsigned char)s[i - 1]);
    bool ends = i + 3 >= s.size() || isspace((unsigned char)s[i + 3]);
    if (starts && ends && i + 2 < s.size() && isxdigit((unsigned char)s[i + 1]) &&
        isxdigit((unsigned char)s[i + 2])) {
      *code = (int)strtol(s.substr(i + 1, 2).c_str(), nullptr, 16);
      found = true;
    }
  }
  return found;
}

// A list of sub-tests, one a row, each row starting with its mark: "O"
// passed, "X" failed, then the sub-test's name. *code gets the number of
// the first failed row (counting the marked rows from 1). Rows without a
// mark (titles, notes) are passed over; fewer than two marked rows is no
// list.
Verdict ChecklistVerdict(const std::string& text, int* code) {
  int marked = 0, first_failed = -1;
  size_t start = 0;
  while (start < text.size()) {
    size_t end = text.find('\n', start);
    if (end == std::string::npos) end = text.size();
    std::string row = text.substr(start, end - start);
    size_t i = row.find_first_not_of(' ');
    if (i != std::string::npos && i + 2 < row.size() && (row[i] == 'O' || row[i] == 'X') &&
        row[i + 1] == ' ' && row.find_first_not_of(' ', i + 1) != std::string::npos) {
      marked++;
      if (row[i] == 'X' && first_failed < 0) first_failed = marked;
    }
    start = end + 1;
  }
  if (marked < 2) return Verdict::Running;
  *code = first_failed < 0 ? 1 : first_failed;
  return first_failed < 0 ? Verdict::Passed : Verdict::Failed;
}

}  // namespace

Verdict VerdictFromScreenText(const std::string& text, int* code) {
  *code = -1;
  Verdict list = ChecklistVerdict(text, code);
  if (list != Verdict::Running) return list;
  std::string s = Lower(text);
  size_t fail = FindWord(s, "fail");
  if (fail == std::string::npos) fail = FindWord(s, "error");
  if (fail != std::string::npos) {
    *code = NumberAfter(s, fail);
    return Verdict::Failed;
  }
  if (FindWord(s, "passed") != std::string::npos || FindWord(s, "all tests complete") != std::string::npos) {
    *code = 1;
    return Verdict::Passed;
  }
  if (LastHexCode(s, code)) return *code == 1 ? Verdict::Passed : Verdict::Failed;
  return Verdict::Running;
}

bool ScreenAsksForReset(const std::string& text) {
  return FindWord(Lower(text), "press reset") != std::string::npos;
}

Verdict VerdictStep(VerdictWatch* w) {
  if (w->protocol_seen || ProtocolPresent()) {
    w->protocol_seen = true;
    return ProtocolStep(w);
  }
  std::string screen = RunnerScreenText();
  if (screen == w->screen) w->screen_stable++;
  else {
    w->screen = screen;
    w->screen_stable = 0;
  }
  bool asks = ScreenAsksForReset(screen);
  if (asks) {
    // Without RAM at $6000 the request is on screen.
    w->request_frames++;
    if ((ppu.mask & 0x18) == 0) w->picture_off_frames++;
    else w->picture_off_frames = 0;
  }
  ResetRequestStep(w, asks,
                   w->picture_off_frames >= kResetDelayFrames || w->request_frames >= kRequestStandFrames);
  if (asks) return Verdict::Running;
  if (w->screen_stable < kScreenStableFrames || screen.empty()) return Verdict::Running;
  int code = -1;
  Verdict v = VerdictFromScreenText(screen, &code);
  if (v == Verdict::Running) {
    // A font drawn 32 tiles below the ASCII codes.
    screen = RunnerScreenText(kShiftedFontOffset);
    v = VerdictFromScreenText(screen, &code);
  }
  if (v != Verdict::Running) {
    w->result_code = code;
    w->text = screen;
  }
  return v;
}
