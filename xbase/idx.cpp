// Non-compact IDX (FoxBASE): a 512-byte header, key text at 16, FOR
// condition at 236. No marks of its own beyond its option bits.
//
// The tree: 512-byte nodes, 0-1 attributes (0 interior, 1 root, 2 leaf,
// 3 a root leaf), 2-3 the number of keys, 4-11 the siblings, then from 12
// entries of the key and a 4-byte pointer, most significant byte first: a
// leaf's the record number, an interior node's the child's file offset,
// whose keys end with the interior key.
#include "readers.h"
#include "walkers.h"

namespace {

constexpr std::uint64_t NODE = 512;

}  // namespace

format_answer read_plain_idx(const header_bytes& b, std::uint64_t size) {
    if (b.size() < NODE) return not_mine();
    std::uint32_t root = b.u32(0), free = b.u32(4), end = b.u32(8);
    unsigned key = b.u16(12), options = b.u8(14), first = b.u8(16);
    if ((options & ~0x09u) != 0 || key < 1 || key > 100 || first <= ' ' || first == 0x7f) return not_mine();
    if (root < NODE || root % NODE != 0 || root >= size || end <= root || end % NODE != 0 || end > size)
        return not_mine();
    if (free != 0xffffffff && free != 0 && (free % NODE != 0 || free >= size)) return not_mine();
    index_key k;
    k.key = b.text(16, 220);
    k.unique = options & 0x01;
    if (options & 0x08) {
        std::string for_condition = b.text(236, 220);
        if (for_condition.find_first_not_of(' ') != std::string::npos) k.for_condition = std::move(for_condition);
    }
    tag_tree& t = k.tree;
    t.root = root;
    t.key_length = key;
    t.page_size = NODE;
    index_description d;
    d.format = index_format::idx;
    d.keys.push_back(std::move(k));
    return described(std::move(d));
}

namespace {

bool plain_node(walk_state& walk, std::uint64_t at, std::uint64_t from, unsigned depth) {
    std::string_view p = walk.page(at, from, depth);
    if (p.empty()) return walk.skipped();
    header_bytes b(p);
    const tag_tree& t = walk.tree;
    unsigned attributes = b.u16(0);
    std::size_t keys = b.u16(2), entry = std::size_t{t.key_length} + 4;
    if (attributes > 3) return walk.fail(walk_rule::not_a_page, at);
    if (12 + keys * entry > NODE) return walk.fail(walk_rule::count_overflow, at);
    auto key_of = [&](std::size_t i) { return p.substr(12 + i * entry, t.key_length); };
    auto pointer = [&](std::size_t i) { return b.u32_big(12 + i * entry + t.key_length); };
    if (!(attributes & 0x02)) {
        for (std::size_t i = 0; i < keys; ++i)
            if (!plain_node(walk, pointer(i), at, depth + 1)) return false;
        return true;
    }
    return emit_page(walk, keys, key_of, pointer, at);
}

}  // namespace

void walk_plain_idx_tree(walk_state& walk) { plain_node(walk, walk.tree.root, walk.tree.header, 1); }
