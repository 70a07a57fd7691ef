// CDX (FoxPro compound) and compact IDX (FoxPro single). Both start with a
// compact index header: options at 14, signature at 15 (1, or 21h in the
// large variant whose pointers are page numbers), page length at 18, and
// the key and FOR texts in the pool at 512, each at the place and length
// that 504-510 give. A CDX's first header is its tag directory's: a compact
// index whose keys are the tag names and whose record numbers point at the
// tags' headers. The tags are listed in the order of their headers in the
// file, the order they were made, as the engines number them.
#include "readers.h"

#include <algorithm>
#include <set>

namespace {

constexpr unsigned UNIQUE = 0x01, CUSTOM = 0x04, FOR = 0x08, COMPACT = 0x20, COMPOUND = 0x40, DIRECTORY = 0x80;
constexpr unsigned SIGNATURE = 0x01, LARGE_SIGNATURE = 0x21;
constexpr std::size_t HEADER = 1024, POOL = 512, POOL_SIZE = 512;
constexpr int MAX_DEPTH = 16;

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

// `large`: the file's pointers are page numbers (a CDX's tag headers carry
// signature 1 where the directory carries 21h).
compact_header compact(const header_bytes& b, std::uint64_t size, bool large) {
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
    else if (h.key_length < 1 || h.key_length > 240) h.failed = "its key length is not 1 to 240";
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
    return h;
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

    bool node(std::uint64_t at, int depth) {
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
        return leaf(b, keys);
    }

    // Each entry packs, from its low bits, the record number, the count of
    // bytes shared with the key before and the count of trailing blanks cut;
    // the new key bytes stand at the end of the node, the first key's last.
    bool leaf(const header_bytes& n, unsigned keys) {
        std::size_t length = n.size(), key_length = directory.key_length;
        unsigned per_key = n.u8(23), record_bits = n.u8(20), dup_bits = n.u8(21), trail_bits = n.u8(22);
        std::uint32_t record_mask = n.u32(14);
        if (per_key < 1 || per_key > 8 || record_bits > 32 || dup_bits > 8 || trail_bits > 8 ||
            record_bits + dup_bits + trail_bits > 8 * per_key || 24 + std::size_t{keys} * per_key > length)
            return fail(read_status::past_end);
        std::size_t key_end = length;
        std::string previous;
        for (unsigned i = 0; i < keys; ++i) {
            std::uint64_t v = 0;
            for (unsigned j = 0; j < per_key; ++j) v |= std::uint64_t{n.u8(24 + i * per_key + j)} << (8 * j);
            std::uint64_t record = v & record_mask;
            std::size_t dup = (v >> record_bits) & ((1u << dup_bits) - 1);
            std::size_t trail = (v >> (record_bits + dup_bits)) & ((1u << trail_bits) - 1);
            if (dup > previous.size() || dup + trail > key_length) return fail(read_status::past_end);
            std::size_t fresh = key_length - dup - trail;
            if (fresh > key_end - (24 + std::size_t{keys} * per_key)) return fail(read_status::past_end);
            key_end -= fresh;
            std::string key = previous.substr(0, dup) + std::string(n.field(key_end, fresh));
            if (tags.size() == MAX_TAGS) return fail(read_status::past_end);
            tags.push_back({header_bytes(key).name(0, key.size()), offset(record)});
            previous = std::move(key);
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
        auto h = compact(tag, size, directory.large);
        if (!h.failed.empty() || !(h.options & COMPOUND)) return broken();
        h.key.tag = std::move(t.name);
        d.keys.push_back(std::move(h.key));
    }
    return described(std::move(d));
}

}  // namespace

format_answer read_compact(const header_bytes& b, std::uint64_t size, const byte_reader& read) {
    if (!marks(b)) return not_mine();
    auto h = compact(b, size, b.u8(15) == LARGE_SIGNATURE);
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
