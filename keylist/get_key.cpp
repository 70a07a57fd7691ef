// keylist's header key reader: the key text an index file's header stores.
// The first bytes of the file are read once; the xBase readers take the
// header from them (and the parts it points to through the same reader),
// and a header no format recognises is probed at offsets 10, 22 and 24.

#include "get_key.h"

#include "_vq_ext.h"
#include "_vq_func.h"
#include "console.h"

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <functional>
#include <vector>

using int21::con_printf;
using int21::con_stream;

void file_message(const char* format, char* name) {
    ascii_upcase(dirpath);
    ascii_upcase(name);
    con_printf(messages, format, dirpath.c_str(), name);
}

// The key text as keyexpr holds it: cut at its room.
static void store_key(char* key, const std::string& text) {
    std::size_t n = std::min(text.size(), KEY_MAX);
    std::memcpy(key, text.data(), n);
    key[n] = '\0';
}

// Reads the header of the open file; the result of get_key.
static int read_header(int handle, char* name, char* key) {
    long long length = SEEK_FILE(handle, 0, 2);
    if (length < 0) {
        file_message("\aInvalid index file format:  %s\\%s\n\n", name);
        return -1;
    }
    static std::vector<char> window;
    // What the handle holds already (the first block, read as the search
    // looked at the file) is read in place; the rest through the handle.
    window_reader reader(static_cast<std::uint64_t>(length), [handle](std::uint64_t offset, char* buffer, std::size_t count) {
        auto start = static_cast<long long>(offset);
        return SEEK_FILE(handle, start, 0) == start ? READ_FILE(handle, buffer, count) : -1;
    }, window, [handle](std::uint64_t offset, std::size_t count) {
        return PEEK_FILE(handle, static_cast<long long>(offset), count);
    });
    auto first = reader(0, static_cast<std::size_t>(std::min<long long>(length, FIRST_BYTES)));
    if (first.status != read_status::ok) {
        file_message("\aError reading file:  %s\\%s\n\n", name);
        return -1;
    }
    auto reading = reader.last_in_place()
                       ? read_index_in_place(first.bytes, static_cast<std::uint64_t>(length), std::ref(reader))
                       : read_index(first.bytes, static_cast<std::uint64_t>(length), std::ref(reader));
    switch (reading.outcome) {
    case index_outcome::broken:
        file_message("\aInvalid index file format:  %s\\%s\n\n", name);
        return -1;
    case index_outcome::unreadable:
        file_message("\aError reading file:  %s\\%s\n\n", name);
        return -1;
    case index_outcome::described: break;
    }
    header_read = std::move(reading.description);
    store_key(key, header_read.keys.empty() ? std::string() : header_read.keys.front().key);
    if (header_read.format == index_format::probed) return header_read.probe_ran_out ? 0 : 1;
    return static_cast<int>(reader.last_read());
}

// Opens with `open`, reads the header, closes.
template <class Open>
static int read_key(char* name, char* key, Open open) {
    header_read = {};
    key[0] = '\0';
    int handle = open();
    if (handle == -1) {
        // Causes DOS never had are said so (Linux additions: DOS said only
        // that the file could not be opened).
        int cause = _VQ_HOST_ERROR();
        if (cause == EWOULDBLOCK) {
            file_message("\aFile %s\\%s in use: another program holds a lease or lock on it\n\n", name);
            told_failure = true;
        } else if (cause == EMFILE || cause == ENFILE || cause == ENOMEM) {
            ascii_upcase(dirpath);
            ascii_upcase(name);
            con_printf(messages, "\aCannot open file %s\\%s: %s\n\n", dirpath.c_str(), name, std::strerror(cause));
            told_failure = true;
        } else {
            file_message("\aError opening file %s\\%s\n\n", name);
        }
        return -1;
    }
    int result = read_header(handle, name, key);
    CLOSE_FILE(handle);
    return result;
}

int get_key(char* name, char* key) {
    return read_key(name, key, [name] { return OPEN_FILE(name, 0); });
}

int get_key(int21::dos_dta& record, char* key) {
    return read_key(record.name, key, [&record] { return OPEN_MATCH(record, 0); });
}
