// The walk of one tag's tree: the format's walker goes down its pages and
// gives its keys here, which checks them and hands them to the visitor.
#include "walkers.h"

// Walks one tag's tree and reports either that it holds together or the first thing that stopped
// it. walk_tag and walk_tag_part build a walk_state and pick the format's walker, which fetches
// pages through page() and hands keys back through emit(). page() bounds, numbers and marks a page
// before reading it; emit() compares a key with the one before and passes it to the visitor. Both
// leave their verdict in the shared result, and the walker stops on it. When a tree is walked in
// parts, the parts meet only in a shared_page_set, and parts_in_order then compares the keys where
// they join.
bool page_set::mark(std::uint64_t offset, std::uint64_t length) {
    bool fresh = true;
    for (std::uint64_t unit = offset / UNIT; unit * UNIT < offset + length; ++unit) {
        auto& chunk = chunks_[unit / CHUNK_UNITS];
        if (chunk.empty()) chunk.resize(CHUNK_UNITS);
        // This is vector<bool>'s proxy reference, not a copy, so the assignment below changes the
        // chunk itself.
        auto bit = chunk[unit % CHUNK_UNITS];
        if (bit) fresh = false;
        bit = true;
    }
    return fresh;
}

const char* walk_rule_text(walk_rule rule) {
    switch (rule) {
    case walk_rule::none: return "none";
    case walk_rule::page_outside: return "a page outside the file";
    case walk_rule::page_twice: return "a page reached twice";
    case walk_rule::too_deep: return "a tree deeper than any real file's";
    case walk_rule::out_of_order: return "keys out of the tag's order";
    case walk_rule::count_overflow: return "a count that does not fit its page";
    case walk_rule::duplicate: return "a duplicate key in a unique tag";
    case walk_rule::not_a_page: return "a page of no kind the format has";
    }
    return "?";
}

namespace {

// Where a format's tree pages may lie: past the file's first header, on
// boundaries of these bytes.
struct page_rules {
    std::uint64_t first_page, alignment;
};

page_rules rules_of(index_format format, bool compact) {
    switch (format) {
    case index_format::ntx:
    case index_format::nsx: return {1024, 1024};
    case index_format::mdx: return {1024, 512};
    case index_format::cdx: return {1024, 512};
    // The unsigned literals matter: the choice is made at run time, so plain ints would be a
    // narrowing conversion inside the braces.
    case index_format::idx: return {compact ? 1024u : 512u, 512};
    default: return {512, 512};
    }
}

}  // namespace

// The added word covers the remainder of both divisions: 40000 bytes give 78 whole units, 78 / 64
// is 1, and two words hold units 0 to 127.
shared_page_set::shared_page_set(std::uint64_t size) : words_(size / 512 / 64 + 1) {}

// The range must lie inside the size given to the constructor, since the word index is not checked
// here; page() tests the bounds before it marks.
bool shared_page_set::mark(std::uint64_t offset, std::uint64_t length) {
    bool fresh = true;
    for (std::uint64_t unit = offset / 512; unit * 512 < offset + length; ++unit) {
        std::uint64_t bit = std::uint64_t{1} << (unit % 64);
        // fetch_or returns the word as it was, so when two parts mark one unit at the same moment
        // exactly one of them finds it clear. Relaxed order is enough because no other data is
        // passed through the bit.
        if (words_[unit / 64].fetch_or(bit, std::memory_order_relaxed) & bit) fresh = false;
    }
    return fresh;
}

// Keeps references to the key, reader, visitor and options, which must outlive the walk; the part
// is copied. The per-depth slots run from 0 to MAX_DEPTH + 1, so each depth that page() accepts
// has one.
walk_state::walk_state(index_format format, bool compact, const index_key& key, std::uint64_t size,
                       const byte_reader& read, key_visitor& visitor, const walk_options& options,
                       const walk_part& part)
    : format(format), key(key), tree(key.tree), size_(size), read_(read), visitor_(visitor), options_(options),
      pages_(MAX_DEPTH + 2), buffers_(MAX_DEPTH + 2), part_(part) {
    auto rules = rules_of(format, compact);
    first_page_ = rules.first_page;
    alignment_ = rules.alignment;
    // NTX, NDX and MDX keep a descending tag's keys from the highest down;
    // CDX, IDX and NSX keep them ascending and walk them from the end.
    reversed_ = key.descending && (format == index_format::cdx || format == index_format::idx ||
                                   format == index_format::nsx);
    // The tag's own header is no page of its tree.
    if (tree.header_length > 0) seen_.mark(tree.header, tree.header_length);
}

// Only the first fault is kept, and a stopped or unreadable outcome is not overwritten. The
// constant false lets a caller return the call directly.
bool walk_state::fail(walk_rule rule, std::uint64_t page, std::uint64_t target) {
    if (result.outcome == walk_outcome::whole) {
        result.outcome = walk_outcome::broken;
        result.fault = rule;
        result.page = page;
        result.target = target;
    }
    return false;
}

std::string_view walk_state::page(std::uint64_t offset, std::uint64_t from, unsigned depth, std::size_t length) {
    skipped_ = false;
    if (length == 0) length = tree.page_size;
    if (depth > MAX_DEPTH) {
        fail(walk_rule::too_deep, from, offset);
        return {};
    }
    // The length is compared with what remains after the offset, so a huge offset from a damaged
    // page cannot wrap the sum. With size 4096, offset 3584 and length 1024, only 512 bytes remain
    // and the page is refused.
    if (offset < first_page_ || offset % alignment_ != 0 || offset > size_ || length > size_ - offset) {
        fail(walk_rule::page_outside, from, offset);
        return {};
    }
    // Counting goes on past the part's range, so every part gives a subtree the same number. For
    // the range 2 to 4, pages 0 and 1 are skipped, 2 and 3 are read, and later ones are skipped. A
    // skipped page must return before the marking below, or its own part would find it already
    // reached.
    if (part_.split && depth == part_.split) {
        std::uint64_t n = split_pages_++;
        if (n < part_.first || n >= part_.last) {
            skipped_ = true;
            return {};
        }
    }
    // Each part reads the pages above the split, so marking those in the shared set by default
    // would make the second part fail on the root.
    bool shared = part_.split && part_.seen && (depth >= part_.split || part_.mark_above);
    if (!(shared ? part_.seen->mark(offset, length) : seen_.mark(offset, length))) {
        fail(walk_rule::page_twice, from, offset);
        return {};
    }
    auto r = read_(offset, length);
    if (r.status == read_status::past_end) {
        fail(walk_rule::page_outside, from, offset);
        return {};
    }
    if (r.status == read_status::failed) {
        // Here the page named is the one that could not be read, not the one pointing to it as in
        // fail().
        result.outcome = walk_outcome::unreadable;
        result.page = offset;
        return {};
    }
    ++result.pages;
    if (depth > result.depth) result.depth = depth;
    std::string& kept = pages_[depth];
    // The reader's bytes last only until its next call. The copy in this depth's slot keeps a
    // branch page valid while its children are read.
    kept.assign(r.bytes);
    return kept;
}

void walk_state::settle_type(const std::vector<std::string_view>& sample) {
    if (settled_) return;
    settled_ = true;
    result.type = resolve_key_type(format, key, options_, sample);
    visitor_.begin(result.type);
}

// The subtree met last has number split_pages_ - 1. For the range 2 to 4, keys belong to this part
// while the count is 3 or 4.
bool walk_state::owns_keys() const {
    if (!part_.split) return true;
    if (split_pages_ == 0) return part_.first == 0;
    return split_pages_ - 1 >= part_.first && split_pages_ - 1 < part_.last;
}

bool walk_state::emit(std::uint32_t record, std::string_view value, std::uint64_t page) {
    // Another part's key is passed over with true, so the walker carries on.
    if (!owns_keys()) return true;
    if (!settled_) settle_type({value});
    if (!have_previous_) first_key_.assign(value);
    if (have_previous_) {
        int c = compare_keys(tree.order, previous_, value);
        // A positive result means the previous key sorts after this one, which is a fault only in
        // an ascending tag. Equal keys pass here and fail below only if the tag is unique.
        if (key.descending ? c < 0 : c > 0) return fail(walk_rule::out_of_order, page);
        if (c == 0 && key.unique) return fail(walk_rule::duplicate, page);
    }
    previous_.assign(value);
    have_previous_ = true;
    // Counted before the visitor is called, so the key on which it stops is included.
    ++result.keys;
    if (!visitor_.key(record, value)) {
        result.outcome = walk_outcome::stopped;
        return false;
    }
    return true;
}

namespace {

void walk_tree(walk_state& walk, const index_description& file) {
    switch (file.format) {
    case index_format::ntx: walk_ntx_tree(walk); break;
    case index_format::ndx: walk_ndx_tree(walk); break;
    case index_format::mdx: walk_mdx_tree(walk); break;
    case index_format::cdx: walk_compact_tree(walk); break;
    case index_format::idx: file.compact ? walk_compact_tree(walk) : walk_plain_idx_tree(walk); break;
    case index_format::nsx: walk_nsx_tree(walk); break;
    case index_format::probed: break;
    }
    // A tree that gave no key has not settled its type yet; this makes sure the visitor still gets
    // its one begin().
    walk.settle_type({});
}

}  // namespace

walk_result walk_tag(const index_description& file, std::size_t tag, std::uint64_t size, const byte_reader& read,
                     key_visitor& visitor, const walk_options& options) {
    // The visitor gets begin() here too, and the default result reads as whole with no keys.
    if (file.format == index_format::probed || tag >= file.keys.size()) {
        visitor.begin(value_type::character);
        return {};
    }
    walk_state walk(file.format, file.compact, file.keys[tag], size, read, visitor, options);
    walk_tree(walk, file);
    return walk.result;
}

part_result walk_tag_part(const index_description& file, std::size_t tag, std::uint64_t size, const byte_reader& read,
                          key_visitor& visitor, const walk_options& options, const walk_part& part) {
    part_result r;
    if (file.format == index_format::probed || tag >= file.keys.size()) {
        visitor.begin(value_type::character);
        return r;
    }
    walk_state walk(file.format, file.compact, file.keys[tag], size, read, visitor, options, part);
    walk_tree(walk, file);
    r.walk = walk.result;
    r.split_pages = walk.split_pages();
    r.keyed = walk.keyed();
    if (r.keyed) {
        r.first_key = walk.first_key();
        r.last_key = walk.last_key();
    }
    return r;
}

// The tag must exist, and the parts must come in the order of their ranges. Only keys are
// compared, not the parts' outcomes or settled types.
bool parts_in_order(const index_description& file, std::size_t tag, const std::vector<part_result>& parts) {
    const index_key& key = file.keys[tag];
    const part_result* before = nullptr;
    for (const part_result& p : parts) {
        // A part without keys leaves the earlier one in place: if one part ends at D, the next is
        // empty and the third starts at F, then D is compared with F.
        if (!p.keyed) continue;
        if (before) {
            int c = compare_keys(key.tree.order, before->last_key, p.first_key);
            if (key.descending ? c < 0 : c > 0) return false;
            if (c == 0 && key.unique) return false;
        }
        before = &p;
    }
    return true;
}
