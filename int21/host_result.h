#pragma once
// What a host call gave: its value, or the host's error number (errno) and
// the name of the call that failed. Every routine of this layer answers
// this way; doslib/ alone turns a failure into a DOS result (-1 or a null
// pointer).

#include <cerrno>
#include <utility>

namespace int21 {

struct host_error {
    int code;
    const char* call = nullptr;  // the host call that failed; null for a rule of this layer's
};

// This layer's own error, which no host call gives: a symbolic link that is
// not followed, because its owner is neither the user running the program
// nor root (links.h). Callers tell it apart from the host's errors.
inline constexpr int LINK_REFUSED = 0x10000;

// The error of the host call `call` that has just failed. Read it right
// after that call, before any other.
inline host_error last_error(const char* call) { return {errno != 0 ? errno : EIO, call}; }

template <class T>
class [[nodiscard]] result {
public:
    result(T value) : value_(std::move(value)) {}
    result(host_error e) : error_(e.code != 0 ? e.code : EIO), call_(e.call) {}

    explicit operator bool() const { return error_ == 0; }
    int error() const { return error_; }
    // The failure as it came, to be passed on (TRY does).
    host_error failure() const { return {error_, call_}; }
    T& operator*() { return value_; }
    const T& operator*() const { return value_; }
    T* operator->() { return &value_; }
    const T* operator->() const { return &value_; }
    T release_value() { return std::move(value_); }

private:
    T value_{};
    int error_ = 0;
    const char* call_ = nullptr;
};

template <>
class [[nodiscard]] result<void> {
public:
    result() = default;
    result(host_error e) : error_(e.code != 0 ? e.code : EIO), call_(e.call) {}
    explicit operator bool() const { return error_ == 0; }
    int error() const { return error_; }
    host_error failure() const { return {error_, call_}; }
    void release_value() {}

private:
    int error_ = 0;
    const char* call_ = nullptr;
};

using status = result<void>;

}  // namespace int21

// The value of a result, or, when it failed, a return of its failure from
// the function TRY is used in, the failing call's name kept:
//   auto file = TRY(open_at(dir, name, O_RDONLY));
// (a statement expression, which GCC and Clang take).
#define TRY(expression)                                      \
    ({                                                       \
        auto&& try_result_ = (expression);                   \
        if (!try_result_) return try_result_.failure();      \
        try_result_.release_value();                         \
    })
