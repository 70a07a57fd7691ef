#include "attributes.h"

#include "stored_value.h"

#include "host_limits.h"
#include "signals.h"

#include <atomic>
#include <cstdio>
#include <cstring>
#include <fcntl.h>
#include <new>
#include <string>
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
constexpr std::size_t VALUE_MAX = 256;  // bytes read of a value: longer is another program's

struct proc_path {
    char text[32 + HOST_NAME_ROOM];
    explicit proc_path(int fd, const char* name = nullptr) {
        if (name) std::snprintf(text, sizeof text, "/proc/self/fd/%d/%s", fd, name);
        else std::snprintf(text, sizeof text, "/proc/self/fd/%d", fd);
    }
};

result<stored_value> value_of(ssize_t n, const char* buf, const char* call) {
    if (n >= 0) return stored_value{value_state::stored, std::string(buf, static_cast<std::size_t>(n))};
    switch (errno) {
    case ENODATA: return stored_value{};
    case ENOTSUP: return stored_value{value_state::unsupported, {}};
    case ERANGE: return stored_value{value_state::stored, {}};  // some other program's, longer than ours
    default: return last_error(call);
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
    if (file.path_only) return value_of(getxattr(proc_path(file.fd).text, DOSATTRIB_NAME, buf, sizeof buf), buf, "getxattr");
    return value_of(fgetxattr(file.fd, DOSATTRIB_NAME, buf, sizeof buf), buf, "fgetxattr");
}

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
    if (rc != 0) return last_error(value ? "fsetxattr" : "fremovexattr");
    return {};
}

status change_mode(inode_ref file, mode_t mode) {
    int rc = file.path_only ? chmod(proc_path(file.fd).text, mode) : fchmod(file.fd, mode);
    if (rc != 0) return last_error(file.path_only ? "chmod" : "fchmod");
    return {};
}

status may_write(inode_ref file) {
    int rc = file.path_only ? faccessat(AT_FDCWD, proc_path(file.fd).text, W_OK, AT_EACCESS)
                            : faccessat(file.fd, "", W_OK, AT_EACCESS | AT_EMPTY_PATH);
    if (rc != 0) return last_error("faccessat");
    return {};
}

result<stored_value> read_value_at(int dir_fd, const char* name) {
    // Searches reading ahead call this from several threads.
    static std::atomic<bool> have_getxattrat{true};
    char buf[VALUE_MAX];
    if (have_getxattrat) {
        xattr_args args{reinterpret_cast<std::uintptr_t>(buf), sizeof buf, 0};
        long n = syscall(SYS_getxattrat, dir_fd, name, AT_SYMLINK_NOFOLLOW, DOSATTRIB_NAME, &args,
                         sizeof args);
        // A host without it says ENOSYS; a container's filter may say EPERM.
        if (n >= 0 || (errno != ENOSYS && errno != EPERM)) return value_of(static_cast<ssize_t>(n), buf, "getxattrat");
        have_getxattrat = false;
    }
    proc_path path(dir_fd, name);
    return value_of(lgetxattr(path.text, DOSATTRIB_NAME, buf, sizeof buf), buf, "lgetxattr");
}

namespace {

// The process's file mode creation mask, as the host reports it, without
// setting it even for a moment; 022 when the host does not say.
permission_bits creation_mask() {
    static const permission_bits mask = [] {
        permission_bits m = 022;
        if (FILE* f = std::fopen("/proc/self/status", "re")) {
            char line[256];
            while (std::fgets(line, sizeof line, f))
                if (std::sscanf(line, "Umask: %o", &m) == 1) break;
            std::fclose(f);
        }
        return m & 0777;
    }();
    return mask;
}

inode_ref inode_of(const held_attributes& h) { return {h.file.fd.get(), h.path_only}; }

// Checks what the file held is: a regular file, whose value is then read
// unless `known` is the value already read of it.
result<held_attributes> hold_file(opened_file f, bool path_only, const stored_value* known) {
    if (S_ISLNK(f.st.st_mode)) return host_error{ELOOP};
    if (!S_ISREG(f.st.st_mode)) return host_error{S_ISDIR(f.st.st_mode) ? EISDIR : ENOENT};
    held_attributes h;
    h.file = std::move(f);
    h.path_only = path_only;
    bool dot = !h.file.name.empty() && h.file.name[0] == '.';
    if (known) {
        h.state = {h.file.st.st_mode, dot, *known, creation_mask()};
    } else {
        h.state = {h.file.st.st_mode, dot, TRY(read_value(inode_of(h))), creation_mask()};
    }
    return h;
}

status check_value(inode_ref file, const std::string& expected) {
    auto now = TRY(read_value(file));
    if (now.state != value_state::stored || now.bytes != expected) return host_error{EIO};
    return {};
}

// The user, asked once: it is the same for every file.
uid_t user() {
    static const uid_t me = geteuid();
    return me;
}

bool is_root() { return user() == 0; }

// One sequence: the value is written, the final mode is set, and the value
// is read back (a file system may take a value and keep another). What the
// host would refuse is found before anything is written: a mode changes
// only for the owner (or root), and a value is written when the host lets
// the user write the file, or, when it does not, by its owner, who is
// granted write permission for the moment the value takes (the host lets
// only those who may write a file change its user attributes). Nothing is
// written when nothing changes. Whatever fails, what was written is put
// back as it was, and nothing else is touched. No signal cuts the change,
// nor the message that tells of it (signals.h).
status apply(inode_ref file, const struct stat& st, const attribute_state& old, const attribute_plan& plan) {
    const mode_t old_mode = old.mode & PERMISSION_BITS;
    bool new_mode = plan.mode != old_mode;
    if (!new_mode && !plan.write_value) return {};
    const bool owner = is_root() || user() == st.st_uid;
    if (new_mode && !owner) return host_error{EPERM};
    bool grant = false;
    if (plan.write_value && !is_root()) {
        status writable = may_write(file);
        if (!writable && !owner) return writable;
        grant = !writable;
    }

    change_window window;
    mode_t mode_now = old_mode;
    auto set_mode = [&](mode_t mode) {
        status m = change_mode(file, mode);
        if (m) mode_now = mode;
        return m;
    };

    bool value_written = false;
    status s;
    if (grant) s = set_mode(mode_now | OWNER_WRITE);
    if (s && plan.write_value) {
        s = write_value(file, &plan.value);
        value_written = static_cast<bool>(s);
    }
    if (s && mode_now != plan.mode) s = set_mode(plan.mode);
    if (s && plan.write_value) {
        // The read-back is the one step here that asks for memory: running
        // out of it must not leave the file half changed.
        try {
            s = check_value(file, plan.value);
        } catch (const std::bad_alloc&) {
            s = host_error{ENOMEM};
        }
    }
    if (s) return s;

    if (value_written) {
        if (!is_root() && owner && !(mode_now & OWNER_WRITE)) (void)set_mode(mode_now | OWNER_WRITE);
        const std::string* old_value = old.value.state == value_state::stored ? &old.value.bytes : nullptr;
        (void)write_value(file, old_value);
    }
    if (mode_now != old_mode) (void)set_mode(old_mode);
    return s;
}

}  // namespace

attr_word held_attributes::word() const {
    return derive_attributes(state.mode, state.dot_name, stored_word(state.value));
}

result<held_attributes> hold_attributes(opened_file file, bool path_only, const stored_value* known) {
    return hold_file(std::move(file), path_only, known);
}

status set_attributes(held_attributes& h, attr_word word) {
    auto plan = TRY(plan_attributes(h.state, word));
    return apply(inode_of(h), h.file.st, h.state, plan);
}

status set_attributes_of(int fd, std::string_view host_name, attr_word word) {
    struct stat st;
    if (fstat(fd, &st) != 0) return last_error("fstat");
    attribute_state state{st.st_mode, !host_name.empty() && host_name[0] == '.', TRY(read_value({fd, false})),
                          creation_mask()};
    auto plan = TRY(plan_attributes(state, word));
    return apply({fd, false}, st, state, plan);
}

}  // namespace int21
