// CDX (FoxPro compound) and compact IDX (FoxPro single). Both start with a
// compact index header: options at 14, signature at 15 (1, or 21h in the
// large variant whose pointers are page numbers), page length at 18, and
// the key and FOR texts in the pool at 512, each at the place and length
// that 504-510 give. A CDX's first header is its tag directory's: a compact
// index whose keys are the tag names and whose record numbers point at the
// tags' headers. The tags are listed in the order of their headers in the
// file, the order they were made, as the engines number them.
//
// The tree: interior nodes of entries (key, record number, child, the
// numbers big-endian) whose keys repeat their children's last ones, over
// leaves that hold every key, each packed as the key before cut to its
// duplicate count, its own bytes (kept from the end of the node back), and
// the padding its trailing count cut. A descending tag keeps its keys
// ascending: the engines walk it from the end.
#include "readers.h"
#include "walkers.h"

#include <algorithm>
#include <set>

namespace {

constexpr unsigned UNIQUE = 0x01, CUSTOM = 0x04, FOR = 0x08, COMPACT = 0x20, COMPOUND = 0x40, DIRECTORY = 0x80;
constexpr unsigned SIGNATURE = 0x01, LARGE_SIGNATURE = 0x21;
constexpr std::size_t HEADER = 1024, POOL = 512, POOL_SIZE = 512;

bool marks(const header_bytes& b) {
    return b.size() >= 16 && (b.u8(14) & COMPACT) && (b.u8(15) == SIGNATURE || b.u8(15) == LARGE_SIGNATURE);
}

struct compact_header {
    unsigned options = 0;
    bool large = false;
    std::uint64_t page = 512;
    std::uint64_t root = 0;  // file offset
    unsigned key_length = 0;
    index_key key;
    std::string failed;
};

// A text of the pool at its place and length (the length counts its NUL).
std::string pool_text(const header_bytes& b, unsigned place, unsigned length) {
    return b.text(POOL + place, length);
}

// The longest key a page holds: 240 bytes in 512-byte pages, (page length
// - 12) / 2 - 8 in larger ones (498 to 4,082).
unsigned max_key_length(unsigned page) { return page <= 512 ? 240 : (page - 12) / 2 - 8; }

// The header at `at`. `large`: the file's pointers are page numbers (a
// CDX's tag headers carry signature 1 where the directory carries 21h).
compact_header compact(const header_bytes& b, std::uint64_t size, bool large, std::uint64_t at) {
    compact_header h;
    h.options = b.u8(14);
    h.large = large;
    h.key_length = b.u16(12);
    unsigned page = b.u16(18);
    if (page == 0 && !h.large) page = 512;
    h.page = page;
    std::uint32_t root = b.u32(0);
    h.root = h.large ? std::uint64_t{root} * h.page : root;
    unsigned for_place = b.u16(504), for_length = b.u16(506), key_place = b.u16(508), key_length = b.u16(510);
    bool power_of_two = page != 0 && (page & (page - 1)) == 0;
    if (b.size() < HEADER) h.failed = "the file is shorter than its header";
    else if (!power_of_two || page < 512 || page > 8192) h.failed = "its page length is not 512 to 8192 bytes";
    else if (h.key_length < 1 || h.key_length > max_key_length(page))
        h.failed = "its key length is not 1 to " + std::to_string(max_key_length(page));
    else if (key_length < 1 || key_place + key_length > POOL_SIZE) h.failed = "its key text lies outside the pool";
    else if (for_place + for_length > POOL_SIZE) h.failed = "its FOR text lies outside the pool";
    else if (h.root < 512 || h.root % 512 != 0 || !inside(h.root, h.page, size))
        h.failed = "its root node lies outside the file";
    if (!h.failed.empty()) return h;
    h.key.key = pool_text(b, key_place, key_length);
    if (h.options & FOR) {
        std::string f = pool_text(b, for_place, for_length);
        if (f.find_first_not_of(' ') != std::string::npos) h.key.for_condition = std::move(f);
    }
    h.key.unique = h.options & UNIQUE;
    h.key.custom = h.options & CUSTOM;
    h.key.descending = b.u16(502) != 0;
    tag_tree& t = h.key.tree;
    t.root = h.root;
    t.header = at;
    t.header_length = HEADER;
    t.key_length = h.key_length;
    t.page_size = page;
    t.pointer_unit = h.large ? page : 1;
    return h;
}

// A compact leaf's entry: from its low bits the record number, the count
// of bytes shared with the key before and the count of padding bytes cut
// from its end; its own bytes stand at the end of the node, the first
// key's last.
struct packed_entry {
    std::uint32_t record;
    std::size_t dup, trail, fresh_at, fresh;
};

// The entries of the leaf `n` for keys of `key_length`; false when they do
// not fit it.
bool unpack_leaf(const header_bytes& n, std::size_t key_length, std::vector<packed_entry>& entries) {
    std::size_t length = n.size(), keys = n.u16(2);
    unsigned per_key = n.u8(23), record_bits = n.u8(20), dup_bits = n.u8(21), trail_bits = n.u8(22);
    if (per_key < 1 || per_key > 8 || record_bits > 32 || dup_bits > 16 || trail_bits > 16 ||
        record_bits + dup_bits + trail_bits > 8 * per_key || 24 + keys * per_key > length)
        return false;
    entries.clear();
    entries.reserve(keys);
    std::size_t key_end = length, previous = 0;
    for (std::size_t i = 0; i < keys; ++i) {
        std::uint64_t v = 0;
        for (unsigned j = 0; j < per_key; ++j) v |= std::uint64_t{n.u8(24 + i * per_key + j)} << (8 * j);
        packed_entry e;
        e.record = static_cast<std::uint32_t>(v & ((std::uint64_t{1} << record_bits) - 1));
        e.dup = (v >> record_bits) & ((1u << dup_bits) - 1);
        e.trail = (v >> (record_bits + dup_bits)) & ((1u << trail_bits) - 1);
        if (e.dup > previous || e.dup + e.trail > key_length) return false;
        e.fresh = key_length - e.dup - e.trail;
        if (e.fresh > key_end - (24 + keys * per_key)) return false;
        key_end -= e.fresh;
        e.fresh_at = key_end;
        previous = key_length;
        entries.push_back(e);
    }
    return true;
}

// The keys of unpacked entries, whole, one after the other in `keys`: each
// the one before cut to its duplicate count, its own bytes, and `fill` for
// the padding cut.
void build_keys(std::string_view node, const std::vector<packed_entry>& entries, std::size_t key_length, char fill,
                std::string& keys) {
    keys.assign(entries.size() * key_length, fill);
    for (std::size_t i = 0; i < entries.size(); ++i) {
        char* key = keys.data() + i * key_length;
        const auto& e = entries[i];
        if (e.dup > 0) std::copy(key - key_length, key - key_length + e.dup, key);
        std::copy(node.data() + e.fresh_at, node.data() + e.fresh_at + e.fresh, key + e.dup);
    }
}

struct tag_place {
    std::string name;
    std::uint64_t header;  // file offset
};

// The tag directory walked from its root in key order, each node once, to
// a bounded depth.
struct directory_walk {
    const byte_reader& read;
    std::uint64_t size;
    const compact_header& directory;
    std::set<std::uint64_t> seen;
    std::vector<tag_place> tags;
    read_status status = read_status::ok;

    std::uint64_t offset(std::uint64_t pointer) const { return directory.large ? pointer * directory.page : pointer; }

    bool fail(read_status s) {
        status = s;
        return false;
    }

    bool node(std::uint64_t at, unsigned depth) {
        std::size_t length = static_cast<std::size_t>(directory.page);
        if (depth > MAX_DEPTH || at % length != 0 || at < 512 || !inside(at, length, size) || !seen.insert(at).second)
            return fail(read_status::past_end);
        auto r = read(at, length);
        if (r.status != read_status::ok) return fail(r.status);
        std::string n(r.bytes);  // the reader's bytes last only until its next call
        header_bytes b(n);
        unsigned attributes = b.u16(0), keys = b.u16(2);
        if (!(attributes & 0x02)) {  // interior: key, record number and child, the numbers big-endian
            std::size_t entry = directory.key_length + 8;
            if (keys == 0 || 12 + keys * entry > length) return fail(read_status::past_end);
            for (unsigned i = 0; i < keys; ++i)
                if (!node(offset(b.u32_big(12 + i * entry + directory.key_length + 4)), depth + 1)) return false;
            return true;
        }
        return leaf(b);
    }

    // Tag names, blank-padded, and the offsets of their headers.
    bool leaf(const header_bytes& n) {
        std::vector<packed_entry> entries;
        if (!unpack_leaf(n, directory.key_length, entries)) return fail(read_status::past_end);
        std::string names;
        build_keys(n.view(), entries, directory.key_length, ' ', names);
        for (std::size_t i = 0; i < entries.size(); ++i) {
            if (tags.size() == MAX_TAGS) return fail(read_status::past_end);
            tags.push_back({header_bytes(names).name(i * directory.key_length, directory.key_length),
                            offset(entries[i].record)});
        }
        return true;
    }
};

format_answer cdx(const compact_header& directory, std::uint64_t size, const byte_reader& read) {
    directory_walk walk{read, size, directory, {}, {}};
    if (!walk.node(directory.root, 0)) return failed_read(walk.status);
    // The engines number the tags in the order of their headers in the file.
    std::stable_sort(walk.tags.begin(), walk.tags.end(),
                     [](const tag_place& a, const tag_place& b) { return a.header < b.header; });
    index_description d;
    d.format = index_format::cdx;
    d.compact = true;
    d.several_tags = true;
    d.large = directory.large;
    d.page_size = static_cast<unsigned>(directory.page);
    for (auto& t : walk.tags) {
        if (t.header % 512 != 0 || !inside(t.header, HEADER, size)) return broken();
        auto r = read(t.header, HEADER);
        if (r.status != read_status::ok) return failed_read(r.status);
        header_bytes tag(r.bytes);
        if (!marks(tag)) return broken();
        auto h = compact(tag, size, directory.large, t.header);
        if (!h.failed.empty() || !(h.options & COMPOUND)) return broken();
        h.key.tag = std::move(t.name);
        d.keys.push_back(std::move(h.key));
    }
    return described(std::move(d));
}

}  // namespace

format_answer read_compact(const header_bytes& b, std::uint64_t size, const byte_reader& read) {
    if (!marks(b)) return not_mine();
    auto h = compact(b, size, b.u8(15) == LARGE_SIGNATURE, 0);
    if (!h.failed.empty()) return resembles(h.failed);
    if ((h.options & (DIRECTORY | COMPOUND)) == (DIRECTORY | COMPOUND)) return cdx(h, size, read);
    if (h.options & (DIRECTORY | COMPOUND)) return resembles("its options are a CDX tag's, not its tag directory's");
    if (h.key.key.empty()) return resembles("its key expression is empty");
    index_description d;
    d.format = index_format::idx;
    d.compact = true;
    d.large = h.large;
    d.page_size = static_cast<unsigned>(h.page);
    d.keys.push_back(std::move(h.key));
    return described(std::move(d));
}

namespace {

bool compact_leaf(walk_state& walk, std::string_view p, std::uint64_t at, unsigned depth) {
    std::size_t key_length = walk.tree.key_length;
    std::vector<packed_entry> entries;
    if (!unpack_leaf(header_bytes(p), key_length, entries)) return walk.fail(walk_rule::count_overflow, at);
    std::string& keys_of = walk.keys_buffer(depth);
    auto key = [&](std::size_t i) { return std::string_view(keys_of).substr(i * key_length, key_length); };
    // The type, when the header does not say it, from the keys padded with
    // NUL bytes; then the keys padded as their type pads.
    if (!walk.type_settled()) {
        build_keys(p, entries, key_length, '\0', keys_of);
        settle_from_page(walk, entries.size(), key);
    }
    build_keys(p, entries, key_length, walk.fill(), keys_of);
    return emit_page(walk, entries.size(), key, [&](std::size_t i) { return entries[i].record; }, at);
}

bool compact_node(walk_state& walk, std::uint64_t at, std::uint64_t from, unsigned depth) {
    std::string_view p = walk.page(at, from, depth);
    if (p.empty()) return walk.skipped();
    header_bytes b(p);
    const tag_tree& t = walk.tree;
    unsigned attributes = b.u16(0);
    std::size_t keys = b.u16(2);
    if (attributes > 3) return walk.fail(walk_rule::not_a_page, at);
    if (attributes & 0x02) return compact_leaf(walk, p, at, depth);
    std::size_t entry = std::size_t{t.key_length} + 8;
    if (12 + keys * entry > p.size()) return walk.fail(walk_rule::count_overflow, at);
    for (std::size_t i = 0; i < keys; ++i) {
        std::size_t k = walk.reversed() ? keys - 1 - i : i;
        std::uint64_t child = b.u32_big(12 + k * entry + t.key_length + 4);
        if (!compact_node(walk, child * t.pointer_unit, at, depth + 1)) return false;
    }
    return true;
}

}  // namespace

void walk_compact_tree(walk_state& walk) { compact_node(walk, walk.tree.root, walk.tree.header, 1); }
