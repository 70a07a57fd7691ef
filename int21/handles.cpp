// The DOS file handles, the same on every host, over each host's reads,
// writes and closes (handles_host.h).

#include "handles.h"

#include "attributes.h"
#include "handles_host.h"
#include "lookup.h"
#include "target.h"

#include <algorithm>
#include <atomic>
#include <cstring>
#include <fcntl.h>
#include <memory>
#include <utility>
#include <vector>

namespace int21 {
namespace {

constexpr int FIRST_FILE_HANDLE = 5;
constexpr int HANDLE_LIMIT = 65535;

// A handle open for reading only reads the first block of its file in one
// host read, the first time it reads there (unless the search that found
// the file read it already), where the host keeps blocks: an index header
// is one call, and the probes and the byte-by-byte reads of key text
// inside it are copies. A block shorter than asked for is the end of the
// file.
constexpr std::size_t BLOCK = FIRST_BLOCK;

struct slot {
    host_handle file;
    int stream = -1;  // 0, 1, 2: a standard stream, the host's, with no position of ours
    bool may_read = false, may_write = false;
    long long pos = 0;
    long long size = 0;
    bool keeps_block = false;
    bool block_loaded = false;
    std::size_t block_len = 0;
    std::unique_ptr<unsigned char[]> block;
    std::weak_ptr<file_return> from;  // the search that found the file

    bool used() const { return file || stream >= 0; }
};

std::vector<slot> standard_slots() {
    std::vector<slot> v(FIRST_FILE_HANDLE);
    for (int i = 0; i < 3; ++i) {
        if (!handles_host::has_stream(i)) continue;
        v[i].stream = i;
        v[i].may_read = i == 0;
        v[i].may_write = i != 0;
    }
    return v;
}

std::vector<slot> table = standard_slots();
// Set by a read on any thread (keylist --check reads a table while it
// walks an index).
std::atomic<bool> read_failed{false};

slot* find(int handle) {
    auto& t = table;
    if (handle < 0 || static_cast<std::size_t>(handle) >= t.size() || !t[handle].used()) return nullptr;
    return &t[static_cast<std::size_t>(handle)];
}

result<int> take_slot(opened_file f, int access) {
    auto& t = table;
    std::size_t i = FIRST_FILE_HANDLE;
    while (i < t.size() && t[i].used()) ++i;
    if (i >= static_cast<std::size_t>(HANDLE_LIMIT)) return host_error{EMFILE};
    if (i == t.size()) t.emplace_back();
    slot& h = t[i];
    // The slot's buffer serves again, unless the file comes with its block.
    auto block = std::move(h.block);
    h = slot{};
    h.file = std::move(f.fd);
    h.may_read = access != OPEN_WRITE;
    h.may_write = access != OPEN_READ;
    h.keeps_block = access == OPEN_READ && handles_host::keeps_first_blocks();
    h.size = static_cast<long long>(size_of(f.st));
    if (h.keeps_block) h.from = std::move(f.from);
    if (h.keeps_block && f.head.loaded && f.head.bytes) {
        // The block the search read becomes the handle's; the buffer the
        // slot had goes to the search for its next look: nothing copied.
        h.block = std::move(f.head.bytes);
        h.block_loaded = true;
        h.block_len = f.head.size;
        if (auto search = h.from.lock(); search && block) search->take_buffer(block);
    } else {
        h.block = std::move(block);
    }
    return static_cast<int>(i);
}

int access_flags(int access) {
    switch (access) {
    case OPEN_READ: return O_RDONLY;
    case OPEN_WRITE: return O_WRONLY;
    case OPEN_READ_WRITE: return O_RDWR;
    default: return -1;
    }
}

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
            h->block_len = TRY(handles_host::read_at(h->file.get(), h->block.get(), BLOCK, 0));
            h->block_loaded = true;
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
    done += TRY(handles_host::read_at(h->file.get(), out + done, count - done, h->pos + static_cast<long long>(done)));
    if (done < want) return host_error{EIO};
    h->pos += static_cast<long long>(done);
    return done;
}

}  // namespace

result<int> open_handle(target& file, int access) {
    access &= 0x07;
    int flags = access_flags(access);
    if (flags < 0) return host_error{EINVAL};
    auto* match = std::get_if<found_match>(&file);
    auto f = TRY(match ? open_match(*match, flags) : open_name(std::get<found_name>(file), flags));
    if (is_folder(f.st)) return host_error{EISDIR};
    return take_slot(std::move(f), access);
}

result<int> open_handle(std::string_view dos_path, int access) {
    if (access_flags(access & 0x07) < 0) return host_error{EINVAL};
    auto file = TRY(path_target(dos_path));
    return open_handle(file, access);
}

result<int> create_handle(std::string_view dos_path, attr_word attributes) {
    auto where = TRY(find_name(dos_path));
    return create_handle(where, attributes);
}

result<int> create_handle(const found_name& where, attr_word attributes) {
    auto f = TRY(handles_host::create_file(where));
    if (attributes & ATTR_CHANGEABLE) TRY(set_attributes_of(f.fd.get(), f.name, attributes));
    return take_slot(std::move(f), OPEN_READ_WRITE);
}

bool a_file_read_failed() { return read_failed; }

const unsigned char* peek_handle(int handle, long long offset, std::size_t count) {
    slot* h = find(handle);
    if (!h || h->stream >= 0 || !h->keeps_block || !h->block_loaded || offset < 0) return nullptr;
    auto at = static_cast<unsigned long long>(offset);
    if (at > h->block_len || count > h->block_len - at) return nullptr;
    return h->block.get() + at;
}

result<std::size_t> read_handle(int handle, void* buffer, std::size_t count) {
    slot* h = find(handle);
    if (!h || !h->may_read) return host_error{EBADF};
    if (h->stream >= 0) return handles_host::read_stream(h->stream, buffer, count);
    auto r = read_file_slot(h, buffer, count);
    // Remembered for the exit status.
    if (!r) read_failed = true;
    return r;
}

result<std::size_t> read_handle_at(int handle, void* buffer, std::size_t count, long long offset) {
    slot* h = find(handle);
    if (!h || !h->may_read || h->stream >= 0) return host_error{EBADF};
    if (offset < 0) return host_error{EINVAL};
    long long left = h->size > offset ? h->size - offset : 0;
    std::size_t want = left < static_cast<long long>(count) ? static_cast<std::size_t>(left) : count;
    auto r = handles_host::read_at(h->file.get(), buffer, count, offset);
    if (r && *r < want) r = host_error{EIO};
    if (!r) read_failed = true;
    return r;
}

result<std::size_t> write_handle(int handle, const void* buffer, std::size_t count) {
    slot* h = find(handle);
    if (!h || !h->may_write) return host_error{EBADF};
    if (h->stream >= 0) return handles_host::write_stream(h->stream, buffer, count);
    auto n = TRY(handles_host::write_at(h->file.get(), buffer, count, h->pos));
    h->pos += static_cast<long long>(n);
    h->size = std::max(h->size, h->pos);
    return n;
}

status close_handle(int handle) {
    slot* h = find(handle);
    if (!h) return host_error{EBADF};
    if (h->stream >= 0) {
        int stream = std::exchange(h->stream, -1);
        return handles_host::close_stream(stream);
    }
    // The handle number is free now. A file a search found goes back to
    // that search, which may close it later (nothing is written to a file
    // open for reading only, so no one sees that close fail).
    host_handle file = std::move(h->file);
    h->block_loaded = false;
    if (auto search = h->from.lock(); search && search->close_later(file)) return {};
    return handles_host::close_file(std::move(file));
}

result<long long> seek_handle(int handle, long long offset, int origin) {
    slot* h = find(handle);
    if (!h) return host_error{EBADF};
    if (h->stream >= 0) return handles_host::seek_stream(h->stream, offset, origin);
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
