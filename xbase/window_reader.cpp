/*
 * Serves byte ranges of a file as views into buffered bytes, calling the fill function only when
 * no buffer holds the whole range. Both readers first check the range against the file size. One
 * keeps a single window of the last fill; the other keeps several blocks and replaces the least
 * recently used.
 */
#include "xbase.h"

#include <algorithm>

read_bytes window_reader::operator()(std::uint64_t offset, std::size_t count) {
    // Testing offset first keeps the subtraction from wrapping, and offset + count below cannot
    // overflow.
    if (offset > size_ || count > size_ - offset) return {read_status::past_end, {}};
    in_place_ = false;
    if (count == 0) return {read_status::ok, {}};
    if (have_ == 0 || offset < at_ || offset + count > at_ + have_) {
        if (peek_) {
            // A peeked range leaves the window and its bounds untouched, so later calls can still
            // hit it.
            if (const char* held = peek_(offset, count)) {
                last_read_ = static_cast<long long>(count);
                filled_ += count;
                in_place_ = true;
                return {read_status::ok, std::string_view(held, count)};
            }
        }
        if (window_.size() < count) window_.resize(count);
        last_read_ = fill_(offset, window_.data(), count);
        if (last_read_ < 0) {
            // The buffer may be partly overwritten, so its old range must not match again.
            have_ = 0;
            return {read_status::failed, {}};
        }
        filled_ += count;
        at_ = offset;
        have_ = static_cast<std::size_t>(last_read_);
        if (have_ < count) return {read_status::past_end, {}};
    }
    return {read_status::ok, std::string_view(window_.data() + (offset - at_), count)};
}

read_bytes block_reader::operator()(std::uint64_t offset, std::size_t count) {
    if (offset > size_ || count > size_ - offset) return {read_status::past_end, {}};
    if (count == 0) return {read_status::ok, {}};
    slot* oldest = &slots_[0];
    for (slot& s : slots_) {
        if (s.have && offset >= s.start && offset + count <= s.start + s.have) {
            s.used = ++clock_;
            return {read_status::ok, std::string_view(s.bytes.data() + (offset - s.start), count)};
        }
        // Unfilled slots have used 0 and so go first.
        if (s.used < oldest->used) oldest = &s;
    }
    slot& s = *oldest;
    // The aligned block, or from the part itself when it crosses the
    // block's end (or is longer than a block).
    std::uint64_t start = offset / BLOCK * BLOCK;
    // For example, 10 bytes at 65530 end at 65540, past 65536, so the read starts at 65530.
    if (offset + count > start + BLOCK) start = offset;
    std::size_t length = static_cast<std::size_t>(std::min<std::uint64_t>(std::max(BLOCK, count), size_ - start));
    if (s.bytes.size() < length) s.bytes.resize(length);
    long long got = fill_(start, s.bytes.data(), length);
    // Cleared before the check, so a failed fill leaves no stale match.
    s.have = 0;
    if (got < 0) return {read_status::failed, {}};
    filled_ += static_cast<std::uint64_t>(got);
    s.start = start;
    s.have = static_cast<std::size_t>(got);
    s.used = ++clock_;
    if (offset + count > start + s.have) return {read_status::past_end, {}};
    return {read_status::ok, std::string_view(s.bytes.data() + (offset - start), count)};
}
