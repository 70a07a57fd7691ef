#pragma once
// The headers of the xBase index formats, read as the engines that write
// them read them: NTX (Clipper, also with several tags and as a large
// file), NDX (dBASE III), MDX (dBASE IV), CDX and compact IDX (FoxPro, every
// page size), non-compact IDX (FoxBASE), NSX. Pure functions over bytes:
// what lies beyond the first bytes of a file comes through a reader the
// caller gives, each part once.
//
// A file counts as a format only when its header is consistent: its sizes
// and counts fit together and its pages lie inside the file. Any other file
// is probed at offsets 10, 22 and 24, as keylist probes any header under
// DOS; when its header carried a format's marks, the description says which
// format it resembled and which check failed.

#include "xbase_value.h"

#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

enum class index_format { ntx, ndx, mdx, cdx, idx, nsx, probed };

// The type of a tag's keys is the type of its key expression: C, N, D or
// L, xbase_value.h's value_type.

// How the keys of a tree compare: as bytes (every format's character keys,
// and the numbers and dates NTX, CDX, IDX and NSX keep in a form that sorts
// as bytes), as little-endian doubles (NDX numbers and dates, MDX dates),
// or as dBASE IV's 12-byte BCD numbers (MDX).
enum class key_order { bytes, double_le, bcd };

// Where a tag's tree lies and how its pages keep their keys: what a walk of
// its keys (walk.h) needs from the header. Empty for a probed file.
struct tag_tree {
    std::uint64_t root = 0;          // file offset of the root page
    std::uint64_t header = 0;        // file offset of the tag's own header
    unsigned header_length = 0;      // its bytes (none of its tree's pages lie there)
    unsigned key_length = 0;         // bytes of a key value
    unsigned page_size = 0;          // bytes of a page
    unsigned entry_length = 0;       // NDX, MDX: bytes of an entry
    unsigned max_keys = 0;           // NTX, NDX, MDX: keys a page holds at most
    unsigned decimals = 0;           // NTX: decimals of a numeric key
    std::uint64_t pointer_unit = 1;  // a child pointer times this is a file offset
    // The key type the header stores, where its format keeps one (MDX, NSX,
    // an NDX's character keys); otherwise the walk tells it (walk.h).
    std::optional<value_type> stored_type;
    key_order order = key_order::bytes;
};

// "NTX", "NDX", "MDX", "CDX", "IDX", "NSX", "probed".
const char* format_name(index_format format);

struct index_key {
    std::string tag;                          // empty where the format has none
    std::string key;                          // as stored, every byte kept
    std::optional<std::string> for_condition; // as stored; none when the index has no FOR
    bool unique = false;
    bool descending = false;
    bool custom = false;  // an order whose keys were added by hand
    bool several_keys = false;  // a record may have more than one key (NTX flag 400h)
    tag_tree tree;
};

struct index_description {
    index_format format = index_format::probed;
    bool compact = false;      // IDX: FoxPro's compact form, else FoxBASE's
    bool several_tags = false; // MDX, CDX, NSX, an NTX with several tags: keys listed by tag
    bool large = false;        // the large-file variant: pointers are page numbers
    unsigned page_size = 0;    // CDX and compact IDX: the node size (512 to 8192)
    std::string table;         // MDX: the table (DBF) it belongs to
    std::vector<index_key> keys;  // in the engines' order; one for a probed file
    // A probed file whose header carried a format's marks: that format and
    // the check it failed. Empty otherwise.
    std::string resembled;
    std::string failed_check;
    // A probed file: its key text ran into the end of the file.
    bool probe_ran_out = false;

    bool multi_tag() const { return several_tags; }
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
// (offset, buffer, count: the bytes read, or -1). Bytes asked for inside
// the last read are given from it; any other read asks `fill` for exactly
// what is needed, so a file's parts cost no more than the file holds plus
// the first read. `window` is the caller's, kept from file to file; the
// bytes given stay valid until the next read.
class window_reader {
public:
    using fill_function = std::function<long long(std::uint64_t offset, char* buffer, std::size_t count)>;
    // Bytes the file's reader holds already, to be read in place: null
    // when `fill` must fetch them.
    using peek_function = std::function<const char*(std::uint64_t offset, std::size_t count)>;
    window_reader(std::uint64_t size, fill_function fill, std::vector<char>& window, peek_function peek = {})
        : size_(size), fill_(std::move(fill)), peek_(std::move(peek)), window_(window) {}
    read_bytes operator()(std::uint64_t offset, std::size_t count);
    // What the last fill gave.
    long long last_read() const { return last_read_; }
    // Whether the bytes the last call gave were the file reader's own, read
    // in place: they then stay as they are when the window is filled again.
    bool last_in_place() const { return in_place_; }
    // Bytes asked of `fill` so far.
    std::uint64_t bytes_filled() const { return filled_; }

private:
    std::uint64_t size_;
    fill_function fill_;
    peek_function peek_;
    std::vector<char>& window_;
    std::uint64_t at_ = 0;
    std::size_t have_ = 0;  // 0: nothing in the window yet
    long long last_read_ = 0;
    std::uint64_t filled_ = 0;
    bool in_place_ = false;
};

// A byte_reader for the walk of a whole tree: the file is read in aligned
// blocks of BLOCK bytes, the SLOTS last used of them kept, and each part
// asked for is given from the block that holds it. A tree whose levels
// each lie in about the order a walk visits them (as the engines write and
// rebuild them) is so read in large sequential reads, each byte once, up
// to SLOTS levels; a walk that jumps back to a block no longer kept reads
// it again. The memory is SLOTS blocks, whatever the file's size.
class block_reader {
public:
    using fill_function = window_reader::fill_function;
    static constexpr std::size_t BLOCK = 64 * 1024;
    static constexpr std::size_t SLOTS = 8;
    block_reader(std::uint64_t size, fill_function fill) : size_(size), fill_(std::move(fill)) {}
    read_bytes operator()(std::uint64_t offset, std::size_t count);
    // Bytes asked of `fill` so far.
    std::uint64_t bytes_filled() const { return filled_; }

private:
    struct slot {
        std::uint64_t start = 0;
        std::size_t have = 0;
        std::uint64_t used = 0;
        std::vector<char> bytes;
    };
    std::uint64_t size_;
    fill_function fill_;
    slot slots_[SLOTS];
    std::uint64_t clock_ = 0;
    std::uint64_t filled_ = 0;
};

enum class index_outcome {
    described,   // a format's description, or the probe's
    broken,      // a recognised header whose structure does not hold, or a file too short to probe
    unreadable,  // the host could not read a part the header points to
};

struct index_reading {
    index_outcome outcome = index_outcome::described;
    index_description description;
};

// Tags read from one multi-tag file at most; a file that claims more is
// broken.
inline constexpr std::size_t MAX_TAGS = 10000;
// The most bytes a reader wants of a file's start: every format's first
// header and the probe's offsets lie inside them.
inline constexpr std::size_t FIRST_BYTES = 4096;
// A probed file shorter than this is no index file.
inline constexpr std::uint64_t MIN_INDEX_SIZE = 25;
// Key text the probe takes at most.
inline constexpr std::size_t PROBE_MAX = 255;

// Reads a file from its first bytes (FIRST_BYTES, all of them for a shorter
// file) and its size: by the first format whose header holds, else by the
// probe. Tag headers and directory nodes beyond the first bytes come
// through `read`, each once.
index_reading read_index(std::string_view first, std::uint64_t size, const byte_reader& read);
// The same over first bytes that stay as they are while `read` is used
// (the caller holds them apart from it): they are not copied.
index_reading read_index_in_place(std::string_view first, std::uint64_t size, const byte_reader& read);

// The key text of a probed header as keylist takes it under DOS: up to
// the first byte below 20h or above 7Fh, at most 255 characters.
std::string probe_text(std::string_view bytes);

// A stored text as the DOS form shows it: up to its first control byte.
std::string_view shown_text(std::string_view stored);
