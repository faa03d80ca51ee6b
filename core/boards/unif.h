#pragma once
struct GameFile;
// The UNIF image loader.
bool UnifLoad(GameFile* file, const char* path);
