// The probe, for a file no format recognises: as keylist reads any index
// header under DOS, the key text starts at offset 10, 22 or 24, whichever
// first holds a letter, and runs to the first control byte or byte above 7Fh.
#include "readers.h"

namespace {

bool is_letter(unsigned c) { return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z'); }

}  // namespace

std::string probe_text(std::string_view bytes) {
    std::size_t n = 0;
    while (n < bytes.size() && n < PROBE_MAX && static_cast<signed char>(bytes[n]) >= 32) ++n;
    return std::string(bytes.substr(0, n));
}

format_answer read_probe(const header_bytes& b, std::uint64_t size) {
    if (size < MIN_INDEX_SIZE || b.size() < MIN_INDEX_SIZE) return broken();
    index_description d;
    d.format = index_format::probed;
    index_key k;
    for (std::size_t at : {10, 22, 24}) {
        if (!is_letter(b.u8(at))) continue;
        k.key = probe_text(b.view().substr(at));
        // The first bytes hold the whole file when the text reaches their end.
        d.probe_ran_out = k.key.size() < PROBE_MAX && at + k.key.size() == b.size();
        break;
    }
    d.keys.push_back(std::move(k));
    return described(std::move(d));
}
