// The documents' folder, relative to the program's folder.
#include "host/install_paths.h"
#include <filesystem>
#include <system_error>

#ifndef ZORVEN_DOCS_FROM_BIN
#define ZORVEN_DOCS_FROM_BIN "../share/doc/zorven"
#endif

// Follows the /proc/self/exe link, so the result depends on neither the working directory nor
// argv[0].
std::string HostProgramFolder() {
  std::error_code error;
  std::filesystem::path self = std::filesystem::read_symlink("/proc/self/exe", error);
  if (error) return "";
  return self.parent_path().string();
}

// Works on the text alone: with the default macro "/opt/z/bin" gives "/opt/z/share/doc/zorven",
// whether or not that folder exists.
std::string HostDocsFolder(const std::string& program_folder) {
  return (std::filesystem::path(program_folder) / ZORVEN_DOCS_FROM_BIN).lexically_normal().string();
}
