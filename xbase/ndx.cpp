// NDX (dBASE III): one key per file, in 512-byte blocks. No marks of its
// own: a header counts as NDX when its sizes fit a block and its root block
// lies inside the file. The size of an entry is the word at 18 (the word
// after it holds other things in some writers' files).
//
// The tree: each block its count of keys (4 bytes), then entries of the
// entry size: the child block, the record number, the key. A leaf's
// entries have no child; a block above the leaves has a child after its
// last key too, and its keys only repeat its children's last ones: every
// key is in a leaf.
#include "readers.h"
#include "walkers.h"

namespace {

constexpr std::uint64_t BLOCK = 512;

}  // namespace

format_answer read_ndx(const header_bytes& b, std::uint64_t size) {
    if (b.size() < BLOCK || size < BLOCK) return not_mine();
    std::uint32_t root = b.u32(0), blocks = b.u32(4);
    unsigned key = b.u16(12), per_block = b.u16(14), type = b.u16(16), entry = b.u16(18);
    bool sizes = key >= 1 && key <= 100 && entry >= key + 8 && entry <= 508 && per_block >= 1 &&
                 4 + std::uint64_t{per_block} * entry <= BLOCK;
    // A header cut from a longer file points past its end.
    bool pages = root >= 1 && root < blocks && inside(std::uint64_t{root} * BLOCK, BLOCK, size);
    unsigned first = b.u8(24);
    if (!sizes || type > 1 || !pages || first <= ' ' || first == 0x7f) return not_mine();
    index_key k;
    k.key = b.text(24, 100);
    k.unique = b.u8(23) != 0;
    tag_tree& t = k.tree;
    t.root = std::uint64_t{root} * BLOCK;
    t.key_length = key;
    t.page_size = BLOCK;
    t.entry_length = entry;
    t.max_keys = per_block;
    t.pointer_unit = BLOCK;
    // Numbers and dates are both doubles: which one the walk tells.
    if (type == 0) t.stored_type = value_type::character;
    else t.order = key_order::double_le;
    index_description d;
    d.format = index_format::ndx;
    d.keys.push_back(std::move(k));
    return described(std::move(d));
}

namespace {

bool ndx_block(walk_state& walk, std::uint64_t at, std::uint64_t from, unsigned depth) {
    std::string_view p = walk.page(at, from, depth);
    if (p.empty()) return walk.skipped();
    header_bytes b(p);
    const tag_tree& t = walk.tree;
    std::uint64_t n = b.u32(0), entry = t.entry_length;
    bool leaf = b.u32(4) == 0;
    if (n > t.max_keys || 4 + n * entry + (leaf ? 0 : 4) > BLOCK) return walk.fail(walk_rule::count_overflow, at);
    if (!leaf) {
        for (std::uint64_t i = 0; i <= n; ++i)
            if (!ndx_block(walk, b.u32(4 + i * entry) * t.pointer_unit, at, depth + 1)) return false;
        return true;
    }
    return emit_page(
        walk, n, [&](std::size_t i) { return p.substr(4 + i * entry + 8, t.key_length); },
        [&](std::size_t i) { return b.u32(4 + i * entry + 4); }, at);
}

}  // namespace

void walk_ndx_tree(walk_state& walk) { ndx_block(walk, walk.tree.root, walk.tree.header, 1); }
