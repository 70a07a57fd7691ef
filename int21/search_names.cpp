/*
 * Gathers names with their sort keys, then serves them by index in one of two ways, chosen by
 * whether a run was ever coded. Without runs, the sorted entries answer directly. With runs,
 * finish codes the remainder and starts the merge, and make_ready must reach an index before name
 * or listed may ask for it.
 */
#include "search_names.h"

#include "name_fold.h"

#include <algorithm>
#include <cstring>

namespace int21 {
namespace {

// A folder of more matching names than this keeps them in coded runs of
// this many.
constexpr std::size_t RUN_NAMES = 16384;

bool before(const char* a, const char* b) { return name_before(a, b); }

}  // namespace

void search_names::add(std::string_view name, unsigned char listed) {
    // Offsets stay valid when the pools grow and move; pointers would not.
    entries_.push_back({static_cast<std::uint32_t>(pool_.size()), static_cast<std::uint32_t>(keys_.size()), listed});
    pool_.append(name);
    pool_.push_back('\0');
    append_order_key(keys_, name);
    keys_.push_back('\0');
    if (entries_.size() == RUN_NAMES) code_run();
}

void search_names::sort_entries() {
    const char* pool = pool_.data();
    const char* keys = keys_.data();
    std::sort(entries_.begin(), entries_.end(), [pool, keys](const entry& a, const entry& b) {
        int by_key = std::strcmp(keys + a.key, keys + b.key);
        return by_key != 0 ? by_key < 0 : std::strcmp(pool + a.name, pool + b.name) < 0;
    });
}

// The names gathered so far, sorted, as one more run.
void search_names::code_run() {
    sort_entries();
    for (const entry& e : entries_) runs_.add(pool_.data() + e.name, e.listed);
    runs_.end_run();
    pool_.clear();
    keys_.clear();
    entries_.clear();
}

void search_names::finish(std::size_t ring) {
    if (runs_.empty()) {
        sort_entries();
        count_ = entries_.size();
        return;
    }
    code_run();
    pool_.shrink_to_fit();
    keys_.shrink_to_fit();
    entries_.shrink_to_fit();
    runs_.start(before);
    count_ = runs_.size();
    // At least one slot, since the ring's size is the divisor in every lookup.
    made_.resize(std::max<std::size_t>(ring, 1));
}

void search_names::make_ready(std::size_t end) {
    if (runs_.empty()) return;
    for (; made_count_ < end; ++made_count_) {
        // With a ring of 4, name 5 goes into slot 1 and overwrites name 1.
        made_name& m = made_[made_count_ % made_.size()];
        // Breaking skips the increment, so made_count_ counts only names really made.
        if (!runs_.next(m.name, m.listed)) break;
    }
}

const char* search_names::name(std::size_t index) const {
    if (runs_.empty()) return pool_.data() + entries_[index].name;
    return made_[index % made_.size()].name;
}

unsigned char search_names::listed(std::size_t index) const {
    if (runs_.empty()) return entries_[index].listed;
    return made_[index % made_.size()].listed;
}

void search_names::clear() {
    pool_.clear();
    pool_.shrink_to_fit();
    keys_.clear();
    keys_.shrink_to_fit();
    entries_.clear();
    entries_.shrink_to_fit();
    runs_.clear();
    made_.clear();
    made_.shrink_to_fit();
    // Left standing, this count would make make_ready skip the first names of the next merge.
    made_count_ = 0;
    count_ = 0;
}

}  // namespace int21
