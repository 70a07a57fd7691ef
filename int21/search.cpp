#include "search.h"

#include "attribute_word.h"
#include "dir_stream.h"
#include "host_limits.h"
#include "ascii_case.h"
#include "dos_path.h"
#include "drives.h"
#include "links.h"
#include "lookup.h"
#include "name_fold.h"
#include "name_runs.h"
#include "read_ahead.h"
#include "wildcard.h"
#include "attributes.h"

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <ctime>
#include <dirent.h>
#include <fcntl.h>
#include <optional>
#include <string>
#include <sys/stat.h>
#include <unistd.h>
#include <new>
#include <vector>

namespace int21 {
namespace {

struct entry {
    std::uint32_t name;  // offset into the pool
    std::uint32_t key;   // offset into the pool of fold keys
    unsigned char type;  // as the directory reports it
};

struct entry_look;

// A folder of more matching names than this keeps them in coded runs of
// this many (name_runs.h).
constexpr std::size_t RUN_NAMES = 16384;

// A name made from the runs, kept while a look may still need it.
struct made_name {
    char name[HOST_NAME_ROOM];
    unsigned char type;
};

// The directory is read once, at find first: the matching names are kept
// in one pool and handed out in the order of name_before (case-blind, then
// byte order), so that find next is a step, never a new scan. A name
// without wildcards is looked up as spelled, and the directory is read only
// when no file has that spelling; such a search offers one match at most.
// A big folder's names are kept in coded runs instead, merged as they are
// handed out.
struct search_state {
    std::uint32_t serial = 0;
    dir_stream dir;
    std::string pool;  // the names, each NUL-terminated
    std::string keys;  // their fold keys, each NUL-terminated
    // The folder, when a name was looked up and no directory read: the one
    // the lookup walked to, or the drive's own, shared.
    unique_fd looked_up;
    shared_fd shared_folder;
    bool single = false;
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
    result<stored_value> match_value = stored_value{};
    bool match_link = false;      // a link the search does not follow
    bool match_followed = false;  // a file reached through a link
    bool follow = true;           // this search follows links
    first_block match_head;
    bool read_heads = false;  // the first block of a match is read as it is looked at
    // The looks at the entries, made ahead of their turn for a big folder.
    // Last, so that it stops before the names it reads go.
    std::optional<read_ahead<entry_look>> ahead;

    int dir_fd() const { return dir ? dir.fd() : shared_folder ? shared_folder.get() : looked_up.get(); }
    bool active() const { return dir || looked_up || shared_folder; }

    void end() {
        ahead.reset();
        dir.reset();
        pool.clear();
        pool.shrink_to_fit();
        keys.clear();
        keys.shrink_to_fit();
        looked_up.reset();
        shared_folder.reset();
        single = false;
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
link_rule links = link_rule::follow;

// The order in which matches are handed out: without regard to case, then
// in byte order among names that fold alike.
bool entry_before(const char* a, const char* b) { return name_before(a, b); }

void sort_entries() {
    const char* pool = search.pool.data();
    const char* keys = search.keys.data();
    std::sort(search.entries.begin(), search.entries.end(), [pool, keys](const entry& a, const entry& b) {
        int by_key = std::strcmp(keys + a.key, keys + b.key);
        return by_key != 0 ? by_key < 0 : std::strcmp(pool + a.name, pool + b.name) < 0;
    });
}

// The names gathered so far, sorted, as one more run.
void code_run() {
    sort_entries();
    for (const entry& e : search.entries) search.runs.add(search.pool.data() + e.name, e.type);
    search.runs.end_run();
    search.pool.clear();
    search.keys.clear();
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
    bool followed = false;  // reached through a link

    std::optional<std::uint32_t> stored() const { return value ? stored_word(*value) : std::nullopt; }
};

enum class seen { other, file, link };

// Every look here is made without following a link: a name that became a
// link after the folder was read is seen as the link it is, never as its
// target. A link is followed only when the search follows links and
// links.h follows it (its owner, and the owner of every link on its way,
// is the user or root); what it leads to is then held as the file it is.
seen look_at(int dir, const char* name, unsigned char type, bool follow, looked_at& out) {
    if (type == DT_REG) {
        int fd = openat(dir, name, O_RDONLY | O_NOFOLLOW | OPEN_FLAGS);
        if (fd >= 0) {
            out.held.reset(fd);
            if (fstat(fd, &out.st) != 0 || !S_ISREG(out.st.st_mode)) return seen::other;
            out.value = read_value({fd, false});
            return seen::file;
        }
        // Not readable by the user, or no longer a plain file.
    }
    if (fstatat(dir, name, &out.st, AT_SYMLINK_NOFOLLOW) != 0) return seen::other;
    if (S_ISLNK(out.st.st_mode)) {
        if (!follow || !trusted_link(out.st)) return seen::link;
        auto target = follow_link(dir, name);
        if (!target) return target.error() == LINK_REFUSED ? seen::link : seen::other;
        struct stat st;
        if (fstat(target->get(), &st) != 0 || !S_ISREG(st.st_mode)) return seen::other;
        out.st = st;
        out.followed = true;
        if (auto readable = reopen(target->get(), O_RDONLY)) {
            out.held = std::move(*readable);
            out.value = read_value({out.held.get(), false});
        } else {
            out.value = read_value({target->get(), true});
        }
        return seen::file;
    }
    if (!S_ISREG(out.st.st_mode)) return seen::other;
    out.value = read_value_at(dir, name);
    return seen::file;
}

// What find first saw of a name without wildcards, looked up as spelled:
// the first entry's look, which deliver takes instead of looking again.
looked_at exact_look;
seen exact_seen = seen::other;
bool have_exact_look = false;

// The search's one entry, a name found as spelled in `folder` (opened, or
// reached by stat), with the folder held for it.
void hold_single(found_dir& folder, std::string_view spelled, bool opened) {
    if (folder.held) search.looked_up = std::move(folder.held);
    else search.shared_folder = folder.shared;
    search.entries.push_back({0, 0, static_cast<unsigned char>(opened ? DT_REG : DT_UNKNOWN)});
    search.pool.append(spelled).push_back('\0');
    search.keys.push_back('\0');
}

// The name as spelled in `folder`: true when it is a file (or a link to
// one, or a link that is not followed), which is then the search's one
// entry, with the folder held for it. Looked at as a regular file's entry
// is: opened without following links, else through the link.
result<bool> look_up_exact(found_dir& folder, std::string_view name) {
    std::string spelled(name);
    looked_at look;
    seen what = look_at(folder.fd, spelled.c_str(), DT_REG, search.follow, look);
    if (what == seen::other) return false;
    hold_single(folder, spelled, bool(look.held));
    exact_look = std::move(look);
    exact_seen = what;
    have_exact_look = true;
    return true;
}

// The look at one entry, whole: what the host said of it, whether the
// search offers it (a file, or a link the search does not follow), its
// attribute word and, when the search reads heads, the first block of the
// file it holds open.
struct entry_look {
    seen what = seen::other;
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

// What a search for `mask` makes of an entry the host has been asked
// about; the first block goes to `buffer` when it reads heads.
void judge_by(attr_word mask, bool read_heads, const char* name, seen what, entry_look& out,
              std::unique_ptr<unsigned char[]>& buffer) {
    out.what = what;
    if (what != seen::file) return;
    out.attr = derive_attributes(out.found.st.st_mode, name[0] == '.', out.found.stored());
    if (out.attr & ATTR_SPECIAL & ~mask) {
        out.what = seen::other;
        return;
    }
    dos_date_time(out.found.st.st_mtim.tv_sec, out.date, out.time);
    // A block that cannot be read now is read, or said to be unreadable,
    // when the program reads it.
    if (read_heads && out.found.held) {
        if (!buffer) buffer = std::make_unique_for_overwrite<unsigned char[]>(FIRST_BLOCK);
        if (auto n = read_head(out.found.held.get(), buffer.get())) out.head = {nullptr, *n, true};
    }
}

void judge(const char* name, seen what, entry_look& out, std::unique_ptr<unsigned char[]>& buffer) {
    judge_by(search.mask, search.read_heads, name, what, out, buffer);
}

bool offered_by(attr_word mask, const char* name) { return name[0] != '.' || (mask & ATTR_HIDDEN); }
bool offered_name(const char* name) { return offered_by(search.mask, name); }

// Made at the entry's turn, or ahead of it on a thread of the read-ahead:
// it reads only what stays as it is while the search lasts (the names, the
// folder's descriptor, the mask, the link rule) and writes only `out`, of
// which it keeps the block's buffer alone.
void look_at_entry(std::size_t index, entry_look& out) {
    auto buffer = std::move(out.head.bytes);
    out = entry_look{};
    const char* name = name_at(index);
    if (offered_name(name)) judge(name, look_at(search.dir_fd(), name, type_at(index), search.follow, out.found), out, buffer);
    out.head.bytes = std::move(buffer);
}

// --- Names of searches to come, looked up ahead of their turn ---
//
// keylist gives one name per argument when the shell expands a pattern:
// each is a search of its own, looked up as spelled. Told the patterns it
// will search, in their order, the search looks the names up ahead on the
// read-ahead's threads, in the folder they will be searched in as the
// drive table stands now; a later search of such a name there, with the
// same mask and link rule, takes that look instead of making it. A look
// made ahead is a look made earlier: what the search holds of the file
// then is what it found, as for a look in turn.

struct name_look {
    bool exact = false;  // a file has the name as spelled
    entry_look look;
};

// What the threads read: set before they start, unchanged until they end.
struct names_plan {
    std::vector<std::string> names;  // in the order of their searches
    shared_fd folder;
    attr_word mask = 0;
    bool follow = true;
    bool read_heads = false;
};

struct names_ahead {
    names_plan plan;
    std::size_t next = 0;  // the next name to be searched
    name_look taken;       // exchanged with the read-ahead's
    // Last, so that it stops before the plan goes.
    std::optional<read_ahead<name_look>> looks;
};
std::optional<names_ahead> planned;

// The look of the search the program makes now, taken from those made
// ahead (deliver takes it).
entry_look ahead_look;
bool have_ahead_look = false;

void look_ahead_at(const names_plan& plan, std::size_t index, name_look& out) {
    auto buffer = std::move(out.look.head.bytes);
    out = name_look{};
    const char* name = plan.names[index].c_str();
    seen what = look_at(plan.folder.get(), name, DT_REG, plan.follow, out.look.found);
    out.exact = what != seen::other;
    if (out.exact && offered_by(plan.mask, name)) judge_by(plan.mask, plan.read_heads, name, what, out.look, buffer);
    out.look.head.bytes = std::move(buffer);
}

// For the search of `name` in `folder` about to be made: nullopt when no
// look was made ahead for it; else whether a file has that spelling, and
// when one has, the search holds it as look_up_exact would have.
std::optional<bool> taken_ahead(found_dir& folder, std::string_view name) {
    if (!planned) return std::nullopt;
    names_ahead& p = *planned;
    if (folder.held || !folder.shared || folder.shared != p.plan.folder || search.mask != p.plan.mask ||
        search.follow != p.plan.follow || search.read_heads != p.plan.read_heads || p.plan.names[p.next] != name)
        return std::nullopt;
    p.looks->take(p.next++, p.taken);
    bool exact = p.taken.exact;
    if (exact) {
        hold_single(folder, name, bool(p.taken.look.found.held));
        std::swap(ahead_look, p.taken.look);
        have_ahead_look = true;
    } else {
        p.taken.look.found = {};  // what it opened (a FIFO, a folder) is not kept
    }
    if (p.next == p.plan.names.size()) planned.reset();
    return exact;
}

void make_plan(const std::vector<std::string_view>& patterns, attr_word mask, bool read_heads) {
    names_plan plan;
    for (std::string_view p : patterns)
        if (!p.empty() && p != ".." && !has_wildcards(p) && p.find_first_of("/\\:") == std::string_view::npos)
            plan.names.emplace_back(p);
    if (plan.names.size() < NAMES_AHEAD_MIN) return;
    auto start = drive_start_of(NO_DRIVE);
    if (!start) return;
    plan.folder = start->dir_owner;
    plan.mask = mask;
    plan.follow = true;  // a name without wildcards is followed, under either link rule
    plan.read_heads = read_heads;
    names_ahead& p = planned.emplace();
    p.plan = std::move(plan);
    const names_plan* fixed = &p.plan;
    p.looks.emplace(p.plan.names.size(),
                    [fixed](std::size_t i, name_look& out) { look_ahead_at(*fixed, i, out); });
    if (!p.looks->running()) planned.reset();
}

}  // namespace

void plan_searches(const std::vector<std::string_view>& patterns, attr_word mask, bool read_heads) {
    planned.reset();
    if (!read_ahead_enabled()) return;
    // Without the memory for it the names are looked up in turn.
    try {
        make_plan(patterns, mask, read_heads);
    } catch (const std::bad_alloc&) {
        planned.reset();
    }
}

namespace {

void take_look(std::size_t index, entry_look& look) {
    if (have_ahead_look) {
        // The look made ahead at a name as spelled, whole.
        have_ahead_look = false;
        std::swap(look, ahead_look);
        ahead_look.found = {};
        return;
    }
    if (have_exact_look) {
        // The look find first made at a name as spelled.
        have_exact_look = false;
        auto buffer = std::move(look.head.bytes);
        look = entry_look{};
        look.found = std::move(exact_look);
        const char* name = name_at(index);
        if (offered_name(name)) judge(name, exact_seen, look, buffer);
        look.head.bytes = std::move(buffer);
        return;
    }
    if (search.ahead) return search.ahead->take(index, look);
    make_names(index + 1);
    look_at_entry(index, look);
}

// Puts the entry `index`, looked at as `look`, in the transfer area as the
// match in hand.
void offer(std::size_t index, entry_look& look) {
    const char* name = name_at(index);
    looked_at& found = look.found;

    dos_dta& dta = *transfer;
    std::memcpy(dta.reserved, &search.serial, sizeof search.serial);
    std::memcpy(dta.name, name, std::strlen(name) + 1);
    search.has_match = true;
    search.match_name = name;
    search.match_st = found.st;
    if (search.single) search.next = search.count;
    if (look.what == seen::link) {
        dta.attr = 0;
        dta.date = dta.time = 0;
        dta.size = 0;
        search.match_link = true;
        search.match_followed = false;
        search.match_value = stored_value{};
        search.match_word = {};
        return;
    }
    dta.attr = static_cast<std::uint8_t>(look.attr);
    dta.date = look.date;
    dta.time = look.time;
    dta.size = found.st.st_size > 0xFFFFFFFFLL ? 0xFFFFFFFFu : static_cast<std::uint32_t>(found.st.st_size);
    search.match_link = false;
    search.match_followed = found.followed;
    search.match_value = found.value;
    search.match_fd = std::move(found.held);
    search.match_word = {look.attr, found.value && found.value->state == value_state::stored && !found.stored(),
                         !found.value};
    search.match_head = std::move(look.head);
}

status deliver() {
    search.has_match = false;
    search.match_fd.reset();
    // The last match's block buffer serves the next look.
    entry_look look;
    look.head.bytes = std::move(search.match_head.bytes);
    search.match_head = {};
    // A name without wildcards found in another spelling is a file before
    // any link of yet another spelling (one another user may have planted
    // beside the file meant): a link is offered only when no file is.
    bool links_last = search.single && search.count > 1 && search.runs.empty();
    std::size_t first_link = search.count;
    while (search.next < search.count) {
        std::size_t index = search.next++;
        take_look(index, look);
        if (look.what == seen::other) continue;
        if (links_last && (look.what == seen::link || look.found.followed)) {
            if (first_link == search.count) first_link = index;
            continue;
        }
        offer(index, look);
        return {};
    }
    if (first_link < search.count) {
        look_at_entry(first_link, look);
        if (look.what != seen::other) {
            offer(first_link, look);
            return {};
        }
    }
    search.end();
    return host_error{ENOENT};
}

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

namespace {

// Why the last find first found nothing, when it was not that nothing
// matched.
search_failure failure;

// Why find_dir found no folder, kept for the program's message; nothing
// is kept for a folder that is not there, which DOS reports as nothing
// matched.
void fail_to_find(std::string_view dir_part, int error) {
    if (error == ENOENT || error == ENOTDIR) return;
    if (error == LINK_REFUSED) {
        failure = {error, refused_link()};
    } else if (error == ENODEV) {
        failure = {error, std::string(dir_part.substr(0, 2))};
    } else {
        int drive = has_drive_prefix(dir_part) ? drive_of_letter(dir_part[0]) : current_drive();
        auto start = drive_start_of(drive);
        failure = {error, shown_folder(dir_part, drive, start ? *start->dir_names : std::vector<std::string>{})};
    }
}

// The DOS names of the folder a host path's folder part leads to, for the
// match's DOS path: below the current directory of `drive` for a relative
// path, below the drive whose folder is the deepest leading part of an
// absolute one (then `drive` is that drive). Each name as the host gives
// it; ".." leaves the name before it.
std::vector<std::string> host_names_on_drive(std::string_view dir_part, int& drive) {
    std::vector<std::string> names;
    if (!dir_part.starts_with('/')) {
        if (auto start = drive_start_of(drive)) names = *start->dir_names;
    }
    for (std::size_t at = 0; at < dir_part.size();) {
        std::size_t end = std::min(dir_part.find('/', at), dir_part.size());
        std::string_view n = dir_part.substr(at, end - at);
        at = end + 1;
        if (n.empty() || n == ".") continue;
        if (n == "..") {
            if (!names.empty()) names.pop_back();
            continue;
        }
        names.emplace_back(n);
    }
    if (!dir_part.starts_with('/')) return names;
    std::size_t best = 0;
    bool found = false;
    for (int d = 0; d < DRIVE_COUNT; ++d) {
        auto start = drive_start_of(d);
        if (!start) continue;
        const auto& root = *start->root_names;
        if (root.size() > names.size() || !std::equal(root.begin(), root.end(), names.begin())) continue;
        if (!found || root.size() > best) {
            found = true;
            best = root.size();
            drive = d;
        }
    }
    names.erase(names.begin(), names.begin() + static_cast<std::ptrdiff_t>(best));
    return names;
}

// The search's folder, found: `dir_part` is how the pattern named it.
status search_folder(found_dir& folder, std::string_view dir_part, std::string_view name_pattern, bool host_name) {
    search.drive = folder.drive;
    search.folder = folder.names;
    if (auto start = drive_start_of(folder.drive)) search.drive_root = *start->root_names;

    auto failed = [&](int error) -> status {
        failure = {error, host_name ? std::string(dir_part) : shown_folder(dir_part, search.drive, search.folder)};
        return host_error{error};
    };

    search.single = !has_wildcards(name_pattern) || host_name;
    if (host_name || (search.single && name_pattern.find('\\') == std::string_view::npos)) {
        auto ahead = host_name ? std::nullopt : taken_ahead(folder, name_pattern);
        auto exact = ahead ? result<bool>(*ahead) : look_up_exact(folder, name_pattern);
        if (!exact) return host_error{exact.error()};
        if (*exact) {
            search.count = search.entries.size();
            return {};
        }
        if (host_name) return host_error{ENOENT};
    }

    auto stream = dir_stream::open(folder.fd);
    if (!stream) return failed(stream.error());
    search.dir = std::move(*stream);
    for (;;) {
        dirent* e = search.dir.next();
        if (!e) {
            if (errno != 0) return failed(errno);
            break;
        }
        std::string_view name(e->d_name);
        if (name == "." || name == ".." || !may_be_file(e->d_type)) continue;
        // A backslash separates components in DOS: such a name cannot be
        // reached through a DOS path, so no search offers it.
        if (name.find('\\') != std::string_view::npos) continue;
        if (!wildcard_match(name_pattern, name)) continue;
        search.entries.push_back({static_cast<std::uint32_t>(search.pool.size()),
                                  static_cast<std::uint32_t>(search.keys.size()), e->d_type});
        search.pool.append(name);
        search.pool.push_back('\0');
        append_fold_key(search.keys, name);
        search.keys.push_back('\0');
        if (search.entries.size() == RUN_NAMES) code_run();
    }
    if (search.runs.empty()) {
        sort_entries();
        search.count = search.entries.size();
    } else {
        code_run();
        search.pool.shrink_to_fit();
        search.keys.shrink_to_fit();
        search.entries.shrink_to_fit();
        search.runs.start(entry_before);
        search.count = search.runs.size();
        search.made.resize(read_ahead_config().kept());
    }
    if (search.read_heads && !search.single && read_ahead_enabled() && search.count >= read_ahead_config().min_entries) {
        search.ahead.emplace(search.count, look_at_entry, read_ahead_config(), make_names);
        if (!search.ahead->running()) search.ahead.reset();
    }
    return {};
}

status read_folder(std::string_view dir_part, std::string_view name_pattern) {
    auto folder = find_dir(dir_part);
    if (!folder) {
        fail_to_find(dir_part, folder.error());
        return host_error{folder.error()};
    }
    return search_folder(*folder, dir_part, name_pattern, false);
}

// A new search: what the last one held is let go.
bool start_search(attr_word mask, bool read_heads) {
    search.end();
    failure = {};
    exact_look = {};
    have_exact_look = false;
    ahead_look.found = {};
    have_ahead_look = false;
    ++search.serial;
    search.mask = mask;
    search.read_heads = read_heads;
    return transfer != nullptr;
}

// The search made by `read`, which may run out of memory.
template <class Read>
status run_search(Read&& read) {
    status done;
    try {
        done = read();
    } catch (const std::bad_alloc&) {
        failure.error = ENOMEM;
        done = host_error{ENOMEM};
    }
    if (!done) {
        search.end();
        return done;
    }
    return deliver();
}

}  // namespace

status find_first(std::string_view pattern, attr_word mask, bool read_heads) {
    if (!start_search(mask, read_heads)) return host_error{EFAULT};

    auto [before, dir_part, name_pattern] = split_pattern(pattern);
    // A drive inside the last part (sub\d:*.ntx): the folder before it must
    // be there, as DOS reads such a path.
    for (std::string_view part : before) {
        if (auto found = find_dir(part); !found) {
            fail_to_find(part, found.error());
            return host_error{found.error()};
        }
    }
    if (name_pattern.empty() || has_wildcards(dir_part)) return host_error{ENOENT};
    // A pattern without wildcards names its file: a link it names is
    // followed, as chmod follows the links named on its command line.
    search.follow = links == link_rule::follow || !has_wildcards(name_pattern);
    return run_search([&] { return read_folder(dir_part, name_pattern); });
}

bool is_host_name(std::string_view arg) {
    if (arg.empty()) return false;
    bool dos_differs = arg[0] == '/' || arg.find_first_of("\\:*?") != std::string_view::npos;
    for (std::size_t at = 0; !dos_differs && at <= arg.size();) {
        std::size_t end = std::min(arg.find('/', at), arg.size());
        dos_differs = arg.substr(at, end - at) == "..";
        at = end + 1;
    }
    return dos_differs && names_host_entry(arg);
}

status find_first_host(std::string_view path, attr_word mask, bool read_heads) {
    if (!start_search(mask, read_heads)) return host_error{EFAULT};
    std::size_t cut = path.rfind('/');
    cut = cut == std::string_view::npos ? 0 : cut + 1;
    std::string_view name = path.substr(cut), dir_part = path.substr(0, cut);
    if (name.empty() || name == "." || name == "..") return host_error{ENOENT};
    // The name the shell gave is followed when it is a link, as a name
    // without wildcards always is.
    search.follow = true;
    return run_search([&]() -> status {
        auto held = walk_host_path(AT_FDCWD, dir_part.empty() ? std::string_view(".") : dir_part);
        if (!held) {
            if (held.error() != ENOENT && held.error() != ENOTDIR) failure = {held.error(), std::string(dir_part)};
            return host_error{held.error()};
        }
        found_dir folder;
        folder.drive = current_drive();
        folder.names = host_names_on_drive(dir_part, folder.drive);
        folder.held = std::move(*held);
        folder.fd = folder.held.get();
        return search_folder(folder, dir_part, name, true);
    });
}

search_failure last_search_failure() { return failure; }

status find_next() {
    if (!transfer || !search.active()) return host_error{ENOENT};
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

std::uint64_t match_id() {
    return search.has_match ? std::uint64_t{search.serial} << 32 | search.next : 0;
}

file_key match_file() {
    if (!search.has_match) return {};
    return {static_cast<std::uint64_t>(search.match_st.st_dev), static_cast<std::uint64_t>(search.match_st.st_ino)};
}

bool names_host_entry(std::string_view arg) {
    struct stat st;
    return !arg.empty() && fstatat(AT_FDCWD, std::string(arg).c_str(), &st, AT_SYMLINK_NOFOLLOW) == 0;
}

void set_link_rule(link_rule rule) { links = rule; }

bool match_is_link() { return search.has_match && search.match_link; }
bool match_followed_link() { return search.has_match && search.match_followed; }

found_match take_match(const dos_dta& record, match_take how) {
    found_match m;
    std::uint32_t serial;
    std::memcpy(&serial, record.reserved, sizeof serial);
    if (!search.has_match || serial != search.serial) return m;
    m.id = match_id();
    m.dir_fd = search.dir_fd();
    m.name = search.match_name;
    m.st = search.match_st;
    if (how == match_take::held) m.fd = std::move(search.match_fd);
    m.link = search.match_link;
    m.followed = search.match_followed;
    m.value = search.match_value;
    return m;
}

first_block_view match_first_block(std::uint64_t id) {
    if (id == 0 || id != match_id() || !search.match_head.loaded) return {};
    return {search.match_head.bytes.get(), search.match_head.size};
}

bool take_first_block(std::uint64_t id, std::unique_ptr<unsigned char[]>& buffer, std::size_t& size) {
    if (id == 0 || id != match_id() || !search.match_head.loaded) return false;
    std::swap(buffer, search.match_head.bytes);
    size = search.match_head.size;
    search.match_head.size = 0;
    search.match_head.loaded = false;
    return true;
}

namespace {

// A link has taken the file's place: from now on the match is that link,
// which nothing opens.
status became_link(found_match& m) {
    m.link = true;
    m.fd.reset();
    if (m.id != 0 && m.id == match_id()) search.match_link = true;
    return host_error{ELOOP};
}

// The name looked at first, without opening what it names: only the
// regular file the search found is then reached, through that look, so
// that no device, FIFO or socket put in its place is ever opened.
result<opened_file> look_again(found_match& m) {
    auto f = m.followed ? open_at_checked(m.dir_fd, m.name.c_str(), O_PATH)
                        : open_at(m.dir_fd, m.name.c_str(), O_PATH | O_NOFOLLOW);
    if (!f && f.error() == LINK_REFUSED) return host_error{became_link(m).error()};
    if (!f) return f;
    if (S_ISLNK(f->st.st_mode)) return host_error{became_link(m).error()};
    if (!S_ISREG(f->st.st_mode) || !same_file(f->st, m.st)) return host_error{ENOENT};
    return f;
}

}  // namespace

result<opened_file> open_match(found_match& m, int flags) {
    if (m.id == 0 || m.dir_fd < 0) return host_error{ENOENT};
    if (m.link) return host_error{ELOOP};
    if (m.fd && !m.path_only && flags == O_RDONLY) {
        m.checked = false;
        return opened_file{std::move(m.fd), m.st, m.name, match_first_block(m.id)};
    }
    auto f = look_again(m);
    if (!f) return f;
    if ((flags & O_PATH) != 0) return f;
    auto real = reopen(f->fd.get(), flags);
    if (!real) return host_error{real.error()};
    f->fd = std::move(*real);
    return f;
}

// The stored value the search read still holds when the change time and
// the mode are those the search saw.
static bool unchanged_since(const struct stat& now, const struct stat& then) {
    return now.st_ctim.tv_sec == then.st_ctim.tv_sec && now.st_ctim.tv_nsec == then.st_ctim.tv_nsec &&
           now.st_mode == then.st_mode;
}

status probe_match(found_match& m) {
    if (m.id == 0) return host_error{ENOENT};
    if (m.fd && !m.path_only) return {};
    auto f = open_match(m, O_RDONLY);
    if (!f) return host_error{f.error()};
    m.value_current = unchanged_since(f->st, m.st);
    m.st = f->st;
    m.fd = std::move(f->fd);
    m.path_only = false;
    m.checked = true;
    return {};
}

status check_match(found_match& m) {
    if (m.id == 0 || m.dir_fd < 0) return host_error{ENOENT};
    if (m.link) return host_error{ELOOP};
    if (!m.fd) {
        auto f = look_again(m);
        if (!f) return host_error{f.error()};
        m.value_current = unchanged_since(f->st, m.st);
        m.st = f->st;
        m.fd = std::move(f->fd);
        m.path_only = true;
        m.checked = true;
        return {};
    }
    struct stat now;
    if (m.followed) {
        auto f = open_at_checked(m.dir_fd, m.name.c_str(), O_PATH);
        if (!f && f.error() == LINK_REFUSED) return became_link(m);
        if (!f) return host_error{f.error()};
        now = f->st;
    } else if (fstatat(m.dir_fd, m.name.c_str(), &now, AT_SYMLINK_NOFOLLOW) != 0) {
        return last_error();
    }
    if (S_ISLNK(now.st_mode)) return became_link(m);
    if (!S_ISREG(now.st_mode) || !same_file(now, m.st)) return host_error{ENOENT};
    m.value_current = unchanged_since(now, m.st);
    m.st = now;
    m.checked = true;
    return {};
}

bool close_later(int fd) {
    // The pattern's read-ahead, else that of the names planned ahead, whose
    // searches are one name each.
    if (search.ahead) search.ahead->close_later(fd);
    else if (planned && planned->looks) planned->looks->close_later(fd);
    else return false;
    return true;
}

}  // namespace int21
