#pragma once
// Input preset files: the 3360 bytes of one preset's gamepad bindings, with
// nothing before or after.
#include <string>
#include "host/settings.h"

enum { kPresetBytes = sizeof(ButtonBinding) * 4 * kPadButtons };
static_assert(kPresetBytes == 3360, "a preset file holds one binding table");

// The name with ".pre" appended when it is shorter than 4 characters or its
// fourth character from the end is not ".".
std::string PresetFileName(const std::string& chosen);
// Writes through a temporary file; false when the file cannot be written.
bool PresetExport(const std::string& path, const ButtonBinding preset[4][kPadButtons]);
// Reads exactly 3360 bytes over preset; a shorter file changes nothing.
bool PresetImport(const std::string& path, ButtonBinding preset[4][kPadButtons]);
