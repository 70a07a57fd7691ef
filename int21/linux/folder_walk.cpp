// The Linux host's part of a walk of a tree: the subfolders read with
// readdir, each looked at without following links, and one opened with
// O_NOFOLLOW, so that a link put in a folder's place is never entered.

#include "folder_walk_host.h"

#include "dir_stream.h"
#include "stored_value.h"

#include <dirent.h>
#include <fcntl.h>
#include <string_view>
#include <sys/stat.h>

namespace int21::walk_host {

status list_subfolders(host_ref dir, attr_word mask, std::vector<std::string>& out) {
    auto stream = TRY(dir_stream::open(dir));
    for (;;) {
        dirent* e = stream.next();
        if (!e) {
            if (errno != 0) return last_error("readdir");
            return {};
        }
        std::string_view name(e->d_name);
        if (name == "." || name == ".." || name.find('\\') != std::string_view::npos) continue;
        if (e->d_type != DT_DIR && e->d_type != DT_UNKNOWN) continue;
        struct stat st;
        if (fstatat(stream.fd(), e->d_name, &st, AT_SYMLINK_NOFOLLOW) != 0 || !S_ISDIR(st.st_mode)) continue;
        // A dot name is hidden; Samba's stored value may say hidden or
        // system too.
        std::optional<std::uint32_t> stored;
        if (auto value = read_value_at(stream.fd(), e->d_name)) stored = stored_word(*value);
        attr_word word = derive_attributes(st.st_mode, name[0] == '.', stored);
        if (word & (ATTR_HIDDEN | ATTR_SYSTEM) & ~mask) continue;
        out.emplace_back(name);
    }
}

result<host_handle> open_subfolder(host_ref dir, const std::string& name, file_facts& facts) {
    int fd = openat(dir, name.c_str(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC | O_NOCTTY);
    if (fd < 0) return last_error("openat");
    unique_fd held(fd);
    if (fstat(fd, &facts) != 0) return last_error("fstat");
    return held;
}

result<file_facts> folder_facts(host_ref dir) {
    struct stat st;
    if (fstat(dir, &st) != 0) return last_error("fstat");
    return st;
}

}  // namespace int21::walk_host
