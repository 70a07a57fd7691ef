#pragma once
// Shared by the reference programs: the directory pass they all make and
// the entry they print, so that they do the programs' work and no more.

#include <algorithm>
#include <initializer_list>
#include <strings.h>
#include <cstdio>
#include <cstring>
#include <dirent.h>
#include <fcntl.h>
#include <unistd.h>
#include <string>
#include <vector>

namespace bench {

// True for a name ending in one of the extensions, without regard to case.
inline bool ends_with(const char* name, std::initializer_list<const char*> extensions) {
    std::size_t n = std::strlen(name);
    for (const char* ext : extensions) {
        std::size_t e = std::strlen(ext);
        if (n >= e && strcasecmp(name + n - e, ext) == 0) return true;
    }
    return false;
}

// One pass over the directory: the names with those extensions that may be
// files, sorted.
inline std::vector<std::string> names_with(const char* dir, std::initializer_list<const char*> extensions) {
    std::vector<std::string> names;
    DIR* d = opendir(dir);
    if (!d) return names;
    while (dirent* e = readdir(d))
        if ((e->d_type == DT_REG || e->d_type == DT_UNKNOWN) && ends_with(e->d_name, extensions))
            names.emplace_back(e->d_name);
    closedir(d);
    std::sort(names.begin(), names.end());
    return names;
}

inline std::vector<std::string> ntx_names(const char* dir) { return names_with(dir, {".ntx"}); }

inline bool letter(unsigned char c) { return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z'); }

// The key text of a header read in one block, printed as keylist's entry.
inline void print_entry(const char* dir_text, const char* name, const unsigned char* block, long n) {
    std::string key;
    for (long at : {10L, 22L, 24L}) {
        if (n <= at || !letter(block[at])) continue;
        for (long i = at; i < n && key.size() < 255 && static_cast<signed char>(block[i]) >= 32; ++i)
            key += static_cast<char>(block[i] >= 'a' && block[i] <= 'z' ? block[i] - 32 : block[i]);
        break;
    }
    std::printf("%s\\%s:\r\n\t%s\r\n\r\n", dir_text, name, key.c_str());
}

// One read of the header of an open file, close, and the entry printed.
inline void list_open(int fd, const std::string& name) {
    unsigned char block[4096];
    long n = pread(fd, block, sizeof block, 0);
    close(fd);
    print_entry("C:\\BENCH", name.c_str(), block, n);
}

}  // namespace bench
