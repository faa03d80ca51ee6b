#pragma once
// The text hooker's logic: reading the shown name table as tiles, marking
// tiles, turning marked tiles into Shift-JIS text through a ".tht" table
// (with the separate voicing-mark tiles), phrase substitution, named
// selections and their codes, the ".tht" file, and the request to the
// translation service. The window lives in host/.
#include <cstddef>
#include <cstdint>
#include <string>
#include <utility>
#include <vector>

enum : int { kHookColumns = 32, kHookRows = 30, kHookNoMark = 0x1000, kHookPhraseMax = 39 };

struct TextHooker {
  std::string table[256];               // up to 4 bytes per tile
  int dakuten_tile = kHookNoMark;
  int handakuten_tile = kHookNoMark;
  bool table_loaded = false;
  bool selection[kHookColumns * kHookRows] = {};   // column-major: column * 30 + row
  std::vector<std::pair<std::string, std::string>> selections;   // name, code
  std::vector<std::pair<std::string, std::string>> words;        // Japanese, English
  bool word_substitution = true;
  bool above = true;
  bool right = false;
  std::string hooked_text = "Welcome to the Text Hooker!";
  std::string translated_text;
};

// The screen's tiles: tile numbers and palettes of the name table that
// ppu_ctrl selects, row-major [row][column].
struct HookScreen {
  uint8_t tile[kHookRows][kHookColumns];
  uint8_t palette[kHookRows][kHookColumns];
};
void TextHookerReadScreen(HookScreen* out);
// The 256 x 240 picture of the screen's tiles in 0xRRGGBB, selected tiles
// inverted (rgb_of_colour maps a palette entry 0..63 to 0xRRGGBB).
void TextHookerPicture(const TextHooker& h, const HookScreen& s, uint32_t (*rgb_of_colour)(uint8_t),
                       uint32_t* pixels);

bool& HookSelected(TextHooker& h, int column, int row);
// Snap: the marked tiles, row by row, as text ("Table file not loaded!"
// without a table); appended to hooked_text after "\r\n".
std::string TextHookerSnapText(const TextHooker& h, const HookScreen& s);
void TextHookerSnap(TextHooker* h, const HookScreen& s);
void TextHookerTrim(std::string* text);
// Inserts a phrase pair before the pairs whose Japanese phrase is not longer.
// False when either phrase is empty or longer than kHookPhraseMax bytes.
bool TextHookerAddWord(TextHooker* h, const std::string& japanese, const std::string& english);

std::string TextHookerSelectionCode(const TextHooker& h);
void TextHookerLoadSelectionCode(TextHooker* h, const std::string& code);

// ".tht" files. Parsing fills *out only when the whole file reads; on
// failure *error_line is the failing line (counted from 1) and *out is
// untouched.
bool TextHookerParseTable(const uint8_t* data, size_t size, TextHooker* out, int* error_line);
std::string TextHookerFormatTable(const TextHooker& h);
// Loading appends "\r\nTable Loaded Successfully!" or the failure line to
// hooked_text. Saving goes through the file-replacing routine.
bool TextHookerLoadTable(TextHooker* h, const char* path);
bool TextHookerSaveTable(const TextHooker& h, const char* path);
extern const char kHookSaveFailed[];

// Translation: the form body sent for the text (its first 1023 bytes), and
// the answer's translation between the service's markers.
std::string TextHookerRequestBody(const std::string& text);
bool TextHookerParseAnswer(const std::string& page, std::string* translation);
// Posts the body to url (http or https only, no redirects, the time-out in
// milliseconds) and returns the translation, or false with a message in
// *result. Blocks: windows call it off their own thread.
bool TextHookerTranslate(const std::string& url, const std::string& text, long timeout_ms,
                         std::string* result);
