/*
 * Keeps the host settings in a text file with one "key value" pair per line. ConfigTable binds
 * each key to the address and size of a field in HostSettings, and ConfigFile holds the file as a
 * map from key to text. Load reads the file, fills that map through Parse and copies the values
 * into the settings through Assign; Save goes the other way through Store and Format. The map and
 * the damaged_ flag live on between the two, so saving with the object that did the loading is
 * what lets unknown keys survive.
 */
#include "host/config.h"
#include <unistd.h>
#include <cstdio>
#include <algorithm>
#include <cstring>
#include <set>
#include <type_traits>
#include "core/emu.h"
#include "core/state/movie.h"
#include "host/settings.h"

namespace {

// ReadWholeFile stops once it has read more than this, which bounds the memory a wrong or runaway
// file can take.
constexpr size_t kMaxConfigFile = 64u << 20;

// Binds a raw block, stored as its bytes in memory order. Size 0 is reserved for strings, see
// AddText.
void Add(std::vector<ConfigSetting>* t, const std::string& key, void* address, uint32_t size) {
  t->push_back({key, address, size});
}

// The size comes from the field's type, so changing that type changes what is stored. The
// is_integral test is needed because is_signed is also true for floating-point types, which must
// go through the byte form; bool and unsigned types go there too.
template <typename T>
void AddValue(std::vector<ConfigSetting>* t, const std::string& key, T* value) {
  t->push_back({key, value, sizeof(T), std::is_integral_v<T> && std::is_signed_v<T>});
}

// A signed 1, 2 or 4 byte number: decimal with an optional minus sign. The
// unsigned form of the same bits (as older files hold) reads too.
bool DecodeSigned(const std::string& text, uint32_t size, int64_t* out) {
  if (text.empty()) return false;
  size_t i = text[0] == '-' ? 1 : 0;
  // A lone minus sign is not a number.
  if (i == text.size()) return false;
  int64_t v = 0;
  for (; i < text.size(); i++) {
    if (text[i] < '0' || text[i] > '9') return false;
    v = v * 10 + (text[i] - '0');
    // Checked after each digit, so v is at most 0xFFFFFFFF before the next multiplication and
    // cannot overflow 64 bits however long the text is.
    if (v > 0xFFFFFFFFll) return false;
  }
  if (text[0] == '-') v = -v;
  // The range joins the signed and unsigned forms: for size 1 it is -128 to 255, and 255 ends up
  // as the byte 0xFF, which the field reads as -1.
  int64_t lo = -(int64_t(1) << (8 * size - 1)), hi = (int64_t(1) << (8 * size)) - 1;
  if (v < lo || v > hi) return false;
  *out = v;
  return true;
}

// Widens with the sign kept, so Store can print negative values. The default case is the 4-byte
// one; Store lets only sizes 1, 2 and 4 through.
int64_t ReadSigned(const void* address, uint32_t size) {
  switch (size) {
    case 1: return *static_cast<const int8_t*>(address);
    case 2: return *static_cast<const int16_t*>(address);
    default: return *static_cast<const int32_t*>(address);
  }
}

// Junk that must not be carried into the rewritten file: control bytes in a
// key or a value, or a key with bytes outside printable ASCII.
bool LooksLikeJunk(const std::string& key, const std::string& value) {
  // The unsigned type matters: as signed chars, bytes from 0x80 up would be negative and pass for
  // control bytes. In values those bytes are allowed, so paths with non-ASCII names are not taken
  // for junk.
  for (unsigned char c : key)
    if (c <= 0x20 || c >= 0x7F) return true;
  for (unsigned char c : value)
    if ((c < 0x20 && c != '\t') || c == 0x7F) return true;
  return false;
}

// Size 0 tells Assign and Store that the address is a std::string and not a block of bytes.
void AddText(std::vector<ConfigSetting>* t, const std::string& key, std::string* text) { Add(t, key, text, 0); }

// The quotation marks are part of the key as it stands in the file; without them the lookup in
// Assign would not find it.
std::string Quoted(const char* word) { return std::string("\"") + word + "\""; }

// Returns false only when the file cannot be opened. An oversized file still returns true, with
// too_big set and only its beginning in out.
bool ReadWholeFile(const std::string& path, std::string* out, bool* too_big) {
  *too_big = false;
  FILE* fp = fopen(path.c_str(), "rb");
  if (!fp) return false;
  char buffer[65536];
  size_t n;
  while ((n = fread(buffer, 1, sizeof buffer, fp)) > 0) {
    out->append(buffer, n);
    if (out->size() > kMaxConfigFile) {
      *too_big = true;
      break;
    }
  }
  fclose(fp);
  return true;
}

}  // namespace

// The entries hold plain pointers into *s, so the settings must stay in place for as long as the
// table is used. The key strings are the file format: after renaming one, the value saved under
// the old name is no longer read.
std::vector<ConfigSetting> ConfigTable(HostSettings* s) {
  std::vector<ConfigSetting> t;
  char key[64];
  // One key per array element, such as recent_files[0]. If the array shrinks, the keys past its
  // end become unknown ones, which Store keeps in an undamaged file.
  for (int i = 0; i < kRecentFiles; i++) {
    snprintf(key, sizeof key, "recent_files[%d]", i);
    AddText(&t, key, &s->recent_files[i]);
  }
  for (int i = 0; i < kRecentWatchFiles; i++) {
    snprintf(key, sizeof key, "memw_recent_files[%d]", i);
    AddText(&t, key, &s->memw_recent_files[i]);
  }
  for (int i = 0; i < kRecentLuaFiles; i++) {
    snprintf(key, sizeof key, "recent_lua_files[%d]", i);
    AddText(&t, key, &s->recent_lua_files[i]);
  }
  AddValue(&t, "gNoBGFillColor", &s->no_bg_fill_color);
  AddValue(&t, "ntsccol", &s->ntsc_colour);
  AddValue(&t, "ntsctint", &s->ntsc_tint);
  AddValue(&t, "ntschue", &s->ntsc_hue);
  AddValue(&t, Quoted("palyo"), &s->pal);
  AddValue(&t, Quoted("genie"), &s->genie);
  AddValue(&t, Quoted("fs"), &s->full_screen);
  AddValue(&t, Quoted("vgamode"), &s->vga_mode);
  AddValue(&t, Quoted("sound"), &s->sound);
  AddValue(&t, Quoted("sicon"), &s->status_icon);
  AddValue(&t, "newppu", &s->new_ppu);
  AddValue(&t, "accuracy", &s->accuracy);
  // The position in this list is the index into directories, so the order must match that array.
  static const char* const kDirKeys[12] = {"odroms", "odnonvol", "odstates", "odfdsrom", "odsnaps",
                                           "odcheats", "odmovies", "odmemwatch", "odmacro", "odinput",
                                           "odlua", "odbase"};
  for (int i = 0; i < 12; i++) AddText(&t, Quoted(kDirKeys[i]), &s->directories[i]);
  AddValue(&t, "winspecial", &s->win_special);
  AddValue(&t, "winsizemulx", &s->win_size_x);
  AddValue(&t, "winsizemuly", &s->win_size_y);
  AddValue(&t, Quoted("saspectw987"), &s->aspect_w);
  AddValue(&t, Quoted("saspecth987"), &s->aspect_h);
  AddValue(&t, "soundrate", &s->sound_rate);
  AddValue(&t, "soundbuftime", &s->sound_buffer_time);
  AddValue(&t, "soundoptions", &s->sound_options);
  AddValue(&t, "soundquality", &s->sound_quality);
  AddValue(&t, "soundvolume", &s->sound_volume);
  AddValue(&t, "muteTurbo", &s->mute_turbo);
  AddValue(&t, "goptions", &s->goptions);
  AddValue(&t, Quoted("eoptions"), &s->eoptions);
  // For blocks, sizeof must see the whole array. If an array grows, the shorter block in an
  // existing file fails the length check in Assign and the setting keeps its prior value.
  Add(&t, Quoted("cpalette"), s->custom_palette, sizeof s->custom_palette);
  Add(&t, Quoted("InputType"), s->input_type, sizeof s->input_type);
  AddValue(&t, Quoted("vmcx"), &s->vmcx);
  AddValue(&t, Quoted("vmcy"), &s->vmcy);
  AddValue(&t, Quoted("vmcb"), &s->vmcb);
  AddValue(&t, Quoted("vmcf"), &s->vmcf);
  AddValue(&t, Quoted("vmcxs"), &s->vmcxs);
  AddValue(&t, Quoted("vmcys"), &s->vmcys);
  AddValue(&t, Quoted("vmspecial"), &s->vmspecial);
  AddValue(&t, Quoted("srendline"), &s->first_line);
  AddValue(&t, Quoted("erendline"), &s->last_line);
  AddValue(&t, Quoted("srendlinep"), &s->first_line_pal);
  AddValue(&t, Quoted("erendlinep"), &s->last_line_pal);
  AddValue(&t, "disvaccel", &s->disable_accel);
  AddValue(&t, "winsync", &s->win_sync);
  AddValue(&t, "ismaximized", &s->is_maximized);
  AddValue(&t, Quoted("988fssync"), &s->fs_sync);
  AddValue(&t, "maxconbskip", &s->max_con_skip);
  AddValue(&t, "ffbskip", &s->ff_skip);
  AddValue(&t, "remotetport", &s->remote_port);
  AddValue(&t, "netlocalplayers", &s->net_local_players);
  AddText(&t, "netgamekey", &s->net_game_key);
  AddText(&t, "netplayhost", &s->net_host);
  AddText(&t, "netplaynick", &s->net_nick);
  AddText(&t, "netpassword", &s->net_password);
  AddValue(&t, "nettimeout", &s->net_timeout_ms);
  Add(&t, "powerpadsc", s->power_pad, sizeof s->power_pad);
  Add(&t, "QuizKingButtons", s->quiz_king, sizeof s->quiz_king);
  Add(&t, "FTrainerButtons", s->family_trainer, sizeof s->family_trainer);
  Add(&t, "HyperShotButtons", s->hyper_shot, sizeof s->hyper_shot);
  Add(&t, "MahjongButtons", s->mahjong, sizeof s->mahjong);
  Add(&t, "GamePadConfig", s->gamepad, sizeof s->gamepad);
  for (int i = 0; i < 3; i++) {
    // The key counts from 1 and the array from 0: GamePadPreset1 is gamepad_preset[0].
    snprintf(key, sizeof key, "GamePadPreset%d", i + 1);
    Add(&t, key, s->gamepad_preset[i], sizeof s->gamepad_preset[i]);
  }
  Add(&t, "fkbmap", s->family_keyboard, sizeof s->family_keyboard);
  Add(&t, "suborkbmap", s->subor_keyboard, sizeof s->subor_keyboard);
  // Stored as one block of 93 words: more commands need a reader of the old size.
  static_assert(sizeof s->command_mapping == 93 * sizeof(uint32_t),
                "the stored hot-key mapping changed size");
  // The block is 93 * 4 = 372 bytes and is taken whole or not at all; a value of another decoded
  // length is reported as bad.
  Add(&t, "ZORVD_CommandMapping", s->command_mapping, sizeof s->command_mapping);
  AddValue(&t, "autoHoldKey", &s->auto_hold_key);
  AddValue(&t, "autoHoldClearKey", &s->auto_hold_clear_key);
  AddValue(&t, "frame_display", &s->frame_display);
  AddValue(&t, "input_display", &s->input_display);
  AddText(&t, "MemWatchDir", &s->memwatch_dir);
  AddText(&t, "TextHookerServiceUrl", &s->text_hooker_url);
  AddValue(&t, "EnableRewind", &s->rewind_enabled);
  AddValue(&t, "RewindSeconds", &s->rewind_seconds);
  AddValue(&t, "RewindMemoryMiB", &s->rewind_memory_mib);
  AddValue(&t, "RewindKey", &s->rewind_key);
  AddValue(&t, "EnableBackgroundInput", &s->background_input);
  AddText(&t, "fdsbios", &s->fds_bios);
  AddValue(&t, "MemWatchLoadOnStart", &s->memwatch_load_on_start);
  AddValue(&t, "MemWatchLoadFileOnStart", &s->memwatch_load_file_on_start);
  AddValue(&t, "EnableAutosave", &s->enable_autosave);
  AddValue(&t, "frameAdvanceLagSkip", &s->frame_advance_lag_skip);
  AddValue(&t, "allowUDLR", &s->allow_udlr);
  // Rows follow the index of window_positions; the main window, for example, is slot 6. A new
  // window slot needs a row here, since a missing one would be null pointers from which AddValue's
  // key string cannot be built.
  static const char* const kPosKeys[kWindowSlots][2] = {{"ChtPosX", "ChtPosY"},
                                                        {"DbgPosX", "DbgPosY"},
                                                        {"MemView_wndx", "MemView_wndy"},
                                                        {"MemFind_wndx", "MemFind_wndy"},
                                                        {"NTViewPosX", "NTViewPosY"},
                                                        {"PPUViewPosX", "PPUViewPosY"},
                                                        {"MainWindow_wndx", "MainWindow_wndy"},
                                                        {"MemWatch_wndx", "MemWatch_wndy"},
                                                        {"Monitor_wndx", "Monitor_wndy"},
                                                        {"Tracer_wndx", "Tracer_wndy"},
                                                        {"CDLogger_wndx", "CDLogger_wndy"},
                                                        {"GGConv_wndx", "GGConv_wndy"},
                                                        {"TasEdit_wndx", "TasEdit_wndy"}};
  for (int i = 0; i < kWindowSlots; i++) {
    AddValue(&t, kPosKeys[i][0], &s->window_positions[i].x);
    AddValue(&t, kPosKeys[i][1], &s->window_positions[i].y);
  }
  AddValue(&t, "DbgSizeX", &s->debugger_size_x);
  AddValue(&t, "DbgSizeY", &s->debugger_size_y);
  AddValue(&t, "pauseAfterPlayback", &s->pause_after_playback);
  AddValue(&t, "AFon", &s->autofire_on);
  AddValue(&t, "AFoff", &s->autofire_off);
  AddValue(&t, "AutoFireOffset", &s->autofire_offset);
  AddValue(&t, "DesynchAutoFire", &s->desync_autofire);
  AddValue(&t, "lagCounterDisplay", &s->lag_counter_display);
  AddValue(&t, "bindSavestate", &s->bind_savestate);
  return t;
}

// Store and Format both ask this and write an empty value for such a key, while the setting in
// memory stays as it is. Loading the saved file then sets the setting to an empty string.
bool ConfigKeyIsSecret(const std::string& key) { return key == "netpassword"; }

// Replaces everything held from an earlier file, including the damaged mark, so Load must call it
// before it judges the new text.
void ConfigFile::Parse(const std::string& text) {
  map_.clear();
  lines_.clear();
  damaged_ = false;
  // Present even for an empty text; a version line in the file overrides it until Store sets it
  // again.
  map_["!version"] = "1";
  size_t pos = 0;
  int line_number = 0;
  while (pos < text.size()) {
    // Blank and comment lines count too, so error messages give the line number an editor shows.
    line_number++;
    size_t end = text.find('\n', pos);
    // The last line may lack a newline; pos then moves past the end and the loop stops.
    if (end == std::string::npos) end = text.size();
    std::string line = text.substr(pos, end - pos);
    pos = end + 1;
    while (!line.empty() && (line.back() == '\r' || line.back() == '\n')) line.pop_back();
    size_t k = 0;
    while (k < line.size() && (line[k] == ' ' || line[k] == '\t')) k++;
    // Skipped lines are not remembered, so comments do not come back when the file is saved.
    if (k == line.size() || line[k] == '#') continue;
    size_t key_end = k;
    while (key_end < line.size() && line[key_end] != ' ' && line[key_end] != '\t' && line[key_end] != '\r')
      key_end++;
    size_t v = key_end;
    while (v < line.size() && (line[v] == ' ' || line[v] == '\t')) v++;
    std::string key = line.substr(k, key_end - k);
    // The value is the rest of the line, inner and trailing spaces included, so a path such as
    // "/home/My Games" stays whole. A key with nothing after it gets an empty value, and of
    // duplicate keys the last one wins.
    map_[key] = line.substr(v);
    lines_[key] = line_number;
  }
}

// Settings whose key is absent keep their current value, so the caller fills in the defaults
// beforehand. A bad value is recorded and skipped without stopping the rest.
ConfigLoadResult ConfigFile::Assign(const std::vector<ConfigSetting>& table) {
  ConfigLoadResult result;
  for (const ConfigSetting& e : table) {
    auto it = map_.find(e.key);
    if (it == map_.end()) continue;
    if (e.size == 0) {
      *static_cast<std::string*>(e.address) = it->second;
      continue;
    }
    std::vector<uint8_t> bytes;
    int64_t number = 0;
    bool ok;
    // Decimal is tried first; text that is not a number in range falls through to the byte form
    // below.
    if (e.is_signed && DecodeSigned(it->second, e.size, &number)) {
      bytes.resize(e.size);
      // Lowest byte first, so -2 in 4 bytes becomes FE FF FF FF. The memcpy below relies on the
      // host storing numbers in that order.
      for (uint32_t i = 0; i < e.size; i++) bytes[i] = uint8_t(uint64_t(number) >> (8 * i));
      ok = true;
    } else {
      // The exact length is required because memcpy reads e.size bytes from the vector.
      ok = MovieDecodeBytes(it->second, &bytes, e.size) && bytes.size() == e.size;
    }
    if (!ok) {
      result.bad_values++;
      result.bad_keys.push_back(e.key);
      auto line = lines_.find(e.key);
      result.bad_lines.push_back(line == lines_.end() ? 0 : line->second);
      continue;
    }
    memcpy(e.address, bytes.data(), e.size);
  }
  return result;
}

// A missing file is no error: the empty text changes no setting and only file_found tells of it.
ConfigLoadResult ConfigFile::Load(const std::string& path, const std::vector<ConfigSetting>& table) {
  std::string text;
  bool too_big = false;
  bool found = ReadWholeFile(path, &text, &too_big);
  // An oversized file is parsed as empty, so no settings are taken from a partial read.
  Parse(too_big ? std::string() : text);
  ConfigLoadResult result = Assign(table);
  result.file_found = found;
  if (too_big) {
    result.bad_values++;
    result.bad_keys.push_back("(the file is larger than 64 MiB)");
    result.bad_lines.push_back(0);
  }
  // Lines that are neither comments nor keys of the table and look like junk.
  for (const auto& [key, value] : map_)
    if (LooksLikeJunk(key, value)) damaged_ = true;
  // Besides its message below, the mark makes Store drop every key outside the table except the
  // version.
  if (result.bad_values) damaged_ = true;
  if (result.bad_values) {
    std::vector<size_t> order(result.bad_keys.size());
    for (size_t i = 0; i < order.size(); i++) order[i] = i;
    std::stable_sort(order.begin(), order.end(),
                     [&](size_t a, size_t b) { return result.bad_lines[a] < result.bad_lines[b]; });
    std::string where = "Config error: error parsing parameter\n\n" + path;
    for (size_t n = 0; n < order.size() && n < 8; n++) {
      size_t i = order[n];
      where += "\n";
      if (result.bad_lines[i] > 0) where += "line " + std::to_string(result.bad_lines[i]) + ": ";
      where += result.bad_keys[i];
    }
    // With 11 bad keys, 8 are listed and this adds "(and 3 more)".
    if (result.bad_keys.size() > 8) where += "\n(and " + std::to_string(result.bad_keys.size() - 8) + " more)";
    // Passed as an argument, not as the format, since the path may contain percent signs.
    EmuPrintError("%s", where.c_str());
  }
  // Junk alone also leads here, without the error report above and with a count of 0 in the
  // message.
  if (damaged_) {
    // Keep the damaged file, exactly as it was read: the save at exit replaces it.
    std::string copy = path + ".bad";
    if (ConfigWriteFileAtomic(copy, text))
      EmuPrintf("The damaged configuration was copied to %s; values that could not be read (%d) kept their "
                "defaults.\n", copy.c_str(), result.bad_values);
    else
      EmuPrintf("The damaged configuration could not be copied to %s.\n", copy.c_str());
  }
  return result;
}

void ConfigFile::Store(const std::vector<ConfigSetting>& table) {
  // Keys other programs or versions wrote are kept, unless the file was
  // damaged or they are junk.
  std::set<std::string> known;
  for (const ConfigSetting& e : table) known.insert(e.key);
  for (auto it = map_.begin(); it != map_.end();) {
    bool keep = known.count(it->first) || it->first == "!version" || (!damaged_ && !LooksLikeJunk(it->first, it->second));
    // erase returns the next element, which is why the loop header has no increment.
    it = keep ? std::next(it) : map_.erase(it);
  }
  for (const ConfigSetting& e : table) {
    if (e.size == 0) {
      map_[e.key] = ConfigKeyIsSecret(e.key) ? std::string() : *static_cast<const std::string*>(e.address);
    } else if (e.is_signed && (e.size == 1 || e.size == 2 || e.size == 4)) {
      // Assign reads this decimal form back through DecodeSigned.
      map_[e.key] = std::to_string(ReadSigned(e.address, e.size));
    } else {
      map_[e.key] = MovieEncodeBytes(static_cast<const uint8_t*>(e.address), e.size);
    }
  }
  map_["!version"] = "1";
}

std::string ConfigFile::Format() const {
  std::string out;
  for (const auto& [key, value] : map_) {
    // Checked again here because the map may still hold the value Parse read if Store has not run
    // since.
    std::string v = ConfigKeyIsSecret(key) ? std::string() : value;
    out += key + " " + v + "\n";
  }
  return out;
}

// The map takes on the current settings even when writing the file then fails.
bool ConfigFile::Save(const std::string& path, const std::vector<ConfigSetting>& table) {
  Store(table);
  return ConfigWriteFileAtomic(path, Format());
}

// The length is passed explicitly, so zero bytes in a damaged file's copy do not cut it short.
bool ConfigWriteFileAtomic(const std::string& path, const std::string& data) {
  return EmuReplaceFileWithBytes(path.c_str(), data.data(), data.size());
}
