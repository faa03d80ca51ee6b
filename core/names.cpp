// STUB: replaced by the naming implementation.
#include "core/names.h"
// Keeps the base directory and game file base as strings; the path builders return empty results
// and the other setters ignore their arguments.
static std::string base_dir = ".", game_base;
void EmuSetBaseDirectory(const char* p) { base_dir = p ? p : "."; }
// Points into base_dir, so a later EmuSetBaseDirectory can invalidate it.
const char* EmuGetBaseDirectory() { return base_dir.c_str(); }
void EmuSetDirOverride(int, const char*) {}
void EmuSetGameFileBase(const char* p) { game_base = p ? p : ""; }
const char* EmuGetGameFileBase() { return game_base.c_str(); }
SplitPath EmuSplitPath(const std::string&) { return {}; }
std::string EmuMakeFileName(FileKind, int, const char*) { return {}; }
std::string EmuGetDirectory(DirKind) { return {}; }
std::string EmuMakePath(const char*, DirKind) { return {}; }
void EmuSetMovieFileName(const char*) {}
void EmuSetBindSavestate(bool) {}
