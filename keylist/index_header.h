#pragma once
// The headers of the xBase index formats, read by their structure: NTX
// (Clipper), NDX (dBASE III), MDX (dBASE IV), CDX and compact IDX (FoxPro),
// non-compact IDX (FoxBASE). Pure functions over bytes: what lies beyond the
// first block of a file comes through a reader the caller gives.
//
// A file counts as a format only when its header is consistent: its sizes
// and counts fit together and its offsets lie inside the file. Anything
// else is not recognised, and keylist probes it as it always did.

#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

enum class index_format { ntx, ndx, mdx, cdx, idx };

// "NTX", "NDX", "MDX", "CDX", "IDX".
const char* format_name(index_format format);

struct index_key {
    std::string tag;                          // empty where the format has none
    std::string key;                          // as stored
    std::optional<std::string> for_condition; // as stored; none when the index has no FOR
    bool unique = false;
    bool descending = false;
};

struct index_description {
    index_format format = index_format::ntx;
    bool compact = false;    // IDX: FoxPro's compact form, else FoxBASE's
    std::string table;       // MDX: the table (DBF) it belongs to
    std::vector<index_key> keys;

    bool multi_tag() const { return format == index_format::mdx || format == index_format::cdx; }
};

// How much a reader gives: bytes, or why not.
enum class read_status { ok, past_end, failed };
struct read_bytes {
    read_status status = read_status::ok;
    std::string_view bytes;  // valid until the reader's next call
};
// Reads `length` bytes at `offset`: past_end when they are not all in the
// file, failed when the host could not read them.
using byte_reader = std::function<read_bytes(std::uint64_t offset, std::size_t length)>;

// A byte_reader over a file of `size` bytes that reads through `fill`
// (offset, buffer, count: the bytes read, or -1) in windows of at least
// 4 KiB at the offset asked for, so that the first block and neighbouring
// tag headers each cost one read. `window` is the caller's, kept from file
// to file; the bytes given stay valid until the next read.
class window_reader {
public:
    using fill_function = std::function<long long(std::uint64_t offset, char* buffer, std::size_t count)>;
    window_reader(std::uint64_t size, fill_function fill, std::vector<char>& window)
        : size_(size), fill_(std::move(fill)), window_(window) {}
    read_bytes operator()(std::uint64_t offset, std::size_t count);
    // What the last fill gave.
    long long last_read() const { return last_read_; }

private:
    std::uint64_t size_;
    fill_function fill_;
    std::vector<char>& window_;
    std::uint64_t at_ = 0;
    std::size_t have_ = 0;  // 0: nothing in the window yet
    long long last_read_ = 0;
};

enum class index_outcome {
    not_recognised,  // no format's header: the probe takes over
    described,
    broken,          // a recognised header whose structure does not hold
    unreadable,      // the host could not read a part the header points to
};

struct index_reading {
    index_outcome outcome = index_outcome::not_recognised;
    index_description description;
};

// Tags read from one multi-tag file at most; a file that claims more is
// broken.
inline constexpr std::size_t MAX_TAGS = 10000;

// Recognises the format of a file from its first bytes (up to 4096, all of
// them for a shorter file) and its size, and reads its keys; tag headers and
// directory nodes beyond the first bytes come through `read`, each once.
index_reading read_index(std::string_view first, std::uint64_t size, const byte_reader& read);

// The key text of an NTX or NDX header as the probe takes key text: up to
// the first byte below 20h or above 7Fh, at most 255 characters.
std::string probe_text(std::string_view bytes);
