#pragma once
// What the format walkers share (walk.cpp): the pages of one walk, each read
// once, the key before, the order and uniqueness checks, and the fault that
// ends the walk. Each format's walker lives in the format's own source.

#include "header_bytes.h"
#include "key_value.h"
#include "walk.h"

#include <unordered_map>
#include <vector>

// Which 512-byte units of a file a walk has read: a bit each, kept in
// chunks for the parts of the file reached, so a sparse file of terabytes
// costs what its tree reaches.
class page_set {
public:
    // False when any unit of [offset, offset + length) was marked before;
    // marks them all.
    bool mark(std::uint64_t offset, std::uint64_t length);

private:
    static constexpr std::uint64_t UNIT = 512, CHUNK_UNITS = 1u << 15;
    std::unordered_map<std::uint64_t, std::vector<bool>> chunks_;
};

class walk_state {
public:
    // `compact`: an IDX in FoxPro's compact form.
    walk_state(index_format format, bool compact, const index_key& key, std::uint64_t size, const byte_reader& read,
               key_visitor& visitor, const walk_options& options, const walk_part& part = {});

    const index_format format;
    const index_key& key;
    const tag_tree& tree;
    walk_result result;

    // The page of `length` bytes (the tree's page size when 0) at `offset`,
    // pointed to from page `from`, at `depth` (1: the root), read once. It
    // stays valid until a page of the same depth is read. Empty after
    // recording why it cannot be had.
    std::string_view page(std::uint64_t offset, std::uint64_t from, unsigned depth, std::size_t length = 0);
    // After page() gave nothing: whether the page was left to another part
    // (its walker then goes on as if it had walked it).
    bool skipped() const { return skipped_; }
    // A walk in parts: the pages met at the split, and the part's first and
    // last keys (when it gave any).
    std::uint64_t split_pages() const { return split_pages_; }
    bool keyed() const { return have_previous_; }
    const std::string& first_key() const { return first_key_; }
    const std::string& last_key() const { return previous_; }
    // Records the fault that ends the walk; false.
    bool fail(walk_rule rule, std::uint64_t page, std::uint64_t target = 0);

    bool type_settled() const { return settled_; }
    // Settles the key type, when no key has gone yet, from the keys of the
    // first leaf that has any (where the walk's keys start).
    void settle_type(const std::vector<std::string_view>& sample);
    value_type type() const { return result.type; }
    // The byte a compressed format cut from the end of a key: a blank for
    // text, NUL for numbers and dates.
    char fill() const { return type() == value_type::numeric || type() == value_type::date ? '\0' : ' '; }

    // Gives the next key in the tag's order after checking it against the
    // one before; false when the walk ends there.
    bool emit(std::uint32_t record, std::string_view value, std::uint64_t page);

    // Pages of a tree read in reverse, for a tag kept ascending and walked
    // from its highest key (CDX, IDX and NSX descending tags).
    bool reversed() const { return reversed_; }

    // A buffer of the given depth for the keys a compressed page holds,
    // decoded before they go out.
    std::string& keys_buffer(unsigned depth) { return buffers_[depth]; }

private:
    std::uint64_t size_;
    const byte_reader& read_;
    key_visitor& visitor_;
    const walk_options& options_;
    std::uint64_t first_page_, alignment_;
    bool reversed_;
    bool settled_ = false;
    std::vector<std::string> pages_, buffers_;
    page_set seen_;
    std::string previous_;
    bool have_previous_ = false;
    // A walk in parts (walk_tag_part).
    walk_part part_;
    bool skipped_ = false;
    std::uint64_t split_pages_ = 0;
    std::string first_key_;
    bool owns_keys() const;
};

// The keys of a page settle_type looks at: up to 64 of them.
inline constexpr std::size_t SAMPLE_KEYS = 64;

// Settles the key type, when no key has gone yet, from the `count` keys of
// a page, `key(i)` the i-th.
template <class Key>
void settle_from_page(walk_state& walk, std::size_t count, Key key) {
    if (walk.type_settled() || count == 0) return;
    std::vector<std::string_view> sample;
    for (std::size_t i = 0; i < count && i < SAMPLE_KEYS; ++i) sample.push_back(key(i));
    walk.settle_type(sample);
}

// Gives the `count` keys of a leaf, `key(i)` and `record(i)` the i-th as
// the page keeps them, in the walk's order; false when the walk ends.
template <class Key, class Record>
bool emit_page(walk_state& walk, std::size_t count, Key key, Record record, std::uint64_t page) {
    settle_from_page(walk, count, key);
    for (std::size_t i = 0; i < count; ++i) {
        std::size_t k = walk.reversed() ? count - 1 - i : i;
        if (!walk.emit(record(k), key(k), page)) return false;
    }
    return true;
}

void walk_ntx_tree(walk_state& walk);
void walk_ndx_tree(walk_state& walk);
void walk_mdx_tree(walk_state& walk);
// CDX tags and compact IDX.
void walk_compact_tree(walk_state& walk);
void walk_plain_idx_tree(walk_state& walk);
void walk_nsx_tree(walk_state& walk);
