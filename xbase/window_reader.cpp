#include "xbase.h"

#include <algorithm>

read_bytes window_reader::operator()(std::uint64_t offset, std::size_t count) {
    if (offset > size_ || count > size_ - offset) return {read_status::past_end, {}};
    in_place_ = false;
    if (count == 0) return {read_status::ok, {}};
    if (have_ == 0 || offset < at_ || offset + count > at_ + have_) {
        if (peek_) {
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
