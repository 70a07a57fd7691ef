// DOS file handles on Windows, over handles CreateFileW gave (other
// programs may read, write, rename and delete the file meanwhile). Each
// handle keeps its own position; the end of the file is the size seen at
// the open, moved on by writes, as on Linux.

#include "handles.h"

#include "attributes.h"
#include "host_object.h"
#include "lookup.h"
#include "target.h"

#include <algorithm>
#include <vector>

namespace int21 {
namespace {

constexpr int FIRST_FILE_HANDLE = 5;
constexpr int HANDLE_LIMIT = 65535;

struct slot {
    host_handle file;
    HANDLE stream = nullptr;  // standard input, output, error: the system's, no position of ours
    bool may_read = false, may_write = false;
    long long pos = 0;
    long long size = 0;

    bool used() const { return file || stream; }
    HANDLE handle() const { return stream ? stream : file.get()->handle; }
};

std::vector<slot> standard_slots() {
    std::vector<slot> v(FIRST_FILE_HANDLE);
    const DWORD ids[] = {STD_INPUT_HANDLE, STD_OUTPUT_HANDLE, STD_ERROR_HANDLE};
    for (int i = 0; i < 3; ++i) {
        HANDLE h = GetStdHandle(ids[i]);
        v[i].stream = h && h != INVALID_HANDLE_VALUE ? h : nullptr;
        v[i].may_read = i == 0;
        v[i].may_write = i != 0;
    }
    return v;
}

std::vector<slot>& table() {
    static std::vector<slot> t = standard_slots();
    return t;
}
bool read_failed = false;

slot* find(int handle) {
    auto& t = table();
    if (handle < 0 || static_cast<std::size_t>(handle) >= t.size() || !t[handle].used()) return nullptr;
    return &t[static_cast<std::size_t>(handle)];
}

result<int> take_slot(opened_file f, int access) {
    auto& t = table();
    std::size_t i = FIRST_FILE_HANDLE;
    while (i < t.size() && t[i].used()) ++i;
    if (i >= static_cast<std::size_t>(HANDLE_LIMIT)) return host_error{EMFILE};
    if (i == t.size()) t.emplace_back();
    slot& h = t[i];
    h = slot{};
    h.file = std::move(f.fd);
    h.may_read = access != OPEN_WRITE;
    h.may_write = access != OPEN_READ;
    h.size = static_cast<long long>(f.st.size);
    return static_cast<int>(i);
}

status move_to(HANDLE h, long long at) {
    LARGE_INTEGER to;
    to.QuadPart = at;
    if (!SetFilePointerEx(h, to, nullptr, FILE_BEGIN)) return last_win_error();
    return {};
}

// What ReadFile gives, in pieces of at most 1 GiB (its count is 32 bits).
result<std::size_t> read_all(HANDLE h, unsigned char* out, std::size_t count) {
    std::size_t done = 0;
    while (done < count) {
        DWORD want = static_cast<DWORD>(std::min<std::size_t>(count - done, 1u << 30)), got = 0;
        if (!ReadFile(h, out + done, want, &got, nullptr)) return last_win_error();
        if (got == 0) break;
        done += got;
    }
    return done;
}

int access_flags(int access) {
    switch (access) {
    case OPEN_READ: return 0;
    case OPEN_WRITE: return 1;
    case OPEN_READ_WRITE: return 2;
    default: return -1;
    }
}

}  // namespace

result<int> open_handle(target& file, int access) {
    access &= 0x07;
    int flags = access_flags(access);
    if (flags < 0) return host_error{EINVAL};
    auto* match = std::get_if<found_match>(&file);
    auto f = match ? open_match(*match, flags) : open_name(std::get<found_name>(file), flags);
    if (!f) return host_error{f.error()};
    if (f->st.attributes & FILE_ATTRIBUTE_DIRECTORY) return host_error{EISDIR};
    return take_slot(std::move(*f), access);
}

result<int> open_handle(std::string_view dos_path, int access) {
    if (access_flags(access & 0x07) < 0) return host_error{EINVAL};
    auto file = path_target(dos_path);
    if (!file) return host_error{file.error()};
    return open_handle(*file, access);
}

result<int> create_handle(std::string_view dos_path, attr_word attributes) {
    auto where = find_name(dos_path);
    if (!where) return host_error{where.error()};
    return create_handle(*where, attributes);
}

result<int> create_handle(const found_name& where, attr_word attributes) {
    if (refused_name(where.name)) return host_error{ENOENT};
    // An existing file of that name, found without regard to case, is
    // emptied; else the file is made.
    std::string name = where.name;
    auto folded = folded_name(where.dir.fd, name);
    if (folded) name = *folded;
    std::wstring path = path_in(*where.dir.fd, name);
    auto h = open_file_path(path, GENERIC_READ | GENERIC_WRITE, folded ? TRUNCATE_EXISTING : CREATE_NEW, true);
    if (!h) return host_error{h.error()};
    auto facts = facts_of(h->get()->handle);
    if (!facts) return host_error{facts.error()};
    opened_file f{std::move(*h), *facts, name};
    if (attributes & ATTR_CHANGEABLE) {
        if (status s = set_attributes_of(f.fd.get(), f.name, attributes); !s) return host_error{s.error()};
    }
    return take_slot(std::move(f), OPEN_READ_WRITE);
}

bool a_file_read_failed() { return read_failed; }

// A Windows handle keeps no first block of its file: every read is the
// system's, so nothing is there to be looked at in place.
const unsigned char* peek_handle(int, long long, std::size_t) { return nullptr; }

result<std::size_t> read_handle(int handle, void* buffer, std::size_t count) {
    slot* h = find(handle);
    if (!h || !h->may_read) return host_error{EBADF};
    auto* out = static_cast<unsigned char*>(buffer);
    if (h->stream) return read_all(h->stream, out, count);
    long long left = h->size > h->pos ? h->size - h->pos : 0;
    std::size_t want = left < static_cast<long long>(count) ? static_cast<std::size_t>(left) : count;
    result<std::size_t> r = host_error{EIO};
    if (status s = move_to(h->handle(), h->pos); !s) r = host_error{s.error()};
    else r = read_all(h->handle(), out, count);
    // A file that came up short of what it held at the open shrank meanwhile.
    if (r && *r < want) r = host_error{EIO};
    if (!r) {
        read_failed = true;
        return r;
    }
    h->pos += static_cast<long long>(*r);
    return r;
}

result<std::size_t> write_handle(int handle, const void* buffer, std::size_t count) {
    slot* h = find(handle);
    if (!h || !h->may_write) return host_error{EBADF};
    if (!h->stream) {
        if (status s = move_to(h->handle(), h->pos); !s) return host_error{s.error()};
    }
    auto* in = static_cast<const unsigned char*>(buffer);
    std::size_t done = 0;
    while (done < count) {
        DWORD want = static_cast<DWORD>(std::min<std::size_t>(count - done, 1u << 30)), put = 0;
        if (!WriteFile(h->handle(), in + done, want, &put, nullptr)) {
            if (done == 0) return last_win_error();
            break;
        }
        done += put;
    }
    if (!h->stream) {
        h->pos += static_cast<long long>(done);
        h->size = std::max(h->size, h->pos);
    }
    return done;
}

status close_handle(int handle) {
    slot* h = find(handle);
    if (!h) return host_error{EBADF};
    if (h->stream) {
        h->stream = nullptr;
        return {};
    }
    host_object* o = h->file.release();
    BOOL closed = CloseHandle(o->handle);
    DWORD error = GetLastError();
    o->handle = INVALID_HANDLE_VALUE;
    host_object_close{}(o);
    if (!closed) return host_error{errno_of(error)};
    return {};
}

result<long long> seek_handle(int handle, long long offset, int origin) {
    slot* h = find(handle);
    if (!h) return host_error{EBADF};
    if (h->stream) {
        LARGE_INTEGER by, at;
        by.QuadPart = offset;
        if (!SetFilePointerEx(h->stream, by, &at, static_cast<DWORD>(origin))) return last_win_error();
        return static_cast<long long>(at.QuadPart);
    }
    long long base;
    switch (origin) {
    case SEEK_FROM_START: base = 0; break;
    case SEEK_FROM_CURRENT: base = h->pos; break;
    case SEEK_FROM_END: base = h->size; break;
    default: return host_error{EINVAL};
    }
    if (__builtin_add_overflow(base, offset, &base) || base < 0) return host_error{EINVAL};
    h->pos = base;
    return base;
}

}  // namespace int21
