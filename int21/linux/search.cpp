// The Linux host's search: the folder read with readdir, each entry looked
// at by descriptor (open, fstat, the stored value, the first block), ahead
// of its turn on the read-ahead's threads in a folder of many matches. A
// name without wildcards is looked up as spelled, and the folder is read
// only when no file has that spelling; names given one per argument are
// looked up ahead of their searches (plan_searches).

#include "search_host.h"

#include "close_batch.h"
#include "dir_stream.h"
#include "drives.h"
#include "links.h"
#include "open_at.h"
#include "read_ahead.h"
#include "stored_value.h"
#include "wildcard.h"

#include <cstdio>
#include <cstring>
#include <dirent.h>
#include <fcntl.h>
#include <new>
#include <optional>
#include <string>
#include <sys/stat.h>
#include <unistd.h>
#include <vector>

namespace int21 {
namespace {

// Below this many matches no plan starts threads.
std::size_t few_for_threads() {
    // (Of the plans before the host is asked anything: no limit of it
    // changes the counts.)
    static const std::size_t few = std::min(read_ahead_plan{}.min_entries, plan_for_waiting({}).min_entries);
    return few;
}

bool may_be_file(unsigned char type) { return type == DT_REG || type == DT_LNK || type == DT_UNKNOWN; }

std::optional<std::uint32_t> stored(const entry_look& look) {
    return look.value ? stored_word(*look.value) : std::nullopt;
}

// What the host says of an entry: its stat and its stored word, and, for an
// entry the directory calls a regular file, the file held open. Every look
// here is made without following a link: a name that became a link after
// the folder was read is seen as the link it is, never as its target. A
// link is followed only when the search follows links and links.h follows
// it (its owner, and the owner of every link on its way, is the user or
// root); what it leads to is then held as the file it is.
seen look_at(int dir, const char* name, unsigned char type, bool follow, entry_look& out) {
    if (type == DT_UNKNOWN) {
        // The folder does not say what the entry is, as on many FUSE and
        // network file systems: it is asked without following (the host's
        // lookup, which the open then reuses), and a regular file is
        // opened here as a typed one is, so that no one opens it again.
        // Nothing else is opened: no device, FIFO or socket.
        if (fstatat(dir, name, &out.st, AT_SYMLINK_NOFOLLOW) != 0) return seen::other;
        if (S_ISREG(out.st.st_mode)) type = DT_REG;
        else if (!S_ISLNK(out.st.st_mode)) return seen::other;
    }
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

result<std::size_t> read_head(int fd, unsigned char* out) {
    ssize_t n;
    do n = pread(fd, out, FIRST_BLOCK, 0);
    while (n < 0 && errno == EINTR);
    if (n < 0) return last_error("pread");
    return static_cast<std::size_t>(n);
}

// What a search for `plan` makes of an entry the host has been asked
// about: its word, whether it is offered, and, when the search reads heads,
// the first block of the file it holds open, into `buffer`.
void judge(const search_plan& plan, const char* name, seen what, entry_look& out,
           std::unique_ptr<unsigned char[]>& buffer) {
    out.what = what;
    if (what != seen::file) return;
    out.attr = derive_attributes(out.st.st_mode, name[0] == '.', stored(out));
    judge_file(plan, out);
    if (out.what != seen::file) return;
    // A block that cannot be read now is read, or said to be unreadable,
    // when the program reads it.
    if (plan.read_heads && out.held) {
        if (!buffer) buffer = std::make_unique_for_overwrite<unsigned char[]>(FIRST_BLOCK);
        if (auto n = read_head(out.held.get(), buffer.get())) out.head = {nullptr, *n, true};
    }
}

// The look at entry `index`, made in its turn or ahead of it on a thread of
// the read-ahead: it reads only what stays as it is while the search lasts
// (the plan, the folder, the names up to the ring's end) and writes only
// `out`, of which it keeps the block's buffer alone.
void look_at_entry(const search_plan& plan, int folder, const search_names& names, std::size_t index,
                   entry_look& out) {
    auto buffer = std::move(out.head.bytes);
    out = entry_look{};
    const char* name = names.name(index);
    if (offers_name(plan, name)) judge(plan, name, look_at(folder, name, names.listed(index), plan.follow, out), out, buffer);
    out.head.bytes = std::move(buffer);
}

// --- Names of searches to come, looked up ahead of their turn ---
//
// keylist gives one name per argument when the shell expands a pattern:
// each is a search of its own, looked up as spelled. Told the patterns it
// will search, in their order, the host looks the names up ahead on the
// read-ahead's threads, in the folder they will be searched in as the
// drive table stands now; a later search of such a name there, with the
// same plan, takes that look instead of making it. A look made ahead is a
// look made earlier: what the search holds of the file then is what it
// found, as for a look in turn.

struct name_look {
    bool exact = false;  // a file has the name as spelled
    entry_look look;
};

// What the threads read: made before they start, unchanged until they end.
struct names_plan {
    std::vector<std::string> names;  // in the order of their searches
    shared_fd folder;
    search_plan plan;
};

void look_ahead_at(const names_plan& p, std::size_t index, name_look& out) {
    auto buffer = std::move(out.look.head.bytes);
    out = name_look{};
    const char* name = p.names[index].c_str();
    seen what = look_at(p.folder.get(), name, DT_REG, p.plan.follow, out.look);
    out.exact = what != seen::other;
    if (out.exact && offers_name(p.plan, name)) judge(p.plan, name, what, out.look, buffer);
    out.look.head.bytes = std::move(buffer);
}

class names_ahead final : public file_return {
public:
    explicit names_ahead(names_plan plan) : plan_(std::move(plan)) {
        const names_plan* fixed = &plan_;
        const read_ahead_plan& ahead_plan = read_ahead_config_for(plan_.folder.get());
        make_room_for(ahead_plan, plan_.folder.get());
        looks_.emplace(plan_.names.size(), [fixed](std::size_t i, name_look& out) { look_ahead_at(*fixed, i, out); },
                       ahead_plan);
    }
    bool running() const { return looks_->running(); }

    // Whether the search of `name` in `folder` for `plan` is the next one
    // planned; its look is then taken.
    bool takes(const shared_fd& folder, const search_plan& plan, std::string_view name) const {
        return folder == plan_.folder && plan.mask == plan_.plan.mask && plan.follow == plan_.plan.follow &&
               plan.read_heads == plan_.plan.read_heads && plan_.names[next_] == name;
    }
    name_look& take() {
        looks_->take(next_++, taken_);
        return taken_;
    }
    bool done() const { return next_ == plan_.names.size(); }

    // The files of the names' searches are closed on the threads, and the
    // buffers their handles gave serve the threads' next looks.
    bool close_later(host_handle& file) override {
        looks_->close_later(file.release());
        return true;
    }
    void take_buffer(std::unique_ptr<unsigned char[]>& buffer) override {
        if (!taken_.look.head.bytes) taken_.look.head.bytes = std::move(buffer);
    }

private:
    const names_plan plan_;
    std::size_t next_ = 0;  // the next name to be searched
    name_look taken_;       // exchanged with the read-ahead's
    // Last, so that it stops before the plan goes.
    std::optional<read_ahead<name_look>> looks_;
};

std::shared_ptr<names_ahead> planned;

void make_plan(const std::vector<std::string_view>& patterns, attr_word mask, bool read_heads) {
    names_plan p;
    for (std::string_view pattern : patterns)
        if (!pattern.empty() && pattern != ".." && !has_wildcards(pattern) &&
            pattern.find_first_of("/\\:") == std::string_view::npos)
            p.names.emplace_back(pattern);
    if (p.names.size() < NAMES_AHEAD_MIN) return;
    auto start = drive_start_of(NO_DRIVE);
    if (!start) return;
    p.folder = start->dir_owner;
    p.plan.mask = mask;
    p.plan.follow = true;  // a name without wildcards is followed, under either link rule
    p.plan.read_heads = read_heads;
    p.plan.single = true;
    planned = std::make_shared<names_ahead>(std::move(p));
    if (!planned->running()) planned.reset();
}

class linux_search final : public search {
public:
    using search::search;

    status list(std::string_view name_pattern) override {
        if (plan.single) {
            std::optional<bool> ahead = plan.host_name ? std::nullopt : take_ahead(name_pattern);
            if (ahead ? *ahead : look_up_exact(name_pattern)) {
                names.finish(1);
                return {};
            }
            // A name the shell gave is that name or nothing.
            if (plan.host_name) return host_error{ENOENT};
        }
        // The folder is reached through its stream from now on, which stays
        // open while the search lasts.
        dir_ = TRY(dir_stream::open(folder()));
        held_folder.reset();
        for (;;) {
            dirent* e = dir_.next();
            if (!e) {
                if (errno != 0) return last_error("readdir");
                break;
            }
            std::string_view name(e->d_name);
            if (name == "." || name == ".." || !may_be_file(e->d_type)) continue;
            // A backslash separates components in DOS: such a name cannot be
            // reached through a DOS path, so no search offers it.
            if (name.find('\\') != std::string_view::npos) continue;
            if (!wildcard_match(name_pattern, name)) continue;
            names.add(name, e->d_type);
        }
        // The ring of names made from a big folder's runs holds all that the
        // read-ahead's window and the batch behind it may still look at.
        names.finish(names_kept());
        if (plan.read_heads && !plan.single && read_ahead_enabled() && names.count() >= few_for_threads()) {
            const read_ahead_plan& ahead_plan = read_ahead_config_for(folder());
            if (names.count() < ahead_plan.min_entries) return {};
            make_room_for(ahead_plan, folder());
            const search_plan fixed = plan;
            const int at = folder();
            const search_names* listed = &names;
            search_names* ready = &names;
            ahead_ = std::make_shared<read_ahead<entry_look>>(
                names.count(),
                [fixed, at, listed](std::size_t i, entry_look& out) { look_at_entry(fixed, at, *listed, i, out); },
                ahead_plan, [ready](std::size_t end) { ready->make_ready(end); });
            if (!ahead_->running()) ahead_.reset();
        }
        return {};
    }

    void look(std::size_t index, entry_look& out) override {
        if (first_) {
            // The look at a name as spelled, made by find first (and judged
            // now), or ahead of it.
            auto buffer = hand_over(first_, out);
            if (!first_judged_) {
                const char* name = names.name(index);
                if (offers_name(plan, name)) judge(plan, name, first_seen_, out, buffer);
            }
            if (!out.head.bytes) out.head.bytes = std::move(buffer);
            else if (!spare_block) spare_block = std::move(buffer);
            return;
        }
        if (ahead_) return ahead_->take(index, out);
        names.make_ready(index + 1);
        look_at_entry(plan, folder(), names, index, out);
    }

    int folder() const override { return dir_ ? dir_.fd() : search::folder(); }

    std::string host_path(std::string_view name) const override {
        std::string path;
        for (const auto* list : {&drive_root, &folder_names})
            for (const auto& n : *list) path += "/" + n;
        return path + "/" + std::string(name);
    }

    void end_host() override {
        ahead_.reset();
        closing_.flush();
        dir_.reset();
        first_.reset();
        lent_by_.reset();
    }

    // The pattern's read-ahead closes the files of its matches, the names
    // planned ahead those of theirs.
    bool close_later(host_handle& file) override {
        if (lent_by_) return lent_by_->close_later(file);
        if (!ahead_) return false;
        ahead_->close_later(file.release());
        return true;
    }
    // Without threads to close them, the files of one search after another
    // are closed a run at a time (setmark's changes: one call for many
    // files instead of a close each).
    bool close_soon(host_handle& file) override {
        if (lent_by_ || ahead_) return close_later(file);
        closing_.add(file.release());
        return true;
    }
    void take_buffer(std::unique_ptr<unsigned char[]>& buffer) override {
        if (lent_by_) return lent_by_->take_buffer(buffer);
        search::take_buffer(buffer);
    }

private:
    // The look planned ahead for this name in this folder: nullopt when
    // none was made; else whether a file has the name as spelled, which is
    // then the search's one entry.
    std::optional<bool> take_ahead(std::string_view name) {
        if (!planned || held_folder || !shared_folder || !planned->takes(shared_folder, plan, name)) return std::nullopt;
        std::shared_ptr<names_ahead> from = planned;
        name_look& taken = from->take();
        if (from->done()) planned.reset();
        if (!taken.exact) {
            taken.look.held.reset();  // what it opened (a FIFO, a folder) is not kept
            return false;
        }
        names.add(name, taken.look.held ? DT_REG : DT_UNKNOWN);
        first_.emplace();
        std::swap(*first_, taken.look);
        first_judged_ = true;
        first_seen_ = first_->what;
        lent_by_ = std::move(from);
        return true;
    }

    // The name as spelled: when it is a file (or a link to one, or a link
    // that is not followed), the search's one entry. Looked at as a regular
    // file's entry is: opened without following links, else through the
    // link.
    bool look_up_exact(std::string_view name) {
        std::string spelled(name);
        entry_look look;
        seen what = look_at(folder(), spelled.c_str(), DT_REG, plan.follow, look);
        if (what == seen::other) return false;
        names.add(spelled, look.held ? DT_REG : DT_UNKNOWN);
        first_ = std::move(look);
        first_seen_ = what;
        return true;
    }

    std::optional<entry_look> first_;         // the one entry's look, made already
    bool first_judged_ = false;               // and judged
    seen first_seen_ = seen::file;            // what it was seen as
    std::shared_ptr<names_ahead> lent_by_;    // the plan that look was made by
    dir_stream dir_;
    close_batch closing_;  // the files let go, closed a run at a time
    // Last, so that its threads stop before the folder and the names go.
    std::shared_ptr<read_ahead<entry_look>> ahead_;
};

// The name looked at first, without opening what it names: only the
// regular file the search found is then reached, through that look, so
// that no device, FIFO or socket put in its place is ever opened.
result<opened_file> look_again(found_match& m) {
    auto opened = m.followed ? open_at_checked(m.dir_fd, m.name.c_str(), O_PATH)
                             : open_at(m.dir_fd, m.name.c_str(), O_PATH | O_NOFOLLOW);
    if (!opened && opened.error() == LINK_REFUSED) return became_link(m).failure();
    auto f = TRY(std::move(opened));
    if (S_ISLNK(f.st.st_mode)) return became_link(m).failure();
    if (!S_ISREG(f.st.st_mode) || !same_file(f.st, m.st)) return host_error{ENOENT};
    return f;
}

// The stored value the search read still holds when the change time and
// the mode are those the search saw.
bool unchanged_since(const struct stat& now, const struct stat& then) {
    return now.st_ctim.tv_sec == then.st_ctim.tv_sec && now.st_ctim.tv_nsec == then.st_ctim.tv_nsec &&
           now.st_mode == then.st_mode;
}

}  // namespace

result<host_handle> hold_host_folder(std::string_view host_path) { return walk_host_path(AT_FDCWD, host_path); }

file_key file_key_of(const file_facts& st) {
    return {static_cast<std::uint64_t>(st.st_dev), static_cast<std::uint64_t>(st.st_ino)};
}

bool names_host_entry(std::string_view arg) {
    struct stat st;
    return !arg.empty() && fstatat(AT_FDCWD, std::string(arg).c_str(), &st, AT_SYMLINK_NOFOLLOW) == 0;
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

std::shared_ptr<search> make_search(std::uint32_t serial, const search_plan& plan) {
    return std::make_shared<linux_search>(serial, plan);
}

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

result<opened_file> open_match(found_match& m, int flags) {
    if (m.id == 0 || m.dir_fd < 0) return host_error{ENOENT};
    if (m.link) return host_error{ELOOP};
    if (m.fd && !m.path_only && flags == O_RDONLY) {
        m.checked = false;
        return opened_file{std::move(m.fd), m.st, m.name, std::move(m.head), m.from};
    }
    auto f = TRY(look_again(m));
    if ((flags & O_PATH) != 0) return f;
    f.fd = TRY(reopen(f.fd.get(), flags));
    return f;
}

status probe_match(found_match& m) {
    if (m.id == 0) return host_error{ENOENT};
    if (m.fd && !m.path_only) return {};
    auto f = TRY(open_match(m, O_RDONLY));
    m.value_current = unchanged_since(f.st, m.st);
    m.st = f.st;
    m.fd = std::move(f.fd);
    m.path_only = false;
    m.checked = true;
    return {};
}

status check_match(found_match& m) {
    if (m.id == 0 || m.dir_fd < 0) return host_error{ENOENT};
    if (m.link) return host_error{ELOOP};
    if (!m.fd) {
        auto f = TRY(look_again(m));
        m.value_current = unchanged_since(f.st, m.st);
        m.st = f.st;
        m.fd = std::move(f.fd);
        m.path_only = true;
        m.checked = true;
        return {};
    }
    struct stat now;
    if (m.followed) {
        auto f = open_at_checked(m.dir_fd, m.name.c_str(), O_PATH);
        if (!f && f.error() == LINK_REFUSED) return became_link(m);
        if (!f) return f.failure();
        now = f->st;
    } else if (fstatat(m.dir_fd, m.name.c_str(), &now, AT_SYMLINK_NOFOLLOW) != 0) {
        return last_error("fstatat");
    }
    if (S_ISLNK(now.st_mode)) return became_link(m);
    if (!S_ISREG(now.st_mode) || !same_file(now, m.st)) return host_error{ENOENT};
    m.value_current = unchanged_since(now, m.st);
    m.st = now;
    m.checked = true;
    return {};
}

}  // namespace int21
