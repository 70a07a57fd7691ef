#pragma once
// What a host call gave: its value, or the host's error number (errno).
// Every routine of this layer answers this way; doslib/ alone turns a
// failure into a DOS result (-1 or a null pointer).

#include <cerrno>
#include <utility>

namespace int21 {

struct host_error {
    int code;
};

// This layer's own error, which no host call gives: a symbolic link that is
// not followed, because its owner is neither the user running the program
// nor root (links.h). Callers tell it apart from the host's errors.
inline constexpr int LINK_REFUSED = 0x10000;

// The error of the host call that has just failed. Read it right after
// that call, before any other.
inline host_error last_error() { return {errno != 0 ? errno : EIO}; }

template <class T>
class [[nodiscard]] result {
public:
    result(T value) : value_(std::move(value)) {}
    result(host_error e) : error_(e.code != 0 ? e.code : EIO) {}

    explicit operator bool() const { return error_ == 0; }
    int error() const { return error_; }
    T& operator*() { return value_; }
    const T& operator*() const { return value_; }
    T* operator->() { return &value_; }
    const T* operator->() const { return &value_; }

private:
    T value_{};
    int error_ = 0;
};

template <>
class [[nodiscard]] result<void> {
public:
    result() = default;
    result(host_error e) : error_(e.code != 0 ? e.code : EIO) {}
    explicit operator bool() const { return error_ == 0; }
    int error() const { return error_; }

private:
    int error_ = 0;
};

using status = result<void>;

}  // namespace int21
