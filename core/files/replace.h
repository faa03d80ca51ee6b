#pragma once
// Opening the user's files, and replacing them only with complete new ones.
#include <cstddef>
#include <cstdio>

FILE* EmuOpenFile(const char* path, const char* mode);
// Opens a regular file for reading; anything else (a pipe that would wait
// for a writer, a device that never ends, a directory) gives null.
FILE* EmuOpenRegularFile(const char* path);
// The path names something that exists but is not a regular file.
bool EmuIsIrregularFile(const char* path);
// Replaces the file at path only with a complete new one: `write` fills a
// temporary file beside it (through EmuOpenFile), which is flushed, synced
// and renamed over path; on any failure the temporary file is removed and
// the old file stays as it was.
bool EmuReplaceFile(const char* path, bool (*write)(FILE* fp, void* context), void* context);
bool EmuReplaceFileWithBytes(const char* path, const void* data, size_t size);
// The same replacement spread over time, for a file that grows while the
// program runs (a movie being recorded). EmuReplaceBegin opens the temporary
// file beside path ("<path>.tmp"), empty; the caller writes and flushes it as
// it goes, so that it stays readable if the program dies. EmuReplaceCommit
// flushes, syncs and closes it and renames it over path; when that fails the
// temporary file is kept (it holds the user's work) and false is returned.
// EmuReplaceAbandon closes it and, with discard, removes it.
FILE* EmuReplaceBegin(const char* path);
bool EmuReplaceCommit(const char* path, FILE* fp);
void EmuReplaceAbandon(const char* path, FILE* fp, bool discard);
// "<path>.tmp": where EmuReplaceFile and EmuReplaceBegin write.
void EmuReplaceTempName(const char* path, char* out, size_t size);
// How many replacements have failed since the program started; a caller
// compares two readings to learn whether its saves went through.
unsigned EmuReplaceFailures();
