// keylist: prints the key expression stored in the header of every index
// file (.NTX, .NDX) that matches one or more patterns.
//
//   keylist [pattern ...] [/P]
//
// Patterns are listed from the last back to the first; each is worked on
// in its own drive and directory, which are put back afterwards. /P pauses
// the listing every seven entries.

#include "_vq_func.h"
#include "console.h"

#include <cstring>
#include <string>

using int21::con_printf;
using int21::con_stream;

// Room for any path the host accepts, with a drive prefix.
static char dirpath[PATH_MAX + 3];
static char filespec[PATH_MAX + 1];
// The key field of an NTX header is 256 bytes: 255 characters and a NUL.
static char keyexpr[256];

static constexpr std::size_t KEY_MAX = sizeof keyexpr - 1;
static constexpr long long MIN_INDEX_SIZE = 25;
static constexpr int PAGE_ENTRIES = 7;

static void upcase(char* text) {
    for (; *text; ++text)
        if (*text >= 'a' && *text <= 'z') *text = static_cast<char>(*text - 'a' + 'A');
}

static char upcase_char(char c) { return (c >= 'a' && c <= 'z') ? static_cast<char>(c - 'a' + 'A') : c; }

static bool is_letter(unsigned char c) { return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z'); }

// Key text ends at the first control byte or byte with the high bit set.
static bool ends_key(unsigned char c) { return static_cast<signed char>(c) < 32; }

static void file_message(const char* format, char* name) {
    upcase(dirpath);
    upcase(name);
    con_printf(con_stream::out, format, dirpath, name);
}

// Reads the key text from the header of the index file `name` (a bare name
// in the current directory) into `key`. The header is probed at offsets 10,
// 22 and 24, in that order, for the first that holds a letter. Returns -1
// after printing why the file cannot be used, otherwise the byte count of
// the last read.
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

// /P or /p, alone or followed by more text, as typed; an argument with a
// further slash or backslash is a path such as /projects/*.NTX.
static bool is_paging_switch(const char* arg) {
    return arg[0] == '/' && upcase_char(arg[1]) == 'P' && std::strpbrk(arg + 1, "/\\") == nullptr;
}

// Copies a pattern into filespec with the host's slashes turned into DOS
// backslashes. False when it is longer than any path the host accepts.
static bool take_pattern(const char* pattern) {
    std::size_t n = std::strlen(pattern);
    bool fits = n < sizeof filespec;
    if (!fits) n = sizeof filespec - 1;
    for (std::size_t i = 0; i < n; ++i) filespec[i] = pattern[i] == '/' ? '\\' : pattern[i];
    filespec[n] = '\0';
    return fits;
}

static const char USAGE[] =
    "Usage: keylist [pattern ...] [/P]\n"
    "Prints the key expression stored in the header of every xBase index file\n"
    "(.NTX, .NDX) that matches a pattern, the last pattern first. Without a\n"
    "pattern it asks for one (return for *.NTX). /P as the last argument pauses\n"
    "every seven entries. See keylist(1).\n";

int main(int argc, char** argv) {
    bool pause = false;
    int shown = 0;

    // Linux additions: a file of either name is still reached as ./--help.
    if (argc == 2 && (std::strcmp(argv[1], "--help") == 0 || std::strcmp(argv[1], "--version") == 0)) {
        if (argv[1][2] == 'h') con_printf(con_stream::out, "%s", USAGE);
        else con_printf(con_stream::out, "keylist %s\n", DOSUTILS_VERSION);
        int21::con_finish();
        return 0;
    }

    if (argc > 1 && is_paging_switch(argv[argc - 1])) {
        pause = true;
        --argc;
    }

    bool typed = argc < 2;
    bool fits = true;
    if (typed) {
        con_printf(con_stream::out, "Please enter filename (return for *.NTX):  ");
        std::string line;
        if (int21::con_read_line(line) && !line.empty()) fits = take_pattern(line.c_str());
        else std::strcpy(filespec, "*.NTX");
    }

    int savedrive = GET_DRIVE();

    // A typed pattern is worked on once; arguments from the last to the first.
    int first = typed ? 0 : 1;
    for (int arg = typed ? 0 : argc - 1; arg >= first; --arg) {
        if (!typed) fits = take_pattern(argv[arg]);
        if (!fits) {
            upcase(filespec);
            con_printf(con_stream::out, "\aPath not found:  %s\n\n", filespec);
            continue;
        }

        if (filespec[0] != '\0' && filespec[1] == ':') {
            char letter = upcase_char(filespec[0]);
            if (SET_DRIVE(letter - 'A') == -1) {
                con_printf(con_stream::out, "\aInvalid drive specification:  %c\n\n", letter);
                continue;
            }
            dirpath[0] = '\0';
        } else {
            dirpath[0] = static_cast<char>('A' + savedrive);
            dirpath[1] = ':';
            dirpath[2] = '\0';
        }

        char* last = std::strrchr(filespec, '\\');
        char* savedir = GET_DIR();

        if (last) {
            std::size_t len = std::strlen(dirpath);
            std::size_t part = static_cast<std::size_t>(last - filespec);
            std::memcpy(dirpath + len, filespec, part);
            dirpath[len + part] = '\0';
            std::memmove(filespec, last + 1, std::strlen(last + 1) + 1);
            // A bare drive before the last backslash (C:\*.NTX, \*.NTX)
            // means that drive's root, not its current directory.
            bool root = std::strlen(dirpath) == 2 && dirpath[1] == ':';
            char target[sizeof dirpath + 1];
            std::strcpy(target, dirpath);
            if (root) std::strcat(target, "\\");
            if (SET_DIR(target) == -1) {
                upcase(dirpath);
                con_printf(con_stream::out, "\aPath not found:  %s\n\n", dirpath);
                SET_DIR(savedir);
                SET_DRIVE(savedrive);
                continue;
            }
        } else {
            std::strcat(dirpath, savedir);
        }

        char* name = FIND_FIRST(filespec);
        if (!name) {
            upcase(dirpath);
            upcase(filespec);
            con_printf(con_stream::out, "\aNo matching files found:  %s\\%s\n\n", dirpath, filespec);
        }
        for (; name; name = FIND_NEXT()) {
            if (get_key(name, keyexpr) == -1) continue;
            if (shown == PAGE_ENTRIES) {
                if (pause) {
                    con_printf(con_stream::out, "\nPress any key to continue...");
                    int21::con_read_key();
                    con_printf(con_stream::out, "\n\n");
                }
                shown = 0;
            }
            upcase(dirpath);
            upcase(keyexpr);
            con_printf(con_stream::out, "%s\\%s:\n\t%s\n\n", dirpath, name, keyexpr);
            ++shown;
        }

        SET_DIR(savedir);
        SET_DRIVE(savedrive);
    }

    int21::con_finish();
    return 0;
}
