// NSX, a multi-tag format of third-party drivers: up to 50 tags behind a
// tag table of 16-byte entries from offset 14 (12-byte name, 4-byte offset
// of the tag's header), listed in the table's order. Byte 0 is 'i', or 'I'
// in the large variant whose pointers are page numbers of 1024 bytes. A tag
// header: 1 flags (08h a custom order), 2-5 the root, 6-7 the key type,
// 8-9 the key size, 10-11 unique, 12-13 descending, then the key and FOR
// texts.
//
// The tree: 1024-byte pages. A branch (byte 0 is 0, or 1 for the root):
// 2-3 its keys n, 4-7 the page of the keys below its first, then n entries
// of the page of the keys above this one, the record number and the key;
// each key comes between the two pages around it. A leaf (2, or 3 for the
// root): 1 the bytes of a record number r, 2-3 the keys, 4-5 the end of the
// used part, entries from 6: r bytes the record number, the entry's length
// s, the bytes d the key shares with the key before it in the tag's order
// (for a leaf's first, the branch key in front of the leaf), and the rest
// of the key, packed when it ends short (FFh xx yy: xx bytes yy; FFh 01h
// one FFh; the end padded). A descending tag keeps its keys ascending: the
// engines walk it from the end.
#include "readers.h"
#include "walkers.h"

namespace {

constexpr unsigned SMALL = 'i', LARGE = 'I';
constexpr unsigned MAX_NSX_TAGS = 50;
constexpr std::size_t TABLE = 14, ENTRY = 16, TAG_HEADER = 526;
constexpr std::uint64_t PAGE = 1024;
constexpr unsigned CUSTOM = 0x08;

std::optional<value_type> stored_type(unsigned code) {
    switch (code) {
    case 0x0400: return value_type::character;
    case 0x0002:
    case 0x0008: return value_type::numeric;
    case 0x0020: return value_type::date;
    case 0x0080: return value_type::logical;
    default: return std::nullopt;
    }
}

std::string text_of(const header_bytes& h, std::size_t at) { return h.text(at, 256); }

}  // namespace

format_answer read_nsx(const header_bytes& b, std::uint64_t size, const byte_reader& read) {
    if (b.size() < 1 || (b.u8(0) != SMALL && b.u8(0) != LARGE)) return not_mine();
    bool large = b.u8(0) == LARGE;
    auto offset = [large](std::uint32_t pointer) { return large ? std::uint64_t{pointer} * PAGE : std::uint64_t{pointer}; };
    unsigned count = b.u16(2);
    std::uint32_t free = b.u32(6);
    if (count < 1 || count > MAX_NSX_TAGS) return resembles("its tag count is not 1 to 50");
    if (b.size() < TABLE + ENTRY * count) return resembles("the file is shorter than its tag table");
    if (free != 0xffffffff && free != 0 && offset(free) >= size) return resembles("its first free page lies outside the file");
    index_description d;
    d.format = index_format::nsx;
    d.several_tags = true;
    d.large = large;
    std::vector<std::uint64_t> headers;
    for (unsigned i = 0; i < count; ++i) {
        std::size_t at = TABLE + ENTRY * i;
        std::uint64_t header = offset(b.u32(at + 12));
        if (header < TABLE + ENTRY * count || !inside(header, TAG_HEADER, size))
            return resembles("a tag header lies outside the file");
        index_key k;
        k.tag = b.name(at, 12);
        headers.push_back(header);
        d.keys.push_back(std::move(k));
    }
    for (std::size_t i = 0; i < headers.size(); ++i) {
        auto r = read(headers[i], TAG_HEADER);
        if (r.status != read_status::ok) return failed_read(r.status);
        header_bytes h(r.bytes);
        unsigned key_size = h.u16(8);
        if ((h.u8(0) != SMALL && h.u8(0) != LARGE) || key_size < 1 || key_size > 256 || h.u8(14) == 0) return broken();
        if (!inside(offset(h.u32(2)), 1, size)) return broken();
        index_key& k = d.keys[i];
        k.key = text_of(h, 14);
        std::string f = text_of(h, 270);
        if (f.find_first_not_of(' ') != std::string::npos) k.for_condition = std::move(f);
        k.unique = h.u16(10) != 0;
        k.descending = h.u16(12) != 0;
        k.custom = h.u8(1) & CUSTOM;
        tag_tree& t = k.tree;
        t.root = offset(h.u32(2));
        t.header = headers[i];
        t.header_length = PAGE;
        t.key_length = key_size;
        t.page_size = PAGE;
        t.pointer_unit = large ? PAGE : 1;
        t.stored_type = stored_type(h.u16(6));
    }
    return described(std::move(d));
}

namespace {

// A leaf's keys decoded into `decoded` (key size each, padded with `fill`)
// and their record numbers into `records`.
bool nsx_leaf(walk_state& walk, const header_bytes& b, std::uint64_t at, std::string_view before, char fill,
              std::string& decoded, std::vector<std::uint32_t>& records) {
    std::string_view p = b.view();
    std::size_t keys = b.u16(2), key_size = walk.tree.key_length;
    std::size_t r = b.u8(1), end = b.u16(4);
    if (r < 1 || r > 4 || end < 6 || end > PAGE) return walk.fail(walk_rule::count_overflow, at);
    decoded.assign(keys * key_size, fill);
    std::string_view previous = before;
    std::size_t at_entry = 6;
    for (std::size_t i = 0; i < keys; ++i) {
        if (at_entry + r + 1 > end) return walk.fail(walk_rule::count_overflow, at);
        std::uint32_t record = 0;
        for (std::size_t j = 0; j < r; ++j) record |= std::uint32_t{b.u8(at_entry + j)} << (8 * j);
        records[i] = record;
        std::size_t length = b.u8(at_entry + r);
        if (length < r + 1 || at_entry + length > end) return walk.fail(walk_rule::count_overflow, at);
        char* key = decoded.data() + i * key_size;
        if (length == r + 1) {
            std::copy(previous.begin(), previous.begin() + std::min(previous.size(), key_size), key);
        } else {
            std::size_t shared = b.u8(at_entry + r + 1);
            std::string_view rest = p.substr(at_entry + r + 2, length - r - 2);
            if (shared > previous.size() || shared > key_size) return walk.fail(walk_rule::count_overflow, at);
            std::copy(previous.begin(), previous.begin() + shared, key);
            std::size_t made = shared;
            if (shared + rest.size() >= key_size) {
                if (shared + rest.size() > key_size) return walk.fail(walk_rule::count_overflow, at);
                std::copy(rest.begin(), rest.end(), key + made);
            } else {
                for (std::size_t j = 0; j < rest.size();) {
                    std::size_t run = 1;
                    char byte = rest[j];
                    if (static_cast<unsigned char>(rest[j]) == 0xff) {
                        if (j + 1 >= rest.size()) return walk.fail(walk_rule::count_overflow, at);
                        run = static_cast<unsigned char>(rest[j + 1]);
                        if (run == 1) {
                            j += 2;
                        } else {
                            if (j + 2 >= rest.size()) return walk.fail(walk_rule::count_overflow, at);
                            byte = rest[j + 2];
                            j += 3;
                        }
                    } else {
                        ++j;
                    }
                    if (made + run > key_size) return walk.fail(walk_rule::count_overflow, at);
                    std::fill(key + made, key + made + run, byte);
                    made += run;
                }
            }
        }
        previous = std::string_view(key, key_size);
        at_entry += length;
    }
    return true;
}

// `before`: the key in front of the page's keys in the tag's order, which a
// leaf's first key shares its first bytes with.
bool nsx_page(walk_state& walk, std::uint64_t at, std::uint64_t from, unsigned depth, std::string_view before) {
    std::string_view p = walk.page(at, from, depth);
    if (p.empty()) return walk.skipped();
    header_bytes b(p);
    const tag_tree& t = walk.tree;
    std::size_t kind = b.u8(0), keys = b.u16(2), key_size = t.key_length;
    if (kind <= 1) {
        std::size_t entry = key_size + 8;
        if (8 + keys * entry > PAGE) return walk.fail(walk_rule::count_overflow, at);
        auto child = [&](std::size_t i) { return b.u32(8 + i * entry) * t.pointer_unit; };
        auto key_of = [&](std::size_t i) { return p.substr(8 + i * entry + 8, key_size); };
        auto record = [&](std::size_t i) { return b.u32(8 + i * entry + 4); };
        std::uint64_t left = b.u32(4) * t.pointer_unit;
        if (!walk.reversed()) {
            if (!nsx_page(walk, left, at, depth + 1, before)) return false;
            for (std::size_t i = 0; i < keys; ++i)
                if (!walk.emit(record(i), key_of(i), at) || !nsx_page(walk, child(i), at, depth + 1, key_of(i)))
                    return false;
            return true;
        }
        for (std::size_t i = keys; i-- > 0;)
            if (!nsx_page(walk, child(i), at, depth + 1, key_of(i)) || !walk.emit(record(i), key_of(i), at))
                return false;
        return nsx_page(walk, left, at, depth + 1, before);
    }
    if (kind > 3) return walk.fail(walk_rule::not_a_page, at);
    // The keys, decoded in the tag's stored order before they go out, the
    // end of a short one padded as its type pads (settled from the keys
    // padded with NUL bytes when the header does not say the type).
    std::string& decoded = walk.keys_buffer(depth);
    std::vector<std::uint32_t> records(keys);
    auto key = [&](std::size_t i) { return std::string_view(decoded).substr(i * key_size, key_size); };
    if (!walk.type_settled()) {
        if (!nsx_leaf(walk, b, at, before, '\0', decoded, records)) return false;
        settle_from_page(walk, keys, key);
    }
    if (!nsx_leaf(walk, b, at, before, walk.fill(), decoded, records)) return false;
    return emit_page(walk, keys, key, [&](std::size_t i) { return records[i]; }, at);
}

}  // namespace

void walk_nsx_tree(walk_state& walk) { nsx_page(walk, walk.tree.root, walk.tree.header, 1, {}); }
