#include "attributes.h"

#include "attribute_word.h"
#include "signals.h"
#include "xattr.h"

#include <fcntl.h>
#include <new>
#include <string>
#include <sys/stat.h>
#include <unistd.h>

namespace int21 {
namespace {

inode_ref inode_of(const held_attributes& h) { return {h.file.fd.get(), h.path_only}; }

// Checks what the file held is: a regular file, whose value is then read
// unless `known` is the value already read of it.
result<held_attributes> hold(opened_file f, bool path_only, const stored_value* known) {
    if (S_ISLNK(f.st.st_mode)) return host_error{ELOOP};
    if (!S_ISREG(f.st.st_mode)) return host_error{S_ISDIR(f.st.st_mode) ? EISDIR : ENOENT};
    held_attributes h;
    h.file = std::move(f);
    h.path_only = path_only;
    bool dot = !h.file.name.empty() && h.file.name[0] == '.';
    if (known) {
        h.state = {h.file.st.st_mode, dot, *known};
    } else {
        auto value = read_value(inode_of(h));
        if (!value) return host_error{value.error()};
        h.state = {h.file.st.st_mode, dot, std::move(*value)};
    }
    return h;
}

// The search's match: the file it holds, once its name has been looked at
// again; the value the search read, while the change time says nothing
// has been written since.
result<held_attributes> hold_match(found_match& m) {
    if (!m.checked) {
        if (status s = check_match(m); !s) return host_error{s.error()};
    }
    const stored_value* known = m.value_current && m.value ? &*m.value : nullptr;
    bool path_only = m.path_only;
    m.checked = false;
    return hold(opened_file{std::move(m.fd), m.st, m.name}, path_only, known);
}

// A file named by a folder and a name: held by an O_PATH descriptor,
// looked at before anything is opened. A name that is a link leads to its
// target, as a name given to chmod does.
result<held_attributes> hold_name(const found_name& where) {
    auto f = open_name(where, O_PATH);
    if (!f) return host_error{f.error()};
    return hold(std::move(*f), true, nullptr);
}

// Writes the value while the file may be written: the host lets only those
// who may write a file change its user attributes, so a file its owner may
// not write is made writable for the owner for the moment of the write.
// `mode_moved` tells whether the mode was left other than `mode`.
status put_value(inode_ref file, const std::string* value, mode_t mode, bool& mode_moved) {
    status s = write_value(file, value);
    if (s || s.error() != EACCES || (mode & OWNER_WRITE)) return s;
    if (status m = change_mode(file, (mode | OWNER_WRITE) & PERMISSION_BITS); !m) return m;
    s = write_value(file, value);
    status back = change_mode(file, mode & PERMISSION_BITS);
    if (!back) mode_moved = true;
    return s ? back : s;
}

status check_value(inode_ref file, const std::string& expected) {
    auto now = read_value(file);
    if (!now) return host_error{now.error()};
    if (now->state != value_state::stored || now->bytes != expected) return host_error{EIO};
    return {};
}

// What the host would refuse is found before anything is written: a mode
// changes only for the owner (or root), and a value is written only by
// those who may write the file (the owner may: for a moment, as above).
status may_change(inode_ref file, const struct stat& st, bool new_mode, bool new_value) {
    static const uid_t me = geteuid();  // asked once: it is the same for every file
    if (me == 0) return {};
    if (new_mode && me != st.st_uid) return host_error{EPERM};
    if (new_value && me != st.st_uid) return may_write(file);
    return {};
}

// Nothing is written when nothing changes. Permissions that grant writing
// go first and permissions that take it away last, so that the value is
// written while the file may be. The value is read back: a file system may
// take a value and keep another. Whatever fails, what was written is put
// back as it was, and nothing else is touched. No signal cuts the change
// (signals.h).
status apply(inode_ref file, const struct stat& st, const attribute_state& old, const attribute_plan& plan) {
    mode_t old_mode = old.mode & PERMISSION_BITS;
    bool new_mode = plan.mode != old_mode;
    if (!new_mode && !plan.write_value) return {};
    if (status ok = may_change(file, st, new_mode, plan.write_value); !ok) return ok;

    change_window window;
    bool grant_first = new_mode && (plan.mode & OWNER_WRITE);
    bool mode_moved = false, value_written = false;
    status s;
    if (grant_first) {
        s = change_mode(file, plan.mode);
        mode_moved = static_cast<bool>(s);
    }
    if (s && plan.write_value) {
        s = put_value(file, &plan.value, grant_first ? plan.mode : old_mode, mode_moved);
        value_written = static_cast<bool>(s);
    }
    if (s && new_mode && !grant_first) {
        s = change_mode(file, plan.mode);
        mode_moved = mode_moved || static_cast<bool>(s);
    }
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
        const std::string* old_value = old.value.state == value_state::stored ? &old.value.bytes : nullptr;
        bool moved = false;
        (void)put_value(file, old_value, mode_moved ? plan.mode : old_mode, moved);
        mode_moved = mode_moved || moved;
    }
    if (mode_moved) (void)change_mode(file, old_mode);
    return s;
}

}  // namespace

attr_word held_attributes::word() const {
    return derive_attributes(state.mode, state.dot_name, stored_word(state.value));
}

result<held_attributes> get_attributes(target& file) {
    if (auto* m = std::get_if<found_match>(&file)) return hold_match(*m);
    return hold_name(std::get<found_name>(file));
}

status set_attributes(held_attributes& h, attr_word word) {
    auto plan = plan_attributes(h.state, word);
    if (!plan) return host_error{plan.error()};
    return apply(inode_of(h), h.file.st, h.state, *plan);
}

result<attr_word> get_attributes(std::string_view dos_path) {
    auto where = path_target(dos_path);
    if (!where) return host_error{where.error()};
    auto h = get_attributes(*where);
    if (!h) return host_error{h.error()};
    return h->word();
}

status set_attributes(std::string_view dos_path, attr_word word) {
    auto where = path_target(dos_path);
    if (!where) return host_error{where.error()};
    auto h = get_attributes(*where);
    if (!h) return host_error{h.error()};
    return set_attributes(*h, word);
}

status set_attributes_of(int fd, std::string_view host_name, attr_word word) {
    struct stat st;
    if (fstat(fd, &st) != 0) return last_error();
    auto value = read_value({fd, false});
    if (!value) return host_error{value.error()};
    attribute_state state{st.st_mode, !host_name.empty() && host_name[0] == '.', std::move(*value)};
    auto plan = plan_attributes(state, word);
    if (!plan) return host_error{plan.error()};
    return apply({fd, false}, st, state, *plan);
}

}  // namespace int21
