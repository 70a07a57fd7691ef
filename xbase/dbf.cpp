// The xBase table (DBF): header, field descriptors and records.
#include "dbf.h"
#include "ascii_case.h"
#include "header_bytes.h"

#include <algorithm>
#include <charconv>

namespace {

constexpr std::size_t DESCRIPTOR = 32;

// The size check comes first because the loop indexes b by a's size.
bool same_name(std::string_view a, std::string_view b) {
    if (a.size() != b.size()) return false;
    for (std::size_t i = 0; i < a.size(); ++i)
        if (int21::ascii_upper(a[i]) != int21::ascii_upper(b[i])) return false;
    return true;
}

// `outcome` keeps its default, broken, so only the reason needs setting.
dbf_reading broken(std::string why) {
    dbf_reading r;
    r.failed = std::move(why);
    return r;
}

}  // namespace

// Of two fields with the same name, the first in descriptor order is found. The pointer is into
// `fields` and is good only while that vector is left unchanged.
const dbf_field* find_field(const std::vector<dbf_field>& fields, std::string_view name) {
    for (const auto& f : fields)
        if (same_name(f.name, name)) return &f;
    return nullptr;
}

const dbf_field* dbf_header::field(std::string_view name) const { return find_field(fields, name); }

// The checks are ordered so that each makes the next one's reads valid: 32 bytes for the fixed
// part, then the whole header, then the descriptors. Nothing is kept between calls, so after
// need_more the caller calls again with the bytes from the start of the file.
dbf_reading read_dbf_header(std::string_view bytes, std::uint64_t file_size) {
    header_bytes b(bytes);
    if (file_size < 32 || bytes.size() < 32) return broken("the file is shorter than a table header");
    unsigned header_length = b.u16(8), record_length = b.u16(10);
    std::uint32_t records = b.u32(4);
    if (header_length < DBF_MIN_HEADER) return broken("its header length is less than 33");
    // Must come before the need_more answer, so that no caller is asked for bytes the file lacks.
    // It also keeps `file_size - header_length` below from wrapping.
    if (header_length > file_size) return broken("its header length is beyond the end of the file");
    if (bytes.size() < header_length) {
        dbf_reading r;
        r.outcome = dbf_outcome::need_more;
        r.needed = header_length;
        return r;
    }
    // dBASE 7 keeps 48-byte descriptors from byte 68.
    if ((b.u8(0) & 0x07) == 4) return broken("it is a dBASE 7 table, whose fields this reader does not read");
    dbf_header h;
    h.version = b.u8(0);
    h.records = records;
    h.header_length = header_length;
    h.record_length = record_length;
    std::size_t at = 32;
    // Starts past the deletion flag. Fields of 10 and 8 bytes get offsets 1 and 11 and leave 19,
    // the record length expected below.
    unsigned offset = 1;
    for (;; at += DESCRIPTOR) {
        if (at < header_length && b.u8(at) == 0x0D) break;
        // `>=` keeps one byte after the descriptor for the 0Dh. With a header length of 65 the
        // descriptor at 32 is read (64 < 65); with 64 it is refused.
        if (at + DESCRIPTOR >= header_length)
            return broken("its field descriptors do not end in 0Dh inside its header");
        dbf_field f;
        f.name = b.text(at, 11);
        f.type = static_cast<char>(b.u8(at + 11));
        f.length = b.u8(at + 16);
        f.decimals = b.u8(at + 17);
        // Clipper and its heirs keep the high byte of a long C field's
        // length where N keeps its decimals.
        if (f.type == 'C') {
            // A stored length of 44 with 1 in the decimals byte is 44 + 256 = 300 bytes.
            f.length += f.decimals * 256;
            f.decimals = 0;
        }
        std::string which = "field " + std::to_string(h.fields.size() + 1);
        if (f.name.empty()) return broken(which + " has no name");
        which += " (" + f.name + ")";
        if (f.length == 0) return broken(which + " has length 0");
        // The point and one digit before it need room: 2 decimals fit a length of 4 (3 < 4) but
        // not of 3.
        if ((f.type == 'N' || f.type == 'F') && f.decimals > 0 && f.decimals + 1 >= f.length)
            return broken(which + " has more decimals than its length holds");
        f.offset = offset;
        offset += f.length;
        h.fields.push_back(std::move(f));
    }
    if (h.fields.empty()) return broken("it has no fields");
    if (offset != record_length)
        return broken("its record length (" + std::to_string(record_length) + ") is not its fields' lengths and the deletion flag (" +
                      std::to_string(offset) + ")");
    // Multiplied in 64 bits so that a large count cannot wrap. Bytes left over after the last
    // record are accepted.
    if (std::uint64_t{records} * record_length > file_size - header_length)
        return broken("its record count (" + std::to_string(records) + ") does not fit the file");
    dbf_reading r;
    r.outcome = dbf_outcome::table;
    r.header = std::move(h);
    return r;
}

dbf_number decode_number(std::string_view text) {
    static const double powers[] = {1e0,  1e1,  1e2,  1e3,  1e4,  1e5,  1e6,  1e7,  1e8,  1e9,  1e10, 1e11,
                                    1e12, 1e13, 1e14, 1e15, 1e16, 1e17, 1e18, 1e19, 1e20, 1e21, 1e22};
    dbf_number n;
    std::size_t i = 0, size = text.size();
    while (i < size && text[i] == ' ') ++i;
    if (i == size) {
        n.blank = true;
        return n;
    }
    bool negative = false;
    if (text[i] == '-' || text[i] == '+') negative = text[i++] == '-';
    const std::size_t start = i;
    std::uint64_t mantissa = 0;
    int significant = 0, fraction = 0, digit_count = 0;
    bool point = false;
    for (; i < size; ++i) {
        char c = text[i];
        if (c >= '0' && c <= '9') {
            ++digit_count;
            if (point) ++fraction;
            // Leading zeros do not count: 0.05 has one significant digit and two of fraction, so
            // it becomes 5 / 100.
            if (mantissa != 0 || c != '0') ++significant;
            // 18 digits fit 64 bits. Digits dropped here do no harm, since a number with more than
            // 15 is read again from its text below.
            if (significant <= 18) mantissa = mantissa * 10 + static_cast<unsigned>(c - '0');
        } else if (c == '.' && !point) point = true;
        else break;
    }
    const std::size_t end = i;
    while (i < size && text[i] == ' ') ++i;
    // "12X" still gives 12 but is not well formed, and neither is a lone sign.
    n.well_formed = i == size && digit_count > 0;
    double v = 0;
    if (digit_count > 0) {
        if (significant <= 15 && fraction <= 22) {
            // Both exact as doubles: their quotient is the nearest double
            // to the text, as from_chars gives it.
            v = static_cast<double>(mantissa) / powers[fraction];
        } else {
            // The digits and the point, a digit before the point, read in
            // the C locale's way whatever the host's locale.
            std::string digits = text[start] == '.' ? "0" : "";
            digits.append(text.substr(start, end - start));
            std::from_chars(digits.data(), digits.data() + digits.size(), v);
        }
    }
    n.value = negative ? -v : v;
    // Turns the -0.0 that a text such as "-0" gives into plain zero.
    if (n.value == 0) n.value = 0.0;
    return n;
}

dbf_date decode_date(std::string_view text) {
    dbf_date d;
    if (text.find_first_not_of(' ') == std::string_view::npos) {
        d.blank = true;
        return d;
    }
    d.julian = julian_from_dtos(text);
    d.well_formed = d.julian != 0;
    return d;
}

dbf_logical decode_logical(std::string_view text) {
    if (text.empty()) return dbf_logical::unknown;
    switch (text[0]) {
    case 'T': case 't': case 'Y': case 'y': return dbf_logical::yes;
    case 'F': case 'f': case 'N': case 'n': return dbf_logical::no;
    default: return dbf_logical::unknown;
    }
}

// Only the member that suits the type is filled; the others keep their defaults. `bytes` is a view
// of the record, not a copy.
dbf_value decode_field(const dbf_field& field, const dbf_record& record) {
    dbf_value v;
    v.type = field.type;
    v.bytes = record.bytes(field);
    switch (field.type) {
    case 'N': case 'F': v.number = decode_number(v.bytes); break;
    case 'D': v.date = decode_date(v.bytes); break;
    case 'L': v.logical = decode_logical(v.bytes); break;
    default: break;
    }
    return v;
}

scan_result scan_records(const dbf_header& header, std::uint32_t first, std::uint32_t last, const dbf_fill& fill,
                         std::vector<char>& buffer,
                         const std::function<bool(std::uint32_t, const dbf_record&)>& each, std::size_t block_bytes) {
    scan_result r;
    const std::size_t length = header.record_length;
    if (first < 1 || first > last || length == 0) return r;
    const std::size_t per_block = std::max<std::size_t>(1, block_bytes / length);
    // The buffer only grows, so it can serve tables of different record lengths in turn.
    if (buffer.size() < per_block * length) buffer.resize(per_block * length);
    // 64 bits wide because with `last` at 4294967295 a 32-bit counter would wrap to 0 and the loop
    // would not end.
    for (std::uint64_t recno = first; recno <= last;) {
        std::size_t want = static_cast<std::size_t>(std::min<std::uint64_t>(per_block, last - recno + 1));
        std::size_t bytes = want * length, got = 0;
        std::uint64_t at = header.record_offset(static_cast<std::uint32_t>(recno));
        // `fill` may give fewer bytes than asked, so it is called until the block is full or it
        // gives 0, the end of the file.
        while (got < bytes) {
            long long n = fill(at + got, buffer.data() + got, bytes - got);
            if (n < 0) {
                r.status = scan_status::failed;
                return r;
            }
            if (n == 0) break;
            got += static_cast<std::size_t>(n);
        }
        // A partial record at the end is dropped: 250 bytes of 100-byte records give 2.
        std::size_t whole = got / length;
        for (std::size_t i = 0; i < whole; ++i) {
            // A view into `buffer`, which the next block overwrites, so `each` must copy what it
            // wants to keep.
            dbf_record record(std::string_view(buffer.data() + i * length, length));
            ++r.records;
            if (!each(static_cast<std::uint32_t>(recno + i), record)) {
                r.status = scan_status::stopped;
                return r;
            }
        }
        if (whole < want) {
            r.status = scan_status::short_file;
            return r;
        }
        recno += want;
    }
    return r;
}
