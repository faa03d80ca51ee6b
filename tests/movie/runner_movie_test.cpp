// zorven-run --record/--input, --play and --verify, run as a user would.
#include <gtest/gtest.h>
#include <sys/wait.h>
#include <cstdio>
#include <cstdlib>
#include <string>
#include "tests/state/machine.h"

namespace {

int RunRunner(const std::string& args, std::string* out = nullptr) {
  std::string command = std::string(ZORVEN_RUNNER) + " " + args + " 2>&1";
  FILE* p = popen(command.c_str(), "r");
  if (!p) return -1;
  char buf[4096];
  std::string text;
  size_t n;
  while ((n = fread(buf, 1, sizeof buf, p)) > 0) text.append(buf, n);
  int status = pclose(p);
  if (out) *out = text;
  return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
}

TEST(RunnerMovie, RecordedScriptPlaysBackAndVerifies) {
  std::string dir = machine::ScratchDir();
  std::string script = dir + "/input.txt", movie = dir + "/scripted.zm2";
  ASSERT_TRUE(machine::WriteFile(script, "# hold Right, jump, reset\n10-40 Right\n20-25 A  # on top\n"
                                         "50 reset\n60-70 2:Left b\n"));
  std::string out;
  ASSERT_EQ(RunRunner("--record " + movie + " --input " + script + " --frames 90", &out), 0) << out;
  EXPECT_NE(out.find("movie: recorded 90 frames"), std::string::npos) << out;

  std::vector<uint8_t> data = machine::ReadFile(movie);
  MovieData m;
  ASSERT_TRUE(MovieParse(data.data(), data.size(), &m, nullptr));
  ASSERT_EQ(m.records.size(), 90u);
  EXPECT_EQ(m.records[9].pads[0], 0);
  EXPECT_EQ(m.records[22].pads[0], PadRight | PadA);
  EXPECT_EQ(m.records[50].commands, MovieCmdReset);
  EXPECT_EQ(m.records[65].pads[0], PadB);
  EXPECT_EQ(m.records[65].pads[1], PadLeft);

  ASSERT_EQ(RunRunner("--play " + movie + " --verify", &out), 0) << out;
  EXPECT_NE(out.find("verify: all 90 frames match the recorded run"), std::string::npos) << out;

  // An edited movie no longer reproduces the run: the first differing frame is named.
  m.records[30].pads[0] = PadLeft;
  ASSERT_TRUE(machine::WriteFile(movie, MovieFormat(m, false)));
  ASSERT_EQ(RunRunner("--play " + movie + " --verify", &out), 1) << out;
  EXPECT_NE(out.find("verify: frame 3"), std::string::npos) << out;
}

TEST(RunnerMovie, BadScriptsAndMissingReferencesAreUnusableInput) {
  std::string dir = machine::ScratchDir();
  std::string script = dir + "/bad.txt";
  ASSERT_TRUE(machine::WriteFile(script, "5 Jump\n"));
  std::string out;
  EXPECT_EQ(RunRunner("--record " + dir + "/never.zm2 --input " + script, &out), 2);
  EXPECT_NE(out.find("unknown button \"Jump\""), std::string::npos) << out;
  EXPECT_EQ(machine::ReadFile(dir + "/never.zm2").size(), 0u);
  ASSERT_TRUE(machine::WriteFile(script, "12-3 A\n"));
  EXPECT_EQ(RunRunner("--record " + dir + "/never.zm2 --input " + script, &out), 2);
  std::string movie = dir + "/plain.zm2";
  ASSERT_TRUE(machine::WriteFile(movie, "version 3\n|0|........|........||\n"));
  EXPECT_EQ(RunRunner("--play " + movie + " --verify", &out), 2) << out;
}

}  // namespace
