// INT 21h 1Ah, 4Eh and 4Fh, the same on every host: find first makes the
// search for its pattern and finds the folder, the host's search lists it
// and looks at each entry in its turn, and the matches are handed out here,
// in order, through the transfer area.

#include "search_host.h"

#include "ascii_case.h"
#include "dos_path.h"
#include "drives.h"
#include "lookup.h"
#include "wildcard.h"

#include <algorithm>
#include <cstring>
#include <optional>
#include <ctime>
#include <new>

namespace int21 {
namespace {

// What DOS keeps between the calls: the transfer area, the search whose
// record is in it, and the link rule the next search goes by.
dos_dta* transfer = nullptr;
std::shared_ptr<search> current;
std::uint32_t last_serial = 0;
link_rule links = link_rule::follow;

std::uint32_t serial_of(const dos_dta& record) {
    std::uint32_t serial;
    std::memcpy(&serial, record.reserved, sizeof serial);
    return serial;
}

// The search whose record is `record`, while it has a match in hand.
search* holding(const dos_dta& record) {
    if (!current || !current->has_match() || serial_of(record) != current->serial) return nullptr;
    return current.get();
}

// Why find_dir found no folder, kept for the program's message; nothing
// is kept for a folder that is not there, which DOS reports as nothing
// matched.
void fail_to_find(search& s, std::string_view dir_part, int error) {
    if (error == ENOENT || error == ENOTDIR) return;
    if (error == LINK_REFUSED) {
        s.failure = {error, refused_link()};
    } else if (error == ENODEV) {
        s.failure = {error, std::string(dir_part.substr(0, 2))};
    } else {
        int drive = has_drive_prefix(dir_part) ? drive_of_letter(dir_part[0]) : current_drive();
        auto start = drive_start_of(drive);
        s.failure = {error, shown_folder(dir_part, drive, start ? *start->dir_names : std::vector<std::string>{})};
    }
}

// The search's folder, found: `dir_part` is how the pattern named it, a
// host path when `host_name` says so.
status search_folder(search& s, found_dir& folder, std::string_view dir_part, std::string_view name_pattern,
                     bool host_name) {
    s.drive = folder.drive;
    s.folder_names = folder.names;
    if (auto start = drive_start_of(folder.drive)) s.drive_root = *start->root_names;
    s.held_folder = std::move(folder.held);
    s.shared_folder = folder.shared;
    status listed = s.list(name_pattern);
    // A folder that cannot be read is said so, as the user named it.
    if (!listed && !(host_name && listed.error() == ENOENT))
        s.failure = {listed.error(),
                     host_name ? std::string(dir_part) : shown_folder(dir_part, s.drive, s.folder_names)};
    return listed;
}

// The folder `dir_part` names, held by the search, and its names.
status read_folder(search& s, std::string_view dir_part, std::string_view name_pattern) {
    auto folder = find_dir(dir_part);
    if (!folder) {
        // A folder that is not there: nothing matches, as under DOS.
        fail_to_find(s, dir_part, folder.error());
        return folder.failure();
    }
    return search_folder(s, *folder, dir_part, name_pattern, false);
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

// The search `plan` asks for, made by `read` on the search made for it,
// which may run out of memory.
template <class Read>
status run_search(search_plan plan, Read&& read) {
    status done;
    try {
        current = make_search(++last_serial, plan);
        if (!transfer) done = host_error{EFAULT};
        else done = read(*current);
    } catch (const std::bad_alloc&) {
        if (current) current->failure.error = ENOMEM;
        done = host_error{ENOMEM};
    }
    if (!done) {
        if (current) current->end();
        return done;
    }
    return current->deliver(*transfer);
}

}  // namespace

void judge_file(const search_plan& plan, entry_look& look) {
    if (look.attr & ATTR_SPECIAL & ~plan.mask) {
        look.what = seen::other;
        return;
    }
    if (plan.dates) dos_date_time(modified_seconds(look.st), look.date, look.time);
}

void search::take_buffer(std::unique_ptr<unsigned char[]>& buffer) {
    if (!spare_block) spare_block = std::move(buffer);
}

void search::note_link(std::uint64_t id) {
    if (id != 0 && id == match_id()) hand_.look.what = seen::link;
}

status search::deliver(dos_dta& dta) {
    // The last match's block buffer serves the next look.
    if (hand_.look.head.bytes && !spare_block) spare_block = std::move(hand_.look.head.bytes);
    hand_ = {};
    entry_look look;
    look.head.bytes = std::move(spare_block);
    // A name without wildcards found in another spelling is a file before
    // any link of yet another spelling (one another user may have planted
    // beside the file meant): a link is offered only when no file is.
    const bool links_last = plan.single && names.count() > 1;
    std::optional<std::size_t> first_link;
    entry_look link_look;
    while (next_ < names.count() || first_link) {
        std::size_t index;
        if (next_ < names.count()) {
            index = next_++;
            this->look(index, look);
            if (look.what == seen::other) continue;
            if (links_last && (look.what == seen::link || look.followed)) {
                if (!first_link) {
                    first_link = index;
                    link_look = std::move(look);
                    look = entry_look{};
                }
                continue;
            }
        } else {
            index = *first_link;
            first_link.reset();
            look = std::move(link_look);
        }
        const char* name = names.name(index);
        std::memcpy(dta.reserved, &serial, sizeof serial);
        std::memcpy(dta.name, name, std::min(std::strlen(name) + 1, sizeof dta.name));
        if (look.what == seen::link) {
            dta.attr = 0;
            dta.date = dta.time = 0;
            dta.size = 0;
            look.value = stored_value{};
        } else {
            dta.attr = static_cast<std::uint8_t>(look.attr);
            dta.date = look.date;
            dta.time = look.time;
            std::uint64_t size = size_of(look.st);
            dta.size = size > 0xFFFFFFFFull ? 0xFFFFFFFFu : static_cast<std::uint32_t>(size);
            const auto& value = look.value;
            hand_.word = {look.attr, value && value->state == value_state::stored && !stored_word(*value), !value,
                          value && value->state == value_state::unsupported};
        }
        hand_.present = true;
        hand_.name = name;
        hand_.look = std::move(look);
        if (plan.single) next_ = names.count();
        return {};
    }
    spare_block = std::move(look.head.bytes);
    end();
    return host_error{ENOENT};
}

void search::end() {
    end_host();
    hand_ = {};
    names.clear();
    held_folder.reset();
    shared_folder.reset();
    ended_ = true;
}

void dos_date_time(long long seconds, std::uint16_t& date, std::uint16_t& time) {
    std::tm tm{};
    if (!local_time(seconds, tm) || tm.tm_year < 80) {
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

void set_link_rule(link_rule rule) { links = rule; }

status find_first(std::string_view pattern, attr_word mask, bool read_heads, bool dates) {
    // The search before goes, with all it holds.
    current.reset();
    const pattern_parts parts = split_pattern(pattern);
    std::string_view dir_part = parts.dir_part, name_pattern = parts.name_pattern;
    search_plan plan;
    plan.mask = mask;
    plan.read_heads = read_heads;
    plan.dates = dates;
    plan.single = !has_wildcards(name_pattern);
    // A pattern without wildcards names its file: a link it names is
    // followed, as chmod follows the links named on its command line.
    plan.follow = links == link_rule::follow || plan.single;
    return run_search(plan, [&, dir_part, name_pattern](search& s) -> status {
        // A drive inside the last part (sub\d:*.ntx): the folder before it
        // must be there, as DOS reads such a path.
        for (std::string_view part : parts.before) {
            if (auto found = find_dir(part); !found) {
                fail_to_find(s, part, found.error());
                return found.failure();
            }
        }
        if (name_pattern.empty() || has_wildcards(dir_part)) return host_error{ENOENT};
        return read_folder(s, dir_part, name_pattern);
    });
}

status find_first_in(found_dir folder, std::string_view name_pattern, attr_word mask, bool read_heads) {
    current.reset();
    search_plan plan;
    plan.mask = mask;
    plan.read_heads = read_heads;
    plan.single = !has_wildcards(name_pattern);
    plan.follow = links == link_rule::follow || plan.single;
    return run_search(plan, [&](search& s) -> status {
        if (name_pattern.empty()) return host_error{ENOENT};
        // Named in a message by its DOS path: the user typed none of it.
        return search_folder(s, folder, {}, name_pattern, false);
    });
}

status find_first_host(std::string_view path, attr_word mask, bool read_heads) {
    current.reset();
    std::size_t cut = path.rfind('/');
    cut = cut == std::string_view::npos ? 0 : cut + 1;
    std::string_view name = path.substr(cut), dir_part = path.substr(0, cut);
    search_plan plan;
    plan.mask = mask;
    plan.read_heads = read_heads;
    plan.single = true;
    plan.host_name = true;
    // The name the shell gave is followed when it is a link, as a name
    // without wildcards always is.
    plan.follow = true;
    return run_search(plan, [&](search& s) -> status {
        if (name.empty() || name == "." || name == "..") return host_error{ENOENT};
        auto held = hold_host_folder(dir_part.empty() ? std::string_view(".") : dir_part);
        if (!held) {
            if (held.error() != ENOENT && held.error() != ENOTDIR) s.failure = {held.error(), std::string(dir_part)};
            return held.failure();
        }
        found_dir folder;
        folder.drive = current_drive();
        folder.names = host_names_on_drive(dir_part, folder.drive);
        folder.held = std::move(*held);
        folder.fd = folder.held.get();
        return search_folder(s, folder, dir_part, name, true);
    });
}

search_failure last_search_failure() { return current ? current->failure : search_failure{}; }

status find_next() {
    if (!transfer || !current || !current->active() || serial_of(*transfer) != current->serial) return host_error{ENOENT};
    return current->deliver(*transfer);
}

std::string match_dos_path() {
    if (!current || !current->has_match()) return {};
    std::string path{static_cast<char>('A' + current->drive), ':'};
    for (const auto& name : current->folder_names) path += "\\" + name;
    return path + "\\" + current->match_name();
}

std::string match_host_path() {
    if (!current || !current->has_match()) return {};
    return current->host_path(current->match_name());
}

match_attributes match_word() { return current && current->has_match() ? current->match_word() : match_attributes{}; }

std::uint64_t match_id() { return current ? current->match_id() : 0; }

file_key match_file() {
    if (!current || !current->has_match()) return {};
    return file_key_of(current->match_look().st);
}

bool match_is_link() { return current && current->has_match() && current->match_look().what == seen::link; }
bool match_followed_link() { return current && current->has_match() && current->match_look().followed; }

found_match take_match(const dos_dta& record, match_take how) {
    found_match m;
    search* s = holding(record);
    if (!s) return m;
    entry_look& look = s->match_look();
    m.id = s->match_id();
    m.dir_fd = s->folder();
    m.name = s->match_name();
    m.st = look.st;
    if (how == match_take::held) {
        m.fd = std::move(look.held);
        m.path_only = look.path_only;
        m.head = std::move(look.head);
    }
    m.link = look.what == seen::link;
    m.followed = look.followed;
    m.value = look.value;
    m.from = current;
    return m;
}

status became_link(found_match& m) {
    m.link = true;
    m.fd.reset();
    if (auto s = m.from.lock()) s->note_link(m.id);
    return host_error{ELOOP};
}

}  // namespace int21
