/*
 * Moves whole files between disk and memory in binary mode and makes scratch folders. The text and
 * vector forms go through the raw byte forms, so all of them share one way of handling errors.
 */
#include "tests/support/files.h"
#include <stdlib.h>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <filesystem>

std::vector<uint8_t> TestReadFile(const std::string& path) {
  std::vector<uint8_t> data;
  FILE* fp = fopen(path.c_str(), "rb");
  if (!fp) return data;
  uint8_t buffer[65536];
  size_t n;
  while ((n = fread(buffer, 1, sizeof buffer, fp)) > 0) data.insert(data.end(), buffer, buffer + n);
  fclose(fp);
  return data;
}

std::string TestReadText(const std::string& path) {
  std::vector<uint8_t> data = TestReadFile(path);
  return std::string(data.begin(), data.end());
}

bool TestWriteFile(const std::string& path, const void* data, size_t size) {
  std::error_code ec;
  std::filesystem::path parent = std::filesystem::path(path).parent_path();
  // An error here is not reported by itself; the fopen below then fails and gives the reason.
  if (!parent.empty()) std::filesystem::create_directories(parent, ec);
  FILE* fp = fopen(path.c_str(), "wb");
  if (!fp) {
    fprintf(stderr, "cannot write %s: %s\n", path.c_str(), strerror(errno));
    return false;
  }
  bool ok = size == 0 || fwrite(data, 1, size, fp) == size;
  // Kept because fclose may overwrite errno.
  int saved = errno;
  // Buffered bytes may reach the disk only now, so a full disk can first show here.
  if (fclose(fp) != 0) {
    saved = errno;
    ok = false;
  }
  if (!ok) fprintf(stderr, "cannot write %s: %s\n", path.c_str(), strerror(saved));
  return ok;
}

bool TestWriteFile(const std::string& path, const std::vector<uint8_t>& data) {
  return TestWriteFile(path, data.data(), data.size());
}

bool TestWriteFile(const std::string& path, const std::string& text) {
  return TestWriteFile(path, text.data(), text.size());
}

std::string TestMakeTempDir(const std::string& prefix) {
  std::string pattern = "/tmp/" + prefix + "-XXXXXX";
  // mkdtemp replaces the X characters in place and needs a writable, zero-terminated buffer.
  std::vector<char> name(pattern.begin(), pattern.end());
  name.push_back('\0');
  return mkdtemp(name.data()) ? std::string(name.data()) : std::string();
}
