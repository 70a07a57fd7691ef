#pragma once
// The names a search hands out, in the order matches come in (name_before:
// case-blind by order_key, the same on every host, then byte order), with a byte of what the host's listing said
// of each. The folder is read once, at find first: its matching names are
// kept in one pool and sorted, so that find next is a step, never a new
// scan. A big folder's names are kept in coded runs instead (name_runs.h),
// merged as they are handed out into a ring of the last names made.

#include "host_limits.h"
#include "name_runs.h"

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

namespace int21 {

class search_names {
public:
    void add(std::string_view name, unsigned char listed);
    // All names are in: they are sorted, or their runs are started. A name
    // made from the runs stays in the ring for `ring` names after it.
    void finish(std::size_t ring);
    std::size_t count() const { return count_; }

    // The names below `end` made from the runs, in order (nothing to make
    // when the names are in the pool).
    void make_ready(std::size_t end);
    // Name `index` and its byte: from the pool, or from the ring, where it
    // is while fewer than `ring` names have been made after it.
    const char* name(std::size_t index) const;
    unsigned char listed(std::size_t index) const;

    void clear();

private:
    struct entry {
        std::uint32_t name;    // offset into the pool
        std::uint32_t key;     // offset into the pool of fold keys
        unsigned char listed;  // as the host's listing reports it
    };
    struct made_name {
        char name[HOST_NAME_ROOM];
        unsigned char listed;
    };
    void sort_entries();
    void code_run();

    std::string pool_;  // the names, each NUL-terminated
    std::string keys_;  // their fold keys, each NUL-terminated
    std::vector<entry> entries_;
    std::size_t count_ = 0;
    name_runs runs_;
    std::vector<made_name> made_;
    std::size_t made_count_ = 0;
};

}  // namespace int21
