#include "handles.h"

#include "attributes.h"
#include "drives.h"

#include <algorithm>
#include <cerrno>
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

// A handle opened for reading only reads the first block of its file once;
// reads and seeks inside that block cost no host call, and an index header
// is one host read. A block shorter than asked for gives the file's length
// without asking the host for it.
constexpr std::size_t BLOCK = 4096;

struct slot {
    int fd = -1;
    bool cached = false;      // read-only: logical position, pread, first block kept
    long long pos = 0;
    bool block_loaded = false;
    std::size_t block_len = 0;
    bool size_known = false;
    long long size = 0;
    std::unique_ptr<unsigned char[]> block;
};

std::vector<slot>& slots() {
    static std::vector<slot> s = [] {
        std::vector<slot> v(FIRST_FILE_HANDLE);
        for (int i = 0; i < 3; ++i) v[i].fd = i;
        return v;
    }();
    return s;
}

slot* find(int handle) {
    auto& s = slots();
    if (handle < 0 || handle >= static_cast<int>(s.size()) || s[handle].fd < 0) return nullptr;
    return &s[handle];
}

int take_slot(int fd, bool cached) {
    auto& s = slots();
    std::size_t i = FIRST_FILE_HANDLE;
    while (i < s.size() && s[i].fd >= 0) ++i;
    if (i >= static_cast<std::size_t>(HANDLE_LIMIT)) {
        close(fd);
        return -1;
    }
    if (i == s.size()) s.emplace_back();
    slot& h = s[i];
    auto block = std::move(h.block);
    h = slot{};
    h.block = std::move(block);
    h.fd = fd;
    h.cached = cached;
    return static_cast<int>(i);
}

bool load_block(slot& h) {
    if (!h.block) h.block = std::make_unique<unsigned char[]>(BLOCK);
    ssize_t n;
    do n = pread(h.fd, h.block.get(), BLOCK, 0);
    while (n < 0 && errno == EINTR);
    if (n < 0) return false;
    h.block_loaded = true;
    h.block_len = static_cast<std::size_t>(n);
    if (h.block_len < BLOCK) {
        h.size_known = true;
        h.size = n;
    }
    return true;
}

long long cached_read(slot& h, unsigned char* out, std::size_t count) {
    if (!h.block_loaded && !load_block(h)) return -1;
    std::size_t done = 0;
    if (h.pos < static_cast<long long>(h.block_len)) {
        done = std::min(count, h.block_len - static_cast<std::size_t>(h.pos));
        std::memcpy(out, h.block.get() + h.pos, done);
    }
    bool past_end = h.size_known && h.pos + static_cast<long long>(done) >= h.size;
    while (done < count && !past_end) {
        ssize_t n = pread(h.fd, out + done, count - done, h.pos + static_cast<long long>(done));
        if (n < 0 && errno == EINTR) continue;
        if (n < 0) return -1;
        if (n == 0) break;
        done += static_cast<std::size_t>(n);
    }
    h.pos += static_cast<long long>(done);
    return static_cast<long long>(done);
}

bool file_size(slot& h) {
    if (!h.size_known && !h.block_loaded && !load_block(h)) return false;
    if (!h.size_known) {
        struct stat st;
        if (fstat(h.fd, &st) != 0) return false;
        h.size_known = true;
        h.size = st.st_size;
    }
    return true;
}

}  // namespace

int open_handle(std::string_view dos_path, int access) {
    access &= 0x07;
    int flags = access == OPEN_READ ? O_RDONLY : access == OPEN_WRITE ? O_WRONLY
              : access == OPEN_READ_WRITE ? O_RDWR : -1;
    if (flags < 0) return -1;
    int fd = -1;
    // O_NONBLOCK: a FIFO put in a file's place must not hang the open.
    with_host_path(dos_path, [&](const std::string& host) {
        fd = open(host.c_str(), flags | O_CLOEXEC | O_NOCTTY | O_NONBLOCK);
        return fd >= 0;
    });
    if (fd < 0) return -1;
    return take_slot(fd, access == OPEN_READ);
}

int create_handle(std::string_view dos_path, attr_word attributes) {
    auto r = resolve(dos_path, lookup::last_may_be_new);
    if (!r || r->components.empty()) return -1;
    int fd = open(r->host.c_str(), O_RDWR | O_CREAT | O_TRUNC | O_CLOEXEC | O_NOCTTY, 0666);
    if (fd < 0) return -1;
    if ((attributes & ATTR_CHANGEABLE) && !set_host_attributes(r->host, attributes)) {
        close(fd);
        return -1;
    }
    return take_slot(fd, false);
}

long long read_handle(int handle, void* buffer, std::size_t count) {
    slot* h = find(handle);
    if (!h) return -1;
    auto* out = static_cast<unsigned char*>(buffer);
    // Key text is read a byte per call: inside the block that is a copy.
    if (h->cached && h->block_loaded && h->pos >= 0 && count <= h->block_len &&
        static_cast<std::size_t>(h->pos) <= h->block_len - count) {
        if (count == 1) *out = h->block[static_cast<std::size_t>(h->pos)];
        else std::memcpy(out, h->block.get() + h->pos, count);
        h->pos += static_cast<long long>(count);
        return static_cast<long long>(count);
    }
    if (h->cached) return cached_read(*h, out, count);
    ssize_t n;
    do n = read(h->fd, out, count);
    while (n < 0 && errno == EINTR);
    return n;
}

long long write_handle(int handle, const void* buffer, std::size_t count) {
    slot* h = find(handle);
    if (!h || h->cached) return -1;
    ssize_t n;
    do n = write(h->fd, buffer, count);
    while (n < 0 && errno == EINTR);
    return n;
}

int close_handle(int handle) {
    slot* h = find(handle);
    if (!h) return -1;
    int rc = close(h->fd);
    h->fd = -1;
    return rc == 0 ? 0 : -1;
}

long long seek_handle(int handle, long long offset, int origin) {
    slot* h = find(handle);
    if (!h) return -1;
    if (!h->cached) {
        int whence = origin == SEEK_FROM_START ? SEEK_SET : origin == SEEK_FROM_CURRENT ? SEEK_CUR
                   : origin == SEEK_FROM_END ? SEEK_END : -1;
        if (whence < 0) return -1;
        off_t p = lseek(h->fd, static_cast<off_t>(offset), whence);
        return p < 0 ? -1 : static_cast<long long>(p);
    }
    long long base;
    switch (origin) {
    case SEEK_FROM_START: base = 0; break;
    case SEEK_FROM_CURRENT: base = h->pos; break;
    case SEEK_FROM_END:
        if (!file_size(*h)) return -1;
        base = h->size;
        break;
    default: return -1;
    }
    if (__builtin_add_overflow(base, offset, &base) || base < 0) return -1;
    h->pos = base;
    return base;
}

}  // namespace int21
