#include "files.h"

#include "lookup.h"

#include <fcntl.h>
#include <stdio.h>
#include <sys/stat.h>
#include <unistd.h>

namespace int21 {
namespace {

status call(int rc) {
    if (rc != 0) return last_error();
    return {};
}

// ENOENT when `name` names nothing in `dir`, also without regard to case.
status exists(int dir, const std::string& name) {
    return by_name<void>(dir, name, [dir](const char* n) {
        struct stat st;
        return call(fstatat(dir, n, &st, AT_SYMLINK_NOFOLLOW));
    });
}

}  // namespace

status make_dir(const found_name& where) {
    status there = exists(where.dir.fd, where.name);
    if (there) return host_error{EEXIST};
    if (there.error() != ENOENT) return there;
    return call(mkdirat(where.dir.fd, where.name.c_str(), 0777));
}

status delete_file(const found_name& where) {
    int dir = where.dir.fd;
    return by_name<void>(dir, where.name, [dir](const char* n) { return call(unlinkat(dir, n, 0)); });
}

status rename_file(const found_name& from, const found_name& to) {
    status there = exists(to.dir.fd, to.name);
    if (there) return host_error{EEXIST};
    if (there.error() != ENOENT) return there;
    int dir = from.dir.fd;
    return by_name<void>(dir, from.name, [&](const char* n) {
        return call(renameat2(dir, n, to.dir.fd, to.name.c_str(), RENAME_NOREPLACE));
    });
}

status make_dir(std::string_view dos_path) {
    auto where = find_name(dos_path);
    if (!where) return host_error{where.error()};
    return make_dir(*where);
}

status delete_file(std::string_view dos_path) {
    auto where = find_name(dos_path);
    if (!where) return host_error{where.error()};
    return delete_file(*where);
}

status rename_file(std::string_view old_path, std::string_view new_path) {
    auto from = find_name(old_path);
    auto to = find_name(new_path);
    if (!from) return host_error{from.error()};
    if (!to) return host_error{to.error()};
    return rename_file(*from, *to);
}

}  // namespace int21
