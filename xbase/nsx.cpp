// NSX, a multi-tag format of third-party drivers: up to 50 tags behind a
// tag table of 16-byte entries from offset 14 (12-byte name, 4-byte offset
// of the tag's header), listed in the table's order. Byte 0 is 'i', or 'I'
// in the large variant whose pointers are page numbers of 1024 bytes.
#include "readers.h"

namespace {

constexpr unsigned SMALL = 'i', LARGE = 'I';
constexpr unsigned MAX_NSX_TAGS = 50;
constexpr std::size_t TABLE = 14, ENTRY = 16, TAG_HEADER = 526;
constexpr std::uint64_t PAGE = 1024;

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
    }
    return described(std::move(d));
}
