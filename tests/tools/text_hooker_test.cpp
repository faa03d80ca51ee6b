// The text hooker: ".tht" tables, the snap of a fixture screen with voicing
// marks and phrases, selection codes, and the translation request against a
// small HTTP server of the test's own on 127.0.0.1.
#include <arpa/inet.h>
#include <gtest/gtest.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>
#include <atomic>
#include <chrono>
#include <cstring>
#include <string>
#include <thread>
#include "tests/state/machine.h"
#include "tests/support/files.h"
#include "tools/text_hooker.h"

namespace {

// Parses into a fresh hooker and checks the result, plus the reported line when failure is
// expected. The hooker is returned either way, so callers that expect success can go on to check
// its contents.
TextHooker Parsed(const std::string& text, bool ok = true, int line = 0) {
  TextHooker h;
  int error_line = 0;
  EXPECT_EQ(TextHookerParseTable(reinterpret_cast<const uint8_t*>(text.data()), text.size(), &h, &error_line), ok)
      << text;
  if (!ok) {
    EXPECT_EQ(error_line, line) << text;
  }
  return h;
}

// The text mixes both kinds of line ending, blank lines, one-digit and lower-case tile numbers and
// mark names in mixed case, all of which have to be accepted. MARU and TenTen name the tile of a
// voicing mark instead of giving a text.
TEST(HookTable, TileLinesMarksSelectionsAndWords) {
  TextHooker h = Parsed(
      "5=x\r\n0B=MARU\n1c=TenTen\n\n2F=\x82\xA9\r\nA0=abcdefgh\n"
      "[selections]\r\ntitle=A@@\n\n[words]\nXY=1\nXYZ=2\nLONGER=3\n");
  EXPECT_TRUE(h.table_loaded);
  EXPECT_EQ(h.table[0x05], "x");
  EXPECT_EQ(h.handakuten_tile, 0x0B);
  EXPECT_EQ(h.dakuten_tile, 0x1C);
  EXPECT_EQ(h.table[0x2F], "\x82\xA9");
  EXPECT_EQ(h.table[0xA0], "abcd");   // at most four bytes
  ASSERT_EQ(h.selections.size(), 1u);
  EXPECT_EQ(h.selections[0].first, "title");
  EXPECT_EQ(h.selections[0].second, "A@@");
  // Phrases are kept longest first, whatever their order in the file, since substitution tries
  // them in this order.
  ASSERT_EQ(h.words.size(), 3u);
  EXPECT_EQ(h.words[0].first, "LONGER");
  EXPECT_EQ(h.words[1].first, "XYZ");
  EXPECT_EQ(h.words[2].first, "XY");

  // Written and read again.
  TextHooker again = Parsed(TextHookerFormatTable(h));
  // Compares all 256 entries, so tiles without a text must also come back empty.
  for (int n = 0; n < 256; n++) EXPECT_EQ(again.table[n], h.table[n]) << n;
  EXPECT_EQ(again.dakuten_tile, 0x1C);
  EXPECT_EQ(again.handakuten_tile, 0x0B);
  EXPECT_EQ(again.selections, h.selections);
  EXPECT_EQ(again.words, h.words);
}

// Lines are counted from 1 and blank ones count too: in the second case the bad line is the third,
// after one good and one empty line. Each section has its own case of a line without an equals
// sign.
TEST(HookTable, BadLinesFailAtTheirLineAndChangeNothing) {
  struct Case {
    const char* text;
    int line;
  } cases[] = {
      {"Q1=x\n", 1},
      {"05=x\n\n0C no equals\n", 3},
      {"05=x\n[selections]\nnoequals\n", 3},
      {"[words]\nXY=1\n\nplain\n", 4},
  };
  for (const Case& c : cases) Parsed(c.text, false, c.line);

  TextHooker h = Parsed("07=k\n");
  h.hooked_text.clear();
  int line = 0;
  // The first line is valid and would change tile 7 to "z"; the second is not. Tile 7 must still
  // be "k", so nothing may reach the hooker until the whole text has been read.
  const std::string bad = "07=z\nzz\n";
  EXPECT_FALSE(TextHookerParseTable(reinterpret_cast<const uint8_t*>(bad.data()), bad.size(), &h, &line));
  EXPECT_EQ(h.table[7], "k");
  EXPECT_TRUE(h.table_loaded);

  std::string path = machine::ScratchDir() + "/bad.tht";
  ASSERT_TRUE(TestWriteFile(path, bad));
  EXPECT_FALSE(TextHookerLoadTable(&h, path.c_str()));
  EXPECT_EQ(h.hooked_text, "\r\nTable is not Loaded!\r\nError on line: 2");
  EXPECT_EQ(h.table[7], "k");

  std::string good = machine::ScratchDir() + "/good.tht";
  ASSERT_TRUE(TextHookerSaveTable(h, good.c_str()));
  h.hooked_text.clear();
  EXPECT_TRUE(TextHookerLoadTable(&h, good.c_str()));
  EXPECT_EQ(h.hooked_text, "\r\nTable Loaded Successfully!");
  // The parent of this path is a regular file, so it cannot be created.
  EXPECT_FALSE(TextHookerSaveTable(h, (good + "/inside.tht").c_str()));
}

HookScreen BlankScreen() {
  HookScreen s;
  // Each tile becomes 0 and the tests fill in just those they need. memset is valid here only
  // while HookScreen stays a plain structure without members that have constructors.
  memset(&s, 0, sizeof s);
  return s;
}

TEST(HookSnap, RowsVoicingMarksAndPhrases) {
  TextHooker h = Parsed("10=\x82\xA9\n11=X\n12=Y\n13=Z\n1E=tenten\n1F=maru\n");
  HookScreen s = BlankScreen();
  // A new hooker has no table, so the snap gives this message instead of text.
  EXPECT_EQ(TextHookerSnapText(TextHooker(), s), "Table file not loaded!");

  // Row 3: a kana under the voicing mark, then one under the semi-voicing
  // mark; row 5: a tile without an entry.
  s.tile[2][4] = 0x1E;
  s.tile[3][4] = 0x10;
  s.tile[2][9] = 0x1F;
  s.tile[3][9] = 0x10;
  s.tile[5][0] = 0x77;
  // The order of the indices differs: HookSelected takes column then row, while tile is indexed by
  // row then column. This selects tile[3][4].
  HookSelected(h, 4, 3) = true;
  HookSelected(h, 9, 3) = true;
  HookSelected(h, 0, 5) = true;
  // The snap adds to the text already there, so the messages from before are removed first.
  h.hooked_text.clear();
  TextHookerSnap(&h, s);
  // A voicing mark raises the second byte of the character by one, A9 to AA, and a semi-voicing
  // mark by two, A9 to AB. The marks are found above the selected tiles without being selected
  // themselves. Each row with a selection starts a new line, the unselected row 4 gives none, and
  // a tile without an entry becomes 81 40. The first line break is added by TextHookerSnap;
  // TextHookerSnapText leaves it out.
  EXPECT_EQ(h.hooked_text, "\r\n\r\n\x82\xAA\x82\xAB\r\n\x81\x40");

  // The mark to the right, when "Above" is off.
  h.above = false;
  h.right = true;
  s.tile[3][5] = 0x1E;
  // Column 4 finds its mark in column 5. Column 9 has none to its right and comes out plain,
  // although the mark above it is still on the screen.
  EXPECT_EQ(TextHookerSnapText(h, s), "\r\n\x82\xAA\x82\xA9\r\n\x81\x40");

  // Phrases: the longer one first.
  TextHooker w = Parsed("11=X\n12=Y\n13=Z\n[words]\nXY=1\nXYZ=2\n");
  HookScreen t = BlankScreen();
  const uint8_t row[] = {0x11, 0x12, 0x13, 0x11, 0x12};
  for (int c = 0; c < 5; c++) {
    t.tile[0][c] = row[c];
    HookSelected(w, c, 0) = true;
  }
  // The tiles read XYZXY. XYZ is replaced first, giving 2, and the remaining XY gives 1. With the
  // shorter phrase first the result would be 1Z1.
  EXPECT_EQ(TextHookerSnapText(w, t), "\r\n21");
  w.word_substitution = false;
  EXPECT_EQ(TextHookerSnapText(w, t), "\r\nXYZXY");
  // An empty phrase and one of 40 bytes are refused; the list must not change, as the order
  // checked below shows.
  EXPECT_FALSE(TextHookerAddWord(&w, "", "a"));
  EXPECT_FALSE(TextHookerAddWord(&w, std::string(40, 'a'), "a"));
  EXPECT_TRUE(TextHookerAddWord(&w, "ABC", "3"));
  EXPECT_EQ(w.words[0].first, "ABC");   // before the phrases as long as it
  EXPECT_EQ(w.words[1].first, "XYZ");
}

TEST(HookSnap, TrimSelectionCodesAndRequestBody) {
  std::string text = "a  b\r\nc   d";
  // Runs of spaces and line breaks each shrink to a single space.
  TextHookerTrim(&text);
  EXPECT_EQ(text, "a b c d");

  TextHooker h;
  HookSelected(h, 0, 0) = true;
  std::string code = TextHookerSelectionCode(h);
  // The code has 161 characters, with '@' for no selection. The first cell adds 1 to the first
  // character and makes it 'A'.
  EXPECT_EQ(code, "A" + std::string(159, '@') + "@");
  // The last column and row are set as well, so that the round trip covers the far end of the
  // code.
  HookSelected(h, 31, 29) = true;
  HookSelected(h, 3, 7) = true;
  code = TextHookerSelectionCode(h);
  TextHooker back;
  TextHookerLoadSelectionCode(&back, code);
  EXPECT_EQ(0, memcmp(back.selection, h.selection, sizeof h.selection));
  TextHookerLoadSelectionCode(&back, "B");   // short codes: the rest clear
  // "B" is '@' plus 2, the second cell, which is column 0, row 1: cells are counted down a column
  // before moving to the next.
  EXPECT_TRUE(HookSelected(back, 0, 1));
  EXPECT_FALSE(HookSelected(back, 31, 29));

  std::string body = TextHookerRequestBody("\x82\xA0");
  EXPECT_EQ(body, "before=%82%A0&wb_lp=JAEN&start=%96%7C+%96%F3");
  // 38 characters are fixed and each byte of text takes three, so two bytes give 38 + 6 = 44.
  EXPECT_EQ(body.size(), 44u);
  // Text is cut to 1023 bytes, and plain letters are escaped like any other byte, hence three
  // characters for each.
  EXPECT_EQ(TextHookerRequestBody(std::string(2000, 'a')).size(), 3u * 1023 + 38);
}

// A one-connection HTTP server on 127.0.0.1 answering with a fixed reply
// (after a delay); the request it received is kept.
class LocalServer {
 public:
  // Port 0 lets the system choose a free port, which getsockname then reads back for Url. The
  // socket is listening before the thread starts, so a client that connects at once is queued
  // until accept is reached.
  LocalServer(std::string reply, int delay_ms) : reply_(std::move(reply)), delay_ms_(delay_ms) {
    fd_ = socket(AF_INET, SOCK_STREAM, 0);
    sockaddr_in a{};
    a.sin_family = AF_INET;
    a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    int on = 1;
    setsockopt(fd_, SOL_SOCKET, SO_REUSEADDR, &on, sizeof on);
    bind(fd_, reinterpret_cast<sockaddr*>(&a), sizeof a);
    listen(fd_, 1);
    socklen_t n = sizeof a;
    getsockname(fd_, reinterpret_cast<sockaddr*>(&a), &n);
    port_ = ntohs(a.sin_port);
    thread_ = std::thread([this] { Serve(); });
  }
  // The flag ends a delay in progress and shutdown wakes a thread still waiting in accept; without
  // them the join could block. The socket is closed only after the join, while nothing else uses
  // it.
  ~LocalServer() {
    stop_ = true;
    shutdown(fd_, SHUT_RDWR);
    thread_.join();
    close(fd_);
  }
  std::string Url() const { return "http://127.0.0.1:" + std::to_string(port_) + "/world/english/"; }
  // Filled by the server's thread without a lock. Read it only after the reply has arrived, since
  // Serve adds nothing once it has started to answer.
  std::string request;

 private:
  void Serve() {
    int c = accept(fd_, nullptr, nullptr);
    if (c < 0) return;
    char buf[8192];
    for (;;) {
      ssize_t n = recv(c, buf, sizeof buf, 0);
      if (n <= 0) break;
      request.append(buf, n);
      // A request may arrive in several pieces, so reading goes on until the blank line and then
      // as many bytes as Content-Length says. The 4 is the length of the blank line's mark and the
      // 16 that of the header name with its colon and space. Without that header the body counts
      // as empty.
      size_t head = request.find("\r\n\r\n");
      if (head == std::string::npos) continue;
      size_t length_at = request.find("Content-Length: ");
      size_t length = length_at == std::string::npos ? 0 : std::stoul(request.substr(length_at + 16));
      if (request.size() >= head + 4 + length) break;
    }
    // Waits in steps of 10 ms so that the destructor doesn't have to sit out the full delay.
    for (int waited = 0; waited < delay_ms_ && !stop_; waited += 10)
      std::this_thread::sleep_for(std::chrono::milliseconds(10));
    // A client that has given up may have closed the connection. MSG_NOSIGNAL turns that into a
    // failed send instead of a SIGPIPE, which would end the whole test program.
    if (!stop_) send(c, reply_.data(), reply_.size(), MSG_NOSIGNAL);
    close(c);
  }
  int fd_ = -1;
  int port_ = 0;
  std::string reply_;
  int delay_ms_;
  std::atomic<bool> stop_{false};
  std::thread thread_;
};

// The length is taken from the body, so the client can tell where the reply ends.
std::string Http(const std::string& body, int status = 200) {
  return "HTTP/1.1 " + std::to_string(status) + " X\r\nContent-Type: text/html\r\nContent-Length: " +
         std::to_string(body.size()) + "\r\nConnection: close\r\n\r\n" + body;
}

TEST(HookTranslate, ServiceAnswersGarbageSlowDownAndBadSettings) {
  const std::string page =
      "<html><textarea name=\"after\" wrap=\"virtual\" style=\"width:320px;\">Hello\nthere\r\nfriend"
      "</textarea></html>";
  {
    LocalServer server(Http(page), 0);
    std::string result;
    EXPECT_TRUE(TextHookerTranslate(server.Url(), "\x82\xA0", 5000, &result)) << result;
    // The translation is the content of the text area alone, with a bare line feed turned into the
    // same two-character line break as the others.
    EXPECT_EQ(result, "Hello\r\nthere\r\nfriend");
    EXPECT_NE(server.request.find("POST /world/english/ HTTP/1.1\r\n"), std::string::npos);
    EXPECT_NE(server.request.find("Content-Type: application/x-www-form-urlencoded"), std::string::npos);
    EXPECT_NE(server.request.find("Content-Length: 44\r\n"), std::string::npos);
    EXPECT_NE(server.request.find("before=%82%A0&wb_lp=JAEN&start=%96%7C+%96%F3"), std::string::npos);
  }
  struct Case {
    const char* what;
    std::string reply;
    int delay_ms;
    const char* message;
  } cases[] = {
      {"garbage", Http("<html>nothing here</html>"), 0, "holds no translation"},
      {"server error", Http(page, 500), 0, "status 500"},
      {"slow", Http(page), 3000, "failed"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    LocalServer server(c.reply, c.delay_ms);
    std::string result;
    auto start = std::chrono::steady_clock::now();
    EXPECT_FALSE(TextHookerTranslate(server.Url(), "a", 300, &result));
    // The bound is far above the 300 ms limit to allow for a busy machine, yet below the 3000 ms
    // delay, so waiting for the slow reply would fail the test.
    EXPECT_LT(std::chrono::steady_clock::now() - start, std::chrono::seconds(2));
    EXPECT_NE(result.find(c.message), std::string::npos) << result;
  }
  std::string url;
  {
    // The server is gone at the end of this block, which leaves an address with a port nobody
    // listens on.
    LocalServer closed("", 0);
    url = closed.Url();
  }
  std::string result;
  EXPECT_FALSE(TextHookerTranslate(url, "a", 1000, &result));
  EXPECT_NE(result.find("failed"), std::string::npos) << result;
  // An empty address and one that isn't http are turned down with messages of their own, which say
  // what is wrong with the setting.
  EXPECT_FALSE(TextHookerTranslate("", "a", 1000, &result));
  EXPECT_NE(result.find("No translation service"), std::string::npos);
  EXPECT_FALSE(TextHookerTranslate("file:///etc/passwd", "a", 1000, &result));
  EXPECT_NE(result.find("http://"), std::string::npos);
}

}  // namespace
