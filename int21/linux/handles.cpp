#include "handles.h"

#include "attributes.h"
#include "lookup.h"
#include "target.h"

#include <algorithm>
#include <cstring>
#include <fcntl.h>
#include <memory>
#include <sys/stat.h>
#include <unistd.h>
#include <vector>

namespace int21 {
namespace {

constexpr int FIRST_FILE_HANDLE = 5;
constexpr int HANDLE_LIMIT = 65535;

// A handle open for reading only reads the first block of its file in one
// host read, the first time it reads there: an index header is one call,
// and the probes and the byte-by-byte reads of key text inside it are
// copies. A block shorter than asked for is the end of the file.
constexpr std::size_t BLOCK = FIRST_BLOCK;

struct slot {
    int fd = -1;
    bool stream = false;      // standard input, output, error: no position of ours
    bool may_read = false, may_write = false;
    long long pos = 0;
    long long size = 0;
    bool keeps_block = false;
    bool block_loaded = false;
    std::size_t block_len = 0;
    std::unique_ptr<unsigned char[]> block;
};

std::vector<slot> standard_slots() {
    std::vector<slot> v(FIRST_FILE_HANDLE);
    for (int i = 0; i < 3; ++i) {
        v[i].fd = i;
        v[i].stream = true;
        v[i].may_read = i == 0;
        v[i].may_write = i != 0;
    }
    return v;
}

std::vector<slot> table = standard_slots();
bool read_failed = false;

slot* find(int handle) {
    if (handle < 0 || static_cast<std::size_t>(handle) >= table.size() || table[handle].fd < 0) return nullptr;
    return &table[static_cast<std::size_t>(handle)];
}

result<int> take_slot(opened_file f, int access) {
    auto& s = table;
    std::size_t i = FIRST_FILE_HANDLE;
    while (i < s.size() && s[i].fd >= 0) ++i;
    if (i >= static_cast<std::size_t>(HANDLE_LIMIT)) return host_error{EMFILE};
    if (i == s.size()) s.emplace_back();
    slot& h = s[i];
    auto block = std::move(h.block);
    h = slot{};
    h.block = std::move(block);
    h.fd = f.fd.release();
    h.may_read = access != OPEN_WRITE;
    h.may_write = access != OPEN_READ;
    h.keeps_block = access == OPEN_READ;
    h.size = f.st.st_size;
    if (h.keeps_block && f.head.bytes) {
        if (!h.block) h.block = std::make_unique<unsigned char[]>(BLOCK);
        std::memcpy(h.block.get(), f.head.bytes, f.head.size);
        h.block_loaded = true;
        h.block_len = f.head.size;
    }
    return static_cast<int>(i);
}

result<std::size_t> host_read(int fd, void* out, std::size_t count, long long at) {
    ssize_t n;
    do n = pread(fd, out, count, at);
    while (n < 0 && errno == EINTR);
    if (n < 0) return last_error();
    return static_cast<std::size_t>(n);
}

int access_flags(int access) {
    switch (access) {
    case OPEN_READ: return O_RDONLY;
    case OPEN_WRITE: return O_WRONLY;
    case OPEN_READ_WRITE: return O_RDWR;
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
    if (S_ISDIR(f->st.st_mode)) return host_error{EISDIR};
    // The block the search read of its match becomes the handle's (the
    // handle's old buffer goes to the search for its next look): nothing
    // copied. take_slot copies only a block it is shown.
    bool search_block = match && f->head.bytes && access == OPEN_READ;
    if (search_block) f->head = {};
    auto handle = take_slot(std::move(*f), access);
    if (handle && search_block) {
        slot& h = table[static_cast<std::size_t>(*handle)];
        if (take_first_block(match->id, h.block, h.block_len)) h.block_loaded = true;
    }
    return handle;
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
    int dir = where.dir.fd;
    auto open_emptied = [dir](const char* name, int extra) { return open_at(dir, name, O_RDWR | O_TRUNC | extra, 0666); };
    auto f = by_name<opened_file>(dir, where.name, [&](const char* name) { return open_emptied(name, 0); });
    if (!f && f.error() == ENOENT) f = open_emptied(where.name.c_str(), O_CREAT);
    if (!f) return host_error{f.error()};
    if (attributes & ATTR_CHANGEABLE) {
        if (status s = set_attributes_of(f->fd.get(), f->name, attributes); !s) return host_error{s.error()};
    }
    return take_slot(std::move(*f), OPEN_READ_WRITE);
}

namespace {

result<std::size_t> read_file_slot(slot* h, void* buffer, std::size_t count) {
    auto* out = static_cast<unsigned char*>(buffer);
    // What the file held when it was opened is there to read: a read that
    // comes up short of it finds a file that shrank, and fails.
    long long left = h->size > h->pos ? h->size - h->pos : 0;
    std::size_t want = left < static_cast<long long>(count) ? static_cast<std::size_t>(left) : count;
    std::size_t done = 0;
    if (h->keeps_block && h->pos < static_cast<long long>(BLOCK)) {
        if (!h->block_loaded) {
            if (!h->block) h->block = std::make_unique<unsigned char[]>(BLOCK);
            auto n = host_read(h->fd, h->block.get(), BLOCK, 0);
            if (!n) return n;
            h->block_loaded = true;
            h->block_len = *n;
        }
        auto at = static_cast<std::size_t>(h->pos);
        if (at < h->block_len) {
            done = std::min(count, h->block_len - at);
            // Key text is read a byte at a time.
            if (done == 1) *out = h->block[at];
            else std::memcpy(out, h->block.get() + at, done);
        }
        // All of it from the block, or a short block: the end of the file.
        if (done == count || h->block_len < BLOCK) {
            if (done < want) return host_error{EIO};
            h->pos += static_cast<long long>(done);
            return done;
        }
    }
    auto n = host_read(h->fd, out + done, count - done, h->pos + static_cast<long long>(done));
    if (!n) return n;
    done += *n;
    if (done < want) return host_error{EIO};
    h->pos += static_cast<long long>(done);
    return done;
}

}  // namespace

bool a_file_read_failed() { return read_failed; }

const unsigned char* peek_handle(int handle, long long offset, std::size_t count) {
    slot* h = find(handle);
    if (!h || h->stream || !h->keeps_block || !h->block_loaded || offset < 0) return nullptr;
    auto at = static_cast<unsigned long long>(offset);
    if (at > h->block_len || count > h->block_len - at) return nullptr;
    return h->block.get() + at;
}

result<std::size_t> read_handle(int handle, void* buffer, std::size_t count) {
    slot* h = find(handle);
    if (!h || !h->may_read) return host_error{EBADF};
    if (h->stream) {
        ssize_t n;
        do n = read(h->fd, buffer, count);
        while (n < 0 && errno == EINTR);
        if (n < 0) return last_error();
        return static_cast<std::size_t>(n);
    }
    auto r = read_file_slot(h, buffer, count);
    // Remembered for the exit status.
    if (!r) read_failed = true;
    return r;
}

result<std::size_t> write_handle(int handle, const void* buffer, std::size_t count) {
    slot* h = find(handle);
    if (!h || !h->may_write) return host_error{EBADF};
    ssize_t n;
    do n = h->stream ? write(h->fd, buffer, count) : pwrite(h->fd, buffer, count, h->pos);
    while (n < 0 && errno == EINTR);
    if (n < 0) return last_error();
    if (!h->stream) {
        h->pos += n;
        h->size = std::max(h->size, h->pos);
    }
    return static_cast<std::size_t>(n);
}

status close_handle(int handle) {
    slot* h = find(handle);
    if (!h) return host_error{EBADF};
    int fd = h->fd;
    h->fd = -1;
    // The handle number is free now; the host descriptor stays taken until
    // it is closed, so no handle can meet it again.
    if (!h->stream && !h->may_write && close_later(fd)) return {};
    int rc = close(fd);
    if (rc != 0) return last_error();
    return {};
}

result<long long> seek_handle(int handle, long long offset, int origin) {
    slot* h = find(handle);
    if (!h) return host_error{EBADF};
    if (h->stream) {
        off_t p = lseek(h->fd, static_cast<off_t>(offset), origin);
        if (p < 0) return last_error();
        return static_cast<long long>(p);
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
