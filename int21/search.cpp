#include "search.h"

#include "attribute_word.h"
#include "dos_path.h"
#include "drives.h"
#include "lookup.h"
#include "name_runs.h"
#include "read_ahead.h"
#include "wildcard.h"
#include "xattr.h"

#include <algorithm>
#include <cstring>
#include <ctime>
#include <dirent.h>
#include <fcntl.h>
#include <optional>
#include <string>
#include <sys/stat.h>
#include <unistd.h>
#include <vector>

namespace int21 {
namespace {

struct entry {
    std::uint32_t name;  // offset into the pool
    unsigned char type;  // as the directory reports it
};

struct entry_look;

// A folder of more matching names than this keeps them in coded runs of
// this many (name_runs.h).
constexpr std::size_t RUN_NAMES = 16384;

// A name made from the runs, kept while a look may still need it.
struct made_name {
    char name[256];
    unsigned char type;
};

// The directory is read once, at find first: the matching names are kept
// in one pool and handed out in byte order, so that find next is a step,
// never a new scan. A big folder's names are kept in coded runs instead,
// merged as they are handed out.
struct search_state {
    std::uint32_t serial = 0;
    DIR* dir = nullptr;
    std::string pool;  // the names, each NUL-terminated
    std::vector<entry> entries;
    std::size_t next = 0;
    std::size_t count = 0;  // the matching names
    // Of a big folder: the names in runs, and the last ones made from them.
    name_runs runs;
    std::vector<made_name> made;
    std::size_t made_count = 0;
    attr_word mask = 0;
    int drive = 0;
    std::vector<std::string> folder;  // host names from the drive's root
    std::vector<std::string> drive_root;  // host names of the drive's folder
    // The match in hand.
    bool has_match = false;
    const char* match_name = nullptr;  // in pool
    struct stat match_st {};
    unique_fd match_fd;
    match_attributes match_word{};
    first_block match_head;
    bool read_heads = false;  // the first block of a match is read as it is looked at
    // The looks at the entries, made ahead of their turn for a big folder.
    // Last, so that it stops before the names it reads go.
    std::optional<read_ahead<entry_look>> ahead;

    int dir_fd() const { return dirfd(dir); }

    void end() {
        ahead.reset();
        if (dir) closedir(dir);
        dir = nullptr;
        pool.clear();
        pool.shrink_to_fit();
        entries.clear();
        entries.shrink_to_fit();
        runs.clear();
        made.clear();
        made.shrink_to_fit();
        made_count = 0;
        count = 0;
        next = 0;
        has_match = false;
        match_fd.reset();
        match_head = {};
    }
};

search_state search;
dos_dta* transfer = nullptr;

// The order in which matches are handed out.
bool entry_before(const char* a, const char* b) { return std::strcmp(a, b) < 0; }

void sort_entries() {
    const char* pool = search.pool.data();
    std::sort(search.entries.begin(), search.entries.end(),
              [pool](const entry& a, const entry& b) { return entry_before(pool + a.name, pool + b.name); });
}

// The names gathered so far, sorted, as one more run.
void code_run() {
    sort_entries();
    for (const entry& e : search.entries) search.runs.add(search.pool.data() + e.name, e.type);
    search.runs.end_run();
    search.pool.clear();
    search.entries.clear();
}

const char* name_at(std::size_t index) {
    if (search.runs.empty()) return search.pool.data() + search.entries[index].name;
    return search.made[index % search.made.size()].name;
}

unsigned char type_at(std::size_t index) {
    if (search.runs.empty()) return search.entries[index].type;
    return search.made[index % search.made.size()].type;
}

// Makes the names below `end` from the runs, in order.
void make_names(std::size_t end) {
    if (search.runs.empty()) return;
    for (; search.made_count < end; ++search.made_count) {
        made_name& m = search.made[search.made_count % search.made.size()];
        if (!search.runs.next(m.name, m.type)) break;
    }
}

bool may_be_file(unsigned char type) { return type == DT_REG || type == DT_LNK || type == DT_UNKNOWN; }

// What the host says of an entry: its stat and its stored word, and, for an
// entry the directory calls a regular file, the file held open.
struct looked_at {
    struct stat st {};
    result<stored_value> value = stored_value{};
    unique_fd held;

    std::optional<std::uint32_t> stored() const { return value ? stored_word(*value) : std::nullopt; }
};

bool look_at(int dir, const char* name, unsigned char type, looked_at& out) {
    if (type == DT_REG) {
        // O_NOFOLLOW: had a link taken the file's place, it is looked at by
        // name below, and nothing it leads to is opened.
        int fd = openat(dir, name, O_RDONLY | O_NOFOLLOW | OPEN_FLAGS);
        if (fd >= 0) {
            out.held.reset(fd);
            if (fstat(fd, &out.st) != 0 || !S_ISREG(out.st.st_mode)) return false;
            out.value = read_value({fd, false});
            return true;
        }
        // Not readable by the user, or no longer a plain file.
    }
    if (fstatat(dir, name, &out.st, 0) != 0 || !S_ISREG(out.st.st_mode)) return false;
    out.value = read_value_at(dir, name);
    return true;
}

// The look at one entry, whole: whether the search offers it, what the
// host said of it, its attribute word and, when the search reads heads,
// the first block of the file it holds open.
struct entry_look {
    bool offered = false;
    looked_at found;
    attr_word attr = 0;
    std::uint16_t date = 0, time = 0;
    first_block head;
};

result<std::size_t> read_head(int fd, unsigned char* out) {
    ssize_t n;
    do n = pread(fd, out, FIRST_BLOCK, 0);
    while (n < 0 && errno == EINTR);
    if (n < 0) return last_error();
    return static_cast<std::size_t>(n);
}

// The look itself, into an empty `out`; the first block goes to `buffer`.
void look_into(std::size_t index, entry_look& out, std::unique_ptr<unsigned char[]>& buffer) {
    const char* name = name_at(index);
    bool dot = name[0] == '.';
    if (dot && !(search.mask & ATTR_HIDDEN)) return;
    if (!look_at(search.dir_fd(), name, type_at(index), out.found)) return;
    out.attr = derive_attributes(out.found.st.st_mode, dot, out.found.stored());
    if (out.attr & ATTR_SPECIAL & ~search.mask) return;
    out.offered = true;
    dos_date_time(out.found.st.st_mtim.tv_sec, out.date, out.time);
    // A block that cannot be read now is read, or said to be unreadable,
    // when the program reads it.
    if (search.read_heads && out.found.held) {
        if (!buffer) buffer = std::make_unique_for_overwrite<unsigned char[]>(FIRST_BLOCK);
        if (auto n = read_head(out.found.held.get(), buffer.get())) out.head = {nullptr, *n, true};
    }
}

// Made at the entry's turn, or ahead of it on a thread of the read-ahead:
// it reads only what stays as it is while the search lasts (the names, the
// folder's descriptor, the mask) and writes only `out`, of which it keeps
// the block's buffer alone.
void look_at_entry(std::size_t index, entry_look& out) {
    auto buffer = std::move(out.head.bytes);
    out = entry_look{};
    look_into(index, out, buffer);
    out.head.bytes = std::move(buffer);
}

void take_look(std::size_t index, entry_look& look) {
    if (search.ahead) return search.ahead->take(index, look);
    make_names(index + 1);
    look_at_entry(index, look);
}

status deliver() {
    search.has_match = false;
    search.match_fd.reset();
    // The last match's block buffer serves the next look.
    entry_look look;
    look.head.bytes = std::move(search.match_head.bytes);
    search.match_head = {};
    while (search.next < search.count) {
        std::size_t index = search.next++;
        take_look(index, look);
        if (!look.offered) continue;
        const char* name = name_at(index);
        looked_at& found = look.found;
        attr_word attr = look.attr;

        dos_dta& dta = *transfer;
        std::memcpy(dta.reserved, &search.serial, sizeof search.serial);
        dta.attr = static_cast<std::uint8_t>(attr);
        dta.date = look.date;
        dta.time = look.time;
        dta.size = found.st.st_size > 0xFFFFFFFFLL ? 0xFFFFFFFFu : static_cast<std::uint32_t>(found.st.st_size);
        std::memcpy(dta.name, name, std::strlen(name) + 1);

        search.has_match = true;
        search.match_name = name;
        search.match_st = found.st;
        search.match_fd = std::move(found.held);
        search.match_head = std::move(look.head);
        search.match_word = {attr, found.value && found.value->state == value_state::stored && !found.stored(),
                             !found.value};
        return {};
    }
    search.end();
    return host_error{ENOENT};
}

bool same_file(const struct stat& a, const struct stat& b) { return a.st_dev == b.st_dev && a.st_ino == b.st_ino; }

}  // namespace

void dos_date_time(long long seconds, std::uint16_t& date, std::uint16_t& time) {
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

void set_dta(dos_dta* dta) { transfer = dta; }

status find_first(std::string_view pattern, attr_word mask, bool read_heads) {
    search.end();
    ++search.serial;
    search.mask = mask;
    search.read_heads = read_heads;
    if (!transfer) return host_error{EFAULT};

    std::size_t cut = last_component_start(pattern);
    std::string_view name_pattern = pattern.substr(cut);
    std::string_view dir_part = pattern.substr(0, cut);
    if (name_pattern.empty() || has_wildcards(dir_part)) return host_error{ENOENT};
    auto folder = find_dir(dir_part);
    if (!folder) return host_error{folder.error()};
    search.drive = folder->drive;
    search.folder.clear();
    if (auto start = drive_start_of(folder->drive)) {
        search.drive_root = *start->root_names;
        if (!folder->from_root) search.folder = *start->dir_names;
    }
    search.folder.insert(search.folder.end(), folder->names.begin(), folder->names.end());

    int fd = openat(folder->fd, ".", O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (fd < 0) return last_error();
    DIR* d = fdopendir(fd);
    if (!d) {
        close(fd);
        return last_error();
    }
    while (dirent* e = readdir(d)) {
        std::string_view name(e->d_name);
        if (name == "." || name == ".." || !may_be_file(e->d_type)) continue;
        // A backslash separates components in DOS: such a name cannot be
        // reached through a DOS path, so no search offers it.
        if (name.find('\\') != std::string_view::npos) continue;
        if (!wildcard_match(name_pattern, name)) continue;
        search.entries.push_back({static_cast<std::uint32_t>(search.pool.size()), e->d_type});
        search.pool.append(name);
        search.pool.push_back('\0');
        if (search.entries.size() == RUN_NAMES) code_run();
    }
    search.dir = d;
    if (search.runs.empty()) {
        sort_entries();
        search.count = search.entries.size();
    } else {
        code_run();
        search.pool.shrink_to_fit();
        search.entries.shrink_to_fit();
        search.runs.start(entry_before);
        search.count = search.runs.size();
        search.made.resize(read_ahead_config().kept());
    }
    if (read_heads && read_ahead_enabled() && search.count >= read_ahead_config().min_entries) {
        search.ahead.emplace(search.count, look_at_entry, read_ahead_config(), make_names);
        if (!search.ahead->running()) search.ahead.reset();
    }
    return deliver();
}

status find_next() {
    if (!transfer || !search.dir) return host_error{ENOENT};
    std::uint32_t serial;
    std::memcpy(&serial, transfer->reserved, sizeof serial);
    if (serial != search.serial) return host_error{ENOENT};
    return deliver();
}

std::string match_dos_path() {
    if (!search.has_match) return {};
    std::string path{static_cast<char>('A' + search.drive), ':'};
    for (const auto& name : search.folder) path += "\\" + name;
    return path + "\\" + search.match_name;
}

match_attributes match_word() { return search.has_match ? search.match_word : match_attributes{}; }

std::string match_host_path() {
    if (!search.has_match) return {};
    std::string path;
    for (const auto* names : {&search.drive_root, &search.folder})
        for (const auto& name : *names) path += "/" + name;
    return path + "/" + search.match_name;
}

bool is_match(std::string_view path) {
    return search.has_match && transfer && path.data() == transfer->name;
}

std::uint64_t match_id() {
    return search.has_match ? std::uint64_t{search.serial} << 32 | search.next : 0;
}

result<opened_file> open_match(int flags, bool take) {
    if (!search.has_match) return host_error{ENOENT};
    if (take && search.match_fd && flags == O_RDONLY)
        return opened_file{std::move(search.match_fd), search.match_st, search.match_name,
                           search.match_head.loaded ? first_block_view{search.match_head.bytes.get(), search.match_head.size}
                                                    : first_block_view{}};
    int fd = openat(search.dir_fd(), search.match_name, flags | OPEN_FLAGS);
    if (fd < 0) return last_error();
    opened_file f{unique_fd(fd), {}, search.match_name};
    if (fstat(fd, &f.st) != 0) return last_error();
    if (!same_file(f.st, search.match_st)) return host_error{ENOENT};
    return f;
}

}  // namespace int21
