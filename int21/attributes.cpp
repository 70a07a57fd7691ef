#include "attributes.h"

#include "dosattrib_value.h"
#include "drives.h"

#include <cerrno>
#include <sys/stat.h>
#include <sys/xattr.h>

namespace int21 {
namespace {

// Samba's largest value (version 3 with its text) is under 70 bytes.
constexpr std::size_t VALUE_MAX = 256;

constexpr mode_t WRITE_BITS = S_IWUSR | S_IWGRP | S_IWOTH;

enum class stored_state { none, value, unreadable };

struct file_state {
    std::string host;
    mode_t mode = 0;
    dev_t dev = 0;
    ino_t ino = 0;
    timespec ctime{};
    stored_state stored = stored_state::none;
    std::string value;  // the raw user.DOSATTRIB value when stored == value
};

bool dot_name(const std::string& host) {
    auto slash = host.rfind('/');
    return host.compare(slash == std::string::npos ? 0 : slash + 1, 1, ".") == 0;
}

stored_state read_value(const std::string& host, std::string& value) {
    char buf[VALUE_MAX];
    ssize_t n = getxattr(host.c_str(), DOSATTRIB_NAME, buf, sizeof buf);
    if (n >= 0) {
        value.assign(buf, static_cast<std::size_t>(n));
        return stored_state::value;
    }
    if (errno == ENODATA) return stored_state::none;
    // ERANGE: longer than any form we know, so some other program's value.
    if (errno == ERANGE) {
        value.clear();
        return stored_state::value;
    }
    return stored_state::unreadable;
}

void take_stat(file_state& st, const std::string& host, const struct stat& sb) {
    st.host = host;
    st.mode = sb.st_mode;
    st.dev = sb.st_dev;
    st.ino = sb.st_ino;
    st.ctime = sb.st_ctim;
}

bool read_state(const std::string& host, file_state& st) {
    struct stat sb;
    if (stat(host.c_str(), &sb) != 0) return false;
    take_stat(st, host, sb);
    st.stored = read_value(host, st.value);
    // A file system without extended attributes still has a readable word.
    if (st.stored == stored_state::unreadable && errno != ENOTSUP) return false;
    return true;
}

std::optional<std::uint32_t> stored_word(const file_state& st) {
    if (st.stored != stored_state::value) return std::nullopt;
    auto info = parse_dosattrib(st.value);
    if (!info) return std::nullopt;
    return info->word;
}

attr_word word_of(const file_state& st) {
    return derive_attributes(st.mode, dot_name(st.host), stored_word(st));
}

// What the last get read, so that the set which follows it (FILEATTR reads,
// edits and writes one file) need not read the stored value again. The set
// still looks at the file: any change of its permissions or extended
// attributes moves its change time, and then the value is read anew. (The
// host keeps change times fine-grained once they have been looked at, as
// the get did; a change in the moment between get and set is lost either
// way, since the set writes what was edited from the get.)
file_state last_read;

bool same_file_unchanged(const file_state& cached, const std::string& host, const struct stat& sb) {
    return cached.host == host && cached.dev == sb.st_dev && cached.ino == sb.st_ino &&
           cached.ctime.tv_sec == sb.st_ctim.tv_sec && cached.ctime.tv_nsec == sb.st_ctim.tv_nsec &&
           cached.mode == sb.st_mode;
}

bool put_value_now(const std::string& host, const std::string* value) {
    if (value) return setxattr(host.c_str(), DOSATTRIB_NAME, value->data(), value->size(), 0) == 0;
    return removexattr(host.c_str(), DOSATTRIB_NAME) == 0 || errno == ENODATA;
}

// Writes (or, for nullptr, removes) the stored value of a file whose
// permissions are `mode`. The host lets only those who may write a file
// change its user attributes, so a read-only file is made writable for its
// owner for the moment of the write.
bool put_value(const std::string& host, const std::string* value, mode_t mode) {
    if (put_value_now(host, value)) return true;
    if (errno != EACCES || (mode & S_IWUSR)) return false;
    if (chmod(host.c_str(), (mode | S_IWUSR) & 07777) != 0) return false;
    bool ok = put_value_now(host, value);
    return chmod(host.c_str(), mode & 07777) == 0 && ok;
}

}  // namespace

attr_word derive_attributes(mode_t mode, bool dot, std::optional<std::uint32_t> stored) {
    attr_word w = stored ? static_cast<attr_word>(*stored & ATTR_CHANGEABLE) : 0;
    if (!(mode & S_IWUSR)) w |= ATTR_READONLY;
    if (dot) w |= ATTR_HIDDEN;
    if (S_ISDIR(mode)) w |= ATTR_DIRECTORY;
    return w;
}

std::optional<std::uint32_t> read_stored_word(const std::string& host_path) {
    file_state st;
    st.host = host_path;
    st.stored = read_value(host_path, st.value);
    return stored_word(st);
}

bool get_host_attributes(const std::string& host, attr_word& word) {
    if (!read_state(host, last_read)) {
        last_read = file_state{};
        return false;
    }
    word = word_of(last_read);
    return true;
}

bool set_host_attributes(const std::string& host, attr_word word) {
    struct stat sb;
    if (stat(host.c_str(), &sb) != 0) return false;
    file_state old;
    if (same_file_unchanged(last_read, host, sb)) {
        old = std::move(last_read);
    } else {
        take_stat(old, host, sb);
        old.stored = read_value(host, old.value);
    }
    last_read = file_state{};

    if (old.stored == stored_state::unreadable) return false;  // no extended attributes here
    // A dot name is hidden whatever is stored: clearing hidden cannot work.
    if (dot_name(host) && !(word & ATTR_HIDDEN)) return false;

    std::uint32_t old_word = stored_word(old).value_or(0);
    std::uint32_t new_word = (old_word & ~std::uint32_t{ATTR_CHANGEABLE}) | (word & ATTR_CHANGEABLE);
    std::optional<std::string> value;
    if (old.stored == stored_state::value) {
        value = update_dosattrib(old.value, new_word);
        if (!value) return false;  // another program's form: left alone
    } else {
        value = dosattrib_text(new_word);
    }

    mode_t new_mode = (word & ATTR_READONLY) ? (old.mode & ~WRITE_BITS) : (old.mode | S_IWUSR);
    bool change_mode = (new_mode & 07777) != (old.mode & 07777);
    const std::string* old_value = old.stored == stored_state::value ? &old.value : nullptr;

    // Permissions that grant writing go first and permissions that take it
    // away go last, so that the value is written while the file may be.
    // Whatever fails, the file is put back as it was.
    if (change_mode && (new_mode & S_IWUSR)) {
        if (chmod(host.c_str(), new_mode & 07777) != 0) return false;
        if (!put_value(host, &*value, new_mode)) {
            chmod(host.c_str(), old.mode & 07777);
            return false;
        }
    } else {
        if (!put_value(host, &*value, old.mode)) return false;
        if (change_mode && chmod(host.c_str(), new_mode & 07777) != 0) {
            put_value(host, old_value, old.mode);
            return false;
        }
    }

    // Read the value back: a file system may take a value and keep another.
    // The permissions are what chmod has just set.
    file_state now = old;
    now.mode = (old.mode & ~07777) | (new_mode & 07777);
    now.stored = read_value(host, now.value);
    bool ok = now.stored != stored_state::unreadable;
    if (ok && (word_of(now) & ATTR_CHANGEABLE) == (word & ATTR_CHANGEABLE)) return true;
    if (change_mode) chmod(host.c_str(), old.mode & 07777);
    put_value(host, old_value, old.mode);
    return false;
}

bool get_attributes(std::string_view dos_path, attr_word& word) {
    return with_host_path(dos_path, [&](const std::string& host) { return get_host_attributes(host, word); });
}

bool set_attributes(std::string_view dos_path, attr_word word) {
    return with_host_path(dos_path, [&](const std::string& host) { return set_host_attributes(host, word); });
}

}  // namespace int21
