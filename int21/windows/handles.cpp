// The Windows host's side of the DOS file handles, over handles
// CreateFileW gave (other programs may read, write, rename and delete the
// file meanwhile), read and written at the handle's own position.

#include "handles_host.h"

#include "host_object.h"

#include <algorithm>

namespace int21::handles_host {
namespace {

HANDLE stream_handle(int stream) {
    static const DWORD ids[] = {STD_INPUT_HANDLE, STD_OUTPUT_HANDLE, STD_ERROR_HANDLE};
    HANDLE h = GetStdHandle(ids[stream]);
    return h && h != INVALID_HANDLE_VALUE ? h : nullptr;
}

status move_to(HANDLE h, long long at) {
    LARGE_INTEGER to;
    to.QuadPart = at;
    if (!SetFilePointerEx(h, to, nullptr, FILE_BEGIN)) return last_win_error("SetFilePointerEx");
    return {};
}

// What ReadFile gives, in pieces of at most 1 GiB (its count is 32 bits).
result<std::size_t> read_all(HANDLE h, unsigned char* out, std::size_t count) {
    std::size_t done = 0;
    while (done < count) {
        DWORD want = static_cast<DWORD>(std::min<std::size_t>(count - done, 1u << 30)), got = 0;
        if (!ReadFile(h, out + done, want, &got, nullptr)) return last_win_error("ReadFile");
        if (got == 0) break;
        done += got;
    }
    return done;
}

result<std::size_t> write_all(HANDLE h, const unsigned char* in, std::size_t count) {
    std::size_t done = 0;
    while (done < count) {
        DWORD want = static_cast<DWORD>(std::min<std::size_t>(count - done, 1u << 30)), put = 0;
        if (!WriteFile(h, in + done, want, &put, nullptr)) {
            if (done == 0) return last_win_error("WriteFile");
            break;
        }
        done += put;
    }
    return done;
}

}  // namespace

// Every read is the system's, so a file that shrinks under an open is seen
// to at the next read.
bool keeps_first_blocks() { return false; }

bool has_stream(int stream) { return stream_handle(stream) != nullptr; }

result<std::size_t> read_stream(int stream, void* buffer, std::size_t count) {
    return read_all(stream_handle(stream), static_cast<unsigned char*>(buffer), count);
}

result<std::size_t> write_stream(int stream, const void* buffer, std::size_t count) {
    return write_all(stream_handle(stream), static_cast<const unsigned char*>(buffer), count);
}

result<long long> seek_stream(int stream, long long offset, int origin) {
    LARGE_INTEGER by, at;
    by.QuadPart = offset;
    if (!SetFilePointerEx(stream_handle(stream), by, &at, static_cast<DWORD>(origin))) return last_win_error("SetFilePointerEx");
    return static_cast<long long>(at.QuadPart);
}

// The system's standard handles stay open: the handle number is let go.
status close_stream(int) { return {}; }

result<std::size_t> read_at(host_ref file, void* buffer, std::size_t count, long long at) {
    TRY(move_to(file->handle, at));
    return read_all(file->handle, static_cast<unsigned char*>(buffer), count);
}

result<std::size_t> write_at(host_ref file, const void* buffer, std::size_t count, long long at) {
    TRY(move_to(file->handle, at));
    return write_all(file->handle, static_cast<const unsigned char*>(buffer), count);
}

status close_file(host_handle file) {
    host_object* o = file.release();
    BOOL closed = CloseHandle(o->handle);
    DWORD error = GetLastError();
    o->handle = INVALID_HANDLE_VALUE;
    host_object_close{}(o);
    if (!closed) return host_error{errno_of(error), "CloseHandle"};
    return {};
}

result<opened_file> create_file(const found_name& where) {
    if (refused_name(where.name)) return host_error{ENOENT};
    // An existing file of that name, found without regard to case, is
    // emptied; else the file is made.
    std::string name = where.name;
    auto folded = folded_name(where.dir.fd, name);
    if (folded) name = *folded;
    std::wstring path = path_in(*where.dir.fd, name);
    auto h = TRY(open_file_path(path, where.dir.fd->volume, GENERIC_READ | GENERIC_WRITE, folded ? TRUNCATE_EXISTING : CREATE_NEW, true));
    auto facts = TRY(facts_of(*h.get()));
    return opened_file{std::move(h), facts, name};
}

}  // namespace int21::handles_host
