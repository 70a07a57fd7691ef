// NDX (dBASE III): one key per file, in 512-byte blocks. No marks of its
// own: a header counts as NDX when its sizes fit a block and its root block
// lies inside the file.
#include "readers.h"

format_answer read_ndx(const header_bytes& b, std::uint64_t size) {
    constexpr std::uint64_t BLOCK = 512;
    if (b.size() < BLOCK || size < BLOCK) return not_mine();
    std::uint32_t root = b.u32(0), blocks = b.u32(4), entry = b.u32(18);
    unsigned key = b.u16(12), per_block = b.u16(14), type = b.u16(16);
    bool sizes = key >= 1 && key <= 100 && entry >= key + 8 && entry <= 508 && per_block >= 1 &&
                 4 + std::uint64_t{per_block} * entry <= BLOCK;
    // A header cut from a longer file points past its end.
    bool pages = root >= 1 && root < blocks && inside(std::uint64_t{root} * BLOCK, BLOCK, size);
    unsigned first = b.u8(24);
    if (!sizes || type > 1 || !pages || first <= ' ' || first == 0x7f) return not_mine();
    index_key k;
    k.key = b.text(24, 100);
    k.unique = b.u8(23) != 0;
    index_description d;
    d.format = index_format::ndx;
    d.keys.push_back(std::move(k));
    return described(std::move(d));
}
