// Non-compact IDX (FoxBASE): a 512-byte header, key text at 16, FOR
// condition at 236. No marks of its own beyond its option bits.
#include "readers.h"

format_answer read_plain_idx(const header_bytes& b, std::uint64_t size) {
    constexpr std::uint64_t NODE = 512;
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
    index_description d;
    d.format = index_format::idx;
    d.keys.push_back(std::move(k));
    return described(std::move(d));
}
