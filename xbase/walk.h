#pragma once
// Every key of a tag, walked from its tree in the tag's own order, as the
// engines walk it: NTX (also with several tags and as a large file), NDX,
// MDX, CDX and compact IDX (every page size, the large variant), FoxBASE's
// IDX, NSX. Pure functions over the byte reader; one walker per format, in
// the format's own source.
//
// A walk reads each page of the tree once, in a read of the page's length,
// and keeps only the pages on the way from the root to the page in hand
// (at most MAX_DEPTH of them) and the key before: its memory does not grow
// with the number of keys. Each key goes to a visitor as it is found, with
// its record number; nothing is collected.
//
// The walk also checks that the tree holds together, and stops at the
// first fault, naming the rule and the page:
//   - a page outside the file (past its end, off the format's page
//     boundaries, or on the file's or the tag's header);
//   - a page reached twice (a loop, or two pointers to one page);
//   - a tree deeper than MAX_DEPTH levels, more than any real file holds;
//   - a key out of the tag's order (ascending or descending as the tag
//     says; character keys by their bytes, numbers and dates by value);
//   - a count or entry that does not fit its page;
//   - a key equal to the one before in a unique tag;
//   - a page that is none of the format's kinds of page.
// A tag that passes is whole: what its keys say of the table is for the
// caller to check (see key_visitor). A file whose header points outside
// itself (a root page past its end) is not described as its format at
// all: read_index probes it and says which format it resembled and which
// check failed ("its root page lies outside the file"), and a check counts
// that as broken.
//
// In short:
//     struct counter : key_visitor {
//         bool key(std::uint32_t record, std::string_view value) override { ...; return true; }
//     } v;
//     walk_result r = walk_tag(description, tag, file_size, reader, v);
//     // r.whole(), or r.fault (walk_rule_text) at r.page pointing to r.target;
//     // r.keys, r.depth; values by decode_key(format, tree, r.type, value).
//
// Key values are kept as each format keeps them (key_value decodes them):
// NTX as text (numbers written so that they sort as text, dates as
// YYYYMMDD, logicals T and F), CDX, IDX and NSX numbers and dates as
// doubles whose bytes sort, NDX and MDX as doubles and BCD numbers. Where
// the header says the key's type (MDX, NSX, an NDX's character keys) the
// walk decodes by it; where it does not (NTX, CDX, IDX, the numbers and
// dates of an NDX) the caller may say it (the key expression compiled
// against the table gives it: xbase_expression::type()), and otherwise the
// walk takes it from the key expression where its text decides (UPPER(...)
// is text, -QTY a number), else from the form of the keys of the first
// leaf it reads (resolve_key_type).

#include "xbase.h"

#include <atomic>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

// Levels a walk goes down at most: two entries a page over more levels
// would hold more keys than the largest file of any format can address.
inline constexpr unsigned MAX_DEPTH = 32;

enum class walk_rule {
    none,
    page_outside,    // a page outside the file, off its page boundaries or on a header
    page_twice,      // a page reached twice: a loop, or two pointers to one page
    too_deep,        // a tree deeper than MAX_DEPTH
    out_of_order,    // a key out of the tag's order
    count_overflow,  // a count or an entry that does not fit its page
    duplicate,       // a key equal to the one before, in a unique tag
    not_a_page,      // a page of no kind the format has
};

// "a page outside the file", "a page reached twice", ...
const char* walk_rule_text(walk_rule rule);

enum class walk_outcome {
    whole,       // every key walked, no rule broken
    broken,      // a rule broken: fault, page and target say where
    unreadable,  // the host could not read a page
    stopped,     // the visitor asked to stop
};

struct walk_result {
    walk_outcome outcome = walk_outcome::whole;
    walk_rule fault = walk_rule::none;
    // The page the fault was found in (for a pointer, the page holding it;
    // the tag's header for its root), and the page it points to.
    std::uint64_t page = 0;
    std::uint64_t target = 0;
    std::uint64_t keys = 0;    // keys given to the visitor
    std::uint64_t pages = 0;   // pages read
    unsigned depth = 0;        // levels of the deepest page read (1: the root alone)
    value_type type = value_type::character;  // the type the keys were decoded by

    bool whole() const { return outcome == walk_outcome::whole; }
};

// What a walk gives, key by key. `value` is the stored key, whole (the
// tag's key length, with the padding a compressed format cut restored),
// valid only during the call; decode it with decode_key. The memory a
// visitor keeps is its own (check.h: a sum for each run of records, or a
// mark for each record).
class key_visitor {
public:
    virtual ~key_visitor() = default;
    // Once, before the first key: the type the keys are decoded by.
    virtual void begin(value_type) {}
    // Each key in the tag's order; false stops the walk (outcome stopped).
    virtual bool key(std::uint32_t record, std::string_view value) = 0;
};

struct walk_options {
    // The key's type when the caller knows it (from the table); used where
    // the header stores none.
    std::optional<value_type> type;
};

// Walks tag `tag` of `file` (as read_index described it) in a file of
// `size` bytes. A probed file has no tree: its walk is whole and empty.
walk_result walk_tag(const index_description& file, std::size_t tag, std::uint64_t size, const byte_reader& read,
                     key_visitor& visitor, const walk_options& options = {});

// A walk of a tree in parts, side by side (keylist --check of a large
// index): the pages at depth `split` are counted in the walk's order, and
// a part walks only the subtrees numbered [first, last) below that depth;
// the few pages above it every part reads. A key that lies above the split
// (an NTX or NSX branch page's own keys) goes to the part of the subtree
// before it, or to the part that starts at 0 when none is before it. So
// the parts' keys, one part after the other, are the walk's keys.
//
// Each part checks its own keys' order; the order from one part to the
// next (its last key against the next one's first) is checked by
// parts_in_order. The pages at and below the split are marked in `seen`,
// which the parts share: a page two subtrees point to is reached twice in
// whichever part comes second. Any part that is not whole, or parts whose
// keys are not in order across them, or that settled the key type apart,
// leave the verdict to one walk of the whole tree, which names the first
// fault as the walk meets it.
class shared_page_set {
public:
    // The 512-byte units of a file of `size` bytes, a bit each.
    explicit shared_page_set(std::uint64_t size);
    // False when any unit of [offset, offset + length) was marked before;
    // marks them all.
    bool mark(std::uint64_t offset, std::uint64_t length);

private:
    std::vector<std::atomic<std::uint64_t>> words_;
};

struct walk_part {
    unsigned split = 0;  // 0: the whole tree in one part
    std::uint64_t first = 0, last = 0;
    shared_page_set* seen = nullptr;
    // The pages above the split marked in `seen` too: a walk that counts
    // the subtrees (an empty range) marks them so before the parts start,
    // so that a subtree's pointer to one of them is a page reached twice.
    bool mark_above = false;
};

struct part_result {
    walk_result walk;
    std::uint64_t split_pages = 0;  // pages met at depth `split`, walked or not
    bool keyed = false;             // whether the part gave any key
    std::string first_key, last_key;
};

// Walks the part of tag `tag`'s tree that `part` names. A part whose range
// is empty reads only the pages above the split: it counts the subtrees.
part_result walk_tag_part(const index_description& file, std::size_t tag, std::uint64_t size, const byte_reader& read,
                          key_visitor& visitor, const walk_options& options, const walk_part& part);

// Whether the parts' keys, one part after the other, keep the tag's order
// (and, in a unique tag, are each above the last).
bool parts_in_order(const index_description& file, std::size_t tag, const std::vector<part_result>& parts);

// A key value decoded by its type, in its format's encoding.
struct key_value {
    value_type type = value_type::character;  // character when the bytes are no value of the type asked
    // C: the stored bytes; N: the number as JSON writes it ("-4903.11",
    // "487", "1.5e+20"); D: "YYYYMMDD", or "" for an empty date; L: "T" or "F".
    std::string text;
    double number = 0;  // N: the number
};

key_value decode_key(index_format format, const tag_tree& tree, value_type type, std::string_view value);

// What a key expression's text says of its type, without the table: text
// for string functions and literals and what is joined to them, a number
// for arithmetic and numeric functions, a logical for comparisons; none
// for a field alone, whose type only the table knows.
std::optional<value_type> expression_key_type(std::string_view expression);

// The key type of a tag whose header stores none: what the caller or the
// expression says, else what the keys of the first leaf read look like in
// the format's encoding (`sample`: those keys, whole; for a compressed
// format with its cut padding as NUL bytes).
value_type resolve_key_type(index_format format, const index_key& key, const walk_options& options,
                          const std::vector<std::string_view>& sample);
