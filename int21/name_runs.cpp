#include "name_runs.h"

#include <algorithm>
#include <cstring>

namespace int21 {

// A coded name: the count of leading bytes it shares with the name before
// it, the count of the bytes that follow, its type, those bytes. Host
// names are at most 255 bytes, so each count is one byte.
void name_runs::add(const char* name, unsigned char type) {
    std::size_t len = std::strlen(name), shared = 0;
    while (shared < len && shared < previous_.size() && previous_[shared] == name[shared]) ++shared;
    coding_.push_back(static_cast<char>(shared));
    coding_.push_back(static_cast<char>(len - shared));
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
    auto shared = static_cast<unsigned char>(run[c.at]);
    auto rest = static_cast<unsigned char>(run[c.at + 1]);
    c.type = static_cast<unsigned char>(run[c.at + 2]);
    std::memcpy(c.name + shared, run.data() + c.at + 3, rest);
    c.name[shared + rest] = '\0';
    c.at += 3 + rest;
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
