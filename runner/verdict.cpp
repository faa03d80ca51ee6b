// Verdicts of test cartridges (see verdict.h).
#include "runner/verdict.h"
#include <cctype>
#include "core/emu.h"
#include "runner/memory_view.h"

namespace {

enum : uint8_t { kStatusRunning = 0x80, kStatusNeedsReset = 0x81 };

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

Verdict ProtocolStep(VerdictWatch* w) {
  uint8_t status = 0;
  RunnerPeek(0x6000, &status);
  w->frames_since_reset++;
  if (status == kStatusRunning) {
    w->reset_delay = -1;
    return Verdict::Running;
  }
  if (status == kStatusNeedsReset) {
    // Press once per request; the status stays $81 until the test's reset
    // code runs, so a second press only comes when it plainly did not.
    if (w->reset_delay < 0 && w->frames_since_reset > 120) w->reset_delay = kResetDelayFrames;
    if (w->reset_delay > 0 && --w->reset_delay == 0) {
      EmuReset();
      w->reset_delay = -1;
      w->frames_since_reset = 0;
    }
    return Verdict::Running;
  }
  w->result_code = status;
  w->text = RunnerPeekText(0x6004, 4096);
  return status == 0 ? Verdict::Passed : Verdict::Failed;
}

}  // namespace

Verdict VerdictFromScreenText(const std::string& text, int* code) {
  std::string s = Lower(text);
  size_t fail = s.find("fail");
  if (fail != std::string::npos && WordAt(s, fail)) {
    *code = -1;
    return Verdict::Failed;
  }
  size_t pass = s.find("passed");
  if (pass != std::string::npos && WordAt(s, pass)) {
    *code = 1;
    return Verdict::Passed;
  }
  // A result code shown as "$NN".
  for (size_t i = s.find('$'); i != std::string::npos; i = s.find('$', i + 1)) {
    if (i + 2 < s.size() && isxdigit((unsigned char)s[i + 1]) && isxdigit((unsigned char)s[i + 2]) &&
        (i + 3 >= s.size() || !isxdigit((unsigned char)s[i + 3]))) {
      int value = (int)std::stoi(s.substr(i + 1, 2), nullptr, 16);
      *code = value;
      return value == 1 ? Verdict::Passed : Verdict::Failed;
    }
  }
  return Verdict::Running;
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
  if (w->screen_stable < kScreenStableFrames || screen.empty()) return Verdict::Running;
  int code = -1;
  Verdict v = VerdictFromScreenText(screen, &code);
  if (v != Verdict::Running) {
    w->result_code = code;
    w->text = screen;
  }
  return v;
}
