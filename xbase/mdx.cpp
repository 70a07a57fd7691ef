// MDX (dBASE IV): up to 47 tags behind the tag table at 544, listed in the
// table's order. Each tag header lies at its page number times 512: 0-3 the
// root's page number, 8 the key format (08h descending, 40h unique), 9 the
// key type (C, N, D), 12-13 the key length, 14-15 the keys a block holds,
// 18-19 the length of an entry.
//
// The tree: blocks of the file's block size at page numbers times 512,
// each its count of keys n (4 bytes), 4 bytes more, then entries of the
// entry length from byte 8: a pointer and the key. A leaf's pointers are
// record numbers and the pointer after its last key is 0; a block above the
// leaves has n + 1 children and its keys only repeat its children's last
// ones. A descending tag keeps its keys from the highest down.
#include "readers.h"
#include "walkers.h"

namespace {

constexpr std::size_t TABLE = 544, ENTRY = 32, TAG_HEADER = 982;
constexpr std::uint64_t PAGE = 512;

}  // namespace

format_answer read_mdx(const header_bytes& b, std::uint64_t size, const byte_reader& read) {
    if (b.size() < 1 || b.u8(0) != 2) return not_mine();
    if (b.size() < TABLE) return resembles("the file is shorter than its tag table");
    unsigned room = b.u8(25), entry = b.u8(26), used = b.u8(28);
    if (entry != ENTRY) return resembles("its tag entry length is not 32");
    if (room < 1 || room > 48 || used > room) return resembles("its tags in use do not fit its tag table");
    if (b.u16(20) < 1) return resembles("its block size is 0");
    unsigned block = b.u16(20) * 512;
    if (b.size() < TABLE + ENTRY * used) return resembles("its tag table runs past the first 4 KiB");
    index_description d;
    d.format = index_format::mdx;
    d.several_tags = true;
    d.table = b.name(4, 16);
    std::vector<std::uint64_t> headers;
    for (unsigned i = 0; i < used; ++i) {
        std::size_t at = TABLE + ENTRY * i;
        std::uint64_t header = std::uint64_t{b.u32(at)} * 512;
        index_key k;
        k.tag = b.name(at + 4, 11);
        if (header < 1024 || !inside(header, TAG_HEADER, size)) return resembles("a tag header lies outside the file");
        if (k.tag.empty()) return resembles("a tag in use has no name");
        headers.push_back(header);
        d.keys.push_back(std::move(k));
    }
    for (std::size_t i = 0; i < headers.size(); ++i) {
        auto r = read(headers[i], TAG_HEADER);
        if (r.status != read_status::ok) return failed_read(r.status);
        header_bytes h(r.bytes);
        index_key& k = d.keys[i];
        k.key = h.text(24, 100);
        unsigned format = h.u8(8);
        k.unique = (format & 0x40) || h.u8(23) != 0;
        k.descending = format & 0x08;
        if (h.u8(245) == 1) {
            std::string f = h.text(762, 220);
            if (f.find_first_not_of(' ') != std::string::npos) k.for_condition = std::move(f);
        }
        tag_tree& t = k.tree;
        t.root = std::uint64_t{h.u32(0)} * PAGE;
        t.header = headers[i];
        t.header_length = block;
        t.key_length = h.u16(12);
        t.max_keys = h.u16(14);
        t.entry_length = h.u16(18);
        t.page_size = block;
        t.pointer_unit = PAGE;
        switch (h.u8(9)) {
        case 'C': t.stored_type = value_type::character; break;
        case 'N':
            t.stored_type = value_type::numeric;
            t.order = key_order::bcd;
            break;
        case 'D':
            t.stored_type = value_type::date;
            t.order = key_order::double_le;
            break;
        default: break;
        }
    }
    return described(std::move(d));
}

namespace {

bool mdx_block(walk_state& walk, std::uint64_t at, std::uint64_t from, unsigned depth) {
    std::string_view p = walk.page(at, from, depth);
    if (p.empty()) return walk.skipped();
    header_bytes b(p);
    const tag_tree& t = walk.tree;
    std::uint64_t n = b.u32(0), entry = t.entry_length;
    if (entry < t.key_length + 4u || (t.max_keys != 0 && n > t.max_keys) || 8 + n * entry + 4 > t.page_size)
        return walk.fail(walk_rule::count_overflow, at);
    if (b.u32(8 + n * entry) != 0) {
        for (std::uint64_t i = 0; i <= n; ++i)
            if (!mdx_block(walk, b.u32(8 + i * entry) * t.pointer_unit, at, depth + 1)) return false;
        return true;
    }
    return emit_page(
        walk, n, [&](std::size_t i) { return p.substr(8 + i * entry + 4, t.key_length); },
        [&](std::size_t i) { return b.u32(8 + i * entry); }, at);
}

}  // namespace

void walk_mdx_tree(walk_state& walk) { mdx_block(walk, walk.tree.root, walk.tree.header, 1); }
