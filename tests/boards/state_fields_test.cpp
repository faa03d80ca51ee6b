// The save-state fields of every board of the selection tables, by tag, size
// and byte order, against tests/fixtures/boards/state_fields.txt. A state
// finds its fields by tag, so a renamed or resized field would make old
// states of that board load wrongly: such a change must show here. A new
// board adds its line by running this test once with
// ZORVEN_WRITE_STATE_FIELDS=1 and committing the file.
#include <gtest/gtest.h>
#include <algorithm>
#include <cstdlib>
#include <fstream>
#include <map>
#include <sstream>
#include <string>
#include <vector>
#include "core/boards/board.h"
#include "core/emu.h"
#include "core/state/state.h"
#include "tests/boards/board_fixture.h"

namespace {

const char* const kFieldsFile = ZORVEN_SOURCE_DIR "/tests/fixtures/boards/state_fields.txt";

void AddFields(const StateField* f, int count, std::vector<std::string>* out) {
  for (int i = 0; count < 0 ? f[i].tag != nullptr : i < count; i++) {
    if (f[i].size == STATE_LINK) {
      AddFields(static_cast<const StateField*>(f[i].ptr), -1, out);
      continue;
    }
    std::string s = std::string(f[i].tag) + ":" + std::to_string(f[i].size & STATE_SIZE_MASK);
    if (f[i].size & STATE_LE) s += "le";
    out->push_back(s);
  }
}

class StateFields : public BoardTest {
 protected:
  // The fields a board has registered once loaded and powered, sorted by tag.
  std::string FieldsOf(BoardInit init, int old_style_number) {
    SetUp();
    MakeCart(256, 128);
    if (init) {
      init(&info);
    } else {
      static uint8_t old_style_block[131072];
      if (!GameMemBlock) GameMemBlock = old_style_block;
      EXPECT_TRUE(BoardSelectInes(old_style_number, &info, true, false, false));
    }
    Power();
    std::vector<std::string> fields;
    AddFields(state_extra.fields, state_extra.index, &fields);
    std::sort(fields.begin(), fields.end());
    std::string line;
    for (const std::string& f : fields) line += " " + f;
    TearDown();
    info = CartInfo{};   // closed: the fixture's own TearDown must not close it again
    return line;
  }
};

TEST_F(StateFields, EveryBoardKeepsItsFieldTagsAndSizes) {
  std::map<std::string, std::string> now;
  for (int i = 0; i < BoardInesCount(); i++)
    now["ines " + std::to_string(BoardInesAt(i).number)] = FieldsOf(BoardInesAt(i).init, -1);
  for (int i = 0; i < BoardUnifCount(); i++)
    now[std::string("unif ") + BoardUnifAt(i).name] = FieldsOf(BoardUnifAt(i).init, -1);
  for (int i = 0; i < BoardOldStyleCount(); i++)
    now["old " + std::to_string(BoardOldStyleAt(i).number)] = FieldsOf(nullptr, BoardOldStyleAt(i).number);

  if (getenv("ZORVEN_WRITE_STATE_FIELDS")) {
    std::ofstream out(kFieldsFile);
    out << "# Save-state fields per board (tag:size, le = little-endian), written by\n"
           "# tests/boards/state_fields_test.cpp with ZORVEN_WRITE_STATE_FIELDS=1.\n";
    for (auto& [board, fields] : now) out << board << ":" << fields << "\n";
    out.close();
    ASSERT_TRUE(out.good()) << "cannot write " << kFieldsFile;
    return;
  }
  std::ifstream in(kFieldsFile);
  ASSERT_TRUE(in.good()) << "cannot read " << kFieldsFile;
  std::map<std::string, std::string> saved;
  std::string line;
  while (std::getline(in, line)) {
    if (line.empty() || line[0] == '#') continue;
    size_t colon = line.find(':');
    ASSERT_NE(colon, std::string::npos) << line;
    saved[line.substr(0, colon)] = line.substr(colon + 1);
  }
  for (auto& [board, fields] : now) {
    auto it = saved.find(board);
    if (it == saved.end()) {
      ADD_FAILURE() << board << " has no line in " << kFieldsFile << " (add it: ZORVEN_WRITE_STATE_FIELDS=1)";
      continue;
    }
    EXPECT_EQ(fields, it->second) << board << ": its states would no longer load as saved";
  }
  for (auto& [board, fields] : saved)
    EXPECT_TRUE(now.count(board)) << board << " is in " << kFieldsFile << " but no longer in the tables";
}

}  // namespace
