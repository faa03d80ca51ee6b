// Directories and derived file names of the loaded game. Every file the
// emulator keeps about a game is named here, from the game's base name, the
// base directory with its fixed sub-directories and the user's overrides.
#include "core/files/names.h"
#include <cstdarg>
#include <cstdio>
#include <cstdlib>
#include <sys/stat.h>

namespace {

enum { kOverrideCount = 12 };

// The directories and names every derived file name is built from.
struct FileNames {
  std::string base_directory;          // empty: not set by the host
  std::string default_base_directory;  // $ZORVEN_HOME or ~/.zorven
  std::string dir_overrides[kOverrideCount];
  std::string game_base_name;
  std::string movie_file_name;
  bool bind_savestate = true;
};
FileNames file_names;

// Overrides of the directory kinds.
enum : int {
  kOdRoms = 0, kOdNonVol = 1, kOdStates = 2, kOdFdsRom = 3, kOdSnaps = 4, kOdCheats = 5,
  kOdMovies = 6, kOdMemWatch = 7, kOdInput = 10, kOdLua = 11,
};

std::string StripTrailingSeparators(std::string s) {
  while (s.size() > 1 && s.back() == '/') s.pop_back();
  return s;
}

// The host's base directory, else $ZORVEN_HOME, else ~/.zorven.
const std::string& BaseDirectory() {
  if (!file_names.base_directory.empty()) return file_names.base_directory;
  const char* home = getenv("ZORVEN_HOME");
  const char* user_home = getenv("HOME");
  if (home && home[0]) file_names.default_base_directory = StripTrailingSeparators(home);
  else if (user_home && user_home[0])
    file_names.default_base_directory = StripTrailingSeparators(user_home) + "/.zorven";
  else file_names.default_base_directory = ".zorven";
  return file_names.default_base_directory;
}

// The override directory i when set, else the base directory followed by sub.
std::string Directory(int override_index, const char* sub) {
  if (override_index >= 0 && !file_names.dir_overrides[override_index].empty())
    return file_names.dir_overrides[override_index];
  if (!sub) return BaseDirectory();
  return BaseDirectory() + "/" + sub;
}

std::string Format(const char* format, ...) __attribute__((format(printf, 1, 2)));
std::string Format(const char* format, ...) {
  va_list ap;
  va_start(ap, format);
  va_list copy;
  va_copy(copy, ap);
  int n = vsnprintf(nullptr, 0, format, copy);
  va_end(copy);
  std::string out;
  if (n > 0) {
    out.resize(static_cast<size_t>(n) + 1);
    vsnprintf(out.data(), out.size(), format, ap);
    out.resize(static_cast<size_t>(n));
  }
  va_end(ap);
  return out;
}

// "." and the movie's base name when a movie file is set; cut to 60 characters
// when asked (state slots), whole otherwise (auto-saves).
std::string MoviePart(bool cut) {
  if (file_names.movie_file_name.empty()) return {};
  std::string part = "." + EmuSplitPath(file_names.movie_file_name).base;
  if (cut && part.size() > 60) part.resize(60);
  return part;
}

bool FileExists(const std::string& path) {
  struct stat st;
  return stat(path.c_str(), &st) == 0;
}

std::string BuildName(FileKind kind, int number, const char* extension) {
  const char* ext = extension ? extension : "";
  const char* n = file_names.game_base_name.c_str();
  switch (kind) {
    case FileKind::StateSlot: {
      std::string m = file_names.bind_savestate ? MoviePart(true) : std::string();
      return Format("%s/%s%s.zv%d", Directory(kOdStates, "zvs").c_str(), n, m.c_str(), number);
    }
    case FileKind::AutoSave:
      return Format("%s/%s%s-autosave%d.zvs", Directory(kOdStates, "zvs").c_str(), n,
                    MoviePart(false).c_str(), number);
    case FileKind::StateListing:
      return Format("%s/%s*.zv?", Directory(kOdStates, "zvs").c_str(), n);
    case FileKind::Snapshot:
      return Format("%s/%s-%d.%s", Directory(kOdSnaps, "snaps").c_str(), n, number, ext);
    case FileKind::BatterySave:
      return Format("%s/%s.%s", Directory(kOdNonVol, "sav").c_str(), n, ext);
    case FileKind::DiskSave:
      return Format("%s/%s.fds", Directory(kOdNonVol, "sav").c_str(), n);
    case FileKind::CheatFile:
      return Format("%s/%s.cht", Directory(kOdCheats, "cheats").c_str(), n);
    case FileKind::DiskBios:
      return Format("%s/disksys.rom", Directory(kOdFdsRom, nullptr).c_str());
    case FileKind::GamePalette:
      return Format("%s/%s.pal", BaseDirectory().c_str(), n);
    case FileKind::GenieRom:
      return Format("%s/gg.rom", BaseDirectory().c_str());
    case FileKind::NewMovie:
      return Format("%s/%s-%d.zm2", Directory(kOdMovies, "movie").c_str(), n, number);
    case FileKind::MovieListing:
      return Format("%s/*.???", Directory(kOdMovies, "movies").c_str());
    case FileKind::BaseListing:
      return Format("%s/*.???", BaseDirectory().c_str());
  }
  return {};
}

}  // namespace

void EmuSetBaseDirectory(const char* path) {
  file_names.base_directory = (path && path[0]) ? StripTrailingSeparators(path) : std::string();
}

const char* EmuGetBaseDirectory() { return BaseDirectory().c_str(); }

void EmuSetDirOverride(int index, const char* path) {
  if (index < 0 || index >= kOverrideCount) return;
  file_names.dir_overrides[index] = (path && path[0]) ? StripTrailingSeparators(path) : std::string();
}

void EmuSetGameFileBase(const char* path) {
  file_names.game_base_name = path ? EmuSplitPath(path).base : std::string();
}

const char* EmuGetGameFileBase() { return file_names.game_base_name.c_str(); }

void EmuSetMovieFileName(const char* path) { file_names.movie_file_name = path ? path : ""; }

void EmuSetBindSavestate(bool on) { file_names.bind_savestate = on; }

SplitPath EmuSplitPath(const std::string& path) {
  SplitPath out;
  size_t ext_start = path.size();
  for (size_t i = path.size(); i-- > 0;) {
    if (path[i] == '/') break;
    if (path[i] == '.') {
      ext_start = i;
      break;
    }
  }
  size_t slash = ext_start ? path.rfind('/', ext_start - 1) : std::string::npos;
  size_t base_start = slash == std::string::npos ? 0 : slash + 1;
  out.extension = path.substr(ext_start);
  out.base = path.substr(base_start, ext_start - base_start);
  out.directory = base_start ? path.substr(0, base_start) : std::string(".");
  return out;
}

// A base name taken from an archive path may hold a "|"; no file name does.
static std::string BuildFinalName(FileKind kind, int number, const char* extension) {
  std::string name = BuildName(kind, number, extension);
  for (char& c : name)
    if (c == '|') c = '.';
  return name;
}

std::string EmuMakeFileName(FileKind kind, int number, const char* extension) {
  std::string name = BuildFinalName(kind, number, extension);
  if (kind == FileKind::NewMovie) {
    // The first free number from `number` on (bounded, in case of a file
    // system that answers every name).
    for (int n = number; FileExists(name) && n - number < 1000000; n++)
      name = BuildFinalName(kind, n + 1, extension);
  }
  return name;
}

std::string EmuGetDirectory(DirKind kind) {
  switch (kind) {
    case DirKind::States: return Directory(kOdStates, "zvs");
    case DirKind::Movies: return Directory(kOdMovies, "movies");
    case DirKind::MemoryWatch: return Directory(kOdMemWatch, "tools");
    case DirKind::Games: return Directory(kOdRoms, nullptr);
    case DirKind::InputPresets: return Directory(kOdInput, "tools");
    case DirKind::Scripts: return Directory(kOdLua, "tools");
  }
  return {};
}

std::string EmuMakePath(const char* name, DirKind kind) {
  if (kind != DirKind::States && kind != DirKind::Movies) return {};
  return EmuGetDirectory(kind) + "/" + (name ? name : "");
}
