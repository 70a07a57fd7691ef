#pragma once
// Shared by the reference programs: the directory pass they all make, and
// the header read and entry printed with keylist's own header reader, so
// that they do the programs' work and no more, without the DOS layers.

#include "entry_text.h"
#include "index_header.h"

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
// structure when recognised, through 4 KiB windows read with pread, else
// probed at offsets 10, 22 and 24; then the file closed and its entry
// printed as DOS text.
inline void list_open(int fd, const std::string& name, std::uint64_t size) {
    static std::vector<char> window(4096);
    long long at = -1;
    std::size_t have = 0;
    byte_reader reader = [&](std::uint64_t offset, std::size_t count) -> read_bytes {
        if (offset > size || count > size - offset) return {read_status::past_end, {}};
        auto start = static_cast<long long>(offset);
        if (at < 0 || start < at || start + static_cast<long long>(count) > at + static_cast<long long>(have)) {
            std::size_t want = std::min<std::uint64_t>(std::max<std::size_t>(count, 4096), size - offset);
            if (window.size() < want) window.resize(want);
            ssize_t n = pread(fd, window.data(), want, start);
            if (n < 0) return {read_status::failed, {}};
            at = start;
            have = static_cast<std::size_t>(n);
            if (have < count) return {read_status::past_end, {}};
        }
        return {read_status::ok, std::string_view(window.data() + (start - at), count)};
    };
    auto first = reader(0, static_cast<std::size_t>(std::min<std::uint64_t>(size, 4096)));
    auto r = read_index(first.bytes, size, reader);
    close(fd);
    std::optional<index_description> d;
    std::string probed;
    if (r.outcome == index_outcome::described) {
        d = std::move(r.description);
    } else {
        for (std::size_t at : {10, 22, 24}) {
            if (at >= first.bytes.size()) break;
            char c = first.bytes[at];
            if (!((c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z'))) continue;
            probed = probe_text(first.bytes.substr(at));
            break;
        }
    }
    std::string text = entry_lines(d, probed, false), lines;
    for (char c : text) {
        if (c == '\n') lines += '\r';
        lines += c;
    }
    std::printf("C:\\BENCH\\%s:\r\n%s", name.c_str(), lines.c_str());
}

}  // namespace bench
