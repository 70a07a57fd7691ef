#pragma once
// The search as an object. Find first makes one for its pattern and finds
// its folder; each host's search (linux/search.cpp, windows/search.cpp)
// lists the folder's names and looks at an entry when asked; search.cpp,
// the same on every host, hands the matches out in order through the
// transfer area and keeps the match in hand. A search lasts until the next
// find first, or until find next finds no more; what it holds (its folder,
// its files, the threads of a host that reads ahead) goes with it.

#include "attribute_word.h"
#include "host_file.h"
#include "host_result.h"
#include "lookup.h"
#include "opened_file.h"
#include "search.h"
#include "search_names.h"

#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace int21 {

// What a search is asked for, fixed when find first makes it: the threads
// of a host that looks at entries ahead of their turn read this, and only
// this, of the search (with its folder and its names, which also stay as
// they are while they run).
struct search_plan {
    attr_word mask = 0;
    bool follow = true;       // links are followed (else a link is offered as one)
    bool read_heads = false;  // the first block of a match is read as it is looked at
    bool single = false;      // a name without wildcards: one match at most
    bool dates = true;        // the record carries the DOS date and time of each match
    bool host_name = false;   // the name as the shell gave it: its exact spelling, or nothing
};

enum class seen { other, file, link };

// The look at one entry: what the host said of it and holds of it, and the
// word and time stamp the search makes of that.
struct entry_look {
    seen what = seen::other;
    file_facts st {};
    host_handle held;       // the file, held open (may be empty)
    bool path_only = false;  // held only to be looked at
    bool followed = false;   // reached through a link the pattern named
    result<stored_value> value = stored_value{};  // the stored value read (Linux)
    attr_word attr = 0;
    std::uint16_t date = 0, time = 0;
    first_block head;  // the file's first block, when the search reads heads
};

// A file the host has looked at, whose attribute word is `look.attr`, as a
// search for `plan` takes it: offered unless the word has a special bit
// the mask leaves out (then it is seen::other), with the DOS date and time
// of its last change. Pure: the threads of a look ahead call it.
void judge_file(const search_plan& plan, entry_look& look);

// The look find first made already at a search's one entry (`made`),
// handed over into `out`. Gives back the block buffer `out` held, for the
// look that has none.
inline std::unique_ptr<unsigned char[]> hand_over(std::optional<entry_look>& made, entry_look& out) {
    auto buffer = std::move(out.head.bytes);
    out = std::move(*made);
    made.reset();
    return buffer;
}

// Whether a search for `plan` offers a name at all: a dot name is hidden.
inline bool offers_name(const search_plan& plan, const char* name) {
    return name[0] != '.' || (plan.mask & ATTR_HIDDEN);
}

class search : public file_return {
public:
    search(std::uint32_t serial, const search_plan& plan) : serial(serial), plan(plan) {}
    virtual ~search() = default;
    search(const search&) = delete;
    search& operator=(const search&) = delete;

    const std::uint32_t serial;  // in the transfer area's reserved bytes
    const search_plan plan;

    // The folder searched, held while the search lasts: by a handle of its
    // own when the pattern walked to it, else the drive's own, shared.
    host_handle held_folder;
    shared_handle shared_folder;
    // What the looks reach the folder's names through (a host may hold the
    // folder otherwise once it has listed it).
    virtual host_ref folder() const { return held_folder ? held_folder.get() : shared_folder.get(); }
    int drive = 0;
    std::vector<std::string> folder_names;  // host names from the drive's root
    std::vector<std::string> drive_root;    // the host's names of the drive's folder, where it has them
    search_names names;

    // What find first found out about why nothing matched (search.h).
    search_failure failure;

    // The host's part: gathers the names matching `name_pattern` into
    // `names` (and finishes them), the folder being held.
    virtual status list(std::string_view name_pattern) = 0;
    // The look at entry `index` into `out` (whose block buffer it may use);
    // entries are looked at in order, each once.
    virtual void look(std::size_t index, entry_look& out) = 0;
    // The host path of `name` in the folder searched.
    virtual std::string host_path(std::string_view name) const = 0;
    // Lets go what the host holds for its looks (its threads first).
    virtual void end_host() {}

    // A buffer a handle gave for the block it took serves the next look. A
    // host that closes files later takes them back (close_later); the
    // others leave them to their handles.
    void take_buffer(std::unique_ptr<unsigned char[]>& buffer) override;
    bool close_later(host_handle&) override { return false; }

    // search.cpp's part.
    status deliver(dos_dta& dta);
    void end();
    bool active() const { return !ended_; }
    bool has_match() const { return hand_.present; }
    const char* match_name() const { return hand_.name; }
    entry_look& match_look() { return hand_.look; }
    const match_attributes& match_word() const { return hand_.word; }
    std::uint64_t match_id() const { return hand_.present ? std::uint64_t{serial} << 32 | next_ : 0; }
    void note_link(std::uint64_t id);

protected:
    // A buffer of FIRST_BLOCK bytes a look may fill, when there is one.
    std::unique_ptr<unsigned char[]> spare_block;

private:
    struct in_hand {
        bool present = false;
        const char* name = nullptr;  // in `names`, valid while it is in hand
        entry_look look;
        match_attributes word;
    };
    std::size_t next_ = 0;
    bool ended_ = false;
    in_hand hand_;
};

// A link has taken the place of the file `match` was: from now on the
// match is that link, which nothing opens (ELOOP), also to the search.
status became_link(found_match& match);

// find_first of `name_pattern` (a last component) in the folder `folder`
// holds (for a walk of a tree, which has found and holds its folders).
status find_first_in(found_dir folder, std::string_view name_pattern, attr_word mask, bool read_heads);

// The folder a host path names (from the working directory, "." for it),
// held for a search of a name as the shell gave it (find_first_host).
result<host_handle> hold_host_folder(std::string_view host_path);

// The file a search's look found, as match_file tells it.
file_key file_key_of(const file_facts& st);

// The host's search for `plan`.
std::shared_ptr<search> make_search(std::uint32_t serial, const search_plan& plan);

}  // namespace int21
