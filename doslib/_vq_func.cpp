#include "_vq_func.h"
#include "_vq_ext.h"
#include "processors.h"

#include "current_dir.h"
#include "drives.h"
#include "files.h"
#include "folder_walk.h"
#include "handles.h"

#include <cstring>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#ifdef VQ_BUILD_SETMARK
static int21::attr_word SEARCH_MASK = 0x23;
// setmark changes what it finds: a link is followed only when the pattern
// names it without wildcards.
static constexpr int21::link_rule LINK_RULE = int21::link_rule::named_only;
static constexpr bool READS_HEADS = false;
// setmark shows no date either: its records carry none (see keylist's).
static constexpr bool FILLS_DATES = false;
#else
static int21::attr_word SEARCH_MASK = 0x00;
static constexpr int21::link_rule LINK_RULE = int21::link_rule::follow;
// keylist reads every match's header: the search reads it as it looks at
// the match, ahead of its turn in a big folder.
static constexpr bool READS_HEADS = true;
// keylist shows no date: its search records carry none, so no match's time
// is converted and the host's time zone is never read.
static constexpr bool FILLS_DATES = false;
#endif

namespace {

// The host's reason for the last routine that failed (_VQ_HOST_ERROR).
int last_host_error = 0;

// Every failure of the host layer becomes DOS's -1 here, and nowhere else.
int dos(const int21::status& s) {
    if (!s) last_host_error = s.error();
    return s ? 0 : -1;
}
template <class T>
long long dos(const int21::result<T>& r) {
    if (!r) last_host_error = r.error();
    return r ? static_cast<long long>(*r) : -1;
}
char* found(const int21::status& s) { return dos(s) == 0 ? DTA.name : nullptr; }

// 65 bytes, as DOS has it, until a deeper directory needs more.
std::vector<std::unique_ptr<char[]>> curr_dir_buffers;
std::size_t curr_dir_size = 65;
char initial_curr_dir[65] = "\\";

}  // namespace

char* CURR_DIR = initial_curr_dir;
int21::dos_dta DTA;

static void _SET_DTA() {
    int21::set_dta(&DTA);
    int21::set_link_rule(LINK_RULE);
}

int GET_DRIVE() { return int21::current_drive(); }

int SET_DRIVE(int drive) {
    int21::status s = int21::select_drive(drive);
    if (int21::current_drive() == drive) return 0;
    last_host_error = s ? ENODEV : s.error();
    return -1;
}

char* GET_DIR() {
    auto text = int21::current_dir_text(int21::NO_DRIVE);
    if (!text) return CURR_DIR;
    if (text->size() + 2 > curr_dir_size) {
        while (curr_dir_size < text->size() + 2) curr_dir_size *= 2;
        curr_dir_buffers.push_back(std::make_unique<char[]>(curr_dir_size));
        CURR_DIR = curr_dir_buffers.back().get();
        CURR_DIR[0] = '\\';
    }
    std::memcpy(CURR_DIR + 1, text->c_str(), text->size() + 1);
    return CURR_DIR;
}

int SET_DIR(const char* path) { return dos(int21::change_dir(path)); }

#ifdef VQ_BUILD_SETMARK
int _VQ_MKDIR(const char* path) { return dos(int21::make_dir(path)); }
#endif

int _VQ_SEARCH_MASK(int mask) {
    int before = SEARCH_MASK;
    SEARCH_MASK = static_cast<int21::attr_word>(mask);
    return before;
}

char* FIND_FIRST(const char* pattern) {
    _SET_DTA();
    return found(int21::find_first(pattern, SEARCH_MASK, READS_HEADS, FILLS_DATES));
}

char* FIND_NEXT() { return found(int21::find_next()); }

char* _VQ_FIND_HOST(const char* path) {
    _SET_DTA();
    return found(int21::find_first_host(path, SEARCH_MASK, READS_HEADS));
}

int _VQ_HOST_ERROR() { return last_host_error; }

// The walked folder's path text, kept here as GET_DIR keeps CURR_DIR.
static std::string walk_text;

int _VQ_WALK_FIRST(const char* dir) {
    walk_text.clear();
    return dos(int21::walk_first(dir, SEARCH_MASK));
}

char* _VQ_WALK_NEXT() {
    if (int21::walk_next() == int21::walk_step::end) return nullptr;
    walk_text = int21::walk_below();
    return walk_text.data();
}

char* _VQ_FIND_WALKED(const char* name_pattern) {
    _SET_DTA();
    return int21::find_first_walked(name_pattern, SEARCH_MASK, READS_HEADS) ? DTA.name : nullptr;
}

#ifdef VQ_BUILD_KEYLIST
int OPEN_FILE(const char* path, int mode) {
    return static_cast<int>(dos(int21::open_handle(path, mode & 0xff)));
}

int OPEN_MATCH(const int21::dos_dta& record, int mode) {
    int21::target match = int21::take_match(record);
    return static_cast<int>(dos(int21::open_handle(match, mode & 0xff)));
}

void _VQ_FIND_AHEAD(char* const* patterns, int count) {
    std::vector<std::string_view> order;
    order.reserve(count > 0 ? static_cast<std::size_t>(count) : 0);
    for (int i = count - 1; i >= 0; --i) order.emplace_back(patterns[i]);
    int21::plan_searches(order, SEARCH_MASK, READS_HEADS);
}

int CREATE_FILE(const char* path, int attributes) {
    return static_cast<int>(dos(int21::create_handle(path, static_cast<int21::attr_word>(attributes))));
}

long long READ_FILE(int handle, void* buffer, std::size_t count) {
    return dos(int21::read_handle(handle, buffer, count));
}

long long WRITE_FILE(int handle, const void* buffer, std::size_t count) {
    return dos(int21::write_handle(handle, buffer, count));
}

int CLOSE_FILE(int handle) { return dos(int21::close_handle(handle)); }

long long SEEK_FILE(int handle, long long offset, int origin) {
    return dos(int21::seek_handle(handle, offset, origin));
}

const char* PEEK_FILE(int handle, long long offset, std::size_t count) {
    return reinterpret_cast<const char*>(int21::peek_handle(handle, offset, count));
}

#ifdef VQ_BUILD_KEYLIST
long long READ_FILE_AT(int handle, long long offset, void* buffer, std::size_t count) {
    return dos(int21::read_handle_at(handle, buffer, count, offset));
}

int _VQ_PROCESSORS() { return static_cast<int>(int21::usable_processors()); }
#endif

long long TELL_FILE(int handle) { return dos(int21::seek_handle(handle, 0, int21::SEEK_FROM_CURRENT)); }

int RENAME_FILE(const char* old_path, const char* new_path) { return dos(int21::rename_file(old_path, new_path)); }

int DELETE_FILE(const char* path) { return dos(int21::delete_file(path)); }
#endif
