// NTX (Clipper): one key per file, or several tags behind a tag table.
//
// The signature word is 6 (3 from older writers) with flag bits: 01h a FOR
// condition, 08h a partial index, 10h a newer locking scheme, 20h a custom
// order, 40h keys changed only on update of the key, 80h a template order
// (keys given by the program), 100h equal keys in record-number order,
// 200h a large file whose page pointers are page numbers, 400h several keys
// per record; the engines take any word with the 06h bits set and no bit
// outside 87FFh. 8000h marks a file of several tags: 2-3 the number of
// tags, 4-7 a version counter, from offset 16 a tag table of 16-byte
// entries (12-byte name, 4-byte offset of a tag header that is an ordinary
// NTX header).
//
// The tree: 1024-byte pages, each its count of keys n, then n + 1 offsets
// (within the page) of its entries in key order; an entry is the child
// page (0 for none), the record number and the key. Entry n holds only a
// child: the keys above entry n - 1. A key comes after the keys under its
// entry's child.
#include "readers.h"
#include "walkers.h"

namespace {

constexpr unsigned OLD_FLAG_BITS = 0x0001 | 0x0008 | 0x0010 | 0x0020 | 0x0200;
constexpr unsigned TAG_BITS = 0x07ff;
constexpr unsigned LARGE = 0x0200, CUSTOM = 0x0020, SEVERAL_KEYS = 0x0400, SEVERAL_TAGS = 0x8000;
constexpr std::uint64_t PAGE = 1024;
constexpr std::size_t HEADER = 550;  // up to the end of the order name
constexpr unsigned MAX_TABLE_TAGS = (PAGE - 16) / 16;

// A tag's own signature: the engines' rule, or an older writer's 2 or 3.
bool single_signature(unsigned signature) {
    if (signature & ~TAG_BITS) return false;
    return (signature & 0x0006) == 0x0006 || (signature & ~OLD_FLAG_BITS) == 2;
}

struct ntx_key {
    index_key key;
    std::string failed;  // the check that does not hold, or empty
};

std::uint64_t page_offset(std::uint32_t pointer, bool large) { return large ? std::uint64_t{pointer} * PAGE : pointer; }

// The header of a tag at `at`.
ntx_key header(const header_bytes& b, std::uint64_t size, std::uint64_t at) {
    ntx_key r;
    unsigned signature = b.u16(0), item = b.u16(12), key = b.u16(14), max = b.u16(18), half = b.u16(20);
    bool large = signature & LARGE;
    std::uint64_t root = page_offset(b.u32(4), large), free = page_offset(b.u32(8), large);
    if (b.size() < HEADER) r.failed = "the file is shorter than its header";
    else if (key < 1 || key > 256) r.failed = "its key size is not 1 to 256";
    else if (item != key + 8) r.failed = "its item size is not its key size + 8";
    else if (max < 2 || half != max / 2) r.failed = "its half page is not half its items per page";
    else if (root < PAGE || root % PAGE != 0 || root >= size) r.failed = "its root page lies outside the file";
    else if (free != 0 && (free % PAGE != 0 || free >= size)) r.failed = "its first free page lies outside the file";
    else if (b.u8(22) == 0) r.failed = "its key expression is empty";
    if (!r.failed.empty()) return r;
    r.key.key = b.text(22, 256);
    r.key.unique = b.u8(278) != 0;
    r.key.descending = b.u8(280) != 0;
    std::string for_condition = b.text(282, 256);
    if (for_condition.find_first_not_of(' ') != std::string::npos) r.key.for_condition = std::move(for_condition);
    r.key.tag = b.name(538, 12);
    r.key.custom = signature & CUSTOM;
    r.key.several_keys = signature & SEVERAL_KEYS;
    tag_tree& t = r.key.tree;
    t.root = root;
    t.header = at;
    t.header_length = PAGE;
    t.key_length = key;
    t.page_size = PAGE;
    t.max_keys = max;
    t.decimals = b.u16(16);
    t.pointer_unit = large ? PAGE : 1;
    return r;
}

format_answer several(const header_bytes& b, std::uint64_t size, const byte_reader& read) {
    unsigned signature = b.u16(0), count = b.u16(2);
    bool large = signature & LARGE;
    if (b.size() < PAGE) return resembles("the file is shorter than its tag table");
    if (count < 1 || count > MAX_TABLE_TAGS) return resembles("its tag count is not 1 to 63");
    index_description d;
    d.format = index_format::ntx;
    d.several_tags = true;
    d.large = large;
    for (unsigned i = 0; i < count; ++i) {
        std::size_t entry = 16 + 16 * std::size_t{i};
        std::uint64_t at = page_offset(b.u32(entry + 12), large);
        if (at < PAGE || !inside(at, HEADER, size)) return resembles("a tag header lies outside the file");
        index_key k;
        k.tag = b.name(entry, 12);
        d.keys.push_back(std::move(k));
    }
    for (unsigned i = 0; i < count; ++i) {
        std::uint64_t at = page_offset(b.u32(16 + 16 * std::size_t{i} + 12), large);
        auto r = read(at, HEADER);
        if (r.status != read_status::ok) return failed_read(r.status);
        header_bytes tag(r.bytes);
        if (!single_signature(tag.u16(0))) return broken();
        auto h = header(tag, size, at);
        if (!h.failed.empty()) return broken();
        h.key.tag = d.keys[i].tag.empty() ? h.key.tag : d.keys[i].tag;
        d.keys[i] = std::move(h.key);
        d.large = d.large || (tag.u16(0) & LARGE);
    }
    return described(std::move(d));
}

}  // namespace

format_answer read_ntx(const header_bytes& b, std::uint64_t size, const byte_reader& read) {
    unsigned signature = b.u16(0);
    if (b.size() < 2) return not_mine();
    if ((signature & SEVERAL_TAGS) && (signature & ~(TAG_BITS | SEVERAL_TAGS)) == 0) return several(b, size, read);
    if (!single_signature(signature)) return not_mine();
    auto h = header(b, size, 0);
    if (!h.failed.empty()) return resembles(h.failed);
    index_description d;
    d.format = index_format::ntx;
    d.large = signature & LARGE;
    d.keys.push_back(std::move(h.key));
    return described(std::move(d));
}

namespace {

bool ntx_page(walk_state& walk, std::uint64_t at, std::uint64_t from, unsigned depth) {
    std::string_view p = walk.page(at, from, depth);
    if (p.empty()) return walk.skipped();
    header_bytes b(p);
    const tag_tree& t = walk.tree;
    std::size_t n = b.u16(0), item = std::size_t{t.key_length} + 8, offsets = 2 + 2 * (n + 1);
    if ((t.max_keys != 0 && n > t.max_keys) || offsets > PAGE) return walk.fail(walk_rule::count_overflow, at);
    for (std::size_t i = 0; i <= n; ++i) {
        std::size_t entry = b.u16(2 + 2 * i);
        if (entry < offsets || entry + (i < n ? item : 4) > PAGE) return walk.fail(walk_rule::count_overflow, at);
    }
    // The type from the keys of the first leaf, where the walk's keys start
    // (the lowest, so negative numbers among them when there are any).
    if (b.u32(b.u16(2)) == 0)
        settle_from_page(walk, n, [&](std::size_t i) { return p.substr(b.u16(2 + 2 * i) + 8, t.key_length); });
    for (std::size_t i = 0; i <= n; ++i) {
        std::size_t entry = b.u16(2 + 2 * i);
        std::uint32_t child = b.u32(entry);
        if (child != 0 && !ntx_page(walk, child * t.pointer_unit, at, depth + 1)) return false;
        if (i < n && !walk.emit(b.u32(entry + 4), p.substr(entry + 8, t.key_length), at)) return false;
    }
    return true;
}

}  // namespace

void walk_ntx_tree(walk_state& walk) { ntx_page(walk, walk.tree.root, walk.tree.header, 1); }
