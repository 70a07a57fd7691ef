#pragma once
// Shared by the reference programs: the directory pass they all make, and
// the header read and entry printed with keylist's own header reader, so
// that they do the programs' work and no more, without the DOS layers.

#include "entry_text.h"
#include "xbase.h"

#include <algorithm>
#include <optional>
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


// The header of an open file read as keylist reads it: by its format's
// structure when recognised, else probed at offsets 10, 22 and 24, its
// first 4 KiB in one pread and each part beyond them in one more; then the
// file closed and its entry
// printed as DOS text.
inline void list_open(int fd, const std::string& name, std::uint64_t size) {
    static std::vector<char> window;
    window_reader reader(size, [fd](std::uint64_t offset, char* buffer, std::size_t count) {
        return static_cast<long long>(pread(fd, buffer, count, static_cast<off_t>(offset)));
    }, window);
    auto first = reader(0, static_cast<std::size_t>(std::min<std::uint64_t>(size, 4096)));
    auto r = read_index(first.bytes, size, std::ref(reader));
    close(fd);
    if (r.outcome != index_outcome::described) return;
    std::string text = entry_lines(r.description, false), lines;
    for (char c : text) {
        if (c == '\n') lines += '\r';
        lines += c;
    }
    std::printf("C:\\BENCH\\%s:\r\n%s", name.c_str(), lines.c_str());
}

}  // namespace bench
