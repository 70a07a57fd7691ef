#pragma once
// The xBase table (DBF): its header and its records, as pure functions over
// bytes. A reader of the table reads the header once, then the records in
// large sequential reads (many records at a time, into a buffer of its own
// that does not grow with the table) and decodes each record from whatever
// buffer holds it.
//
// Header: byte 0 the version, 4-7 the number of records, 8-9 the header
// length, 10-11 the record length; from byte 32 one 32-byte descriptor per
// field (0-10 the name, 11 the type, 16 the length, 17 the decimals) up to a
// byte 0Dh. A record starts with its deletion flag (`*` deleted, a blank
// not), then the fields in descriptor order, each as text: C as its bytes,
// N right-aligned, D as YYYYMMDD, L as T, F or ?.

#include "xbase_value.h"

#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

struct dbf_field {
    std::string name;       // as stored, without its NUL padding
    char type = 'C';        // the descriptor's type byte: C, N, F, D, L, M, or another
    unsigned length = 0;
    unsigned decimals = 0;
    unsigned offset = 0;    // of its bytes within a record (byte 0 is the deletion flag)
};

struct dbf_header {
    unsigned version = 0;
    std::uint32_t records = 0;
    unsigned header_length = 0;
    unsigned record_length = 0;
    std::vector<dbf_field> fields;

    // Where record `recno` (counted from 1) starts in the file.
    std::uint64_t record_offset(std::uint32_t recno) const {
        return header_length + std::uint64_t{recno - 1} * record_length;
    }
    // The field of that name, in any case; null when there is none.
    const dbf_field* field(std::string_view name) const;
};

// The field of that name among `fields`, in any case (ASCII letters); null
// when there is none.
const dbf_field* find_field(const std::vector<dbf_field>& fields, std::string_view name);

enum class dbf_outcome {
    table,      // a header whose counts and lengths fit together and fit the file
    need_more,  // the bytes given end before the header does: give `needed` bytes
    broken,     // a header that lies (or a dBASE 7 one): `failed` says which check it fails
};

struct dbf_reading {
    dbf_outcome outcome = dbf_outcome::broken;
    dbf_header header;
    std::size_t needed = 0;
    std::string failed;
};

// The smallest table header: 32 bytes and the 0Dh of an empty field list.
inline constexpr std::size_t DBF_MIN_HEADER = 33;

// Reads a table's header from the first bytes of a file of `file_size`
// bytes. Nothing it says is trusted: the header must fit the file, its
// fields must end in 0Dh inside it, each field's length must suit its type,
// the fields' lengths and the deletion flag must add up to the record
// length, and the records the header counts must lie inside the file.
dbf_reading read_dbf_header(std::string_view bytes, std::uint64_t file_size);

// A record's typed values, decoded from its bytes.
enum class dbf_logical { no, yes, unknown };

struct dbf_number {
    double value = 0;        // the engine's reading: a blank field is 0
    bool blank = false;
    bool well_formed = true; // blanks, a sign, digits and one point, and nothing else
};
struct dbf_date {
    std::int32_t julian = 0; // 0: empty (blank, or no real date)
    bool blank = false;
    bool well_formed = true; // eight digits of a real date, or blanks
};

// N (and F): the number its text gives, as the engine reads it: leading
// blanks, a sign, digits and a point, up to the first other byte.
dbf_number decode_number(std::string_view text);
// D: the date of its YYYYMMDD text.
dbf_date decode_date(std::string_view text);
// L: T, t, Y, y true; F, f, N, n false; anything else (?, a blank) unknown,
// which the engine reads as false.
dbf_logical decode_logical(std::string_view text);

class dbf_record {
public:
    explicit dbf_record(std::string_view bytes) : bytes_(bytes) {}
    bool deleted() const { return !bytes_.empty() && bytes_[0] == '*'; }
    // The field's bytes (cut to what the record holds).
    std::string_view bytes(const dbf_field& f) const {
        return f.offset >= bytes_.size() ? std::string_view{} : bytes_.substr(f.offset, f.length);
    }
    std::string_view all() const { return bytes_; }

private:
    std::string_view bytes_;
};

// One field of a record, typed by its descriptor: C its bytes; N and F
// its number; D its date (a D field's bytes are YYYYMMDD when it holds one);
// L yes, no or unknown; any other type (M, ...) its bytes alone.
struct dbf_value {
    char type = 'C';
    std::string_view bytes;
    dbf_number number;
    dbf_date date;
    dbf_logical logical = dbf_logical::unknown;
};
dbf_value decode_field(const dbf_field& field, const dbf_record& record);

// Reads records `first` to `last` (counted from 1) of a table in reads of
// whole records, each at most `block_bytes` long (one record at least),
// into `buffer` (the caller's, kept from table to table), and gives each to
// `each` with its record number; `each` returns false to stop. `fill` reads
// `count` bytes at `offset` into a buffer and gives how many it read, or -1.
enum class scan_status {
    complete,    // every record from `first` to `last`
    stopped,     // `each` said stop
    short_file,  // the file ends before record `last`: `records` were whole
    failed,      // `fill` failed
};
struct scan_result {
    scan_status status = scan_status::complete;
    std::uint32_t records = 0;  // records given to `each`
};
using dbf_fill = std::function<long long(std::uint64_t offset, char* buffer, std::size_t count)>;
inline constexpr std::size_t DBF_BLOCK_BYTES = 256 * 1024;
scan_result scan_records(const dbf_header& header, std::uint32_t first, std::uint32_t last, const dbf_fill& fill,
                         std::vector<char>& buffer,
                         const std::function<bool(std::uint32_t recno, const dbf_record& record)>& each,
                         std::size_t block_bytes = DBF_BLOCK_BYTES);
