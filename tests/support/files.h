#pragma once
// Whole files for the tests and the fuzz targets: read all of one, write one
// from bytes, make a scratch folder. Nothing here needs the test framework,
// so the fuzz targets build this file too.
#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

// The file's bytes; empty when it is missing or cannot be read.
std::vector<uint8_t> TestReadFile(const std::string& path);
std::string TestReadText(const std::string& path);
// Creates or truncates the file (and the folders above it) and writes the
// bytes. On failure says which file and why on stderr and returns false.
bool TestWriteFile(const std::string& path, const void* data, size_t size);
bool TestWriteFile(const std::string& path, const std::vector<uint8_t>& data);
bool TestWriteFile(const std::string& path, const std::string& text);
// A new empty folder /tmp/<prefix>-XXXXXX; empty when none can be made.
std::string TestMakeTempDir(const std::string& prefix);
