#include "search.h"

#include "attributes.h"
#include "dos_path.h"
#include "drives.h"
#include "wildcard.h"

#include <algorithm>
#include <cstring>
#include <ctime>
#include <dirent.h>
#include <fcntl.h>
#include <string>
#include <sys/stat.h>
#include <unistd.h>
#include <vector>

namespace int21 {
namespace {

// The directory is read once, at find first: the matching names are kept
// in one pool and handed out in order, so that find next is a step, never
// a new scan. The directory stays open for the per-file lookups.
struct search_state {
    std::uint32_t serial = 0;
    DIR* dir = nullptr;
    std::string dir_host;          // with a trailing slash, or empty: the working directory
    std::string dir_absolute;      // the same from the root, for when the working directory moves
    unsigned cwd_changes = 0;
    std::string path;              // the host path of the entry in hand
    std::string pool;              // the names, each NUL-terminated
    std::vector<std::uint32_t> names;  // offsets into pool, sorted
    std::size_t next = 0;
    attr_word mask = 0;

    void end() {
        if (dir) closedir(dir);
        dir = nullptr;
        pool.clear();
        pool.shrink_to_fit();
        names.clear();
        names.shrink_to_fit();
        next = 0;
    }
};

search_state search;

bool may_be_file(unsigned char type) {
    return type == DT_REG || type == DT_LNK || type == DT_UNKNOWN;
}

bool deliver(dos_dta& dta) {
    while (search.next < search.names.size()) {
        const char* name = search.pool.data() + search.names[search.next++];
        bool dot = name[0] == '.';
        if (dot && !(search.mask & ATTR_HIDDEN)) continue;
        struct stat st;
        if (fstatat(dirfd(search.dir), name, &st, 0) != 0 || !S_ISREG(st.st_mode)) continue;
        bool moved = working_dir_changes() != search.cwd_changes;
        search.path.assign(moved ? search.dir_absolute : search.dir_host).append(name);
        attr_word attr = derive_attributes(st.st_mode, dot, read_stored_word(search.path));
        if (attr & ATTR_SPECIAL & ~search.mask) continue;

        std::memcpy(dta.reserved, &search.serial, sizeof search.serial);
        dta.attr = static_cast<std::uint8_t>(attr);
        dos_date_time(st.st_mtim.tv_sec, dta.date, dta.time);
        dta.size = st.st_size > 0xFFFFFFFFLL ? 0xFFFFFFFFu : static_cast<std::uint32_t>(st.st_size);
        std::size_t len = std::strlen(name);
        std::memcpy(dta.name, name, len + 1);
        return true;
    }
    search.end();
    return false;
}

}  // namespace

static void convert_date_time(long long seconds, std::uint16_t& date, std::uint16_t& time) {
    std::time_t t = static_cast<std::time_t>(seconds);
    std::tm tm{};
    if (!localtime_r(&t, &tm) || tm.tm_year < 80) {
        date = (1 << 5) | 1;  // 1980-01-01, the first day DOS can write
        time = 0;
        return;
    }
    if (tm.tm_year > 80 + 127) {
        date = static_cast<std::uint16_t>(127 << 9 | 12 << 5 | 31);
        time = static_cast<std::uint16_t>(23 << 11 | 59 << 5 | 29);
        return;
    }
    date = static_cast<std::uint16_t>((tm.tm_year - 80) << 9 | (tm.tm_mon + 1) << 5 | tm.tm_mday);
    time = static_cast<std::uint16_t>(tm.tm_hour << 11 | tm.tm_min << 5 | tm.tm_sec / 2);
}

void dos_date_time(long long seconds, std::uint16_t& date, std::uint16_t& time) {
    // Files copied or made together share their second: convert it once.
    static long long last_seconds = -1;
    static std::uint16_t last_date, last_time;
    if (seconds == last_seconds) {
        date = last_date;
        time = last_time;
        return;
    }
    convert_date_time(seconds, date, time);
    last_seconds = seconds;
    last_date = date;
    last_time = time;
}

bool find_first(dos_dta& dta, std::string_view pattern, attr_word mask) {
    search.end();
    ++search.serial;
    search.mask = mask;

    std::size_t cut = last_component_start(pattern);
    std::string_view name_pattern = pattern.substr(cut);
    std::string_view dir = pattern.substr(0, cut);
    if (name_pattern.empty() || has_wildcards(dir)) return false;
    // "X:" alone and "" name the drive's current directory; "\" its root.
    std::string dir_text(dir.empty() ? std::string_view(".") : dir);
    if (dir_text.size() == 2 && dir_text[1] == ':') dir_text += '.';
    auto r = resolve(dir_text);
    if (!r) return false;

    int fd = open(r->host.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (fd < 0) return false;
    DIR* d = fdopendir(fd);
    if (!d) {
        close(fd);
        return false;
    }
    while (dirent* e = readdir(d)) {
        std::string_view name(e->d_name);
        if (name == "." || name == ".." || !may_be_file(e->d_type)) continue;
        // A backslash separates components in DOS: such a name cannot be
        // reached through a DOS path, so no search offers it.
        if (name.find('\\') != std::string_view::npos) continue;
        if (!wildcard_match(name_pattern, name)) continue;
        search.names.push_back(static_cast<std::uint32_t>(search.pool.size()));
        search.pool.append(name);
        search.pool.push_back('\0');
    }
    search.dir = d;
    const char* pool = search.pool.data();
    std::sort(search.names.begin(), search.names.end(),
              [pool](std::uint32_t a, std::uint32_t b) { return std::strcmp(pool + a, pool + b) < 0; });
    auto with_slash = [](std::string p) {
        if (!p.empty() && p.back() != '/') p += '/';
        return p;
    };
    search.dir_host = with_slash(r->host == "." ? std::string() : r->host);
    search.dir_absolute = r->host[0] == '/' ? search.dir_host : with_slash(current_host_dir()) + search.dir_host;
    search.cwd_changes = working_dir_changes();
    return deliver(dta);
}

bool find_next(dos_dta& dta) {
    std::uint32_t serial;
    std::memcpy(&serial, dta.reserved, sizeof serial);
    if (serial != search.serial || !search.dir) return false;
    return deliver(dta);
}

}  // namespace int21
