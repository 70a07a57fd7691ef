// keylist's header key reader: the key text an index file's header stores,
// found by probing offsets 10, 22 and 24 for the first that holds a letter.

#include "keylist.h"

#include "_vq_func.h"
#include "console.h"

using int21::con_printf;
using int21::con_stream;

static constexpr long long MIN_INDEX_SIZE = 25;

static bool is_letter(unsigned char c) { return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z'); }

// Key text ends at the first control byte or byte with the high bit set.
static bool ends_key(unsigned char c) { return static_cast<signed char>(c) < 32; }

static void file_message(const char* format, char* name) {
    upcase(dirpath);
    upcase(name);
    con_printf(con_stream::out, format, dirpath.c_str(), name);
}

int get_key(char* name, char* key) {
    int handle = OPEN_FILE(name, 0);
    if (handle == -1) {
        file_message("\aError opening file %s\\%s\n\n", name);
        key[0] = '\0';
        return -1;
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
