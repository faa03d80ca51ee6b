#pragma once
// Where the desktop program finds its documents. The install rules lay the
// programs and the documents out under one prefix (bin/, share/doc/zorven/),
// and the build folder mirrors that layout, so the documents are found from
// the running program's own folder wherever the prefix is.
#include <string>

// The folder of the running program ("" when it cannot be told).
std::string HostProgramFolder();
// The documents' folder for a program that runs from program_folder.
std::string HostDocsFolder(const std::string& program_folder);
