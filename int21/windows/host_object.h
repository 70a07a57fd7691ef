#pragma once
// Inside the Windows host: a held object (a HANDLE and the \\?\ path it was
// opened by, so that names in a folder can be reached from it), the
// conversions between the layers' UTF-8 and the system's UTF-16, the
// checks DOS made on names, and Windows error codes as the errno values
// the layer's results carry.

#include "host_file.h"
#include "host_result.h"
#include "opened_file.h"

#include <cstdint>
#include <string>
#include <string_view>
#include <windows.h>

namespace int21 {

struct host_object {
    HANDLE handle = INVALID_HANDLE_VALUE;
    std::wstring path;  // \\?\C:\DATA\SUB, no separator at the end but the root's
    // The serial number of the volume it is on: asked once for a folder,
    // when it is opened, and taken over by the files opened in it (every
    // name a folder lists is on the folder's volume). Asking the system
    // for it per file is what GetFileInformationByHandle does, and under
    // Wine that is a round trip to its mount manager for every file.
    std::uint32_t volume = 0;
};

// The errno value the layer uses for a Windows error code.
int errno_of(DWORD win_error);
// The error of the Windows call `call` that has just failed.
inline host_error last_win_error(const char* call) { return host_error{errno_of(GetLastError()), call}; }

std::wstring wide(std::string_view utf8);
std::string narrow(std::wstring_view utf16);


// The folder `name` of the folder `path`, as the system spells it: the
// exact spelling when that is a folder, else the first folder equal to it
// without regard to case. ENOTDIR when only a file has the name, ENOENT
// when nothing has it or DOS refused the name.
result<std::string> folder_in(const std::wstring& path, const std::string& name);

// The path of `name` in the folder `dir`.
std::wstring path_in(const host_object& dir, std::string_view name);
// The path of the drive's root: \\?\X:\ (0 = A).
std::wstring drive_root_path(int drive);

// Opens a folder (for listing and as the place names are found in).
result<host_handle> open_folder_path(const std::wstring& path);
// Opens a file of the folder whose volume is `volume` (host_object) with
// `access` (GENERIC_READ ...) and `disposition`; with `no_follow`, a link
// is opened as itself. Other programs may read and write it meanwhile, and
// rename or delete it.
result<host_handle> open_file_path(const std::wstring& path, std::uint32_t volume, DWORD access, DWORD disposition,
                                   bool no_follow, DWORD attributes = FILE_ATTRIBUTE_NORMAL);

// What the host says of an open file: its attributes, times and size (the
// basic and standard information) and its identity, the file index with
// the volume serial the object carries. None of it asks for the volume.
result<file_facts> facts_of(const host_object& file);
// The DOS date and time of a file time.
long long unix_seconds(const FILETIME& t);

}  // namespace int21

namespace int21 {

// The open flags of the Windows host's open_name and open_match: the DOS
// access (O_RDONLY, O_WRONLY, O_RDWR as the C library numbers them), or
// OPEN_LOOK, which holds the file to look at it and change its attributes
// without reading or writing it (read only the attributes, when the user
// may not change them).
inline constexpr int OPEN_LOOK = 0x10000;
DWORD access_of(int flags);

// Opens `name` in the folder `dir` with `flags`, with what the host says of
// it; EISDIR for a folder. The name is the host's own (a match the system
// listed, or a name find_name let through), opened as it is spelled.
result<opened_file> open_in(const host_object& dir, const std::string& name, int flags, bool no_follow = false);

// The entries of a folder as FindFirstFileExW gives them (no 8.3 names),
// "." and ".." left out; `each` gets the entry's data and its UTF-8 name,
// and returns false to stop. Fails with the error of the listing.
status list_folder(const host_object& dir, bool (*each)(const WIN32_FIND_DATAW&, const std::string&, void*), void* context);
template <class F>
status list_folder(const host_object& dir, F&& f) {
    return list_folder(dir, [](const WIN32_FIND_DATAW& d, const std::string& n, void* c) { return (*static_cast<F*>(c))(d, n); }, &f);
}

}  // namespace int21
