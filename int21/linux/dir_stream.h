#pragma once
// A directory stream over a folder: opened on the folder's "." (so that a
// folder held by an O_PATH descriptor can be read, and that descriptor
// stays as it is), closed when it goes.

#include "host_result.h"

#include <dirent.h>
#include <fcntl.h>
#include <unistd.h>
#include <utility>

namespace int21 {

class dir_stream {
public:
    dir_stream() = default;
    explicit dir_stream(DIR* d) : dir_(d) {}
    dir_stream(dir_stream&& other) noexcept : dir_(std::exchange(other.dir_, nullptr)) {}
    dir_stream& operator=(dir_stream&& other) noexcept {
        if (this != &other) {
            reset();
            dir_ = std::exchange(other.dir_, nullptr);
        }
        return *this;
    }
    dir_stream(const dir_stream&) = delete;
    dir_stream& operator=(const dir_stream&) = delete;
    ~dir_stream() { reset(); }

    // The stream over the folder `at` names by `name` ("." for `at` itself).
    static result<dir_stream> open(int at, const char* name = ".") {
        int fd = openat(at, name, O_RDONLY | O_DIRECTORY | O_CLOEXEC);
        if (fd < 0) return last_error("openat");
        DIR* d = fdopendir(fd);
        if (!d) {
            int error = errno;
            close(fd);
            return host_error{error, "fdopendir"};
        }
        return dir_stream(d);
    }

    explicit operator bool() const { return dir_ != nullptr; }
    // The next entry; null at the end, and on an error, which errno then
    // tells (0 at the end).
    dirent* next() {
        errno = 0;
        return readdir(dir_);
    }
    int fd() const { return dirfd(dir_); }
    void reset() {
        if (dir_) closedir(dir_);
        dir_ = nullptr;
    }

private:
    DIR* dir_ = nullptr;
};

}  // namespace int21
