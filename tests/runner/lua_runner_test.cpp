// zorven-run --lua: the script's output on stdout, its errors on stderr
// with exit status 1, --frames bounding the run, the end of the script
// ending it.
#include <gtest/gtest.h>
#include <sys/wait.h>
#include <unistd.h>
#include <cstdio>
#include <string>
#include "tests/support/fixture.h"

namespace {

struct ScriptRun {
  int status;
  std::string out, err;
};

std::string Temp(const std::string& name) {
  return std::string(testing::TempDir()) + "/zorven_lua_" + std::to_string(getpid()) + "_" + name;
}

ScriptRun RunScript(const std::string& text, const std::string& args) {
  std::string script = Temp("s.lua"), err = Temp("err.txt");
  FILE* fp = fopen(script.c_str(), "w");
  EXPECT_NE(fp, nullptr);
  fputs(text.c_str(), fp);
  fclose(fp);
  std::string cmd = std::string(ZORVEN_RUNNER) + " --lua " + script + " " + args + " 2>" + err;
  ScriptRun r{-1, "", ""};
  FILE* p = popen(cmd.c_str(), "r");
  char buf[4096];
  size_t n;
  while ((n = fread(buf, 1, sizeof buf, p)) > 0) r.out.append(buf, n);
  int raw = pclose(p);
  r.status = WIFEXITED(raw) ? WEXITSTATUS(raw) : -1;
  FILE* e = fopen(err.c_str(), "r");
  if (e) {
    while ((n = fread(buf, 1, sizeof buf, e)) > 0) r.err.append(buf, n);
    fclose(e);
  }
  remove(script.c_str());
  remove(err.c_str());
  return r;
}

TEST(RunnerLua, OutputErrorsAndExitStatus) {
  const struct {
    const char* script;
    const char* args;
    int status;
    const char* out;   // stdout, exactly
    const char* err;   // part of stderr
  } kCases[] = {
      // Without --frames the run lasts as long as the script.
      {"for i = 1, 3 do ZORV.frameadvance() end print('frames', emu.framecount())", "", 0, "frames\t3\n", ""},
      // --frames still bounds it; the close handlers run at the end.
      {"emu.OnClose[1] = function() print('closed') end\nlocal n = 0\n"
       "while true do n = n + 1 ZORV.frameadvance() if n % 5 == 0 then print(n) end end",
       "--frames 12", 0, "5\n10\nclosed\n", ""},
      {"ZORV.frameadvance()\nlocal t = nil\nprint(t.x)", "", 1, "", "Lua run error: "},
      {"ZORV.frameadvance()\nlocal t = nil\nprint(t.x)", "", 1, "",
       ":3: attempt to index local 't' (a nil value)"},
      {"print('a' ..", "", 1, "", "Lua load error: "},
      {"memory.register(0x0400, function() error('in the watch') end)\n"
       "memory.writebyte(0x0400, memory.readbyte(0x0400) + 1) while true do ZORV.frameadvance() end",
       "--frames 3", 1, "", "Lua Engine: "},
      {"gui.popup('question?')", "", 0, "", "Lua Script Pop-up: question?"},
      // The script's state and its RAM reads are those of the emulation.
      {"memory.writebyte(0x0123, 0x5A) print(memory.readbyte(0x0923))", "--ram 0123", 0, "90\n0123: 5A\n",
       ""},
      // A pause as the script's last act ends the run there, with or
      // without --frames; what follows it up to a frame request still runs.
      {"ZORV.frameadvance() print('before') ZORV.pause()", "", 0, "before\n",
       "the script paused the emulation at frame 2; the run ends there\n"},
      {"ZORV.pause() print(emu.framecount())", "--frames 50", 0, "1\n", "paused the emulation at frame 1;"},
      // A script that wants frames after its pause is told how to get them.
      {"ZORV.pause() print('after') ZORV.frameadvance() print('never')", "--frames 50", 1, "after\n",
       "then asked for more frames; the run ends there (--lua-pause continue lets the script run on)"},
      // With --lua-pause continue a pause gives the frame back like frameadvance.
      {"ZORV.pause() print('after') for i = 1, 3 do ZORV.pause() end print('frames', emu.framecount())",
       "--lua-pause continue", 0, "after\nframes\t4\n", ""},
      {"emu.OnClose[1] = function() print(emu.framecount()) end while true do ZORV.pause() end",
       "--lua-pause continue --frames 7", 0, "7\n", ""},
  };
  for (const auto& c : kCases) {
    ScriptRun r = RunScript(c.script, c.args);
    EXPECT_EQ(r.status, c.status) << c.script << "\n" << r.err;
    EXPECT_EQ(r.out, c.out) << c.script << "\n" << r.err;
    EXPECT_NE(r.err.find(c.err), std::string::npos) << c.script << "\n" << r.err;
  }
}

}  // namespace
