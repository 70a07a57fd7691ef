#pragma once
// The format readers read_index asks in turn. Each is a pure function from
// the file's first bytes, its size and a byte reader to what it found.

#include "header_bytes.h"
#include "xbase.h"

#include <string>

struct format_answer {
    enum kind_t {
        not_mine,    // the header carries none of the format's marks
        resembles,   // its marks, but a check fails: `failed` says which
        described,
        broken,
        unreadable,
    } kind = not_mine;
    index_description description;
    std::string failed;
};

inline format_answer not_mine() { return {}; }
inline format_answer resembles(std::string failed) { return {format_answer::resembles, {}, std::move(failed)}; }
inline format_answer described(index_description d) { return {format_answer::described, std::move(d), {}}; }
inline format_answer broken() { return {format_answer::broken, {}, {}}; }
// A part the header points to could not be had: read past the end (broken)
// or the host failed (unreadable).
inline format_answer failed_read(read_status s) {
    return {s == read_status::failed ? format_answer::unreadable : format_answer::broken, {}, {}};
}

// An offset of `length` bytes that lies inside a file of `size` bytes.
inline bool inside(std::uint64_t offset, std::uint64_t length, std::uint64_t size) {
    return offset <= size && length <= size - offset;
}

format_answer read_ntx(const header_bytes& b, std::uint64_t size, const byte_reader& read);
format_answer read_ndx(const header_bytes& b, std::uint64_t size);
format_answer read_mdx(const header_bytes& b, std::uint64_t size, const byte_reader& read);
// CDX and compact IDX.
format_answer read_compact(const header_bytes& b, std::uint64_t size, const byte_reader& read);
format_answer read_plain_idx(const header_bytes& b, std::uint64_t size);
format_answer read_nsx(const header_bytes& b, std::uint64_t size, const byte_reader& read);
// Never not_mine: a file too short to probe is broken.
format_answer read_probe(const header_bytes& b, std::uint64_t size);
