/*
 * Makes folders, and deletes and renames files, relative to a folder's descriptor. Making and
 * renaming first ask whether the new name is taken in any letter case, then hand the name as given
 * to the kernel.
 */
#include "files.h"

#include "lookup.h"

#include <fcntl.h>
#include <stdio.h>
#include <sys/stat.h>
#include <unistd.h>

namespace int21 {
namespace {

status call(int rc, const char* name) {
    if (rc != 0) return last_error(name);
    return {};
}

// ENOENT when `name` names nothing in `dir`, also without regard to case.
status exists(int dir, const std::string& name) {
    return by_name<void>(dir, name, [dir](const char* n) {
        struct stat st;
        return call(fstatat(dir, n, &st, AT_SYMLINK_NOFOLLOW), "fstatat");
    });
}

}  // namespace

status make_dir(const found_name& where) {
    status there = exists(where.dir.fd, where.name);
    if (there) return host_error{EEXIST};
    // Only ENOENT proves the name free; after another error nothing is known, so it goes back to
    // the caller.
    if (there.error() != ENOENT) return there;
    return call(mkdirat(where.dir.fd, where.name.c_str(), 0777), "mkdirat");
}

status delete_file(const found_name& where) {
    int dir = where.dir.fd;
    return by_name<void>(dir, where.name, [dir](const char* n) { return call(unlinkat(dir, n, 0), "unlinkat"); });
}

status rename_file(const found_name& from, const found_name& to) {
    status there = exists(to.dir.fd, to.name);
    if (there) return host_error{EEXIST};
    if (there.error() != ENOENT) return there;
    int dir = from.dir.fd;
    return by_name<void>(dir, from.name, [&](const char* n) {
        // The kernel checks the exact new name once more, so an entry made since the check above
        // is not replaced.
        return call(renameat2(dir, n, to.dir.fd, to.name.c_str(), RENAME_NOREPLACE), "renameat2");
    });
}

bool host_entry_exists(const char* host_path) {
    struct stat st;
    return fstatat(AT_FDCWD, host_path, &st, AT_SYMLINK_NOFOLLOW) == 0;
}

}  // namespace int21
