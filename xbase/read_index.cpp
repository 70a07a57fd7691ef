// Which reader reads a file: the first format whose header holds, in an
// order where no format's header can pass for an earlier one's; else the
// probe, told which format's marks the header carried and why that format
// did not hold.
#include "readers.h"

#include <functional>
#include <iterator>
#include <map>

namespace {

// The parts a header points to, each read once: a part that overlaps one
// read before is refused (past the end, so the file is broken), unless it
// is the very part read last, which the window still holds. So no file
// costs more bytes than it holds plus its first read.
class part_reader {
public:
    explicit part_reader(const byte_reader& read) : read_(read) {}

    read_bytes operator()(std::uint64_t offset, std::size_t length) {
        if (offset == last_offset_ && length == last_length_) return read_(offset, length);
        std::uint64_t end = offset + length;
        if (end < offset) return {read_status::past_end, {}};
        auto next = parts_.lower_bound(offset);
        if (next != parts_.end() && next->first < end) return {read_status::past_end, {}};
        if (next != parts_.begin() && std::prev(next)->second > offset) return {read_status::past_end, {}};
        if (length > 0) parts_.emplace_hint(next, offset, end);
        last_offset_ = offset;
        last_length_ = length;
        return read_(offset, length);
    }

private:
    const byte_reader& read_;
    std::map<std::uint64_t, std::uint64_t> parts_;  // start: end
    std::uint64_t last_offset_ = ~std::uint64_t{0};
    std::size_t last_length_ = 0;
};

}  // namespace

const char* format_name(index_format format) {
    switch (format) {
    case index_format::ntx: return "NTX";
    case index_format::ndx: return "NDX";
    case index_format::mdx: return "MDX";
    case index_format::cdx: return "CDX";
    case index_format::idx: return "IDX";
    case index_format::nsx: return "NSX";
    case index_format::probed: return "probed";
    }
    return "?";
}

std::string_view shown_text(std::string_view stored) {
    std::size_t n = 0;
    while (n < stored.size() && static_cast<unsigned char>(stored[n]) >= 0x20) ++n;
    return stored.substr(0, n);
}

index_reading read_index(std::string_view first, std::uint64_t size, const byte_reader& whole_file) {
    // The reader's bytes last only until its next call: the first bytes are
    // kept apart from it.
    const std::string kept(first);
    return read_index_in_place(kept, size, whole_file);
}

index_reading read_index_in_place(std::string_view first, std::uint64_t size, const byte_reader& whole_file) {
    part_reader parts(whole_file);
    byte_reader read = std::ref(parts);
    header_bytes b(first);
    // A compact header whose options mark a CDX is a CDX that failed.
    index_format compact_kind = (b.u8(14) & 0xc0) ? index_format::cdx : index_format::idx;
    struct {
        index_format format;
        std::function<format_answer()> read;
    } readers[] = {
        {compact_kind, [&] { return read_compact(b, size, read); }},
        {index_format::mdx, [&] { return read_mdx(b, size, read); }},
        {index_format::ntx, [&] { return read_ntx(b, size, read); }},
        {index_format::ndx, [&] { return read_ndx(b, size); }},
        {index_format::idx, [&] { return read_plain_idx(b, size); }},
        {index_format::nsx, [&] { return read_nsx(b, size, read); }},
    };
    index_format resembled = index_format::probed;
    std::string failed;
    for (const auto& reader : readers) {
        format_answer answer = reader.read();
        switch (answer.kind) {
        case format_answer::not_mine: continue;
        case format_answer::resembles:
            if (resembled == index_format::probed) {
                resembled = reader.format;
                failed = std::move(answer.failed);
            }
            continue;
        case format_answer::described: return {index_outcome::described, std::move(answer.description)};
        case format_answer::broken: return {index_outcome::broken, {}};
        case format_answer::unreadable: return {index_outcome::unreadable, {}};
        }
    }
    auto probed = read_probe(b, size);
    if (probed.kind != format_answer::described) return {index_outcome::broken, {}};
    if (resembled != index_format::probed) {
        probed.description.resembled = format_name(resembled);
        probed.description.failed_check = std::move(failed);
    }
    return {index_outcome::described, std::move(probed.description)};
}
