/*
 * Reads, writes and removes one extended attribute, DOSATTRIB_NAME, and changes or tests a file's
 * permissions. Calls on an open file go straight to its descriptor, or through its /proc/self/fd
 * path when it is held path_only, since Linux refuses fgetxattr, fsetxattr and fchmod on an O_PATH
 * descriptor. Both reads end in value_of, which turns the system's answer into a stored_value or
 * an error.
 */
#include "xattr.h"

#include <atomic>
#include <cstdio>
#include <cstring>
#include <fcntl.h>
#include <sys/stat.h>
#include <sys/syscall.h>
#include <sys/xattr.h>
#include <unistd.h>

// getxattrat came with Linux 6.13, under one number on every architecture.
#ifndef SYS_getxattrat
#define SYS_getxattrat 464
#endif

namespace int21 {
namespace {

// Samba's largest value (version 3 with its text) is under 70 bytes.
constexpr std::size_t VALUE_MAX = 256;

// The longest text fits: 14 characters of prefix, 10 digits, a slash, a 255-byte name and the
// final zero make 281 of the 288 bytes.
struct proc_path {
    char text[32 + 256];
    explicit proc_path(int fd, const char* name = nullptr) {
        if (name) std::snprintf(text, sizeof text, "/proc/self/fd/%d/%s", fd, name);
        else std::snprintf(text, sizeof text, "/proc/self/fd/%d", fd);
    }
};

// Reads errno when n is negative, so no other call may come between the system call and this one.
// An absent attribute is a result, not an error.
result<stored_value> value_of(ssize_t n, const char* buf) {
    if (n >= 0) return stored_value{value_state::stored, std::string(buf, static_cast<std::size_t>(n))};
    switch (errno) {
    case ENODATA: return stored_value{};
    case ENOTSUP: return stored_value{value_state::unsupported, {}};
    case ERANGE: return stored_value{value_state::stored, {}};  // some other program's, longer than ours
    default: return last_error();
    }
}

struct xattr_args {
    std::uint64_t value;
    std::uint32_t size;
    std::uint32_t flags;
};

}  // namespace

result<stored_value> read_value(inode_ref file) {
    char buf[VALUE_MAX];
    ssize_t n = file.path_only ? getxattr(proc_path(file.fd).text, DOSATTRIB_NAME, buf, sizeof buf)
                               : fgetxattr(file.fd, DOSATTRIB_NAME, buf, sizeof buf);
    return value_of(n, buf);
}

// A null value removes the attribute, and removing one that is absent succeeds; an empty string is
// still stored.
status write_value(inode_ref file, const std::string* value) {
    int rc;
    if (value) {
        rc = file.path_only ? setxattr(proc_path(file.fd).text, DOSATTRIB_NAME, value->data(), value->size(), 0)
                            : fsetxattr(file.fd, DOSATTRIB_NAME, value->data(), value->size(), 0);
    } else {
        rc = file.path_only ? removexattr(proc_path(file.fd).text, DOSATTRIB_NAME)
                            : fremovexattr(file.fd, DOSATTRIB_NAME);
        if (rc != 0 && errno == ENODATA) rc = 0;
    }
    if (rc != 0) return last_error();
    return {};
}

status change_mode(inode_ref file, mode_t mode) {
    int rc = file.path_only ? chmod(proc_path(file.fd).text, mode) : fchmod(file.fd, mode);
    if (rc != 0) return last_error();
    return {};
}

// AT_EACCESS asks for the effective user, whose rights count when the file is written; plain
// access would ask for the real one.
status may_write(inode_ref file) {
    int rc = file.path_only ? faccessat(AT_FDCWD, proc_path(file.fd).text, W_OK, AT_EACCESS)
                            : faccessat(file.fd, "", W_OK, AT_EACCESS | AT_EMPTY_PATH);
    if (rc != 0) return last_error();
    return {};
}

result<stored_value> read_value_at(int dir_fd, const char* name, bool follow) {
    // Searches reading ahead call this from several threads.
    static std::atomic<bool> have_getxattrat{true};
    char buf[VALUE_MAX];
    if (have_getxattrat) {
        xattr_args args{reinterpret_cast<std::uintptr_t>(buf), sizeof buf, 0};
        long n = syscall(SYS_getxattrat, dir_fd, name, follow ? 0 : AT_SYMLINK_NOFOLLOW, DOSATTRIB_NAME, &args,
                         sizeof args);
        // A host without it says ENOSYS; a container's filter may say EPERM.
        if (n >= 0 || (errno != ENOSYS && errno != EPERM)) return value_of(static_cast<ssize_t>(n), buf);
        // Later calls go straight to the /proc path. Threads that race here at worst each try the
        // system call once more.
        have_getxattrat = false;
    }
    proc_path path(dir_fd, name);
    return value_of(follow ? getxattr(path.text, DOSATTRIB_NAME, buf, sizeof buf)
                           : lgetxattr(path.text, DOSATTRIB_NAME, buf, sizeof buf),
                    buf);
}

}  // namespace int21
