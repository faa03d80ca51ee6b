// Scripts against a small cartridge of our own: the library calls with their
// results and errors, the script's life (end, errors, stop handlers, a
// second load), bots that press buttons and reload states, memory watches
// from every write path, the overlay and the gd image strings, and the time
// limits.
#include "core/lua/lua.h"
#include <cstring>
#include <gtest/gtest.h>
#include <string>
#include <sys/stat.h>
#include <vector>
#include "core/bus.h"
#include "core/cpu.h"
#include "core/ppu/palette.h"
#include "core/ppu/video.h"
#include "tests/state/machine.h"
#include "tests/support/files.h"

namespace {

using machine::Hash;
using machine::RunFrames;

// NROM: the reset code waits two VBlanks, turns the NMI on and spins; each
// NMI reads pad 1
// into $10 (ROL zero page: the CPU's in-place RAM path), adds it to $0300
// (STA absolute: the bus path), counts frames in $11 (INC zero page) and
// starts an OAM DMA from page 2.
std::vector<uint8_t> BotImage() {
  // One iNES header, one 16 KB program bank and one 8 KB pattern bank, matching the two counts of
  // 1 in the header. The rest of the image stays zero, so the pattern bank is blank.
  std::vector<uint8_t> image(16 + 16384 + 8192, 0);
  const uint8_t header[16] = {'N', 'E', 'S', 0x1A, 1, 1, 0, 0};
  memcpy(image.data(), header, 16);
  uint8_t* prg = image.data() + 16;
  // The 23 bytes are copied to prg + 0, which the processor sees at $C000. They must stay within
  // 0x20 bytes, because the NMI code is copied to prg + 0x20 and would overwrite a longer reset
  // routine.
  const uint8_t reset[] = {0x78, 0xD8, 0xA2, 0xFF, 0x9A, 0x2C, 0x02, 0x20, 0x10, 0xFB, 0x2C, 0x02, 0x20, 0x10,
                           0xFB, 0xA9, 0x80, 0x8D, 0x00, 0x20, 0x4C, 0x14, 0xC0};
  // The pad bits are shifted in one by one, so the first button read (A) ends in bit 7 of $10 and
  // the last (Right) in bit 0. That is the reverse of the order in host_pads, and the tests that
  // look at RAM[0x10] depend on it.
  const uint8_t nmi[] = {0xA9, 0x01, 0x8D, 0x16, 0x40, 0xA9, 0x00, 0x8D, 0x16, 0x40, 0xA2, 0x08,
                         0xAD, 0x16, 0x40, 0x4A, 0x26, 0x10, 0xCA, 0xD0, 0xF7, 0xA5, 0x10, 0x18,
                         0x6D, 0x00, 0x03, 0x8D, 0x00, 0x03, 0xE6, 0x11, 0xA9, 0x02, 0x8D, 0x14,
                         0x40, 0x40};
  memcpy(prg, reset, sizeof reset);
  memcpy(prg + 0x20, nmi, sizeof nmi);
  // NMI, reset and IRQ addresses, low byte first. The first one is $C020, which is prg + 0x20, so
  // the handler and this entry have to move together.
  const uint8_t vectors[6] = {0x20, 0xC0, 0x00, 0xC0, 0x00, 0xC0};
  // 0x3FFA is six bytes before the end of the 16 KB bank, which puts the vectors at $FFFA.
  memcpy(prg + 0x3FFA, vectors, 6);
  return image;
}

// These lists stand outside the fixture because the host callbacks are free functions with no
// fixture to write to. SetUp empties them, so a test sees just what its own scripts produced.
std::vector<std::string> printed;
std::vector<std::string> boxes;   // "title|text"

void Print(const char* text) { printed.push_back(text); }
void Box(const char* title, const char* text) { boxes.push_back(std::string(title) + "|" + text); }
// Stays at zero throughout the tests. The popup row of kCalls relies on that: answer 0 comes back
// to the script as nil for the plain box and as "yes" for the two boxes with a choice.
int popup_answer;
int Popup(const char*, const char*, int) { return popup_answer; }
// -1 stands for "the host was not called"; no expected step in these tests has that value.
int speed_step = -1;
void Speed(int step) { speed_step = step; }
// Bit 0 is A and bit 7 is Right, so the first pad holds both. The host counts pads from 0 while
// scripts count from 1, which is why joypad.read(1) sees these buttons and joypad.read(2) sees
// none.
uint8_t Pad(int pad) { return pad == 0 ? 0x81 : 0; }

// Runs each test on the bot cartridge with the host callbacks recorded. Load only arms a script;
// its first line runs at the next frame boundary, so a test calls RunFrames or LuaFrameBoundary
// before looking at results.
class Lua : public machine::Console {
 protected:
  void SetUp() override {
    machine::Console::SetUp();
    EmuCloseGame();
    std::vector<uint8_t> image = BotImage();
    ASSERT_NE(EmuLoadGameFromMemory(image.data(), static_cast<uint32_t>(image.size()), "bot.nes"), nullptr);
    InputUseGamepads(false);
    // Starts from an empty host, so no callback set by an earlier test is left when the five used
    // here are filled in.
    lua_host = LuaHost{};
    lua_host.print = Print;
    lua_host.message_box = Box;
    lua_host.popup = Popup;
    lua_host.set_speed = Speed;
    lua_host.read_pad = Pad;
    printed.clear();
    boxes.clear();
    speed_step = -1;
    RunFrames(5);   // past the reset code's waits: an NMI in every frame from here on
    // Removes any message still on screen, so that a text found later comes from the test's own
    // script.
    VideoClearMessage();
  }
  void TearDown() override {
    // Stopping comes first: it runs the close handlers, which need the machine still up, and a
    // handler that never returns is still cut off by the short limit its test may have set.
    LuaStop();
    // The limits are global and several tests lower them, to 100 ms or to 8 MB for instance.
    // Without this the next test would inherit them.
    lua_limits.resume_ms = 10000;
    lua_limits.memory = size_t(1) << 30;
    machine::Console::TearDown();
  }
  std::string Script(const std::string& name, const std::string& text) {
    std::string path = machine::ScratchDir() + "/" + name;
    // A value-returning function cannot use ASSERT, so a failed write is recorded here and the
    // path is returned all the same.
    EXPECT_TRUE(TestWriteFile(path, text));
    return path;
  }
  // The default name matters: the error texts expected in kCalls begin with "t.lua:". The result
  // tells whether the script was accepted, not whether it ran well.
  bool Load(const std::string& text, const std::string& name = "t.lua") {
    return LuaLoadScript(Script(name, text).c_str());
  }
  static std::string Joined() {
    std::string all;
    // Each print call ends in a newline, while the arguments within one call are separated by
    // tabs. An expected text such as "10\t4\t0\n10\n" therefore means two calls.
    for (const std::string& s : printed) all += s + "\n";
    return all;
  }
};

TEST(LuaReload, WithoutAScriptSaysSo) {
  // Only meaningful before any script of this program was loaded; later
  // tests see the stored name, so this test comes first.
  if (LuaScriptFileName()[0]) GTEST_SKIP() << "a script was loaded earlier in this program";
  // With no stored name there is nothing to load again, and the user is told through the on-screen
  // message instead of a message box.
  LuaReload();
  EXPECT_STREQ(video_state.message_text, "There's no script to reload.");
}

// Each call runs in a protected call; the script prints every result (nil
// included) separated by spaces.
struct Call {
  // Becomes the body of a function, so "return a, b" hands its values to the printed line and a
  // bare statement gives none.
  const char* code;
  // The whole line expected, starting with the status of the protected call: "true" and the
  // results, or "false" and the error text.
  const char* printed;
};
// Some values worked out: AND(0xF0F0, 0xFF00, -1) is 0xF000, or 61440. BIT(0, 3) is 1 + 8 = 9, and
// BIT(33) wraps to bit 1, giving 2. Writing 0x1FE keeps the low byte 0xFE, which reads as 254 or,
// signed, as -2. Address 0x0C01 mirrors 0x0401, as internal RAM repeats every 0x800 bytes. A
// screenshot is an 11-byte header plus 256 * 256 * 4 bytes, 262155 in total.
const Call kCalls[] = {
    {"return AND(), OR(), XOR(), BIT(0, 3)", "true -1 0 0 9"},
    {"return AND(0xF0F0, 0xFF00, -1), OR(1, 2, 4), XOR(5, 1), BIT(33)", "true 61440 7 4 2"},
    {"return AND('x')", "false t.lua:2: bad argument #1 to 'AND' (number expected, got string)"},
    {"return memory.readbyte(0x10000), memory.readbyte(-5)", "true 0 0"},
    {"memory.writebyte(0x0400, 0x1FE) return memory.readbyte(0x0400), memory.readbytesigned(0x0400)",
     "true 254 -2"},
    {"memory.writebyte(0x0C01, 7) return memory.readbyte(0x0401)", "true 7"},
    {"return #memory.readbyterange(0, 0), #memory.readbyterange(0x07FE, 4)", "true 0 4"},
    {"return memory.readbyterange(0, -1)", "true"},
    {"return select('#', memory.readbyterange(0, -1))", "true 0"},
    {"memory.writebyte('a', 'b')", "false t.lua:2: bad argument #2 to 'writebyte' (number expected, got string)"},
    {"memory.register(0x300, 5)", "false t.lua:2: function or nil expected in arg 2 to memory.register"},
    {"memory.register(0x10000, print)", "false t.lua:2: address 65536 out of range (0-0xFFFF) in memory.register"},
    {"memory.register(0x300, nil) memory.register(0x300)", "true"},
    {"return joypad.read(1).A, joypad.read(1).right, joypad.read(1).B, joypad.read(2).A", "true 1 1 nil nil"},
    {"joypad.read(5)", "false t.lua:2: Invalid input port (valid range 1-4, specified 5)"},
    {"joypad.set(0, {})", "false t.lua:2: Invalid output port (valid range 1-4, specified 0)"},
    {"joypad.set(1, 5)", "false t.lua:2: bad argument #2 to 'set' (table expected, got number)"},
    {"return getmetatable(savestate.create())", "true ZORV Savestate"},
    {"savestate.create(0)", "false t.lua:2: invalid player's savestate 0"},
    {"savestate.create(11)", "false t.lua:2: invalid player's savestate 11"},
    {"savestate.load(savestate.create())", "false t.lua:2: savestate.load: nothing was saved in this object"},
    {"savestate.persist(savestate.create())", "false t.lua:2: savestate.persist: nothing was saved in this object"},
    {"savestate.save({})", "false t.lua:2: bad argument #1 to 'save' (ZORV.Savestate expected, got table)"},
    {"return movie.framecount(), movie.mode()", "true nil nil"},
    {"movie.rerecordcounting()", "false t.lua:2: no parameters specified"},
    {"movie.rerecordcounting(false)", "true"},
    {"movie.stop()", "false t.lua:2: no movie"},
    {"ZORV.speedmode('fast')", "false t.lua:2: Invalid mode fast to ZORV.speedmode"},
    {"return ZORV.exec_count(100, function() while true do end end)", "true 2"},
    {"return ZORV.exec_count(1000, function() local x = 1 end)", "true 0"},
    {"return ZORV.exec_time(1000, function() local x = 1 end)", "true 0"},
    {"return ZORV.exec_time(20, function() while true do end end)", "true 2"},
    {"return type(emu.OnClose), emu.frameadvance == ZORV.frameadvance, emu.print == print", "true table true true"},
    {"gui.drawpixel(256, 0, 'red')", "false t.lua:2: bad coordinates"},
    {"gui.drawpixel(-1, 0, 'red')", "false t.lua:2: bad coordinates"},
    {"gui.drawpixel(0, 0, 'Red')", "false t.lua:2: unknown colour Red"},
    {"gui.drawpixel(0, 0, {})", "false t.lua:2: invalid colour"},
    {"gui.drawpixel(0, 0, '#12345g')", "false t.lua:2: invalid hex in colour"},
    {"gui.drawline(0, 0, 300, 0, 'white')", "false t.lua:2: bad coordinates"},
    {"gui.text(0, 256, 'x')", "false t.lua:2: bad coordinates"},
    {"gui.transparency(5)", "false t.lua:2: transparency out of range"},
    {"gui.gdoverlay(0, 0, 'short')", "false t.lua:2: bad image data"},
    {"gui.gdoverlay(0, 0, '\\255\\254\\0\\1\\0\\1\\0\\255\\255\\255\\255')", "false t.lua:2: bad image data or not truecolour"},
    {"gui.gdoverlay(0, 0, '\\255\\255\\0\\1\\0\\1\\1\\255\\255\\255\\255')", "false t.lua:2: bad image data or not truecolour"},
    {"gui.gdoverlay(0, 0, '\\255\\254\\0\\1\\0\\1\\1\\255\\255\\255\\255')", "false t.lua:2: bad image data"},
    {"return #gui.gdscreenshot(), gui.gdscreenshot():byte(1, 11)",
     "true 262155 255 254 1 0 1 0 1 255 255 255 255"},
    {"return gui.register(print), gui.register(nil) == print", "true nil true"},
    {"gui.register(5)", "false t.lua:2: bad argument #1 to 'register' (function expected, got number)"},
    {"gui.popup('x', 'maybe')", "false t.lua:2: invalid popup type \"maybe\""},
    {"return gui.popup('x'), gui.popup('x', 'yesno'), gui.popup('x', 'yesnocancel')", "true nil yes yes"},
    {"ZORV.frameadvance()", "false attempt to yield across metamethod/C-call boundary"},
};

// Every row is a script of its own. Loading the next one stops the one before, which is still
// waiting in its frameadvance.
TEST_F(Lua, LibraryCallsGiveTheirResultsAndErrors) {
  for (const Call& c : kCalls) {
    printed.clear();
    std::string text = std::string("local function pack(...) return {n = select('#', ...), ...} end\n") +
                       "local r = pack(pcall(function() " + c.code + " end))\n" +
                       "local t = {} for i = 1, r.n do t[i] = (tostring(r[i]):gsub('^.*/t%.lua:', 't.lua:')) end\n" +
                       "print(table.concat(t, ' '))\nZORV.frameadvance()\n";
    ASSERT_TRUE(Load(text)) << c.code;
    RunFrames(1);
    ASSERT_EQ(printed.size(), 1u) << c.code;
    EXPECT_EQ(printed[0], c.printed) << c.code;
    // boxes[0] is evaluated only when the check fails, and then the list has at least one entry.
    EXPECT_TRUE(boxes.empty()) << c.code << ": " << boxes[0];
    // A box left by a failing row must not make the following rows fail as well.
    boxes.clear();
  }
}

TEST_F(Lua, SpeedModesGoToTheHost) {
  // Three of the mode names share step 4, so a script cannot tell them apart by their effect on
  // the host.
  const struct {
    const char* mode;
    int step;
  } kModes[] = {{"normal", 2}, {"nothrottle", 4}, {"turbo", 4}, {"maximum", 4}};
  for (const auto& m : kModes) {
    ASSERT_TRUE(Load(std::string("ZORV.speedmode('") + m.mode + "') ZORV.frameadvance()"));
    // Reset between the load and the frame, so the value checked was set while the frame ran and
    // not during the load.
    speed_step = -1;
    RunFrames(1);
    EXPECT_EQ(speed_step, m.step) << m.mode;
  }
}

TEST_F(Lua, MainChunkRunsOncePerFrameAndNotWhilePaused) {
  ASSERT_TRUE(Load("local n = 0 while true do n = n + 1 print(n) ZORV.frameadvance() end"));
  // Armed means loaded but not yet started; after the first frameadvance the state is Waiting.
  EXPECT_EQ(LuaGetState(), LuaScriptState::Armed);
  RunFrames(3);
  EXPECT_EQ(LuaGetState(), LuaScriptState::Waiting);
  EmuSetPauseState(PauseStatePaused);
  // Paused frames do not resume the script: the count stands at 3 here and goes on to 4 once the
  // pause is lifted, with no number skipped.
  RunFrames(3);
  EmuSetPauseState(0);
  RunFrames(1);
  EXPECT_EQ(Joined(), "1\n2\n3\n4\n");
}

TEST_F(Lua, NaturalEndShowsItsMessageAndRunsCloseHandlers) {
  // The handler is registered before the body prints, yet it runs after it, because handlers wait
  // for the end of the script.
  ASSERT_TRUE(Load("emu.OnClose.a = function() print('closed') end\nprint('body')"));
  RunFrames(1);
  EXPECT_EQ(LuaGetState(), LuaScriptState::None);
  EXPECT_STREQ(video_state.message_text, "Script died of natural causes.\n");
  EXPECT_EQ(Joined(), "body\nclosed\n");
}

TEST_F(Lua, RunErrorNamesTheLineAndKeepsHandlersUntilStop) {
  ASSERT_TRUE(Load("emu.OnClose[1] = function() print('closed') end\nZORV.frameadvance()\nlocal x = nil + 1\n",
                   "broken.lua"));
  RunFrames(2);
  ASSERT_EQ(boxes.size(), 1u);
  EXPECT_NE(boxes[0].find("Lua run error|"), std::string::npos);
  EXPECT_NE(boxes[0].find("broken.lua:3: attempt to perform arithmetic on a nil value"), std::string::npos)
      << boxes[0];
  // A failed script is Idle and not None: its main chunk will not resume, but its Lua state is
  // kept so that the close handlers can still run. They have printed nothing yet, and do so at
  // LuaStop.
  EXPECT_EQ(LuaGetState(), LuaScriptState::Idle);
  EXPECT_TRUE(printed.empty());
  LuaStop();
  EXPECT_EQ(Joined(), "closed\n");
  EXPECT_EQ(LuaGetState(), LuaScriptState::None);
}

TEST_F(Lua, LoadErrorsAreReportedAndNothingRuns) {
  EXPECT_FALSE(Load("this is not lua", "bad.lua"));
  ASSERT_EQ(boxes.size(), 1u);
  // rfind with position 0 can match only at the start, so this tests that the box title comes
  // first.
  EXPECT_EQ(boxes[0].rfind("Lua load error|", 0), 0u) << boxes[0];
  EXPECT_NE(boxes[0].find("bad.lua:1:"), std::string::npos) << boxes[0];
  EXPECT_FALSE(LuaRunning());
  EXPECT_FALSE(LuaLoadScript((machine::ScratchDir() + "/missing.lua").c_str()));
  EXPECT_NE(boxes.back().find("cannot open"), std::string::npos) << boxes.back();
  // A pipe would keep the load waiting for a writer for ever.
  std::string fifo = machine::ScratchDir() + "/script.fifo";
  // A pipe left by an interrupted run would make mkfifo fail.
  remove(fifo.c_str());
  ASSERT_EQ(mkfifo(fifo.c_str(), 0600), 0);
  EXPECT_FALSE(LuaLoadScript(fifo.c_str()));
  EXPECT_NE(boxes.back().find("it is not a regular file"), std::string::npos) << boxes.back();
  remove(fifo.c_str());
  // The bot's NMI counts frames in RAM, so one emulated frame is enough to change the hash.
  uint64_t before = Hash();
  RunFrames(1);
  EXPECT_NE(before, Hash());   // the emulation goes on
}

TEST_F(Lua, StrayYieldStopsTheScript) {
  ASSERT_TRUE(Load("coroutine.yield() print('never')"));
  // Three frames give a stopped script two chances to resume wrongly; 'never' would be printed if
  // it did.
  RunFrames(3);
  EXPECT_EQ(LuaGetState(), LuaScriptState::Idle);
  EXPECT_TRUE(printed.empty());
}

TEST_F(Lua, SecondScriptStopsTheFirstAndRunsItsCloseHandlers) {
  // By the time it is replaced, this script has used everything that has to be undone: a close
  // handler, a pixel on the overlay and joypad overrides for two ports.
  ASSERT_TRUE(Load("emu.OnClose.x = function() print('first closed') end\n"
                   "joypad.set(1, {A = 1}) gui.drawpixel(1, 1, 'red') ZORV.frameadvance()\n"
                   "joypad.set(2, {B = 1}) while true do ZORV.frameadvance() end",
                   "first.lua"));
  RunFrames(2);
  ASSERT_TRUE(Load("print('second') ZORV.frameadvance()", "second.lua"));
  // The handler ran inside the second Load, before any line of the new script: 'second' appears
  // only after the next frame.
  EXPECT_EQ(Joined(), "first closed\n");
  EXPECT_FALSE(LuaUsingJoypad(1));   // no override survives the first script
  EXPECT_EQ(LuaGetOverlayState(), LuaOverlayState::Clear);
  RunFrames(1);
  EXPECT_EQ(Joined(), "first closed\nsecond\n");
  // The stored name is that of the last script loaded, so the second one runs again. It registered
  // no close handler, hence nothing is printed between its two lines.
  LuaReload();
  EXPECT_EQ(LuaScriptFileName(), machine::ScratchDir() + "/second.lua");
  RunFrames(1);
  EXPECT_EQ(Joined(), "first closed\nsecond\nsecond\n");
}

TEST_F(Lua, LoadingWhilePausedUnpausesAndTheEndPausesAgain) {
  EmuSetPauseState(PauseStatePaused);
  ASSERT_TRUE(Load("ZORV.frameadvance() print('done')"));
  // The load itself lifts the pause, before any frame has run. The engine remembers the earlier
  // pause and restores it when the script ends in the second frame.
  EXPECT_FALSE(emu_frame_control.pause_state & PauseStatePaused);
  RunFrames(2);
  EXPECT_EQ(Joined(), "done\n");
  EXPECT_TRUE(emu_frame_control.pause_state & PauseStatePaused);
}

TEST_F(Lua, PauseFromAWatchPausesWithoutYielding) {
  // The watched address is the bot's frame counter, so the function is called from within the
  // emulated frame. There is no main chunk to suspend at that point, so pause must set the flag
  // and return, and frameadvance must raise an error, which pcall turns into the printed line.
  ASSERT_TRUE(Load("memory.register(0x0011, function() ZORV.pause() print(pcall(ZORV.frameadvance)) end)\n"
                   "while true do ZORV.frameadvance() end"));
  RunFrames(2);
  ASSERT_FALSE(printed.empty());
  EXPECT_EQ(printed[0], "false\tcan't call ZORV.frameadvance() from here");
  EXPECT_TRUE(emu_frame_control.pause_state & PauseStatePaused);
}

// The pad pattern of the bot and of the direct run: frame f holds this byte.
uint8_t PadOf(int f) { return static_cast<uint8_t>((f * 37) ^ (f >> 2)); }

TEST_F(Lua, BotPressingButtonsReproducesADirectRun) {
  std::vector<uint8_t> start;
  // Both runs have to start from the same machine, so the state is taken before the first of them.
  ASSERT_TRUE(StateSaveToMemory(&start, 0));
  // Direct: the host pads hold the pattern.
  for (int f = 0; f < 120; f++) {
    input_state.pads.host_pads = PadOf(f);
    RunFrames(1);
  }
  uint64_t direct = Hash();
  uint64_t direct_ram = machine::Fnv(0, RAM, 2048);
  uint8_t direct_sum = RAM[0x300];
  // With the host pad released, the second run can match the first only through the script's
  // joypad.set.
  input_state.pads.host_pads = 0;
  ASSERT_TRUE(StateLoadFromMemory(start.data(), start.size(), 0));
  // Rebuilds PadOf in Lua. For f = 10: 370 XOR 2 is 368, and its low byte is 112, bits 4, 5 and 6,
  // so up, down and left are pressed. The bot stores the bits in reverse order, so $10 should then
  // hold bits 3, 2 and 1, which is 14. A mismatch prints an extra line and so also fails the final
  // comparison of the output.
  std::string text =
      "local names = {'A', 'B', 'select', 'start', 'up', 'down', 'left', 'right'}\n"
      "for f = 0, 119 do\n"
      "  local v = AND(XOR(f * 37, math.floor(f / 4)), 255)\n"
      "  local t = {}\n"
      "  for i = 0, 7 do if AND(v, BIT(i)) ~= 0 then t[names[i + 1]] = true end end\n"
      "  joypad.set(1, t)\n"
      "  ZORV.frameadvance()\n"
      "  local got, want = memory.readbyte(0x10), 0\n"
      "  for i = 0, 7 do if AND(v, BIT(i)) ~= 0 then want = OR(want, BIT(7 - i)) end end\n"
      "  if got ~= want then print('frame', f, 'read', got, 'wanted', want) end\n"
      "end\n"
      "print(memory.readbyte(0x300))\n";
  ASSERT_TRUE(Load(text));
  RunFrames(120);
  // RAM is compared apart from the whole machine, so a failure shows whether the game's own memory
  // differs or something outside it.
  EXPECT_EQ(machine::Fnv(0, RAM, 2048), direct_ram);
  EXPECT_EQ(Hash(), direct);
  // After 120 frames the script is still waiting in its last frameadvance. One boundary resumes it
  // for the final check and the print.
  LuaFrameBoundary();   // the script's last words, without another frame
  EXPECT_EQ(Joined(), std::to_string(direct_sum) + "\n");
}

TEST_F(Lua, BotRecordedAsAMovieReplaysToTheSameMachine) {
  std::string path = machine::ScratchDir() + "/bot.zm2";
  ASSERT_TRUE(MovieRecordStart(path.c_str(), true, ""));
  // The "or nil" is needed because a key holding false still counts as pressed; only a missing key
  // leaves the button up.
  ASSERT_TRUE(Load("for f = 0, 59 do joypad.set(1, {A = f % 3 == 0 or nil, right = f % 5 < 2 or nil})\n"
                   "ZORV.frameadvance() end\n"
                   "print(movie.mode(), movie.framecount()) while true do ZORV.frameadvance() end"));
  RunFrames(60);
  uint64_t recorded = Hash();
  uint8_t sum = RAM[0x300];
  // Lets the script print the mode and the count after exactly 60 frames. RunFrames would record a
  // 61st.
  LuaFrameBoundary();
  EXPECT_EQ(Joined(), "record\t60\n");
  // The script has to go before the replay, so that the pads come from the movie and not from a
  // running bot.
  LuaStop();
  MovieStop();
  ASSERT_TRUE(MovieLoad(path.c_str(), true, false, 0));
  RunFrames(60);
  EXPECT_EQ(RAM[0x300], sum);
  EXPECT_EQ(Hash(), recorded);
}

TEST_F(Lua, SuspendedRerecordCountingLeavesTheCountWhileStatesLoad) {
  std::string path = machine::ScratchDir() + "/rerecords.zm2";
  ASSERT_TRUE(MovieRecordStart(path.c_str(), true, ""));
  RunFrames(3);
  // Three loads counted, then three not counted.
  ASSERT_TRUE(Load("local s = savestate.create() savestate.save(s)\n"
                   "for i = 1, 3 do ZORV.frameadvance() savestate.load(s) end\n"
                   "movie.rerecordcounting(true)\n"
                   "for i = 1, 3 do ZORV.frameadvance() savestate.load(s) end\n"
                   "while true do ZORV.frameadvance() end"));
  uint32_t before = movie_session.rerecord_count;
  RunFrames(4);
  EXPECT_EQ(movie_session.rerecord_count, before + 3);
  RunFrames(3);
  EXPECT_EQ(movie_session.rerecord_count, before + 3);
  // Loading a state during a recording goes on recording; it does not switch the movie to
  // playback.
  EXPECT_EQ(MovieGetMode(), MovieMode::Recording);
  LuaStop();
  MovieStop();
}

TEST_F(Lua, OverrideIsOneShotAndFalsePresses) {
  // What counts is that the key exists, not its value, so {A = false} presses A. An empty table is
  // an override too: it releases every button for one frame.
  ASSERT_TRUE(Load("joypad.set(1, {A = false}) ZORV.frameadvance() ZORV.frameadvance()\n"
                   "joypad.set(1, {}) ZORV.frameadvance() ZORV.frameadvance()"));
  // In host_pads 0x80 is Right, while 0x80 in RAM[0x10] is A, since the bot stores the bits in
  // reverse. The first frame reads 0x80 and not 0x81, so the override replaces the user's pad
  // instead of adding to it.
  input_state.pads.host_pads = 0x80;  // Right held by the user
  RunFrames(1);
  EXPECT_EQ(RAM[0x10], 0x80);   // the frame's pad read puts A (bit 0) in bit 7 of $10
  RunFrames(1);
  EXPECT_EQ(RAM[0x10], 0x01);   // used up: the user's Right again (bit 7 read last)
  RunFrames(1);
  EXPECT_EQ(RAM[0x10], 0x00);   // {} forces nothing pressed
  RunFrames(1);
  EXPECT_EQ(RAM[0x10], 0x01);
}

TEST_F(Lua, SavestateLoopReturnsToTheSameStateEveryTime) {
  // Each round loads the same state, plays the same ten inputs and compares the 2 KB of RAM with
  // that of round two. Any part of the machine that a load fails to restore and that reaches RAM
  // would show as a 'differs' line.
  std::string text =
      "local s = savestate.create()\n"
      "savestate.save(s)\n"
      "local first\n"
      "for i = 1, 300 do\n"
      "  savestate.load(s)\n"
      "  for k = 1, 10 do joypad.set(1, {A = 1, up = (k % 2 == 0) or nil}) ZORV.frameadvance() end\n"
      "  local r = memory.readbyterange(0x0000, 0x800)\n"
      "  if i == 2 then first = r elseif i > 2 and r ~= first then print('differs', i) end\n"
      "end\n"
      "savestate.load(s)\n"
      "print('ok')\n"
      "ZORV.frameadvance()\n";
  ASSERT_TRUE(Load(text));
  // Nothing runs between here and the script's own save, so this is also the hash of the saved
  // state.
  uint64_t at_save = Hash();
  // The boundary alone (no frame after it): the save; then the frames of
  // the loop (the first round loses its first frame's pad to the second's,
  // so the rounds are compared from the second on); the last boundary ends
  // in the final load.
  LuaFrameBoundary();
  // 300 rounds of 10 make 3000 frameadvance calls. The boundary above reached the first and these
  // frames reach the other 2999, so the script now waits in the last one.
  RunFrames(2999);
  LuaFrameBoundary();
  EXPECT_EQ(Joined(), "ok\n");
  EXPECT_EQ(Hash(), at_save);
  EXPECT_TRUE(boxes.empty());
}

TEST_F(Lua, PersistedSlotStateLoadsThroughTheSlotCommand) {
  // Scripts number slots from 1 and StateLoadSlot from 0, so create(3) is loaded as slot 2 below.
  // The second object has no slot; it is persisted, dropped and collected to check that this
  // raises no error.
  ASSERT_TRUE(Load("local s = savestate.create(3) savestate.save(s) savestate.persist(s)\n"
                   "local a = savestate.create() savestate.save(a) savestate.persist(a)\n"
                   "a = nil collectgarbage() collectgarbage() ZORV.frameadvance()"));
  uint64_t at_save = Hash();
  LuaFrameBoundary();
  ASSERT_TRUE(boxes.empty()) << boxes[0];
  // Moves the machine away from the saved state, so a load that did nothing would be noticed.
  RunFrames(5);
  ASSERT_TRUE(StateLoadSlot(2));
  EXPECT_EQ(Hash(), at_save);
}

TEST_F(Lua, WatchesFireAfterChangesFromEveryWritePath) {
  // $11 changes by INC zero page (the in-place RAM path), $0300 by STA
  // absolute when the pad is non-zero, $0500 never changes.
  ASSERT_TRUE(Load("counts = {0, 0, 0}\n"
                   "memory.register(0x0011, function() counts[1] = counts[1] + 1 end)\n"
                   "memory.register(0x0300, function() counts[2] = counts[2] + 1 end)\n"
                   "memory.register(0x0500, function() counts[3] = counts[3] + 1 end)\n"
                   "for i = 1, 10 do joypad.set(1, {A = (i <= 4) or nil}) ZORV.frameadvance() end\n"
                   "print(counts[1], counts[2], counts[3])\n"
                   "memory.register(0x0011, nil)\n"
                   "for i = 1, 3 do ZORV.frameadvance() end\n"
                   "print(counts[1])\n"
                   "ZORV.frameadvance()"));
  // Ten frames for the loop, with the first print at the boundary of the eleventh; frames eleven
  // to thirteen run without the $11 watch, and the fourteenth prints the count again, still 10.
  // The bot stores to $0300 in every frame, but with the pad at zero the value stays the same, so
  // a store alone does not fire the watch.
  RunFrames(14);
  // Ten frames, ten increments of $11; $0300 changes in the four frames with
  // A held (the sum goes up by 0x80 each time).
  EXPECT_EQ(Joined(), "10\t4\t0\n10\n");
  // The watches on $0300 and $0500 are still registered, and they share a single hook.
  EXPECT_EQ(ToolHooksInstalledCount(), 1);
  EXPECT_NE(bus_write_watch, nullptr);
  LuaStop();
  EXPECT_EQ(bus_write_watch, nullptr);   // the hook goes with the script
}

TEST_F(Lua, WatchFiresAfterDmaWritesAndDirectChangesAtTheNextWrite) {
  ASSERT_TRUE(Load("memory.register(0x0600, function() print('fired', memory.readbyte(0x0600)) end)\n"
                   "ZORV.frameadvance()"));
  RunFrames(1);
  // The bot has been running for a frame, so the list starts empty for the writes made by hand.
  printed.clear();
  CpuDmaWrite(0x0600, 9);
  EXPECT_EQ(Joined(), "fired\t9\n");
  CpuDmaWrite(0x0600, 9);   // the same value again: no change, no call
  EXPECT_EQ(Joined(), "fired\t9\n");
  RAM[0x0600] = 4;           // a change without a CPU write shows at the next write
  EXPECT_EQ(Joined(), "fired\t9\n");
  // The write goes to another address, yet the watch on $0600 fires: the watched byte is compared
  // with its last known value after a write anywhere. This is how a change made behind the bus
  // comes to light, late but not lost.
  CpuDmaWrite(0x0700, 1);
  EXPECT_EQ(Joined(), "fired\t9\nfired\t4\n");
}

TEST_F(Lua, FailingWatchIsReportedAndStays) {
  ASSERT_TRUE(Load("memory.register(0x0011, function() error('watch broke') end)\n"
                   "while true do ZORV.frameadvance() end"));
  RunFrames(3);
  // One increment of $11 per frame gives one box per frame. An ordinary error thus leaves the
  // watch registered, unlike a time-out, which ends the whole script.
  ASSERT_EQ(boxes.size(), 3u);
  EXPECT_NE(boxes[0].find("Lua Engine|"), std::string::npos);
  EXPECT_NE(boxes[0].find("watch broke"), std::string::npos);
  EXPECT_TRUE(LuaRunning());
}

TEST_F(Lua, RunawayMainChunkIsStoppedAndTheEmulatorGoesOn) {
  // Short enough to keep the test quick; the endless loop starts at the second boundary.
  lua_limits.resume_ms = 100;
  ASSERT_TRUE(Load("ZORV.frameadvance() while true do end"));
  RunFrames(2);
  ASSERT_EQ(boxes.size(), 1u);
  EXPECT_NE(boxes[0].find("Lua run error|"), std::string::npos);
  EXPECT_NE(boxes[0].find("without yielding"), std::string::npos) << boxes[0];
  uint8_t frames = RAM[0x11];
  RunFrames(5);
  // The counter is a single byte and may wrap, so the difference is cut to a byte as well: from
  // 254 to 3 it is -251, which becomes 5.
  EXPECT_EQ(static_cast<uint8_t>(RAM[0x11] - frames), 5);
}

// Every way into the script runs under the same limit with the same message;
// a function that ran out of time stops the script and the emulator goes on.
struct Runaway {
  // Shown by SCOPED_TRACE to tell which case failed.
  const char* name;
  const char* code;
  const char* title;  // of the box that reports it
};
// The cases that catch the error, and those that hide the loop in a coroutine, check that a script
// cannot swallow the time-out and carry on. The close handler case has two endless handlers but
// may give one box only, so the first time-out has to end the rest of the stop as well.
const Runaway kRunaways[] = {
    {"memory watch",
     "memory.register(0x0011, function() while true do end end)\n"
     "while true do ZORV.frameadvance() end",
     "Lua Engine|"},
    {"drawing function",
     "gui.register(function() while true do end end)\n"
     "while true do ZORV.frameadvance() end",
     "Lua Error in GUI function|"},
    {"close handler",
     "emu.OnClose.a = function() while true do end end\n"
     "emu.OnClose.b = function() while true do end end\n"
     "while true do ZORV.frameadvance() end",
     "Lua Engine|"},
    {"main chunk catching the error",
     "ZORV.frameadvance() while true do pcall(function() while true do end end) end", "Lua run error|"},
    {"coroutine inside the main chunk",
     "ZORV.frameadvance() coroutine.resume(coroutine.create(function() while true do end end))\n"
     "while true do ZORV.frameadvance() end",
     "Lua run error|"},
    {"coroutine inside the drawing function",
     "gui.register(function() coroutine.resume(coroutine.create(function() while true do end end)) end)\n"
     "while true do ZORV.frameadvance() end",
     "Lua Error in GUI function|"},
    {"watch catching the error",
     "memory.register(0x0011, function() while true do pcall(function() "
     "while true do end end) end end)\n"
     "while true do ZORV.frameadvance() end",
     "Lua Engine|"},
};

TEST_F(Lua, RunawayFunctionsAreStoppedWhereverTheyRun) {
  for (const Runaway& r : kRunaways) {
    SCOPED_TRACE(r.name);
    lua_limits.resume_ms = 100;
    boxes.clear();
    ASSERT_TRUE(Load(r.code));
    // The watch and drawing cases would report once per frame if the script survived its time-out.
    // Three frames with a single box show that it did not.
    RunFrames(3);
    LuaStop();  // runs the close handlers
    // Exactly one box is accepted, and the choice in the message keeps back() away from an empty
    // list when none appeared.
    ASSERT_EQ(boxes.size(), 1u) << (boxes.empty() ? "no box" : boxes.back());
    EXPECT_EQ(boxes[0].rfind(r.title, 0), 0u) << boxes[0];
    EXPECT_NE(boxes[0].find("without yielding to the emulator"), std::string::npos) << boxes[0];
    uint8_t frames = RAM[0x11];
    RunFrames(3);
    EXPECT_EQ(static_cast<uint8_t>(RAM[0x11] - frames), 3);
  }
}

TEST_F(Lua, FinalisersOfScriptUserdataAreNotOffered) {
  // They would run with the hooks off, where no time limit reaches them.
  ASSERT_TRUE(Load("print(newproxy)"));
  RunFrames(1);
  EXPECT_EQ(Joined(), "nil\n");
}

TEST_F(Lua, KeptSaveStatesCountTowardTheMemoryLimit) {
  // The kept table holds on to each object, so collection cannot free them, and 1000 states have
  // to exceed the limit.
  lua_limits.memory = 8u << 20;  // room for a few dozen states of this cartridge
  ASSERT_TRUE(
      Load("local kept = {}\n"
           "for i = 1, 1000 do local s = savestate.create() savestate.save(s) kept[i] = s end\n"
           "print('kept them all')"));
  RunFrames(1);
  EXPECT_EQ(Joined(), "");
  ASSERT_EQ(boxes.size(), 1u);
  EXPECT_NE(boxes[0].find("not enough memory"), std::string::npos) << boxes[0];
  // The memory comes back with the script: the next one may keep as many.
  LuaStop();
  boxes.clear();
  ASSERT_TRUE(
      Load("local kept = {}\n"
           "for i = 1, 20 do local s = savestate.create() savestate.save(s) kept[i] = s end\n"
           "savestate.load(kept[3]) print('kept twenty')"));
  RunFrames(1);
  EXPECT_EQ(Joined(), "kept twenty\n");
  EXPECT_TRUE(boxes.empty());
}

TEST_F(Lua, ExecTimeStopsARunawayFunctionAndTheScriptGoesOn) {
  // A status of 2 reports the time-out, where a function that finishes gives 0. The error stays
  // inside exec_time: no box appears, and the main chunk goes on to the next frame.
  ASSERT_TRUE(Load("local status = ZORV.exec_time(50, function() while true do end end)\n"
                   "print(status) ZORV.frameadvance() print('still here') ZORV.frameadvance()"));
  RunFrames(2);
  EXPECT_EQ(Joined(), "2\nstill here\n");
  EXPECT_TRUE(boxes.empty());
}

TEST_F(Lua, UnboundedAllocationFailsTheScriptOnly) {
  // The string doubles each time and every copy is kept. After 25 doublings the last one alone
  // would be 32 MB, so the limit is met within the first frame.
  lua_limits.memory = 32u << 20;
  ASSERT_TRUE(Load("local t = {} local s = 'x' while true do s = s .. s t[#t + 1] = s end"));
  RunFrames(1);
  ASSERT_EQ(boxes.size(), 1u);
  EXPECT_NE(boxes[0].find("not enough memory"), std::string::npos) << boxes[0];
  RunFrames(1);
  EXPECT_FALSE(LuaRunning());
}

TEST_F(Lua, RerecordSkipFlagFollowsTheScript) {
  ASSERT_TRUE(Load("movie.rerecordcounting(true) ZORV.frameadvance() ZORV.frameadvance()"));
  RunFrames(1);
  // The script's own flag and the movie session's copy have to agree, both while the script runs
  // and after it has stopped.
  EXPECT_TRUE(LuaRerecordCountSkip());
  EXPECT_TRUE(movie_session.rerecord_counting_suspended);
  LuaStop();
  EXPECT_FALSE(LuaRerecordCountSkip());
  EXPECT_FALSE(movie_session.rerecord_counting_suspended);
}

// ---- overlay --------------------------------------------------------------

std::string Region(const uint8_t* pixels, int x0, int y0, int w, int h) {
  // Turns part of a 256-pixel-wide buffer into text, one line per row. A dot is 0, where nothing
  // was drawn; R is entry 4 and W entry 1, the values that 'red' and 'white' give; # is any other
  // value.
  std::string out;
  for (int y = y0; y < y0 + h; y++) {
    for (int x = x0; x < x0 + w; x++) {
      uint8_t v = pixels[y * 256 + x];
      out += v == 0 ? '.' : v == 4 ? 'R' : v == 1 ? 'W' : '#';
    }
    out += '\n';
  }
  return out;
}

TEST_F(Lua, ShapesDrawTheirPixels) {
  // The box is given from its lower right corner to its upper left one, and the vertical line from
  // bottom to top, so both must work in either direction. The white line comes after the box and
  // replaces its red pixel at (3, 4). The pixel at (0, 7) names its colour by number.
  ASSERT_TRUE(Load("gui.drawbox(6, 4, 1, 1, 'red') gui.drawline(3, 7, 3, 2, 'white')\n"
                   "gui.drawline(8, 0, 11, 0, 'white') gui.drawline(8, 2, 11, 5, 'red') gui.drawpixel(0, 7, 1)\n"
                   "ZORV.frameadvance()"));
  RunFrames(1);
  ASSERT_NE(LuaOverlayPixels(), nullptr);
  // The slanted line moves one step at a time, across and then down, so most of its rows hold two
  // pixels. The box is an outline, with its inside left empty.
  EXPECT_EQ(Region(LuaOverlayPixels(), 0, 0, 12, 8),
            "........WWWW\n"
            ".RRRRRR.....\n"
            ".R.W..R.RR..\n"
            ".R.W..R..RR.\n"
            ".RRWRRR...RR\n"
            "...W.......R\n"
            "...W........\n"
            "W..W........\n");
  EXPECT_EQ(LuaGetOverlayState(), LuaOverlayState::Shown);
}

TEST_F(Lua, OverlayCompositesAtEachTransparency) {
  // Level 0 shows the plain overlay colour and level 4 the plain picture. In between the picture
  // has a share of level / 4: at level 1, an overlay red of 200 over 40 gives (200 * 3 + 40) / 4 =
  // 160.
  for (int level = 0; level <= 4; level++) {
    ASSERT_TRUE(Load("gui.transparency(" + std::to_string(level) +
                     ") gui.drawbox(10, 250, 20, 255, 'red') ZORV.frameadvance() ZORV.frameadvance()"));
    RunFrames(1);
    const uint8_t f = XBackBuf[250 * 256 + 10];   // the clean picture under the box
    uint8_t want = 4;
    if (level == 4) want = f;
    if (level >= 1 && level <= 3) {
      // Independent nearest-entry search over the blended colour.
      const PaletteEntry& o = ColorPalette[4];
      const PaletteEntry& p = ColorPalette[f];
      int r = (o.r * (4 - level) + p.r * level) / 4, g = (o.g * (4 - level) + p.g * level) / 4,
          b = (o.b * (4 - level) + p.b * level) / 4;
      int best = 1, dist = 1 << 30;
      // Entries 0 and 255 are left out, and the strict comparison keeps the lowest index when two
      // are equally near. The search has to follow the same rules as LuaColourMatch for the
      // results to agree.
      for (int i = 1; i < 255; i++) {
        int d = 66 * abs(r - ColorPalette[i].r) + 129 * abs(g - ColorPalette[i].g) + 25 * abs(b - ColorPalette[i].b);
        if (d < dist) dist = d, best = i;
      }
      want = LuaColourMatch(r, g, b);
      // The cache may answer with the bucket's first colour; without an
      // earlier look-up in this bucket it is the true nearest entry.
      EXPECT_EQ(want, static_cast<uint8_t>(best)) << "level " << level;
    }
    EXPECT_EQ(XBuf[250 * 256 + 10], want) << "level " << level;
    EXPECT_EQ(XBuf[255 * 256 + 20], want) << "level " << level;   // below the picture too
    // drawbox leaves its inside empty, so the picture there must come through unchanged at every
    // level.
    EXPECT_EQ(XBuf[252 * 256 + 15], XBackBuf[252 * 256 + 15]) << "inside untouched, level " << level;
  }
}

TEST_F(Lua, OverlayLastsUntilTheNextDrawingAndStopClearsIt) {
  // The transparency level outlives scripts: level 0 again.
  ASSERT_TRUE(Load("gui.transparency(0) gui.drawpixel(5, 50, 'red') ZORV.frameadvance() ZORV.frameadvance()\n"
                   "gui.drawpixel(6, 60, 'red') ZORV.frameadvance() while true do ZORV.frameadvance() end"));
  // The second resume makes no drawing call, so the overlay of the first frame is kept and shown
  // again.
  RunFrames(2);   // a frame without drawing presents the same overlay
  EXPECT_EQ(XBuf[50 * 256 + 5], 4);
  RunFrames(1);   // a new drawing call starts an empty overlay
  EXPECT_EQ(XBuf[60 * 256 + 6], 4);
  EXPECT_NE(XBuf[50 * 256 + 5], 4);
  LuaStop();
  // Stopping does not repaint the picture by itself; the pixel is checked in the next frame
  // presented.
  RunFrames(1);
  EXPECT_NE(XBuf[60 * 256 + 6], 4);
}

TEST_F(Lua, DrawingFunctionRunsAtEachPresentationAndGoesAfterAnError) {
  ASSERT_TRUE(Load("n = 0 gui.register(function() n = n + 1 gui.drawpixel(0, 0, 'red') if n == 3 then "
                   "error('gui broke') end end)\n"
                   "while true do ZORV.frameadvance() print(n) end"));
  // The print follows each frameadvance, so six frames give five lines. The function fails in its
  // third call and is removed, which is why n stays at 3 while the main chunk goes on.
  RunFrames(6);
  EXPECT_EQ(Joined(), "1\n2\n3\n3\n3\n");
  ASSERT_EQ(boxes.size(), 1u);
  EXPECT_NE(boxes[0].find("Lua Error in GUI function|"), std::string::npos);
}

TEST_F(Lua, TextDrawsInsideTheOverlayOnly) {
  // Fixture: "Hi" at (0, 0) as the renderer draws it (ink 160, shading and
  // halo in the 0xC0 range).
  ASSERT_TRUE(Load("gui.text(250, 250, 'Hi there') gui.text(0, 0, 'Hi') ZORV.frameadvance()"));
  RunFrames(1);
  const uint8_t* o = LuaOverlayPixels();
  ASSERT_NE(o, nullptr);
  std::string ink;
  for (int y = 0; y < 10; y++) {
    for (int x = 0; x < 14; x++) ink += o[y * 256 + x] == 160 ? 'I' : o[y * 256 + x] ? '+' : '.';
    ink += '\n';
  }
  EXPECT_EQ(ink,
            ".....+++++++++\n"
            "....++++++++++\n"
            "..+++I++I++I++\n"
            "..+++I++I+++++\n"
            "..+++IIII+II++\n"
            "..+++I++I++I++\n"
            "..+++I++I+III+\n"
            "....++++++++++\n"
            ".....+++++++++\n"
            ".....+++++++++\n");
  // Text at (250, 250) stays within the overlay: nothing wraps to row 0 or
  // column 0 beyond the "Hi" box.
  for (int y = 250; y < 256; y++) EXPECT_EQ(o[y * 256 + 0], 0) << y;
}

// The overlay is emptied and composited only where it was drawn: after a
// frame of every kind of drawing (clipped text and images included), a frame
// with one pixel leaves exactly that pixel, and the picture shows nothing of
// the frame before.
TEST_F(Lua, NextFrameDrawingLeavesNothingOfTheLastOverlay) {
  ASSERT_TRUE(
      Load("gui.drawbox(3, 3, 250, 200, 'red') gui.drawline(0, 255, 255, 0, 'white')\n"
           "gui.drawline(255, 9, 0, 9, 'red') gui.text(240, 248, 'clipped text')\n"
           "gui.gdoverlay(-4, 250, gui.gdscreenshot()) gui.drawpixel(255, 255, 'blue')\n"
           "ZORV.frameadvance() gui.drawpixel(7, 7, 'white') ZORV.frameadvance()"));
  RunFrames(1);
  const uint8_t* o = LuaOverlayPixels();
  ASSERT_NE(o, nullptr);
  int drawn = 0;
  for (int i = 0; i < 65536; i++) drawn += o[i] != 0;
  // The box outline and the long diagonal alone make more than 1000 pixels, so this shows that the
  // first frame really filled the overlay.
  EXPECT_GT(drawn, 1000);
  RunFrames(1);
  std::vector<int> left;
  for (int i = 0; i < 65536; i++)
    if (o[i]) left.push_back(i);
  EXPECT_EQ(left, std::vector<int>{7 * 256 + 7});
  // One pixel from several of the old drawings, as row * 256 + column: two corners of the box, the
  // flat line at row 9, the lower end of the diagonal and a spot within the clipped image.
  const int kOldPixels[] = {3 * 256 + 3, 200 * 256 + 250, 9 * 256 + 128, 255 * 256 + 0, 252 * 256 + 60};
  for (int i : kOldPixels) EXPECT_EQ(XBuf[i], XBackBuf[i]) << i;
  EXPECT_EQ(XBuf[7 * 256 + 7], 1);
}

std::string GdImage(int w, int h, const std::vector<uint32_t>& argb) {
  // The 11 header bytes are the truecolour signature, width and height with the high byte first,
  // the truecolour flag, and four bytes meaning no transparent colour. The pixel list is not
  // compared with w * h, so a caller can build an image that claims more than it holds.
  std::string s = {char(0xFF), char(0xFE), char(w >> 8), char(w), char(h >> 8), char(h), 1,
                   char(0xFF), char(0xFF), char(0xFF), char(0xFF)};
  // Alpha comes first and runs from 0, opaque, to 127, fully transparent.
  for (uint32_t p : argb) {
    s += char(p >> 24);
    s += char(p >> 16);
    s += char(p >> 8);
    s += char(p);
  }
  return s;
}

TEST(LuaGd, BlitClipsAndSkipsFullyTransparentPixels) {
  static uint8_t target[65536];
  memset(target, 0, sizeof target);
  // 2 x 3 at (-1, 254): the right column lands on rows 254 and 255 only.
  std::string img = GdImage(2, 3, {0x00FF0000, 0x00BE0000, 0x00BE0000, 0x7F000000, 0x00BE0000, 0x00BE0000});
  const uint8_t* p = reinterpret_cast<const uint8_t*>(img.data());
  // The blit gets no length and relies on the size in the header, so the check has to come before
  // it.
  ASSERT_EQ(LuaGdCheck(p, img.size()), nullptr);
  LuaGdBlit(p, -1, 254, target);
  int set = 0;
  for (int i = 0; i < 65536; i++) set += target[i] != 0;
  EXPECT_EQ(set, 1);   // the second row's right pixel has alpha 127
  EXPECT_NE(target[254 * 256 + 0], 0);
  EXPECT_EQ(target[255 * 256 + 0], 0);
  // Only the image's top left pixel falls inside the target, in its last byte; a blit that did not
  // clip would write past the end.
  LuaGdBlit(p, 255, 255, target);   // far corner: one pixel
  EXPECT_NE(target[255 * 256 + 255], 0);
  LuaGdBlit(p, 300, -400, target);  // entirely off: nothing, no fault
  LuaGdBlit(p, -70000, 70000, target);
}

TEST(LuaGd, CheckRefusesShortAndForeignStrings) {
  std::string ok = GdImage(3, 2, std::vector<uint32_t>(6, 0));
  const struct {
    std::string data;
    // Null means that the string is accepted.
    const char* error;
  } kCases[] = {
      {ok, nullptr},
      {ok.substr(0, 10), "bad image data"},
      {ok.substr(0, ok.size() - 1), "bad image data"},
      {std::string("\xFF\xFD") + ok.substr(2), "bad image data or not truecolour"},
      {ok.substr(0, 6) + std::string(1, '\0') + ok.substr(7), "bad image data or not truecolour"},
      {GdImage(0xFFFF, 0xFFFF, {}), "bad image data"},
  };
  for (const auto& c : kCases) {
    // The length is passed apart from the data because the strings contain zero bytes. For the 3 x
    // 2 image it has to be 11 + 6 * 4 = 35. The last case claims 65535 x 65535 pixels, or
    // 17179344900 bytes, which does not fit in 32 bits, so a size computed in that width would
    // come out wrong.
    const char* e = LuaGdCheck(reinterpret_cast<const uint8_t*>(c.data.data()), c.data.size());
    if (!c.error) EXPECT_EQ(e, nullptr);
    else EXPECT_STREQ(e, c.error) << c.data.size();
  }
}

TEST_F(Lua, ScreenshotOverlaidReproducesThePicture) {
  RunFrames(3);
  ASSERT_TRUE(Load("gui.gdoverlay(0, 0, gui.gdscreenshot()) ZORV.frameadvance()"));
  // The screenshot is taken at the boundary before the next frame is drawn, so it shows the
  // picture as it stands now. The copy is needed because RunFrames draws over XBuf.
  std::vector<uint8_t> before(XBuf, XBuf + 65536);
  RunFrames(1);
  const uint8_t* o = LuaOverlayPixels();
  ASSERT_NE(o, nullptr);
  // A step of 97 has no common factor with the row width of 256, so the samples move through all
  // columns instead of staying in a few.
  for (int i = 0; i < 65536; i += 97) {
    const PaletteEntry& p = ColorPalette[before[i]];
    // The picture leaves as RGB and comes back through the colour match, which may choose another
    // entry than the one it started from. The expected value therefore goes through the same
    // match.
    EXPECT_EQ(o[i], LuaColourMatch(p.r, p.g, p.b)) << i;
  }
}

TEST_F(Lua, ColourCacheBucketsDecideByTheFirstLookup) {
  // Empties the cache, so the next look-up is the first in its bucket. The two reds share a
  // bucket: whichever is asked first is matched properly, and the other gets the same answer.
  // Asking in both orders shows that the order decides.
  LuaPaletteChanged();
  uint8_t a = LuaColourMatch(0xFF, 0, 0);
  EXPECT_EQ(LuaColourMatch(0xFE, 0x10, 0x10), a);
  LuaPaletteChanged();
  uint8_t b = LuaColourMatch(0xFE, 0x10, 0x10);
  EXPECT_EQ(LuaColourMatch(0xFF, 0, 0), b);
  // Black must not become 0, since a zero in the overlay means that nothing was drawn there.
  uint8_t e = LuaColourMatch(0, 0, 0);
  EXPECT_NE(e, 0);
  EXPECT_NE(e, 255);
}

}  // namespace
