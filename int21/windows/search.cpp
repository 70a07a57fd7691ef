// The Windows host's search. The folder is listed with
// FindFirstFileExW/FindNextFileW (FindExInfoBasic: the 8.3 aliases are
// neither given nor matched, since the project's own matcher decides on
// the long names alone); a name without wildcards is asked for by itself
// first, and the folder read only when no file has that exact spelling.
// Each match is held by its handle and known by its identity (the file
// index, with the folder's volume serial), and handed on as found_match. The
// attribute word is the system's four bits, as the listing gives them;
// there is no stored value beside it. Nothing is read ahead: the first open
// reads the header.

#include "search_host.h"

#include "host_limits.h"
#include "host_object.h"
#include "wildcard.h"

#include <memory>
#include <optional>
#include <vector>

namespace int21 {
namespace {

constexpr attr_word WORD_BITS = ATTR_READONLY | ATTR_HIDDEN | ATTR_SYSTEM | ATTR_ARCHIVE;

// What the listing says of an entry, in the byte the search keeps with its
// name: the four bits as they are (01h, 02h, 04h, 20h), and two more.
constexpr unsigned char LISTED_REPARSE_POINT = 0x08;
constexpr unsigned char LISTED_SYMBOLIC_LINK = 0x10;

unsigned char listed_byte(const WIN32_FIND_DATAW& data) {
    auto byte = static_cast<unsigned char>(data.dwFileAttributes & WORD_BITS);
    if (data.dwFileAttributes & FILE_ATTRIBUTE_REPARSE_POINT) {
        byte |= LISTED_REPARSE_POINT;
        if (data.dwReserved0 == IO_REPARSE_TAG_SYMLINK) byte |= LISTED_SYMBOLIC_LINK;
    }
    return byte;
}

// The entry looked at: opened for reading, else, when the user may not
// read it or another program holds it alone, held to be looked at; known
// by what facts_of says. A symbolic link is opened as
// itself unless followed; other reparse points (placeholders, deduplicated
// files) are files and opened as such. An entry that has become a reparse
// point since the folder was read is taken for a link put in its place.
void look_at(const search_plan& plan, const host_object& dir, const char* name, unsigned char listed, entry_look& out) {
    bool link = listed & LISTED_SYMBOLIC_LINK;
    if (link && !plan.follow) {
        out.what = seen::link;
        return;
    }
    out.followed = link;
    bool reparse = listed & LISTED_REPARSE_POINT;
    std::wstring path = path_in(dir, name);
    auto h = open_file_path(path, dir.volume, GENERIC_READ, OPEN_EXISTING, !reparse);
    if (!h) {
        h = open_file_path(path, dir.volume, FILE_READ_ATTRIBUTES, OPEN_EXISTING, !reparse);
        out.path_only = true;
    }
    if (!h) return;
    auto facts = facts_of(*h->get());
    if (!facts || (facts->attributes & FILE_ATTRIBUTE_DIRECTORY)) return;
    if (!reparse && (facts->attributes & FILE_ATTRIBUTE_REPARSE_POINT)) {
        out.what = plan.follow ? seen::other : seen::link;
        return;
    }
    out.st = *facts;
    out.held = std::move(*h);
    out.what = seen::file;
    // The four bits as the folder's listing gives them, as DOS's search
    // gave the directory entry's: Wine's listing gives a dot name the
    // hidden bit (as the Linux host does), its look at the file does not.
    out.attr = static_cast<attr_word>(listed & WORD_BITS);
    judge_file(plan, out);
}

// The last component of the path the system has for an open file, as it
// spells it (the normalized name: the file system's own case); empty when
// it cannot say.
std::string spelled_name(HANDLE h) {
    std::wstring path(512, L'\0');
    DWORD n = GetFinalPathNameByHandleW(h, path.data(), static_cast<DWORD>(path.size()), FILE_NAME_NORMALIZED);
    if (n >= path.size()) {
        path.resize(n + 1);
        n = GetFinalPathNameByHandleW(h, path.data(), static_cast<DWORD>(path.size()), FILE_NAME_NORMALIZED);
    }
    if (n == 0 || n >= path.size()) return {};
    path.resize(n);
    std::size_t slash = path.find_last_of(L'\\');
    return narrow(slash == std::wstring::npos ? std::wstring_view(path) : std::wstring_view(path).substr(slash + 1));
}

class windows_search final : public search {
public:
    using search::search;

    status list(std::string_view name_pattern) override {
        if (plan.single && (open_exact(name_pattern) || look_up_exact(name_pattern))) {
            names.finish(1);
            return {};
        }
        TRY(list_folder(*folder(), [&](const WIN32_FIND_DATAW& data, const std::string& name) {
            if (data.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY || name.size() > HOST_NAME_BYTES) return true;
            if (wildcard_match(name_pattern, name)) names.add(name, listed_byte(data));
            return true;
        }));
        names.finish(1);
        return {};
    }

    void look(std::size_t index, entry_look& out) override {
        if (first_) {
            // The one entry, looked at by find first already.
            auto buffer = hand_over(first_, out);
            if (!out.head.bytes) out.head.bytes = std::move(buffer);
            return;
        }
        names.make_ready(index + 1);
        auto buffer = std::move(out.head.bytes);
        out = entry_look{};
        out.head.bytes = std::move(buffer);
        look_at(plan, *folder(), names.name(index), names.listed(index), out);
    }

    std::string host_path(std::string_view name) const override {
        std::wstring_view p = folder()->path;
        if (p.starts_with(L"\\\\?\\UNC\\")) return "\\\\" + narrow(p.substr(8)) + "\\" + std::string(name);
        if (p.starts_with(L"\\\\?\\")) p.remove_prefix(4);
        std::string path = narrow(p);
        if (path.empty() || path.back() != '\\') path += '\\';
        return path + std::string(name);
    }

    void end_host() override { first_.reset(); }

private:
    // The name as spelled, opened by itself, the folder not read: when it
    // opens a plain file whose name, as the system has it, is spelled so,
    // that file is the search's one entry, and the look at it is made. The
    // one call that opens it finds the name; the system's spelling comes
    // from the handle. A dot name (whose hidden bit Wine shows only in the
    // folder's listing), a link or other reparse point, a folder or a
    // spelling of another case is left to look_up_exact.
    bool open_exact(std::string_view name) {
        if (name.empty() || name[0] == '.' || name.size() > HOST_NAME_BYTES || refused_name(name)) return false;
        const host_object& dir = *folder();
        std::wstring path = path_in(dir, name);
        entry_look look;
        auto h = open_file_path(path, dir.volume, GENERIC_READ, OPEN_EXISTING, true);
        if (!h) {
            h = open_file_path(path, dir.volume, FILE_READ_ATTRIBUTES, OPEN_EXISTING, true);
            look.path_only = true;
        }
        if (!h) return false;
        auto facts = facts_of(*h->get());
        if (!facts || (facts->attributes & (FILE_ATTRIBUTE_DIRECTORY | FILE_ATTRIBUTE_REPARSE_POINT))) return false;
        if (spelled_name(h->get()->handle) != name) return false;
        look.st = *facts;
        look.held = std::move(*h);
        look.what = seen::file;
        look.attr = static_cast<attr_word>(facts->attributes & WORD_BITS);
        judge_file(plan, look);
        names.add(name, static_cast<unsigned char>(look.attr));
        first_ = std::move(look);
        return true;
    }

    std::optional<entry_look> first_;

    // The name as spelled, asked of the system by itself (the folder is not
    // read): when an entry of exactly that spelling is a file, it is the
    // search's one entry. Else (no such entry, a folder of that spelling,
    // or the system giving another spelling, as a file system that ignores
    // case does) the folder is read and the first file equal to the name
    // without regard to case is taken, as for a pattern.
    bool look_up_exact(std::string_view name) {
        if (name.size() > HOST_NAME_BYTES || refused_name(name)) return false;
        WIN32_FIND_DATAW data;
        HANDLE find =
            FindFirstFileExW(path_in(*folder(), name).c_str(), FindExInfoBasic, &data, FindExSearchNameMatch, nullptr, 0);
        if (find == INVALID_HANDLE_VALUE) return false;
        FindClose(find);
        if (data.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY || narrow(data.cFileName) != name) return false;
        names.add(name, listed_byte(data));
        return true;
    }
};

}  // namespace

std::shared_ptr<search> make_search(std::uint32_t serial, const search_plan& plan) {
    return std::make_shared<windows_search>(serial, plan);
}

// The Windows host reads no headers ahead: every search looks at its
// names in turn, so a plan of the searches to come changes nothing here.
void plan_searches(const std::vector<std::string_view>&, attr_word, bool) {}

// Windows' own command line is never expanded by a shell, and its names
// hold no backslash, colon or wildcard: no argument is a host name that
// DOS would read otherwise.
bool is_host_name(std::string_view) { return false; }
result<host_handle> hold_host_folder(std::string_view) { return host_error{ENOENT}; }

bool names_host_entry(std::string_view arg) {
    if (arg.empty()) return false;
    std::wstring path = wide(arg);
    return GetFileAttributesW(path.c_str()) != INVALID_FILE_ATTRIBUTES;
}

file_key file_key_of(const file_facts& st) { return {st.id.volume, st.id.index}; }

namespace {

// The name looked at again: it must still lead to the file found (the same
// identity), and be no link when the search did not follow one.
result<opened_file> look_again(found_match& m, int flags) {
    bool reparse = m.followed || (m.st.attributes & FILE_ATTRIBUTE_REPARSE_POINT);
    auto f = open_in(*m.dir_fd, m.name, flags, !reparse);
    if (!f) return f;
    if (!reparse && (f->st.attributes & FILE_ATTRIBUTE_REPARSE_POINT)) return became_link(m).failure();
    if (m.st.id.known() && f->st.id != m.st.id) return host_error{ENOENT};
    return f;
}

}  // namespace

result<opened_file> open_match(found_match& m, int flags) {
    if (m.id == 0 || m.dir_fd == NO_REF) return host_error{ENOENT};
    if (m.link) return host_error{ELOOP};
    if (m.fd && !m.path_only && flags == 0) {
        m.checked = false;
        return opened_file{std::move(m.fd), m.st, m.name, std::move(m.head), m.from};
    }
    return look_again(m, flags);
}

status check_match(found_match& m) {
    if (m.id == 0 || m.dir_fd == NO_REF) return host_error{ENOENT};
    if (m.link) return host_error{ELOOP};
    auto f = TRY(look_again(m, OPEN_LOOK));
    m.st = f.st;
    if (!m.fd) {
        m.fd = std::move(f.fd);
        m.path_only = true;
    }
    m.checked = true;
    return {};
}

status probe_match(found_match& m) {
    if (m.id == 0) return host_error{ENOENT};
    if (m.fd && !m.path_only) return {};
    auto f = TRY(open_match(m, 0));
    m.st = f.st;
    m.fd = std::move(f.fd);
    m.path_only = false;
    m.checked = true;
    return {};
}

}  // namespace int21
