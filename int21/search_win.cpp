// INT 21h 4Eh and 4Fh on Windows. The folder is listed with
// FindFirstFileExW/FindNextFileW (FindExInfoBasic: the 8.3 aliases are
// neither given nor matched, since the project's own matcher decides on
// the long names alone); the names are ordered as on Linux, case-blind,
// then byte by byte. The search holds its folder open and each match by
// its handle and identity (GetFileInformationByHandle), and hands them on
// as found_match. The attribute word is the system's four bits; there is no
// stored value beside it. Nothing is read ahead: the first open reads the
// header.

#include "search.h"

#include "ascii_case.h"
#include "dos_path.h"
#include "drives.h"
#include "host_limits.h"
#include "host_object_win.h"
#include "lookup.h"
#include "name_fold.h"
#include "wildcard.h"

#include <algorithm>
#include <cstring>
#include <ctime>
#include <new>
#include <vector>

namespace int21 {
namespace {

struct entry {
    std::string name;
    std::string key;
    DWORD attributes = 0;
    DWORD reparse_tag = 0;
};

struct search_state {
    std::uint32_t serial = 0;
    host_handle folder;  // the folder searched, held as long as the search runs
    host_ref dir = NO_REF;
    std::vector<entry> entries;
    std::size_t next = 0;
    bool single = false;
    attr_word mask = 0;
    int drive = 0;
    std::vector<std::string> names;  // of the folder, from the drive's root
    bool follow = true;
    bool has_match = false;
    std::string match_name;
    file_facts match_st{};
    host_handle match_fd;
    bool match_path_only = false;
    attr_word match_attr = 0;
    bool match_link = false;
    bool match_followed = false;

    bool active() const { return dir != NO_REF; }
    void end() {
        entries.clear();
        entries.shrink_to_fit();
        next = 0;
        has_match = false;
        match_fd.reset();
        dir = NO_REF;
        folder.reset();
    }
};

search_state search;
dos_dta* transfer = nullptr;
link_rule links = link_rule::follow;
search_failure failure;

constexpr attr_word WORD_BITS = ATTR_READONLY | ATTR_HIDDEN | ATTR_SYSTEM | ATTR_ARCHIVE;

bool is_link(DWORD attributes, DWORD tag) {
    return (attributes & FILE_ATTRIBUTE_REPARSE_POINT) && tag == IO_REPARSE_TAG_SYMLINK;
}

// Why find_dir found no folder, kept for the program's message; nothing
// is kept for a folder that is not there, which DOS reports as nothing
// matched.
void fail_to_find(std::string_view dir_part, int error) {
    if (error == ENOENT || error == ENOTDIR) return;
    if (error == ENODEV) {
        failure = {error, std::string(dir_part.substr(0, 2))};
        return;
    }
    int drive = has_drive_prefix(dir_part) ? drive_of_letter(dir_part[0]) : current_drive();
    auto start = drive_start_of(drive);
    failure = {error, shown_folder(dir_part, drive, start ? *start->dir_names : std::vector<std::string>{})};
}

status read_folder(std::string_view dir_part, std::string_view name_pattern) {
    auto folder = find_dir(dir_part);
    if (!folder) {
        fail_to_find(dir_part, folder.error());
        return host_error{folder.error()};
    }
    search.drive = folder->drive;
    search.names = folder->names;
    // The search keeps its folder open as long as it runs, also when that
    // folder is the drive's own (which a change of directory may let go).
    if (folder->held) {
        search.folder = std::move(folder->held);
    } else {
        auto held = open_folder_path(folder->fd->path);
        if (!held) {
            failure = {held.error(), shown_folder(dir_part, search.drive, search.names)};
            return host_error{held.error()};
        }
        search.folder = std::move(*held);
    }
    search.dir = search.folder.get();
    search.single = !has_wildcards(name_pattern);

    status listed = list_folder(*search.dir, [&](const WIN32_FIND_DATAW& data, const std::string& name) {
        if (data.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY || name.size() > HOST_NAME_BYTES) return true;
        if (!wildcard_match(name_pattern, name)) return true;
        search.entries.push_back({name, fold_key(name), data.dwFileAttributes, data.dwReserved0});
        return true;
    });
    if (!listed) {
        failure = {listed.error(), shown_folder(dir_part, search.drive, search.names)};
        return listed;
    }
    std::sort(search.entries.begin(), search.entries.end(), [](const entry& a, const entry& b) {
        return a.key != b.key ? a.key < b.key : a.name < b.name;
    });
    return {};
}

enum class seen { other, file, link };

struct look {
    seen what = seen::other;
    file_facts st{};
    host_handle held;
    bool path_only = false;
    bool followed = false;
};

// The entry looked at: opened for reading, else, when the user may not
// read it or another program holds it alone, held to be looked at; known
// by what GetFileInformationByHandle says. A symbolic link is opened as
// itself unless followed; other reparse points (placeholders, deduplicated
// files) are files and opened as such. An entry that has become a reparse
// point since the folder was read is taken for a link put in its place.
look look_at(const entry& e) {
    look out;
    bool link = is_link(e.attributes, e.reparse_tag);
    if (link && !search.follow) {
        out.what = seen::link;
        return out;
    }
    out.followed = link;
    bool reparse = e.attributes & FILE_ATTRIBUTE_REPARSE_POINT;
    std::wstring path = path_in(*search.dir, e.name);
    auto h = open_file_path(path, GENERIC_READ, OPEN_EXISTING, !reparse);
    if (!h) {
        h = open_file_path(path, FILE_READ_ATTRIBUTES, OPEN_EXISTING, !reparse);
        out.path_only = true;
    }
    if (!h) return out;
    auto facts = facts_of(h->get()->handle);
    if (!facts || (facts->attributes & FILE_ATTRIBUTE_DIRECTORY)) return out;
    if (!reparse && (facts->attributes & FILE_ATTRIBUTE_REPARSE_POINT)) {
        out.what = search.follow ? seen::other : seen::link;
        return out;
    }
    out.st = *facts;
    out.held = std::move(*h);
    out.what = seen::file;
    return out;
}

status deliver() {
    search.has_match = false;
    search.match_fd.reset();
    while (search.next < search.entries.size()) {
        const entry& e = search.entries[search.next++];
        look found = look_at(e);
        if (found.what == seen::other) continue;
        // The four bits as the folder's listing gives them, as DOS's search
        // gave the directory entry's: Wine's listing gives a dot name the
        // hidden bit (as the Linux host does), its look at the file does not.
        attr_word attr = static_cast<attr_word>(e.attributes & WORD_BITS);
        if (found.what == seen::file && (attr & ATTR_SPECIAL & ~search.mask)) continue;

        dos_dta& dta = *transfer;
        std::memcpy(dta.reserved, &search.serial, sizeof search.serial);
        std::memcpy(dta.name, e.name.c_str(), std::min(e.name.size() + 1, sizeof dta.name));
        search.has_match = true;
        search.match_name = e.name;
        search.match_st = found.st;
        search.match_link = found.what == seen::link;
        search.match_followed = found.followed;
        search.match_path_only = found.path_only;
        search.match_fd = std::move(found.held);
        search.match_attr = search.match_link ? 0 : attr;
        dta.attr = static_cast<std::uint8_t>(search.match_attr);
        if (search.match_link) {
            dta.date = dta.time = 0;
            dta.size = 0;
        } else {
            dos_date_time(found.st.write_time, dta.date, dta.time);
            dta.size = found.st.size > 0xFFFFFFFFull ? 0xFFFFFFFFu : static_cast<std::uint32_t>(found.st.size);
        }
        if (search.single) search.next = search.entries.size();
        return {};
    }
    search.end();
    return host_error{ENOENT};
}

}  // namespace

void dos_date_time(long long seconds, std::uint16_t& date, std::uint16_t& time) {
    std::time_t t = static_cast<std::time_t>(seconds);
    std::tm* tm = seconds >= 0 ? std::localtime(&t) : nullptr;
    if (!tm || tm->tm_year < 80) {
        date = (1 << 5) | 1;  // 1980-01-01, the first day DOS can write
        time = 0;
        return;
    }
    if (tm->tm_year > 80 + 127) {
        date = static_cast<std::uint16_t>(127 << 9 | 12 << 5 | 31);
        time = static_cast<std::uint16_t>(23 << 11 | 59 << 5 | 29);
        return;
    }
    date = static_cast<std::uint16_t>((tm->tm_year - 80) << 9 | (tm->tm_mon + 1) << 5 | tm->tm_mday);
    time = static_cast<std::uint16_t>(tm->tm_hour << 11 | tm->tm_min << 5 | tm->tm_sec / 2);
}

void set_dta(dos_dta* dta) { transfer = dta; }

status find_first(std::string_view pattern, attr_word mask, bool) {
    search.end();
    failure = {};
    ++search.serial;
    search.mask = mask;
    if (!transfer) return host_error{EFAULT};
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
    search.follow = links == link_rule::follow || !has_wildcards(name_pattern);
    status read;
    try {
        read = read_folder(dir_part, name_pattern);
    } catch (const std::bad_alloc&) {
        failure.error = ENOMEM;
        read = host_error{ENOMEM};
    }
    if (!read) {
        search.end();
        return read;
    }
    return deliver();
}

search_failure last_search_failure() { return failure; }

// Windows' own command line is never expanded by a shell, and its names
// hold no backslash, colon or wildcard: no argument is a host name that
// DOS would read otherwise.
bool is_host_name(std::string_view) { return false; }
status find_first_host(std::string_view, attr_word, bool) { return host_error{ENOENT}; }

bool names_host_entry(std::string_view arg) {
    if (arg.empty()) return false;
    std::wstring path = wide(arg);
    return GetFileAttributesW(path.c_str()) != INVALID_FILE_ATTRIBUTES;
}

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
    for (const auto& name : search.names) path += "\\" + name;
    return path + "\\" + search.match_name;
}

std::string match_host_path() {
    if (!search.has_match) return {};
    std::wstring_view p = search.dir->path;
    if (p.starts_with(L"\\\\?\\UNC\\")) return "\\\\" + narrow(p.substr(8)) + "\\" + search.match_name;
    if (p.starts_with(L"\\\\?\\")) p.remove_prefix(4);
    std::string path = narrow(p);
    if (path.empty() || path.back() != '\\') path += '\\';
    return path + search.match_name;
}

match_attributes match_word() { return search.has_match ? match_attributes{search.match_attr, false, false} : match_attributes{}; }

std::uint64_t match_id() { return search.has_match ? std::uint64_t{search.serial} << 32 | search.next : 0; }

file_key match_file() {
    if (!search.has_match) return {};
    return {search.match_st.id.volume, search.match_st.id.index};
}

// The Windows host reads no headers ahead: every search looks at its
// names in turn, so a plan of the searches to come changes nothing here.
void plan_searches(const std::vector<std::string_view>&, attr_word, bool) {}

void set_link_rule(link_rule rule) { links = rule; }
bool match_is_link() { return search.has_match && search.match_link; }
bool match_followed_link() { return search.has_match && search.match_followed; }

found_match take_match(const dos_dta& record, match_take how) {
    found_match m;
    std::uint32_t serial;
    std::memcpy(&serial, record.reserved, sizeof serial);
    if (!search.has_match || serial != search.serial) return m;
    m.id = match_id();
    m.dir_fd = search.dir;
    m.name = search.match_name;
    m.st = search.match_st;
    if (how == match_take::held) {
        m.fd = std::move(search.match_fd);
        m.path_only = search.match_path_only;
    }
    m.link = search.match_link;
    m.followed = search.match_followed;
    m.value = stored_value{};
    return m;
}

first_block_view match_first_block(std::uint64_t) { return {}; }

namespace {

status became_link(found_match& m) {
    m.link = true;
    m.fd.reset();
    if (m.id != 0 && m.id == match_id()) search.match_link = true;
    return host_error{ELOOP};
}

// The name looked at again: it must still lead to the file found (the same
// identity), and be no link when the search did not follow one.
result<opened_file> look_again(found_match& m, int flags) {
    bool reparse = m.followed || (m.st.attributes & FILE_ATTRIBUTE_REPARSE_POINT);
    auto f = open_in(*m.dir_fd, m.name, flags, !reparse);
    if (!f) return f;
    if (!reparse && (f->st.attributes & FILE_ATTRIBUTE_REPARSE_POINT)) return host_error{became_link(m).error()};
    if (m.st.id.known() && f->st.id != m.st.id) return host_error{ENOENT};
    return f;
}

}  // namespace

result<opened_file> open_match(found_match& m, int flags) {
    if (m.id == 0 || m.dir_fd == NO_REF) return host_error{ENOENT};
    if (m.link) return host_error{ELOOP};
    if (m.fd && !m.path_only && flags == 0) {
        m.checked = false;
        return opened_file{std::move(m.fd), m.st, m.name, {}};
    }
    return look_again(m, flags);
}

status check_match(found_match& m) {
    if (m.id == 0 || m.dir_fd == NO_REF) return host_error{ENOENT};
    if (m.link) return host_error{ELOOP};
    auto f = look_again(m, OPEN_LOOK);
    if (!f) return host_error{f.error()};
    m.st = f->st;
    if (!m.fd) {
        m.fd = std::move(f->fd);
        m.path_only = true;
    }
    m.checked = true;
    return {};
}

status probe_match(found_match& m) {
    if (m.id == 0) return host_error{ENOENT};
    if (m.fd && !m.path_only) return {};
    auto f = open_match(m, 0);
    if (!f) return host_error{f.error()};
    m.st = f->st;
    m.fd = std::move(f->fd);
    m.path_only = false;
    m.checked = true;
    return {};
}

}  // namespace int21
