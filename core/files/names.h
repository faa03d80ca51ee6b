#pragma once
// Directories and derived file names of the loaded game.
#include <string>

enum class FileKind : int {
  StateSlot, AutoSave, StateListing, Snapshot, BatterySave, DiskSave, CheatFile,
  DiskBios, GamePalette, GenieRom, NewMovie, MovieListing, BaseListing,
};
enum class DirKind : int { States, Movies, MemoryWatch, Games, InputPresets, Scripts };

struct SplitPath {
  std::string directory;   // keeps its trailing separator; "." when empty
  std::string base;
  std::string extension;   // with its leading "."
};

void EmuSetBaseDirectory(const char* path);
const char* EmuGetBaseDirectory();
void EmuSetDirOverride(int index, const char* path);
void EmuSetGameFileBase(const char* path);
const char* EmuGetGameFileBase();
SplitPath EmuSplitPath(const std::string& path);
std::string EmuMakeFileName(FileKind kind, int number, const char* extension);
std::string EmuGetDirectory(DirKind kind);
std::string EmuMakePath(const char* name, DirKind kind);
// Movie file name used for the movie part of state names (set by movies).
void EmuSetMovieFileName(const char* path);
// "bindSavestate" setting (default on).
void EmuSetBindSavestate(bool on);
