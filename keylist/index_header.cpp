/*
 * Recognises an xBase index header by testing its numbers against each other and the file size,
 * then copies out key text, FOR conditions and flags. read_index tries the formats in a fixed
 * order, and a recogniser that returns nothing passes the same bytes to the next. MDX and CDX,
 * once accepted, read their tag headers through the byte_reader and may still end as broken or
 * unreadable; CDX first walks a directory tree to learn where those headers are. window_reader
 * returns views into one reused buffer, so text is copied into strings before the next read.
 */
#include "index_header.h"

#include <algorithm>
#include <set>

namespace {

// Without the cast, bytes from 80h up would turn negative where char is signed. The index is not
// checked here: callers test the block's length first.
unsigned u8(std::string_view b, std::size_t at) { return static_cast<unsigned char>(b[at]); }
unsigned u16(std::string_view b, std::size_t at) { return u8(b, at) | u8(b, at + 1) << 8; }
std::uint32_t u32(std::string_view b, std::size_t at) {
    return static_cast<std::uint32_t>(u16(b, at)) | static_cast<std::uint32_t>(u16(b, at + 2)) << 16;
}
std::uint32_t u32_big(std::string_view b, std::size_t at) {
    return static_cast<std::uint32_t>(u8(b, at)) << 24 | static_cast<std::uint32_t>(u8(b, at + 1)) << 16 |
           static_cast<std::uint32_t>(u8(b, at + 2)) << 8 | u8(b, at + 3);
}

bool is_letter(unsigned c) { return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z'); }

// A NUL-terminated field: the text up to its NUL or the field's end.
std::string field_text(std::string_view b, std::size_t at, std::size_t length) {
    // When the field has no NUL, find gives npos and the whole field is kept.
    std::string_view f = b.substr(at, length);
    return std::string(f.substr(0, f.find('\0')));
}

// A blank- or NUL-padded name, without its padding.
std::string padded_name(std::string_view raw) {
    // The NUL cut comes first, since blanks standing before a NUL are not yet at the end of the
    // text.
    raw = raw.substr(0, raw.find('\0'));
    while (!raw.empty() && raw.back() == ' ') raw.remove_suffix(1);
    return std::string(raw);
}

std::optional<std::string> for_text(std::string text) {
    // An empty or all-blank condition counts as no FOR; other text keeps its blanks.
    if (text.find_first_not_of(' ') == std::string::npos) return std::nullopt;
    return text;
}

index_reading described(index_description d) { return {index_outcome::described, std::move(d)}; }
// A part that lies past the end means the header points wrongly, hence broken; only a failed host
// read is unreadable.
index_reading outcome_of(read_status s) {
    return {s == read_status::failed ? index_outcome::unreadable : index_outcome::broken, {}};
}

// NTX: signature, sizes that fit together, a letter at 22, pages inside.
std::optional<index_description> ntx(std::string_view b, std::uint64_t size) {
    // 550 is the end of the last field read below, the 12-byte tag name at 538.
    if (b.size() < 550) return std::nullopt;
    unsigned signature = u16(b, 0), item = u16(b, 12), key = u16(b, 14), max = u16(b, 18), half = u16(b, 20);
    std::uint32_t root = u32(b, 4), free = u32(b, 8);
    bool sig = signature <= 0xff && ((signature & 7) == 3 || (signature & 7) == 6);
    // For a key of 10 bytes item must be 18; a max of 50 or 51 needs a half of 25.
    bool sizes = key >= 1 && key <= 256 && item == key + 8 && max >= 2 && half == max / 2;
    bool pages = root >= 1024 && root % 1024 == 0 && root < size && (free == 0 || (free % 1024 == 0 && free < size));
    if (!sig || !sizes || !pages || !is_letter(u8(b, 22))) return std::nullopt;
    index_key k;
    k.key = probe_text(b.substr(22, 256));
    k.unique = u8(b, 278) != 0;
    k.descending = u8(b, 280) != 0;
    k.for_condition = for_text(field_text(b, 282, 256));
    k.tag = padded_name(b.substr(538, 12));
    return index_description{index_format::ntx, false, {}, {k}};
}

// NDX: key and entry sizes that fit a 512-byte block, a letter at 24.
std::optional<index_description> ndx(std::string_view b, std::uint64_t size) {
    if (b.size() < 512 || size < 512) return std::nullopt;
    std::uint32_t root = u32(b, 0), blocks = u32(b, 4), entry = u32(b, 18);
    unsigned key = u16(b, 12), per_block = u16(b, 14), type = u16(b, 16);
    // With a key of 10 and entries of 20 bytes, 25 per block take 4 + 500 = 504 bytes and fit,
    // while 26 take 524 and do not.
    bool sizes = key >= 1 && key <= 100 && entry >= key + 8 && entry <= 508 && per_block >= 1 &&
                 4 + std::uint64_t{per_block} * entry <= 512;
    // The root is a block number, compared with the header's own block count instead of the file
    // size; block 0 is refused.
    if (!sizes || type > 1 || root < 1 || root >= blocks || !is_letter(u8(b, 24))) return std::nullopt;
    index_key k;
    k.key = probe_text(b.substr(24, 100));
    k.unique = u8(b, 23) != 0;
    return index_description{index_format::ndx, false, {}, {k}};
}

// The header of a compact index (a CDX's directory or tags, a compact IDX):
// its option bits, signature and expression lengths within the pool.
struct compact_header {
    unsigned options;
    std::uint32_t root;
    unsigned key_length;
    index_key key;
};

// Tests only what directory, tag and compact IDX headers share; callers tell them apart by the
// option bits and decide whether an empty key will do.
std::optional<compact_header> compact(std::string_view b, std::uint64_t size) {
    if (b.size() < 1024) return std::nullopt;
    compact_header h{u8(b, 14), u32(b, 0), u16(b, 12), {}};
    unsigned total = u16(b, 504), for_len = u16(b, 506), key_len = u16(b, 510);
    if (!(h.options & 0x20) || u8(b, 15) != 1 || h.key_length < 1 || h.key_length > 240) return std::nullopt;
    // Both texts share the 512 bytes from offset 512: lengths 9 and 1 need a total of 10, and the
    // limit on the total keeps the FOR text inside the 1024-byte header.
    if (key_len < 1 || for_len < 1 || key_len + for_len != total || total > 512) return std::nullopt;
    // The sum is made in 64 bits because a root of FFFFFE00h plus 512 would wrap to 0 in 32.
    if (h.root % 512 != 0 || h.root < 512 || std::uint64_t{h.root} + 512 > size) return std::nullopt;
    h.key.key = field_text(b, 512, key_len);
    // The FOR text follows the key text directly, at 521 for a key length of 9, and counts only
    // when bit 08h is set.
    if (h.options & 0x08) h.key.for_condition = for_text(field_text(b, 512 + key_len, for_len));
    h.key.unique = h.options & 0x01;
    h.key.descending = u16(b, 502) != 0;
    return h;
}

// Non-compact IDX: option bits, key size, nodes inside, key text at 16.
std::optional<index_description> plain_idx(std::string_view b, std::uint64_t size) {
    if (b.size() < 512) return std::nullopt;
    std::uint32_t root = u32(b, 0), free = u32(b, 4), end = u32(b, 8);
    unsigned key = u16(b, 12), options = u8(b, 14);
    // Only the unique and FOR bits may be set, so a header with the compact bit 20h is refused
    // here.
    if ((options & ~0x09u) != 0 || key < 1 || key > 100 || !is_letter(u8(b, 16))) return std::nullopt;
    if (root < 512 || root % 512 != 0 || root >= size || end <= root || end % 512 != 0 || end > size)
        return std::nullopt;
    // A free value of 0 or all ones is accepted as it stands; another value must be the offset of
    // a 512-byte node inside the file.
    if (free != 0xffffffff && free != 0 && (free % 512 != 0 || free >= size)) return std::nullopt;
    index_key k;
    k.key = field_text(b, 16, 220);
    k.unique = options & 0x01;
    if (options & 0x08) k.for_condition = for_text(field_text(b, 236, 220));
    return index_description{index_format::idx, false, {}, {k}};
}

// MDX: version 2, a tag table that fits, tag headers inside the file.
struct mdx_tag {
    std::string name;
    std::uint64_t header;
};

// An empty table is still an MDX and gives a description without keys. The largest, 48 entries of
// 32 bytes from 544, ends at 2080, within the first 4096 bytes.
std::optional<std::vector<mdx_tag>> mdx_table(std::string_view b, std::uint64_t size) {
    if (b.size() < 544 || u8(b, 0) != 2) return std::nullopt;
    unsigned room = u8(b, 25), entry = u8(b, 26), used = u8(b, 28);
    if (room < 1 || room > 48 || entry != 32 || used > room || u16(b, 20) < 1) return std::nullopt;
    if (b.size() < 544 + 32 * std::size_t{used}) return std::nullopt;
    std::vector<mdx_tag> tags;
    for (unsigned i = 0; i < used; ++i) {
        std::size_t at = 544 + 32 * std::size_t{i};
        // The table stores 512-byte block numbers: 4 means offset 2048.
        std::uint64_t header = std::uint64_t{u32(b, at)} * 512;
        std::string name = padded_name(b.substr(at + 4, 11));
        // 982 is the end of the last field mdx reads from a tag header, the 220-byte FOR text at
        // 762.
        if (header < 1024 || header + 982 > size || name.empty()) return std::nullopt;
        tags.push_back({std::move(name), header});
    }
    return tags;
}

index_reading mdx(std::string_view b, std::vector<mdx_tag> tags, const byte_reader& read) {
    // The table name is copied before the loop, because `b` may view the reader's window, which
    // the first tag read can overwrite.
    index_description d{index_format::mdx, false, padded_name(b.substr(4, 16)), {}};
    for (auto& t : tags) {
        auto h = read(t.header, 982);
        if (h.status != read_status::ok) return outcome_of(h.status);
        index_key k;
        k.tag = std::move(t.name);
        k.key = field_text(h.bytes, 24, 100);
        unsigned format = u8(h.bytes, 8);
        k.unique = (format & 0x40) || u8(h.bytes, 23) != 0;
        k.descending = format & 0x08;
        if (u8(h.bytes, 245) == 1) k.for_condition = for_text(field_text(h.bytes, 762, 220));
        d.keys.push_back(std::move(k));
    }
    return described(std::move(d));
}

// A CDX's tag directory: a compact index whose keys are the tag names and
// whose record numbers are the file offsets of the tags' headers. Walked
// from its root in key order, each node once, to a bounded depth.
struct directory_walk {
    const byte_reader& read;
    std::uint64_t size;
    unsigned key_length;
    std::set<std::uint64_t> seen;
    std::vector<mdx_tag> tags;  // name and header offset
    read_status status = read_status::ok;
    bool broken = false;

    // Returns false in each case, so a caller can return it directly and the whole recursion
    // unwinds; the two fields keep the reason for cdx. Structural faults are passed in as
    // past_end.
    bool fail(read_status s) {
        if (s == read_status::failed) status = s;
        else broken = true;
        return false;
    }

    bool node(std::uint64_t at, int depth) {
        // A node met a second time fails the walk, so children that point back to a parent cannot
        // loop. The range tests come before the insert, so only usable offsets are remembered.
        if (depth > 16 || at % 512 != 0 || at < 512 || at + 512 > size || !seen.insert(at).second) return fail(read_status::past_end);
        auto r = read(at, 512);
        if (r.status != read_status::ok) return fail(r.status);
        std::string n(r.bytes);  // the reader's bytes last only until its next call
        unsigned attributes = u16(n, 0), keys = u16(n, 2);
        if (!(attributes & 0x02)) {  // interior: key, record number and child, the numbers big-endian
            std::size_t entry = key_length + 8;
            // A key length of 10 makes entries of 18 bytes: 27 end at 498 and fit, 28 would end at
            // 516.
            if (keys == 0 || 12 + keys * entry > 512) return fail(read_status::past_end);
            for (unsigned i = 0; i < keys; ++i)
                if (!node(u32_big(n, 12 + i * entry + key_length + 4), depth + 1)) return false;
            return true;
        }
        return leaf(n, keys);
    }

    // Each entry packs, from its low bits, the record number, the count of
    // bytes shared with the key before and the count of trailing blanks cut;
    // the new key bytes stand at the end of the node, the first key's last.
    bool leaf(const std::string& n, unsigned keys) {
        unsigned per_key = u8(n, 23), record_bits = u8(n, 20), dup_bits = u8(n, 21), trail_bits = u8(n, 22);
        std::uint32_t record_mask = u32(n, 14);
        // These limits keep an entry within the 64 bits of `v`, the shifts below 64 and the entry
        // table inside the node.
        if (per_key < 1 || per_key > 8 || record_bits > 32 || dup_bits > 8 || trail_bits > 8 ||
            record_bits + dup_bits + trail_bits > 8 * per_key || 24 + std::size_t{keys} * per_key > 512)
            return fail(read_status::past_end);
        std::size_t key_end = 512;
        std::string previous;
        for (unsigned i = 0; i < keys; ++i) {
            std::uint64_t v = 0;
            for (unsigned j = 0; j < per_key; ++j) v |= std::uint64_t{u8(n, 24 + i * per_key + j)} << (8 * j);
            std::uint64_t record = v & record_mask;
            // Example: 3-byte entries with 16, 4 and 4 bits and mask FFFFh. Bytes 00 08 53 give v
            // = 530800h, so record 2048, dup 3 and trail 5; a key length of 10 leaves 2 fresh
            // bytes.
            std::size_t dup = (v >> record_bits) & ((1u << dup_bits) - 1);
            std::size_t trail = (v >> (record_bits + dup_bits)) & ((1u << trail_bits) - 1);
            // The first key has no predecessor, so its dup must be 0.
            if (dup > previous.size() || dup + trail > key_length) return fail(read_status::past_end);
            std::size_t fresh = key_length - dup - trail;
            // Fresh bytes may not reach down into the entry table; this also keeps key_end from
            // dropping below the table's end.
            if (fresh > key_end - (24 + std::size_t{keys} * per_key)) return fail(read_status::past_end);
            key_end -= fresh;
            std::string key = previous.substr(0, dup) + n.substr(key_end, fresh);
            previous = key;
            // `tags` grows across all leaves, so the limit holds for the whole directory.
            if (tags.size() == MAX_TAGS) return fail(read_status::past_end);
            tags.push_back({padded_name(key), record});
        }
        return true;
    }
};

index_reading cdx(const compact_header& directory, std::uint64_t size, const byte_reader& read) {
    directory_walk walk{read, size, directory.key_length, {}, {}};
    if (!walk.node(directory.root, 0)) return {walk.broken ? index_outcome::broken : index_outcome::unreadable, {}};
    index_description d{index_format::cdx, true, {}, {}};
    for (auto& t : walk.tags) {
        if (t.header % 512 != 0 || t.header + 1024 > size) return {index_outcome::broken, {}};
        auto r = read(t.header, 1024);
        if (r.status != read_status::ok) return outcome_of(r.status);
        auto h = compact(r.bytes, size);
        // A tag header must pass the directory's own test and also carry bit 40h; one bad tag
        // rejects the whole file.
        if (!h || !(h->options & 0x40)) return {index_outcome::broken, {}};
        h->key.tag = std::move(t.name);
        d.keys.push_back(std::move(h->key));
    }
    return described(std::move(d));
}

}  // namespace

read_bytes window_reader::operator()(std::uint64_t offset, std::size_t count) {
    // Written as a subtraction so that a huge offset plus count cannot wrap; the first test keeps
    // the subtraction from going negative.
    if (offset > size_ || count > size_ - offset) return {read_status::past_end, {}};
    if (count == 0) return {read_status::ok, {}};
    if (have_ == 0 || offset < at_ || offset + count > at_ + have_) {
        // Reads ahead, but not past the end: 512 bytes asked at 4608 of a 6144-byte file fetch
        // 1536, and a later request at 5120 needs no fill.
        std::size_t want = static_cast<std::size_t>(std::min<std::uint64_t>(std::max<std::size_t>(count, 4096), size_ - offset));
        if (window_.size() < want) window_.resize(want);
        last_read_ = fill_(offset, window_.data(), want);
        if (last_read_ < 0) {
            // The failed fill may have overwritten part of the buffer, so the old window is
            // dropped.
            have_ = 0;
            return {read_status::failed, {}};
        }
        at_ = offset;
        have_ = static_cast<std::size_t>(last_read_);
        // A short fill is enough as long as it covers the bytes asked for.
        if (have_ < count) return {read_status::past_end, {}};
    }
    return {read_status::ok, std::string_view(window_.data() + (offset - at_), count)};
}

const char* format_name(index_format format) {
    switch (format) {
    case index_format::ntx: return "NTX";
    case index_format::ndx: return "NDX";
    case index_format::mdx: return "MDX";
    case index_format::cdx: return "CDX";
    case index_format::idx: return "IDX";
    }
    return "?";
}

// As signed char, bytes from 80h up are negative, so one comparison stops at them and at control
// characters; 7Fh passes.
std::string probe_text(std::string_view bytes) {
    std::size_t n = 0;
    while (n < bytes.size() && n < 255 && static_cast<signed char>(bytes[n]) >= 32) ++n;
    return std::string(bytes.substr(0, n));
}

index_reading read_index(std::string_view first, std::uint64_t size, const byte_reader& read) {
    if (auto h = compact(first, size)) {
        // All three high bits mark a CDX directory, and its result is final. With 40h and 80h both
        // clear it is a compact IDX; other mixes, such as a lone tag header's 60h, fall through to
        // the later tests.
        if ((h->options & 0xe0) == 0xe0) return cdx(*h, size, read);
        if (!(h->options & 0xc0) && !h->key.key.empty())
            return described({index_format::idx, true, {}, {std::move(h->key)}});
    }
    if (auto tags = mdx_table(first, size)) return mdx(first, std::move(*tags), read);
    if (auto d = ntx(first, size)) return described(std::move(*d));
    if (auto d = ndx(first, size)) return described(std::move(*d));
    if (auto d = plain_idx(first, size)) return described(std::move(*d));
    // The default outcome is not_recognised, which leaves the file to the probe.
    return {};
}
