// MDX (dBASE IV): up to 47 tags behind the tag table at 544, listed in the
// table's order. Each tag header lies at its page number times 512.
#include "readers.h"

namespace {

constexpr std::size_t TABLE = 544, ENTRY = 32, TAG_HEADER = 982;

}  // namespace

format_answer read_mdx(const header_bytes& b, std::uint64_t size, const byte_reader& read) {
    if (b.size() < 1 || b.u8(0) != 2) return not_mine();
    if (b.size() < TABLE) return resembles("the file is shorter than its tag table");
    unsigned room = b.u8(25), entry = b.u8(26), used = b.u8(28);
    if (entry != ENTRY) return resembles("its tag entry length is not 32");
    if (room < 1 || room > 48 || used > room) return resembles("its tags in use do not fit its tag table");
    if (b.u16(20) < 1) return resembles("its block size is 0");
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
    }
    return described(std::move(d));
}
