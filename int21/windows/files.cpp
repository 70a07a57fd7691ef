// INT 21h 39h, 41h and 56h on Windows, on a resolved folder and name.

#include "files.h"

#include "host_object.h"
#include "lookup.h"

namespace int21 {
namespace {

status call(BOOL ok, const char* name) {
    if (!ok) return last_win_error(name);
    return {};
}

}  // namespace

status make_dir(const found_name& where) {
    if (refused_name(where.name)) return host_error{ENOENT};
    return call(CreateDirectoryW(path_in(*where.dir.fd, where.name).c_str(), nullptr), "CreateDirectoryW");
}

status delete_file(const found_name& where) {
    if (refused_name(where.name)) return host_error{ENOENT};
    std::wstring path = path_in(*where.dir.fd, where.name);
    DWORD a = GetFileAttributesW(path.c_str());
    if (a != INVALID_FILE_ATTRIBUTES && (a & FILE_ATTRIBUTE_DIRECTORY)) return host_error{EISDIR};
    return call(DeleteFileW(path.c_str()), "DeleteFileW");
}

status rename_file(const found_name& from, const found_name& to) {
    if (refused_name(from.name) || refused_name(to.name)) return host_error{ENOENT};
    // Without MOVEFILE_REPLACE_EXISTING: an existing new name makes it fail.
    return call(MoveFileExW(path_in(*from.dir.fd, from.name).c_str(), path_in(*to.dir.fd, to.name).c_str(), 0), "MoveFileExW");
}

bool host_entry_exists(const char* host_path) {
    return GetFileAttributesW(wide(host_path).c_str()) != INVALID_FILE_ATTRIBUTES;
}

}  // namespace int21
