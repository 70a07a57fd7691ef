// keylist's header key reader: the key text an index file's header stores.
// A header whose format is recognised is read by its structure; any other
// is probed at offsets 10, 22 and 24 for the first that holds a letter.

#include "keylist.h"

#include "_vq_func.h"
#include "console.h"

#include <algorithm>
#include <cstring>
#include <functional>
#include <vector>

using int21::con_printf;
using int21::con_stream;

static constexpr long long MIN_INDEX_SIZE = 25;

static bool is_letter(unsigned char c) { return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z'); }

// Key text ends at the first control byte or byte with the high bit set.
static bool ends_key(unsigned char c) { return static_cast<signed char>(c) < 32; }

static void file_message(const char* format, char* name) {
    upcase(dirpath);
    upcase(name);
    con_printf(messages, format, dirpath.c_str(), name);
}

// The key text as keyexpr holds it: cut at its room.
static void store_key(char* key, const std::string& text) {
    std::size_t n = std::min(text.size(), KEY_MAX);
    std::memcpy(key, text.data(), n);
    key[n] = '\0';
}

// Reads a header whose format is recognised. False when it is not (nothing
// printed; the probe takes over); otherwise `result` is get_key's result.
static bool read_recognised(int handle, long long length, char* name, char* key, int& result) {
    static std::vector<char> window;
    window_reader reader(static_cast<std::uint64_t>(length), [handle](std::uint64_t offset, char* buffer, std::size_t count) {
        auto start = static_cast<long long>(offset);
        return SEEK_FILE(handle, start, 0) == start ? READ_FILE(handle, buffer, count) : -1;
    }, window);
    auto first = reader(0, static_cast<std::size_t>(std::min(length, 4096LL)));
    if (first.status != read_status::ok) return false;
    auto reading = read_index(first.bytes, static_cast<std::uint64_t>(length), std::ref(reader));
    switch (reading.outcome) {
    case index_outcome::not_recognised: return false;
    case index_outcome::broken:
        file_message("\aInvalid index file format:  %s\\%s\n\n", name);
        result = -1;
        return true;
    case index_outcome::unreadable:
        file_message("\aError reading file:  %s\\%s\n\n", name);
        result = -1;
        return true;
    case index_outcome::described: break;
    }
    recognised = std::move(reading.description);
    store_key(key, recognised->keys.empty() ? std::string() : recognised->keys.front().key);
    result = static_cast<int>(reader.last_read());
    return true;
}

int get_key(char* name, char* key) {
    recognised.reset();
    key[0] = '\0';
    int handle = OPEN_FILE(name, 0);
    if (handle == -1) {
        file_message("\aError opening file %s\\%s\n\n", name);
        return -1;
    }

    // Every recognised header is at least one 512-byte block.
    long long length = SEEK_FILE(handle, 0, 2);
    int known;
    if (length >= 512 && read_recognised(handle, length, name, key, known)) {
        CLOSE_FILE(handle);
        return known;
    }

    long long result = 0;
    std::size_t stored = 0;
    static constexpr long long probes[] = {10, 22, 24};
    for (long long offset : probes) {
        long long length = SEEK_FILE(handle, 0, 2);
        long long position = SEEK_FILE(handle, offset, 0);
        if (position < 0 || length < MIN_INDEX_SIZE) {
            file_message("\aInvalid index file format:  %s\\%s\n\n", name);
            result = -1;
            break;
        }
        unsigned char byte;
        result = READ_FILE(handle, &byte, 1);
        if (result == -1) {
            file_message("\aError reading file:  %s\\%s\n\n", name);
            break;
        }
        if (result != 1 || !is_letter(byte)) continue;

        SEEK_FILE(handle, -1, 1);
        // Longer key text is cut at the buffer; text that runs into the end
        // of the file ends there.
        while (stored < KEY_MAX) {
            result = READ_FILE(handle, &byte, 1);
            if (result == -1) {
                file_message("\aError reading file:  %s\\%s\n\n", name);
                break;
            }
            if (result == 0 || ends_key(byte)) break;
            key[stored++] = static_cast<char>(byte);
        }
        break;
    }

    key[stored] = '\0';
    CLOSE_FILE(handle);
    return result < 0 ? -1 : static_cast<int>(result);
}
