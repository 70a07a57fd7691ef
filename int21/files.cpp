#include "files.h"

#include "drives.h"

#include <cstdio>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace int21 {

bool make_dir(std::string_view dos_path) {
    auto r = resolve(dos_path, lookup::last_may_be_new);
    return r && !r->components.empty() && mkdir(r->host.c_str(), 0777) == 0;
}

bool delete_file(std::string_view dos_path) {
    auto r = resolve(dos_path);
    return r && unlink(r->host.c_str()) == 0;
}

bool rename_file(std::string_view old_path, std::string_view new_path) {
    auto from = resolve(old_path);
    auto to = resolve(new_path, lookup::last_may_be_new);
    if (!from || !to || to->components.empty()) return false;
    return renameat2(AT_FDCWD, from->host.c_str(), AT_FDCWD, to->host.c_str(), RENAME_NOREPLACE) == 0;
}

int c_open_read(std::string_view dos_path) {
    int fd = -1;
    with_host_path(dos_path, [&](const std::string& host) {
        fd = open(host.c_str(), O_RDONLY | O_CLOEXEC | O_NOCTTY | O_NONBLOCK);
        return fd >= 0;
    });
    return fd;
}

int c_close(int fd) { return close(fd) == 0 ? 0 : -1; }

}  // namespace int21
