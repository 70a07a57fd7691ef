#include "attributes.h"

#include "attribute_word.h"
#include "lookup.h"
#include "search.h"
#include "signals.h"
#include "xattr.h"

#include <fcntl.h>
#include <new>
#include <string>
#include <sys/stat.h>
#include <unistd.h>

namespace int21 {
namespace {

struct held_file {
    opened_file file;
    bool path_only = false;
    attribute_state state;

    inode_ref inode() const { return {file.fd.get(), path_only}; }
};

// The regular file a DOS path names, held by an O_PATH descriptor: looked
// at before anything is opened, and changed through that descriptor alone.
// A DOS path that names a link leads to its target, as a name given to
// chmod does. A search's match is reached by its name, which must still
// lead to the file the search found, and through a link only when the
// search followed it (its pattern named the link).
result<held_file> hold(std::string_view dos_path) {
    held_file h;
    bool match = is_match(dos_path);
    int follow = match && !match_followed_link() ? O_NOFOLLOW : 0;
    auto f = open_file(dos_path, O_PATH | follow, match_open::by_name);
    if (!f) return host_error{f.error()};
    if (S_ISLNK(f->st.st_mode)) return host_error{ELOOP};
    if (!S_ISREG(f->st.st_mode)) return host_error{S_ISDIR(f->st.st_mode) ? EISDIR : ENOENT};
    h.file = std::move(*f);
    h.path_only = true;
    // The value the search read is still the file's when nothing has been
    // written to it since: its change time says so.
    const stored_value* seen = match ? match_value_unchanged(h.file.st) : nullptr;
    if (seen) {
        h.state = {h.file.st.st_mode, h.file.name[0] == '.', *seen};
    } else {
        auto value = read_value(h.inode());
        if (!value) return host_error{value.error()};
        h.state = {h.file.st.st_mode, h.file.name[0] == '.', std::move(*value)};
    }
    return h;
}

// The file the last get held, and what it was asked for: a search's match
// (known by its id), or a DOS path (known by its text).
struct last_get {
    bool valid = false;
    std::uint64_t match = 0;
    std::string path;
    held_file held;
} last;

std::uint64_t match_of(std::string_view dos_path) { return is_match(dos_path) ? match_id() : 0; }

bool same_request(std::string_view dos_path) {
    return last.valid && last.match == match_of(dos_path) && (last.match != 0 || last.path == dos_path);
}

attr_word word_of(const held_file& h) {
    return derive_attributes(h.state.mode, h.state.dot_name, stored_word(h.state.value));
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

status change(const held_file& h, attr_word word) {
    auto plan = plan_attributes(h.state, word);
    if (!plan) return host_error{plan.error()};
    return apply(h.inode(), h.file.st, h.state, *plan);
}

}  // namespace

result<attr_word> get_attributes(std::string_view dos_path) {
    last = last_get{};
    auto h = hold(dos_path);
    if (!h) return host_error{h.error()};
    attr_word word = word_of(*h);
    last = {true, match_of(dos_path), std::string(dos_path), std::move(*h)};
    return word;
}

status set_attributes(std::string_view dos_path, attr_word word) {
    if (same_request(dos_path)) {
        held_file h = std::move(last.held);
        last = last_get{};
        return change(h, word);
    }
    last = last_get{};
    auto h = hold(dos_path);
    if (!h) return host_error{h.error()};
    return change(*h, word);
}

status set_attributes_of(int fd, std::string_view host_name, attr_word word) {
    held_file h;
    if (fstat(fd, &h.file.st) != 0) return last_error();
    auto value = read_value({fd, false});
    if (!value) return host_error{value.error()};
    h.state = {h.file.st.st_mode, !host_name.empty() && host_name[0] == '.', std::move(*value)};
    auto plan = plan_attributes(h.state, word);
    if (!plan) return host_error{plan.error()};
    return apply({fd, false}, h.file.st, h.state, *plan);
}

}  // namespace int21
