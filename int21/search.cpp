// INT 21h 1Ah, 4Eh and 4Fh, the same on every host: find first makes the
// search for its pattern and finds the folder, the host's search lists it
// and looks at each entry in its turn, and the matches are handed out here,
// in order, through the transfer area.

#include "search_host.h"

#include "dos_path.h"
#include "drives.h"
#include "lookup.h"
#include "wildcard.h"

#include <algorithm>
#include <cstring>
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

std::string folder_text(int drive, const std::vector<std::string>& names) {
    std::string path{static_cast<char>('A' + drive), ':'};
    if (names.empty()) path += '\\';
    for (const auto& name : names) path += "\\" + name;
    return path;
}

// The folder found, held by the search, and its names.
status read_found(search& s, result<found_dir>& folder, std::string_view name_pattern) {
    s.drive = folder->drive;
    if (auto start = drive_start_of(folder->drive)) {
        s.drive_root = *start->root_names;
        if (!folder->from_root) s.folder_names = *start->dir_names;
    }
    s.folder_names.insert(s.folder_names.end(), folder->names.begin(), folder->names.end());
    s.held_folder = std::move(folder->held);
    s.shared_folder = folder->shared;
    status listed = s.list(name_pattern);
    // A folder that cannot be read is said so.
    if (!listed) s.failure = {listed.error(), folder_text(s.drive, s.folder_names)};
    return listed;
}

// The folder `dir_part` names, held by the search, and its names.
status read_folder(search& s, std::string_view dir_part, std::string_view name_pattern) {
    auto folder = find_dir(dir_part);
    if (!folder) {
        // A folder that is not there: nothing matches, as under DOS.
        if (folder.error() != ENOENT && folder.error() != ENOTDIR)
            s.failure = {folder.error(), dir_part.empty() ? std::string(".") : std::string(dir_part)};
        return folder.failure();
    }
    return read_found(s, folder, name_pattern);
}

}  // namespace

void judge_file(const search_plan& plan, entry_look& look) {
    if (look.attr & ATTR_SPECIAL & ~plan.mask) {
        look.what = seen::other;
        return;
    }
    dos_date_time(modified_seconds(look.st), look.date, look.time);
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
    while (next_ < names.count()) {
        std::size_t index = next_++;
        this->look(index, look);
        if (look.what == seen::other) continue;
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
            hand_.word = {look.attr, value && value->state == value_state::stored && !stored_word(*value), !value};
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

namespace {

// find first of `name_pattern` in the folder `held` when it is given (a
// folder a walk holds), else in the folder `dir_part` names.
status start_search(std::string_view dir_part, std::string_view name_pattern, found_dir* held, attr_word mask,
                    bool read_heads) {
    // The search before goes, with all it holds.
    current.reset();
    search_plan plan;
    plan.mask = mask;
    plan.read_heads = read_heads;
    plan.single = !has_wildcards(name_pattern);
    // A pattern without wildcards names its file: a link it names is
    // followed, as chmod follows the links named on its command line.
    plan.follow = links == link_rule::follow || plan.single;
    status read;
    try {
        current = make_search(++last_serial, plan);
        if (!transfer) read = host_error{EFAULT};
        else if (name_pattern.empty() || has_wildcards(dir_part)) read = host_error{ENOENT};
        else if (held) {
            result<found_dir> folder = std::move(*held);
            read = read_found(*current, folder, name_pattern);
        } else read = read_folder(*current, dir_part, name_pattern);
    } catch (const std::bad_alloc&) {
        if (current) current->failure.error = ENOMEM;
        read = host_error{ENOMEM};
    }
    if (!read) {
        if (current) current->end();
        return read;
    }
    return current->deliver(*transfer);
}

}  // namespace

status find_first(std::string_view pattern, attr_word mask, bool read_heads) {
    std::size_t cut = last_component_start(pattern);
    return start_search(pattern.substr(0, cut), pattern.substr(cut), nullptr, mask, read_heads);
}

status find_first_in(found_dir folder, std::string_view name_pattern, attr_word mask, bool read_heads) {
    return start_search({}, name_pattern, &folder, mask, read_heads);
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
