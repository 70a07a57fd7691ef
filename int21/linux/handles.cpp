// The Linux host's side of the DOS file handles: descriptors, read and
// written with pread and pwrite at the handle's own position.

#include "handles_host.h"

#include "open_at.h"

#include <fcntl.h>
#include <unistd.h>

namespace int21::handles_host {

bool keeps_first_blocks() { return true; }

bool has_stream(int) { return true; }

// A signal that arrives before any data only restarts the read. The count may be less than asked,
// and 0 is the end of the input.
result<std::size_t> read_stream(int stream, void* buffer, std::size_t count) {
    ssize_t n;
    do n = read(stream, buffer, count);
    while (n < 0 && errno == EINTR);
    if (n < 0) return last_error("read");
    return static_cast<std::size_t>(n);
}

// One write, not a loop: the count returned may be less than `count`, and the caller has to deal
// with the rest.
result<std::size_t> write_stream(int stream, const void* buffer, std::size_t count) {
    ssize_t n;
    do n = write(stream, buffer, count);
    while (n < 0 && errno == EINTR);
    if (n < 0) return last_error("write");
    return static_cast<std::size_t>(n);
}

result<long long> seek_stream(int stream, long long offset, int origin) {
    off_t p = lseek(stream, static_cast<off_t>(offset), origin);
    if (p < 0) return last_error("lseek");
    return static_cast<long long>(p);
}

// Not tried again after EINTR: Linux has freed the number by then, and a second close could hit a
// descriptor opened since.
status close_stream(int stream) {
    if (close(stream) != 0) return last_error("close");
    return {};
}

result<std::size_t> read_at(int file, void* buffer, std::size_t count, long long at) {
    ssize_t n;
    do n = pread(file, buffer, count, at);
    while (n < 0 && errno == EINTR);
    if (n < 0) return last_error("pread");
    return static_cast<std::size_t>(n);
}

result<std::size_t> write_at(int file, const void* buffer, std::size_t count, long long at) {
    ssize_t n;
    do n = pwrite(file, buffer, count, at);
    while (n < 0 && errno == EINTR);
    if (n < 0) return last_error("pwrite");
    return static_cast<std::size_t>(n);
}

status close_file(unique_fd file) {
    // release() gives up ownership first, so that the destructor does not close the number again;
    // closing here lets the error reach the caller.
    if (close(file.release()) != 0) return last_error("close");
    return {};
}

result<opened_file> create_file(const found_name& where) {
    int dir = where.dir.fd;
    auto open_emptied = [dir](const char* name, int extra) { return open_at(dir, name, O_RDWR | O_TRUNC | extra, 0666); };
    // An existing file is tried first, without O_CREAT: with "readme" there, creating "README"
    // empties that file instead of making a second one. Only ENOENT leads to a new file, under the
    // name as given.
    auto f = by_name<opened_file>(dir, where.name, [&](const char* name) { return open_emptied(name, 0); });
    if (!f && f.error() == ENOENT) f = open_emptied(where.name.c_str(), O_CREAT);
    return f;
}

}  // namespace int21::handles_host
