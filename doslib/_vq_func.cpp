#include "_vq_func.h"

#include "drives.h"
#include "files.h"
#include "handles.h"

#include <algorithm>
#include <cstring>

#ifdef VQ_BUILD_SETMARK
static constexpr int21::attr_word SEARCH_MASK = 0x23;
#else
static constexpr int21::attr_word SEARCH_MASK = 0x00;
#endif

char CURR_DIR[CURR_DIR_SIZE] = "\\";
int21::dos_dta DTA;

// The transfer address FIND_FIRST points DOS at; FIND_NEXT goes on from it.
static int21::dos_dta* transfer_address = &DTA;

static void _SET_DTA(int21::dos_dta* dta) { transfer_address = dta; }

int GET_DRIVE() { return int21::current_drive(); }

int SET_DRIVE(int drive) {
    int21::select_drive(drive);
    return int21::current_drive() == drive ? 0 : -1;
}

char* GET_DIR() {
    if (auto text = int21::current_dir_text(int21::NO_DRIVE)) {
        std::size_t n = std::min(text->size(), CURR_DIR_SIZE - 2);
        std::memcpy(CURR_DIR + 1, text->data(), n);
        CURR_DIR[1 + n] = '\0';
    }
    return CURR_DIR;
}

int SET_DIR(const char* path) { return int21::change_dir(path) ? 0 : -1; }

#ifdef VQ_BUILD_SETMARK
int _VQ_MKDIR(const char* path) { return int21::make_dir(path) ? 0 : -1; }
#endif

char* FIND_FIRST(const char* pattern) {
    _SET_DTA(&DTA);
    return int21::find_first(*transfer_address, pattern, SEARCH_MASK) ? transfer_address->name : nullptr;
}

char* FIND_NEXT() {
    return int21::find_next(*transfer_address) ? transfer_address->name : nullptr;
}

#ifdef VQ_BUILD_KEYLIST
int OPEN_FILE(const char* path, int mode) { return int21::open_handle(path, mode & 0xff); }

int CREATE_FILE(const char* path, int attributes) {
    return int21::create_handle(path, static_cast<int21::attr_word>(attributes));
}

long long READ_FILE(int handle, void* buffer, std::size_t count) {
    return int21::read_handle(handle, buffer, count);
}

long long WRITE_FILE(int handle, const void* buffer, std::size_t count) {
    return int21::write_handle(handle, buffer, count);
}

int CLOSE_FILE(int handle) { return int21::close_handle(handle); }

long long SEEK_FILE(int handle, long long offset, int origin) {
    return int21::seek_handle(handle, offset, origin);
}

long long TELL_FILE(int handle) { return int21::seek_handle(handle, 0, int21::SEEK_FROM_CURRENT); }

int RENAME_FILE(const char* old_path, const char* new_path) {
    return int21::rename_file(old_path, new_path) ? 0 : -1;
}

int DELETE_FILE(const char* path) { return int21::delete_file(path) ? 0 : -1; }
#endif
