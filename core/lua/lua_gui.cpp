// gui: the script overlay (256 x 256 palette indexes, 0 transparent), its
// drawing calls, the colour parsing and nearest-palette matching, the gd
// image strings, the drawing function and the compositing into each
// presented frame.
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <new>
#include <string>
#include <utility>
#include <vector>
#include "core/log.h"
#include "core/lua/lua.h"
#include "core/lua/lua_internal.h"
#include "core/ppu/palette.h"
#include "core/ppu/video.h"

namespace {

// Size of the header in front of a gd image's pixels, which follow as four bytes each.
enum : int { kGdHeader = 11 };

// The script's drawing, in one record.
struct LuaGui {
  // Null until Prepare first allocates it; the pixel at (x, y) is overlay[256 * y + x].
  uint8_t* overlay;
  LuaOverlayState overlay_state = LuaOverlayState::Clear;
  int transparency;
  // One palette index per bucket of similar colours, filled by LuaColourMatch. 0 marks an empty
  // bucket, which works because 0 is never a match result.
  uint8_t colour_cache[512];
  bool cache_valid;
  uint32_t cache_generation;
  // The part of the overlay drawn into since it was last emptied: in row y the
  // columns [span_lo[y], span_hi[y]), and the rows [row_lo, row_hi) that have
  // any. Every overlay pixel outside it is 0, so emptying the overlay and
  // compositing it visit only what was drawn.
  uint16_t span_lo[256], span_hi[256];
  // Low at 256 and high at 0 means nothing is marked, so the first Touch replaces both.
  int row_lo = 256, row_hi = 0;
  // The text renderer writes a 256 x 16 area; it renders into a scratch copy
  // of the overlay under (x, y) and only what lands inside the overlay is
  // copied back.
  uint8_t text_scratch[16 * 256 + 256];
  std::vector<char> screenshot;  // gui.gdscreenshot's image
};
// Static storage zeroes the members without initialisers, so the script starts with no overlay, an
// invalid cache and transparency 0. A drawing call moves overlay_state to Drawing, the presented
// frame moves it to Shown, and LuaGuiClear sets it to Clear.
LuaGui gui;

// Marks columns x0..x1 (inclusive, both inside the overlay) of row y.
inline void Touch(int y, int x0, int x1) {
  // The span is one range per row, so two separate marks also cover the gap between them. Marking
  // 10..12 in an empty row gives [10, 13).
  if (x0 < gui.span_lo[y]) gui.span_lo[y] = static_cast<uint16_t>(x0);
  if (x1 >= gui.span_hi[y]) gui.span_hi[y] = static_cast<uint16_t>(x1 + 1);
  if (y < gui.row_lo) gui.row_lo = y;
  if (y >= gui.row_hi) gui.row_hi = y + 1;
}

// Marks the rectangle x0..x1, y0..y1 (inclusive), clipped to the overlay.
void TouchRect(int64_t x0, int64_t y0, int64_t x1, int64_t y1) {
  if (x0 < 0) x0 = 0;
  if (y0 < 0) y0 = 0;
  if (x1 > 255) x1 = 255;
  if (y1 > 255) y1 = 255;
  // A rectangle wholly off one side ends up with x0 > x1 after clipping and marks nothing: columns
  // 300..310 become 300..255.
  for (int64_t y = y0; y <= y1 && x0 <= x1; y++)
    Touch(static_cast<int>(y), static_cast<int>(x0), static_cast<int>(x1));
}

void EmptyOverlay() {
  for (int y = gui.row_lo; y < gui.row_hi; y++) {
    // A row between two drawn ones may be unmarked (256, 0); without this test its negative length
    // would become a huge size_t.
    if (gui.span_hi[y] > gui.span_lo[y])
      memset(gui.overlay + 256 * y + gui.span_lo[y], 0, size_t(gui.span_hi[y] - gui.span_lo[y]));
    gui.span_lo[y] = 256;
    gui.span_hi[y] = 0;
  }
  gui.row_lo = 256;
  gui.row_hi = 0;
}

// Starts a new overlay after a presentation; false when it cannot be had.
bool Prepare() {
  // The overlay is allocated on the first drawing call only, so scripts that never draw don't pay
  // for it.
  if (!gui.overlay) {
    gui.overlay = new (std::nothrow) uint8_t[65536];
    if (!gui.overlay) {
      EmuPrintError("Error allocating memory!");
      return false;
    }
    memset(gui.overlay, 0, 65536);
    // The spans start out zeroed, and a low of 0 could never be lowered by Touch, so each row
    // needs its empty marking before the first use.
    for (int y = 0; y < 256; y++) {
      gui.span_lo[y] = 256;
      gui.span_hi[y] = 0;
    }
    gui.row_lo = 256;
    gui.row_hi = 0;
  }
  // Only the first drawing call after a presentation or a clear empties the overlay; later ones
  // find Drawing and add to the same picture.
  if (gui.overlay_state != LuaOverlayState::Drawing) EmptyOverlay();
  gui.overlay_state = LuaOverlayState::Drawing;
  return true;
}

// Pixels outside the overlay are dropped silently. Colour 0 is written like the others and so
// erases.
inline void Plot(int x, int y, uint8_t colour) {
  if (x >= 0 && x < 256 && y >= 0 && y < 256) {
    gui.overlay[(y << 8) | x] = colour;
    Touch(y, x, x);
  }
}

int HexDigit(char c) {
  if (c >= '0' && c <= '9') return c - '0';
  if (c >= 'a' && c <= 'f') return c - 'a' + 10;
  if (c >= 'A' && c <= 'F') return c - 'A' + 10;
  return -1;
}

struct NamedColour {
  char name[8];
  uint8_t index;
};
constexpr NamedColour kNamedColours[] = {{"clear", 0}, {"white", 1}, {"black", 2},
                                         {"red", 4},   {"green", 5}, {"blue", 6}};

// Numbers keep their low 8 bits, so 256 becomes 0 and -1 becomes 255. A string of digits is still
// a string here and is looked up as a name. luaL_error does not return to its caller.
uint8_t ColourArg(lua_State* L, int i) {
  int type = lua_type(L, i);
  if (type == LUA_TNUMBER) return static_cast<uint8_t>(static_cast<int64_t>(lua_tonumber(L, i)) & 0xFF);
  if (type != LUA_TSTRING) {
    luaL_error(L, "invalid colour");
    return 0;
  }
  size_t length = 0;
  const char* s = lua_tolstring(L, i, &length);
  // The length comparison rejects a Lua string with an embedded zero, which strcmp alone would
  // accept as "red".
  for (const NamedColour& c : kNamedColours)
    if (!strcmp(s, c.name) && strlen(c.name) == length) return c.index;
  if (length == 7 && s[0] == '#') {
    int v[6];
    for (int k = 0; k < 6; k++) {
      v[k] = HexDigit(s[1 + k]);
      if (v[k] < 0) {
        luaL_error(L, "invalid hex in colour");
        return 0;
      }
    }
    // Pairs of digits form the channels: "#FF8000" gives 255, 128, 0, which is then reduced to a
    // palette index.
    return LuaColourMatch(v[0] * 16 + v[1], v[2] * 16 + v[3], v[4] * 16 + v[5]);
  }
  luaL_error(L, "unknown colour %s", s);
  return 0;
}

// Raises a Lua error outside 0..255. The drawing calls use it before Prepare, so a bad argument
// leaves the previous overlay and its state untouched.
int Coordinate(lua_State* L, int i) {
  lua_Integer v = luaL_checkinteger(L, i);
  if (v < 0 || v > 255) luaL_error(L, "bad coordinates");
  return static_cast<int>(v);
}

int DrawPixel(lua_State* L) {
  uint8_t colour = ColourArg(L, 3);
  int x = Coordinate(L, 1), y = Coordinate(L, 2);
  if (Prepare()) Plot(x, y, colour);
  return 0;
}

// Both ends must already lie inside the overlay, since the horizontal case writes with memset and
// no clipping.
void Line(int x1, int y1, int x2, int y2, uint8_t colour) {
  if (y1 == y2) {
    if (x1 > x2) std::swap(x1, x2);
    memset(gui.overlay + 256 * y1 + x1, colour, size_t(x2 - x1 + 1));
    Touch(y1, x1, x2);
    return;
  }
  if (x1 == x2) {
    if (y1 > y2) std::swap(y1, y2);
    for (int y = y1; y <= y2; y++) Plot(x1, y, colour);
    return;
  }
  // Both coordinates are swapped together so the ends stay paired and x can run upwards. x1 and x2
  // differ here, so the slope's division is by a positive number.
  if (x1 > x2) {
    std::swap(x1, x2);
    std::swap(y1, y2);
  }
  double slope = static_cast<double>(y2 - y1) / (x2 - x1), acc = 0;
  int x = x1, y = y1;
  // Each pass plots one pixel and then moves along one axis only, so steep lines have no gaps.
  // From (0,0) to (2,4) the slope is 2: (0,0), (1,0), (1,1), (1,2), (2,2), (2,3), (2,4).
  while (x <= x2) {
    Plot(x, y, colour);
    if (acc >= 1) {
      y++;
      acc -= 1;
    } else if (acc <= -1) {
      y--;
      acc += 1;
    } else {
      x++;
      acc += slope;
    }
  }
}

int DrawLine(lua_State* L) {
  uint8_t colour = ColourArg(L, 5);
  int x1 = Coordinate(L, 1), y1 = Coordinate(L, 2), x2 = Coordinate(L, 3), y2 = Coordinate(L, 4);
  if (Prepare()) Line(x1, y1, x2, y2, colour);
  return 0;
}

int DrawBox(lua_State* L) {
  uint8_t colour = ColourArg(L, 5);
  int x1 = Coordinate(L, 1), y1 = Coordinate(L, 2), x2 = Coordinate(L, 3), y2 = Coordinate(L, 4);
  if (!Prepare()) return 0;
  if (x1 > x2) std::swap(x1, x2);
  if (y1 > y2) std::swap(y1, y2);
  // Only the outline is drawn. The corners are plotted twice with the same colour, and a box of
  // zero width or height becomes a line.
  for (int x = x1; x <= x2; x++) {
    Plot(x, y1, colour);
    Plot(x, y2, colour);
  }
  for (int y = y1; y <= y2; y++) {
    Plot(x1, y, colour);
    Plot(x2, y, colour);
  }
  return 0;
}

int Text(lua_State* L) {
  int x = Coordinate(L, 1), y = Coordinate(L, 2);
  const char* text = luaL_checkstring(L, 3);
  if (!Prepare()) return 0;
  memset(gui.text_scratch, 0, sizeof gui.text_scratch);
  // Seeding the scratch with the overlay's pixels means that those the renderer leaves alone
  // inside its area are copied back unchanged.
  for (int r = 0; r < 16 && y + r < 256; r++)
    memcpy(gui.text_scratch + 256 * r, gui.overlay + 256 * (y + r) + x, static_cast<size_t>(256 - x));
  VideoTextArea area;
  VideoDrawText(text, gui.text_scratch, 160, &area);
  // Only the part the renderer changed and that lies inside the overlay.
  int c1 = area.col1 < 255 - x ? area.col1 : 255 - x;
  for (int r = area.row0; r <= area.row1 && y + r < 256 && area.col0 <= c1; r++) {
    memcpy(gui.overlay + 256 * (y + r) + x + area.col0, gui.text_scratch + 256 * r + area.col0,
           static_cast<size_t>(c1 - area.col0 + 1));
    Touch(y + r, x + area.col0, x + c1);
  }
  return 0;
}

// Returns the picture in XBuf, without compositing the overlay itself. The result satisfies
// LuaGdCheck, so a script can pass it back to gui.gdoverlay.
int GdScreenshot(lua_State* L) {
  gui.screenshot.resize(kGdHeader + 65536 * 4);
  static const uint8_t kHeader[kGdHeader] = {0xFF, 0xFE, 0x01, 0x00, 0x01, 0x00,
                                             0x01, 0xFF, 0xFF, 0xFF, 0xFF};
  memcpy(gui.screenshot.data(), kHeader, kGdHeader);
  char* out = gui.screenshot.data() + kGdHeader;
  for (int i = 0; i < 65536; i++) {
    const PaletteEntry& p = ColorPalette[XBuf ? XBuf[i] : 0];
    // LuaGdBlit skips only an alpha of 127, so 0 makes each pixel opaque.
    out[0] = 0;
    out[1] = static_cast<char>(p.r);
    out[2] = static_cast<char>(p.g);
    out[3] = static_cast<char>(p.b);
    out += 4;
  }
  lua_pushlstring(L, gui.screenshot.data(), gui.screenshot.size());
  return 1;
}

int GdOverlay(lua_State* L) {
  lua_Integer x0 = luaL_checkinteger(L, 1), y0 = luaL_checkinteger(L, 2);
  size_t size = 0;
  const uint8_t* image = reinterpret_cast<const uint8_t*>(luaL_checklstring(L, 3, &size));
  // LuaGdBlit trusts the sizes in the header, so this check has to come first.
  const char* error = LuaGdCheck(image, size);
  if (error) return luaL_error(L, "%s", error);
  if (!Prepare()) return 0;
  LuaGdBlit(image, x0, y0, gui.overlay);
  int64_t width = (image[2] << 8) | image[3], height = (image[4] << 8) | image[5];
  // The blit writes past Plot and marks nothing itself. The whole rectangle is marked, transparent
  // pixels included, which costs only time since compositing skips zeros.
  TouchRect(x0, y0, x0 + width - 1, y0 + height - 1);
  return 0;
}

int Transparency(lua_State* L) {
  lua_Integer level = luaL_checkinteger(L, 1);
  if (level < 0 || level > 4) return luaL_error(L, "transparency out of range");
  gui.transparency = static_cast<int>(level);
  return 0;
}

int Register(lua_State* L) {
  if (!lua_isnoneornil(L, 1)) luaL_checktype(L, 1, LUA_TFUNCTION);
  // Pads a missing argument to nil, so index 1 exists and registering nothing removes the
  // function. The previous function is fetched before being replaced and is left on top as the
  // result.
  lua_settop(L, 1);
  lua_getfield(L, LUA_REGISTRYINDEX, "ZORV.GUI");
  lua_pushvalue(L, 1);
  lua_setfield(L, LUA_REGISTRYINDEX, "ZORV.GUI");
  return 1;
}

constexpr char kPopupTypes[][12] = {"ok", "yesno", "yesnocancel"};
constexpr char kAnswers[][8] = {"yes", "no", "cancel"};

int Popup(lua_State* L) {
  const char* message = luaL_checkstring(L, 1);
  const char* type = luaL_optstring(L, 2, "ok");
  // Ends up as the index into kPopupTypes: 0 for "ok", 1 for "yesno", 2 for "yesnocancel".
  int kind = -1;
  for (int i = 0; i < 3; i++)
    if (!strcmp(type, kPopupTypes[i])) kind = i;
  if (kind < 0) return luaL_error(L, "invalid popup type \"%s\"", type);
  // Without a host popup the answer stays 0, so both question types return "yes".
  int answer = 0;
  if (lua_host.popup) {
    answer = lua_host.popup("Lua Script Pop-up", message, kind);
  } else {
    fprintf(stderr, "Lua Script Pop-up: %s\n", message);
  }
  if (kind == 0) return 0;
  if (answer < 0 || answer > 2 || (kind == 1 && answer == 2))
    return luaL_error(L, "win32 unrecognized return value %d", answer);
  lua_pushstring(L, kAnswers[answer]);
  return 1;
}

const luaL_Reg kGuiLib[] = {{"drawpixel", DrawPixel},       {"drawline", DrawLine},   {"drawbox", DrawBox},
                            {"text", Text},                 {"gdscreenshot", GdScreenshot},
                            {"gdoverlay", GdOverlay},       {"transparency", Transparency},
                            {"register", Register},         {"popup", Popup},         {nullptr, nullptr}};

}  // namespace

const char* LuaGdCheck(const uint8_t* image, size_t size) {
  if (size < kGdHeader) return "bad image data";
  if (image[0] != 0xFF || image[1] != 0xFE || image[6] == 0) return "bad image data or not truecolour";
  // 64 bits are needed: 65535 x 65535 pixels of four bytes exceed a 32-bit range. Bytes beyond the
  // needed size are accepted.
  uint64_t width = (image[2] << 8) | image[3], height = (image[4] << 8) | image[5];
  if (size < kGdHeader + 4 * width * height) return "bad image data";
  return nullptr;
}

void LuaGdBlit(const uint8_t* image, int64_t x0, int64_t y0, uint8_t* target) {
  int width = (image[2] << 8) | image[3], height = (image[4] << 8) | image[5];
  // Only the rows and columns that land on the overlay are visited.
  int row0 = y0 < 0 ? static_cast<int>(-y0 < height ? -y0 : height) : 0;
  int col0 = x0 < 0 ? static_cast<int>(-x0 < width ? -x0 : width) : 0;
  for (int r = row0; r < height; r++) {
    int64_t y = y0 + r;
    if (y > 255) break;
    const uint8_t* p = image + kGdHeader + 4 * (static_cast<size_t>(r) * width + col0);
    for (int c = col0; c < width; c++, p += 4) {
      int64_t x = x0 + c;
      if (x > 255) break;
      // 127 is gd's fully transparent alpha. Other values are drawn opaque, without blending.
      if (p[0] == 127) continue;
      target[(y << 8) | x] = LuaColourMatch(p[1], p[2], p[3]);
    }
  }
}

uint8_t LuaColourMatch(int r, int g, int b) {
  if (!gui.cache_valid || gui.cache_generation != palette_state.generation) {
    memset(gui.colour_cache, 0, sizeof gui.colour_cache);
    gui.cache_valid = true;
    gui.cache_generation = palette_state.generation;
  }
  r &= 255;
  g &= 255;
  b &= 255;
  // The top three bits of each channel select one of 512 buckets: (255, 128, 0) gives 7 * 64 + 4 *
  // 8 + 0 = 480. The first colour asked for decides the answer for its whole bucket until the
  // cache is reset.
  int bucket = (r >> 5) * 64 + (g >> 5) * 8 + (b >> 5);
  if (gui.colour_cache[bucket]) return gui.colour_cache[bucket];
  int best = 1, best_distance = 0x7FFFFFFF;
  // Index 0 is left out because it means transparent in the overlay. Green differences weigh most,
  // and a tie keeps the lower index.
  for (int i = 1; i < 255; i++) {
    const PaletteEntry& p = ColorPalette[i];
    int d = 66 * abs(r - p.r) + 129 * abs(g - p.g) + 25 * abs(b - p.b);
    if (d < best_distance) {
      best_distance = d;
      best = i;
    }
  }
  gui.colour_cache[bucket] = static_cast<uint8_t>(best);
  return static_cast<uint8_t>(best);
}

void LuaPaletteChanged() { gui.cache_valid = false; }

void LuaOpenGui(lua_State* L) {
  luaL_register(L, "gui", kGuiLib);
  lua_pop(L, 1);
}

// The pixels stay in memory but are no longer composited; the next drawing call empties them.
void LuaGuiClear() { gui.overlay_state = LuaOverlayState::Clear; }

void LuaGui(uint8_t* frame) {
  lua_State* L = lua_engine.L;
  if (!L || !lua_engine.running) return;
  lua_getfield(L, LUA_REGISTRYINDEX, "ZORV.GUI");
  if (lua_isfunction(L, -1)) {
    if (LuaCall(L) != LuaCallResult::Ok) {
      // The text is copied because the Lua string belongs to the stack. The failing function is
      // unregistered before the report, so it is not called again next frame.
      std::string message = lua_tostring(L, -1) ? lua_tostring(L, -1) : "error in the drawing function";
      lua_pushnil(L);
      lua_setfield(L, LUA_REGISTRYINDEX, "ZORV.GUI");
      LuaReportError("Lua Error in GUI function", message.c_str());
    }
  }
  lua_settop(L, 0);
  // A Shown overlay passes this test, so a picture that isn't redrawn stays on later frames.
  if (gui.overlay_state == LuaOverlayState::Clear || !gui.overlay || !frame) return;
  // Set even when transparency 4 hides everything, so the next drawing call still starts a new
  // picture.
  gui.overlay_state = LuaOverlayState::Shown;
  if (gui.transparency == 4) return;
  // Weights in quarters. At transparency 1, overlay red 200 over frame red 100 gives (200 * 3 +
  // 100 * 1) / 4 = 175, and the mixed colour is matched back to a palette index.
  int keep = gui.transparency, put = 4 - gui.transparency;
  for (int y = gui.row_lo; y < gui.row_hi; y++) {
    for (int i = 256 * y + gui.span_lo[y], end = 256 * y + gui.span_hi[y]; i < end; i++) {
      uint8_t o = gui.overlay[i];
      if (!o) continue;
      if (gui.transparency == 0) {
        frame[i] = o;
        continue;
      }
      const PaletteEntry& po = ColorPalette[o];
      const PaletteEntry& pf = ColorPalette[frame[i]];
      frame[i] = LuaColourMatch((po.r * put + pf.r * keep) / 4, (po.g * put + pf.g * keep) / 4,
                                (po.b * put + pf.b * keep) / 4);
    }
  }
}

LuaOverlayState LuaGetOverlayState() { return gui.overlay_state; }
const uint8_t* LuaOverlayPixels() { return gui.overlay; }
int LuaTransparency() { return gui.transparency; }
