#pragma once
// A host descriptor owned by several objects, closed when the last goes.
// Not std::shared_ptr: its count is kept in a polymorphic object, which a
// sanitizer build cannot check when no descriptor is left to the process
// (its check of the object's memory needs one), as when a run starts with
// the fewest descriptors.

#include "unique_fd.h"

#include <atomic>
#include <utility>

namespace int21 {

class shared_fd {
public:
    shared_fd() = default;
    // Empty when `fd` is.
    explicit shared_fd(unique_fd fd) : held_(fd ? new held{std::move(fd)} : nullptr) {}
    shared_fd(const shared_fd& other) noexcept : held_(other.held_) {
        if (held_) held_->count.fetch_add(1, std::memory_order_relaxed);
    }
    shared_fd(shared_fd&& other) noexcept : held_(std::exchange(other.held_, nullptr)) {}
    shared_fd& operator=(shared_fd other) noexcept {
        std::swap(held_, other.held_);
        return *this;
    }
    ~shared_fd() { reset(); }

    void reset() {
        if (held_ && held_->count.fetch_sub(1, std::memory_order_acq_rel) == 1) delete held_;
        held_ = nullptr;
    }
    int get() const { return held_ ? held_->fd.get() : -1; }
    explicit operator bool() const { return held_ != nullptr; }
    // The same descriptor, held by both.
    friend bool operator==(const shared_fd& a, const shared_fd& b) { return a.held_ == b.held_; }

private:
    struct held {
        unique_fd fd;
        std::atomic<long> count{1};
    };
    held* held_ = nullptr;
};

}  // namespace int21
