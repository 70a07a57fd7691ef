#include "name_runs.h"

#include <algorithm>
#include <cstring>

namespace int21 {

namespace {

// A count below 255 is one byte; a larger one (a Windows name takes up to
// 765 bytes of UTF-8) is 255 and two bytes, low byte first.
void put_count(std::string& out, std::size_t n) {
    if (n < 255) {
        out.push_back(static_cast<char>(n));
        return;
    }
    out.push_back(static_cast<char>(255));
    out.push_back(static_cast<char>(n & 0xff));
    out.push_back(static_cast<char>(n >> 8));
}

std::size_t get_count(const std::string& in, std::size_t& at) {
    auto byte = [&] { return static_cast<unsigned char>(in[at++]); };
    std::size_t n = byte();
    if (n < 255) return n;
    n = byte();
    return n | std::size_t{byte()} << 8;
}

}  // namespace

// A coded name: the count of leading bytes it shares with the name before
// it, the count of the bytes that follow, its type, those bytes.
void name_runs::add(const char* name, unsigned char type) {
    std::size_t len = std::strlen(name), shared = 0;
    while (shared < len && shared < previous_.size() && previous_[shared] == name[shared]) ++shared;
    put_count(coding_, shared);
    put_count(coding_, len - shared);
    coding_.push_back(static_cast<char>(type));
    coding_.append(name + shared, len - shared);
    previous_.assign(name, len);
    ++count_;
}

void name_runs::end_run() {
    if (coding_.empty()) return;
    runs_.push_back(coding_);  // a copy of its own size
    coding_.clear();
    previous_.clear();
}

bool name_runs::advance(cursor& c) {
    const std::string& run = runs_[c.run];
    if (c.at >= run.size()) return false;
    std::size_t at = c.at;
    std::size_t shared = get_count(run, at);
    std::size_t rest = get_count(run, at);
    c.type = static_cast<unsigned char>(run[at++]);
    std::memcpy(c.name + shared, run.data() + at, rest);
    c.name[shared + rest] = '\0';
    c.at = at + rest;
    return true;
}

void name_runs::start(before_fn before) {
    end_run();
    coding_.shrink_to_fit();
    before_ = before;
    cursors_.assign(runs_.size(), cursor{});
    heap_.clear();
    for (std::size_t i = 0; i < runs_.size(); ++i) {
        cursors_[i].run = i;
        if (advance(cursors_[i])) heap_.push_back(i);
    }
    std::make_heap(heap_.begin(), heap_.end(), [this](std::size_t a, std::size_t b) {
        return before_(cursors_[b].name, cursors_[a].name) || (!before_(cursors_[a].name, cursors_[b].name) && b < a);
    });
}

bool name_runs::next(char* name, unsigned char& type) {
    if (heap_.empty()) return false;
    auto later = [this](std::size_t a, std::size_t b) {
        return before_(cursors_[b].name, cursors_[a].name) || (!before_(cursors_[a].name, cursors_[b].name) && b < a);
    };
    std::pop_heap(heap_.begin(), heap_.end(), later);
    cursor& c = cursors_[heap_.back()];
    std::strcpy(name, c.name);
    type = c.type;
    if (advance(c)) std::push_heap(heap_.begin(), heap_.end(), later);
    else heap_.pop_back();
    return true;
}

void name_runs::clear() {
    runs_.clear();
    runs_.shrink_to_fit();
    coding_.clear();
    previous_.clear();
    count_ = 0;
    cursors_.clear();
    heap_.clear();
}

}  // namespace int21
