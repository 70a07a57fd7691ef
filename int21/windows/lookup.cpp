// DOS paths to what the Windows host holds: each folder of a path is found
// in the one before it as the system spells it (the file systems find
// names without regard to case), refused when DOS would have refused its
// name, and the folder named is held open.

#include "lookup.h"

#include "lookup_host.h"

#include "dos_path.h"
#include "drives.h"
#include "host_object.h"
#include "name_fold.h"
#include "wildcard.h"

#include <algorithm>

namespace int21 {

result<found_dir> find_dir(const drive_start& start, const dos_path_text& text) {
    found_dir out;
    out.drive = start.drive;
    const std::vector<std::string> none;
    const auto& base = text.absolute ? none : *start.dir_names;
    std::vector<std::string> names = walk_components(base, text);
    // From the current directory when the path stays below it, else from
    // the root.
    bool below = !text.absolute && names.size() >= base.size() && std::equal(base.begin(), base.end(), names.begin());
    host_ref from = below ? start.dir_fd : start.root_fd;
    std::size_t first = below ? base.size() : 0;
    out.fd = from;
    std::wstring path = from->path;
    for (std::size_t i = first; i < names.size(); ++i) {
        names[i] = TRY(folder_in(path, names[i]));
        if (path.back() != L'\\') path += L'\\';
        path += wide(names[i]);
    }
    if (first < names.size()) {
        out.held = TRY(open_folder_path(path));
        out.fd = out.held.get();
    } else {
        out.shared = below ? start.dir_owner : start.root_owner;
    }
    out.names = std::move(names);
    return out;
}

// The handle the resolver gave, or a new one on the drive's folder.
result<host_handle> hold_dir(found_dir& dir) {
    if (dir.held) return std::move(dir.held);
    return open_folder_path(dir.fd->path);
}

namespace lookup_host {

status list_entries(host_ref dir, const std::function<void(std::string_view, bool)>& each) {
    return list_folder(*dir, [&](const WIN32_FIND_DATAW& data, const std::string& n) {
        each(n, (data.dwFileAttributes & FILE_ATTRIBUTE_REPARSE_POINT) && data.dwReserved0 == IO_REPARSE_TAG_SYMLINK);
        return true;
    });
}

result<opened_file> open_in(host_ref dir, const char* name, int flags) { return open_in(*dir, name, flags); }

}  // namespace lookup_host
}  // namespace int21
