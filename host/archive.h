#pragma once
// Archive support through libarchive: zip, 7z, rar (4 and 5), tar and the
// single-file compressed forms (gz, bz2, xz) are recognised by their
// contents and a member is extracted into memory as a GameFile.
#include <string>
#include <vector>

struct ArchiveInfo;
struct GameFile;

// Scan: format -1 when the file is not an archive this support reads.
bool HostArchiveScanFile(const char* path, ArchiveInfo* out);
// Open one member (by name, by position in info->members, the only one, or
// the one the chooser picks). Null on any failure.
GameFile* HostArchiveOpenMember(const ArchiveInfo* info, const char* archive_path, const char* member,
                                int index);

// The member chooser: returns the chosen position in names, or -1 (cancel).
// Null: no choice can be made, so opening an archive of several members
// without a name fails.
extern int (*archive_choose_member)(const std::vector<std::string>& names);
// Names of the format codes a scan reports.
const char* ArchiveFormatName(int format);
